#include "devices/model_parameters.h"

#include <cctype>
#include <optional>

#include "circuit/line_types.h"
#include "circuit/no_case.h"
#include "circuit/string_table.h"
#include "circuit/value_diagnosis.h"
#include "numeric/eng_notation.h"

namespace voltrace::devices {

namespace {

using circuit::Extended;

bool IsBlank(char c) { return c == '\t' || c == ' '; }

bool EndsWord(char c) { return IsBlank(c) || c == '=' || c == ',' || c == '(' || c == ')'; }

// The token ReadModelNumber reads from `position` on, and where it starts.
std::string_view NumberToken(std::string_view text, std::size_t& position) {
  while (position < text.size() && (IsBlank(text[position]) || text[position] == ',' || text[position] == '=')) {
    ++position;
  }
  const std::size_t start = position;
  while (position < text.size() && !IsBlank(text[position]) && text[position] != ')' && text[position] != ',') {
    ++position;
  }
  return text.substr(start, position - start);
}

// Skips blanks, "," and "="; the token ends at a blank, ")" or ",". `position` moves past the token.
std::optional<Extended> ReadModelNumber(std::string_view text, std::size_t& position, Extended lower,
                                        Extended upper) {
  return numeric::ParseEng(NumberToken(text, position), lower, upper);
}

}  // namespace

const circuit::NetLine* FindModelLine(const circuit::Component& component) {
  const circuit::OptionalString& name = component.GetModelName();
  if (!name) return nullptr;
  return component.FindLineByPath(circuit::line_type::kModel, *name);
}

void ScanModelParameters(std::string_view text, std::span<const ModelParameter> parameters,
                         const std::function<void(int tag, Extended value)>& found) {
  std::size_t position = 0;
  while (position < text.size() && (IsBlank(text[position]) || text[position] == '(' || text[position] == ',')) {
    ++position;
  }
  while (position < text.size()) {
    while (position < text.size() && (IsBlank(text[position]) || text[position] == ')' || text[position] == ',')) {
      ++position;
    }
    if (position >= text.size()) break;
    const std::string_view rest = text.substr(position);
    const ModelParameter* match = nullptr;
    for (const ModelParameter& parameter : parameters) {
      if (circuit::StartsWithNoCase(rest, parameter.word)) {
        match = &parameter;
        break;
      }
    }
    if (match == nullptr) {
      ++position;
      continue;
    }
    position += match->word.size();
    const std::optional<Extended> number = ReadModelNumber(text, position, match->lower, match->upper);
    if (number) found(match->tag, *number);
  }
}

std::span<const ModelParameter> ModelKeywords(std::string_view kind) {
  using circuit::EqualNoCase;
  if (EqualNoCase(kind, "D")) return DiodeModelKeywords();
  if (EqualNoCase(kind, "NPN") || EqualNoCase(kind, "PNP")) return TransistorModelKeywords();
  if (EqualNoCase(kind, "NJF") || EqualNoCase(kind, "PJF")) return JfetModelKeywords();
  if (EqualNoCase(kind, "RES")) return ResistorModelKeywords();
  if (EqualNoCase(kind, "CAP")) return CapacitorModelKeywords();
  if (EqualNoCase(kind, "IND")) return InductorModelKeywords();
  if (EqualNoCase(kind, "VSWITCH")) return SwitchModelKeywords();
  return {};
}

// Walks the text as ScanModelParameters does, but takes a keyword only as a whole word or followed directly by
// its number, so that "ISR" is not read as "IS" followed by a value "R".
std::optional<ModelTextProblem> DiagnoseModelText(std::string_view kind, std::string_view text) {
  using circuit::StringId;
  using circuit::Text;
  const std::span<const ModelParameter> parameters = ModelKeywords(kind);
  if (parameters.empty()) return std::nullopt;
  std::size_t position = 0;
  while (position < text.size()) {
    while (position < text.size() && (EndsWord(text[position]) && text[position] != '=')) ++position;
    if (position >= text.size()) break;
    const std::string_view rest = text.substr(position);
    const ModelParameter* match = nullptr;
    for (const ModelParameter& parameter : parameters) {
      if (!circuit::StartsWithNoCase(rest, parameter.word)) continue;
      const char after = rest.size() > parameter.word.size() ? rest[parameter.word.size()] : ' ';
      if (std::isalpha(static_cast<unsigned char>(after)) || after == '_') continue;
      match = &parameter;
      break;
    }
    if (match == nullptr) {
      std::size_t end = position;
      while (end < text.size() && !EndsWord(text[end])) ++end;
      if (end == position) ++end;
      const std::string word(text.substr(position, end - position));
      std::string keywords;
      for (const ModelParameter& parameter : parameters) {
        keywords.append(keywords.empty() ? "" : ", ").append(parameter.word);
      }
      return ModelTextProblem{word, std::string(Text(StringId<1281>()))
                                        .append(kind)
                                        .append(Text(StringId<1282>()))
                                        .append(word)
                                        .append(Text(StringId<1283>()))
                                        .append(keywords)};
    }
    position += match->word.size();
    const std::string_view number = NumberToken(text, position);
    if (!numeric::ParseEng(number, match->lower, match->upper)) {
      const std::string word = std::string(match->word);
      return ModelTextProblem{std::string(number.empty() ? rest.substr(0, match->word.size()) : number),
                              std::string(Text(StringId<1284>()))
                                  .append(word)
                                  .append(Text(StringId<1285>()))
                                  .append(number)
                                  .append(Text(StringId<1286>()))
                                  .append(circuit::DescribeBadValue(number, match->lower, match->upper))};
    }
  }
  return std::nullopt;
}

}  // namespace voltrace::devices

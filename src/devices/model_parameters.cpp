#include "devices/model_parameters.h"

#include <optional>

#include "circuit/line_types.h"
#include "circuit/no_case.h"
#include "numeric/eng_notation.h"

namespace voltrace::devices {

namespace {

using circuit::Extended;

bool IsBlank(char c) { return c == '\t' || c == ' '; }

// Skips blanks, "," and "="; the token ends at a blank, ")" or ",". `position` moves past the token.
std::optional<Extended> ReadModelNumber(std::string_view text, std::size_t& position, Extended lower,
                                        Extended upper) {
  while (position < text.size() && (IsBlank(text[position]) || text[position] == ',' || text[position] == '=')) {
    ++position;
  }
  const std::size_t start = position;
  while (position < text.size() && !IsBlank(text[position]) && text[position] != ')' && text[position] != ',') {
    ++position;
  }
  return numeric::ParseEng(text.substr(start, position - start), lower, upper);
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

}  // namespace voltrace::devices

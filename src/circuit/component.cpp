#include "circuit/component.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "circuit/host.h"
#include "circuit/line_types.h"
#include "circuit/no_case.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"
#include "numeric/eng_notation.h"
#include "numeric/random_uniform.h"
#include "numeric/real48.h"
#include "numeric/sparse_matrix.h"
#include "numeric/sparse_row.h"

namespace voltrace::circuit {

namespace {

using numeric::ClampTo48;

constexpr Extended kNegligible = 1e-20L;
constexpr Extended kPolyBound = 1e15L;
constexpr Extended kTemperatureResolution = 0.01L;
constexpr int kToleranceWidth = 6;
constexpr int kToleranceDecimals = 2;
constexpr std::uint16_t kRecordWithSweeps = 257;

bool IsSeparator(char c) { return c == '\t' || c == ' ' || c == ','; }

// Reads the number that follows a keyword: blanks, tabs, "=" and "," are skipped first; the number ends at a
// blank, tab, ")" or ",". `position` moves past it.
std::optional<Extended> ReadNumberAt(std::string_view text, std::size_t& position, Extended lower, Extended upper) {
  while (position < text.size() && (IsSeparator(text[position]) || text[position] == '=')) ++position;
  const std::size_t start = position;
  while (position < text.size() && text[position] != ' ' && text[position] != '\t' && text[position] != ')' &&
         text[position] != ',') {
    ++position;
  }
  return numeric::ParseEng(text.substr(start, position - start), lower, upper);
}

// The value an unallocated field reads as (+0, every byte zero); a negative zero is kept as it came.
bool IsPlainZero(Extended value) {
  constexpr std::size_t kValueBytes = 10;  // the x87 format: the rest is padding
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  return std::all_of(bytes, bytes + kValueBytes, [](unsigned char b) { return b == 0; });
}

numeric::SparseIndex Index(std::int16_t node) { return static_cast<numeric::SparseIndex>(node); }

}  // namespace

Component::Component() = default;

Component::Component(const LineArguments& arguments)
    : NetLine(arguments),
      m_value(ClampTo48(arguments.value)),
      m_actualValue(m_value),
      m_temperature(ClampTo48(arguments.temperature)) {
  StoreModelText(NoneIfEmpty(arguments.modelText));
  SetTolerance(arguments.tolerance);
  SetTc1(arguments.tc1);
  SetSweepStart(arguments.sweepStart);
  SetSweepEnd(arguments.sweepEnd);
}

// --- stream ----------------------------------------------------------------------------------------------

void Component::Store(ObjectStream& stream) {
  NetLine::Store(stream);
  stream.WriteReal(m_value);
  stream.WriteReal(GetTolerance());
  stream.WriteReal(m_temperature);
  stream.WriteReal(GetTc1());
  stream.WriteReal(GetSweepStart());
  stream.WriteReal(GetSweepEnd());
  for (int i = 0; i < 2; ++i) stream.WriteReal(GetReservedReal(i));
  for (int i = 0; i < 4; ++i) stream.WriteWord(GetReservedWord(i));
  stream.WriteString(GetModelName());
}

bool Component::Load(ObjectStream& stream) {
  if (!NetLine::Load(stream)) return false;
  m_value = stream.ReadReal();
  m_variation.reset();
  m_reserved.reset();
  StoreVariation(&Variation::tolerance, stream.ReadReal());
  m_temperature = stream.ReadReal();
  StoreVariation(&Variation::tc1, stream.ReadReal());
  if (RecordVersion() >= kRecordWithSweeps) {
    StoreVariation(&Variation::sweepStart, stream.ReadReal());
    StoreVariation(&Variation::sweepEnd, stream.ReadReal());
    for (int i = 0; i < 2; ++i) StoreReservedReal(i, stream.ReadReal());
    for (int i = 0; i < 4; ++i) SetReservedWord(i, stream.ReadWord());
  }
  StoreModelText(stream.ReadString());
  m_actualValue = m_value;
  m_companionCurrent = 0;
  m_companionConductance = 0;
  m_polyCount = 0;
  if (m_polyCoefficients) (*m_polyCoefficients)[0] = 0;
  m_symmetric = 0;
  m_lastValue = 0;
  m_upperLimit = kDefaultUpperLimit;
  m_lowerLimit = kDefaultLowerLimit;
  return stream.Ok();
}

// --- values ----------------------------------------------------------------------------------------------

void Component::SetValue(Extended value) { m_value = ClampTo48(value); }
void Component::SetActualValue(Extended value) { m_actualValue = ClampTo48(value); }

void Component::SetModelName(OptionalString text) { StoreModelText(NoneIfEmpty(std::move(text))); }

void Component::StoreModelText(OptionalString text) {
  if (!text) {
    m_modelText.reset();
  } else if (m_modelText) {
    *m_modelText = std::move(text);
  } else {
    m_modelText = std::make_unique<OptionalString>(std::move(text));
  }
}

void Component::ComputeActualValue(std::uint16_t modeWord, Extended analysisTemperature, Extended sweepFraction) {
  const int selection = modeWord & mode::kSelectionMask;
  Extended actual = m_value;
  const Variation variation = m_variation ? *m_variation : Variation{};

  if ((modeWord & mode::kValueSweep) != 0 &&
      (std::fabs(variation.sweepStart) > kNegligible || std::fabs(variation.sweepEnd) > kNegligible)) {
    const Extended lo = std::fabs(variation.sweepStart) > kNegligible ? variation.sweepStart : actual;
    const Extended hi = std::fabs(variation.sweepEnd) > kNegligible ? variation.sweepEnd : actual;
    switch (selection) {
      case 0: break;
      case 1: actual = hi; break;
      case 2: actual = lo; break;
      case 3: actual = lo + (hi - lo) * numeric::RandomUniform(); break;
      default: actual = lo + (hi - lo) * sweepFraction; break;
    }
  }

  if ((modeWord & mode::kTolerance) != 0 && selection != 0) {
    const Extended t = variation.tolerance;
    switch (selection) {
      case 1: actual *= 1 + t; break;
      case 2: actual *= 1 - t; break;
      case 3: actual *= 1 - std::fabs(t) * (1 - 2 * numeric::RandomUniform()); break;
      default: actual *= 1 - std::fabs(t) * (1 - 2 * sweepFraction); break;
    }
  }

  const Extended reference = ReferenceTemperature();
  const Extended dT = (analysisTemperature - reference) + (GetTemperature() - reference);
  actual *= (1 + variation.tc1 * dT + variation.tc2 * dT * dT) * std::pow(1.01L, variation.tce * dT);
  m_actualValue = ClampTo48(actual);
}

// --- temperature and coefficients ------------------------------------------------------------------------

Extended Component::GetTemperature() const { return TemperatureToReport(m_temperature); }
void Component::SetTemperature(Extended temperature) { m_temperature = TemperatureToStore(temperature); }
void Component::SetTc1(Extended value) { SetVariation(&Variation::tc1, value); }
void Component::SetTc2(Extended value) { SetVariation(&Variation::tc2, value); }
void Component::SetTce(Extended value) { SetVariation(&Variation::tce, value); }

void Component::SetVariation(Extended Variation::*field, Extended value) {
  // +0 clamps to itself: nothing to round and, without a block, nothing to store.
  if (!m_variation && IsPlainZero(value)) return;
  StoreVariation(field, ClampTo48(value));
}

void Component::StoreVariation(Extended Variation::*field, Extended value) {
  if (!m_variation) {
    if (IsPlainZero(value)) return;
    m_variation = std::make_unique<Variation>();
  }
  (*m_variation).*field = value;
}

Extended Component::GetPolyCoef(int index) const {
  return index >= 0 && index <= kMaxPolyCoefficients && m_polyCoefficients
             ? (*m_polyCoefficients)[static_cast<std::size_t>(index)]
             : 0;
}

void Component::SetPolyCoef(int index, Extended value) {
  if (index >= 0 && index <= kMaxPolyCoefficients) {
    MutablePolyCoefficients()[static_cast<std::size_t>(index)] = ClampTo48(value);
  }
}

Component::PolyCoefficients& Component::MutablePolyCoefficients() {
  if (!m_polyCoefficients) m_polyCoefficients = std::make_unique<PolyCoefficients>();
  return *m_polyCoefficients;
}

void Component::SetUpperLimit(Extended value) { m_upperLimit = ClampTo48(value); }
void Component::SetLowerLimit(Extended value) { m_lowerLimit = ClampTo48(value); }
void Component::SetTolerance(Extended value) { SetVariation(&Variation::tolerance, value); }
void Component::SetSweepStart(Extended value) { SetVariation(&Variation::sweepStart, value); }
void Component::SetSweepEnd(Extended value) { SetVariation(&Variation::sweepEnd, value); }

Extended Component::GetReservedReal(int index) const {
  return index >= 0 && index < 2 && m_reserved ? m_reserved->reals[static_cast<std::size_t>(index)] : 0;
}

void Component::SetReservedReal(int index, Extended value) { StoreReservedReal(index, ClampTo48(value)); }

void Component::StoreReservedReal(int index, Extended value) {
  if (index < 0 || index >= 2) return;
  if (!m_reserved) {
    if (IsPlainZero(value)) return;
    m_reserved = std::make_unique<ReservedFields>();
  }
  m_reserved->reals[static_cast<std::size_t>(index)] = value;
}

std::uint16_t Component::GetReservedWord(int index) const {
  return index >= 0 && index < 4 && m_reserved ? m_reserved->words[static_cast<std::size_t>(index)] : 0;
}

void Component::SetReservedWord(int index, std::uint16_t value) {
  if (index < 0 || index >= 4) return;
  if (!m_reserved && value == 0) return;
  if (!m_reserved) m_reserved = std::make_unique<ReservedFields>();
  m_reserved->words[static_cast<std::size_t>(index)] = value;
}

// --- text form -------------------------------------------------------------------------------------------

void Component::AppendTag(std::string& buffer, std::string_view tag, Extended value, char separator) {
  buffer.append(tag);
  AppendItem(buffer, FormatEngValue(value), separator);
}

void Component::AppendTagIfSet(std::string& buffer, std::string_view tag, Extended value, char separator) {
  if (std::fabs(value) > kNegligible) AppendTag(buffer, tag, value, separator);
}

void Component::BuildText(std::string& buffer, char separator, int indent) {
  NetLine::BuildText(buffer, separator, indent);
  AppendTagIfSet(buffer, "v=", GetValue(), separator);
  if (std::fabs(GetTolerance()) > kNegligible) {
    buffer.append("%=");
    AppendItem(buffer, numeric::FormatFixed(GetTolerance() * 100, kToleranceWidth, kToleranceDecimals), separator);
  }
  if (std::fabs(GetTemperature() - ReferenceTemperature()) > kTemperatureResolution) {
    AppendTag(buffer, "Te=", GetTemperature(), separator);
  }
  AppendTagIfSet(buffer, "Tc=", GetTc1(), separator);
  AppendTagIfSet(buffer, "vs=", GetSweepStart(), separator);
  AppendTagIfSet(buffer, "vf=", GetSweepEnd(), separator);
  if (const OptionalString& model = GetModelName()) {
    if (model->front() != '(') buffer.append("Mo=");
    AppendItem(buffer, *model, separator);
  }
  AppendTypeText(buffer, separator);
  if (const OptionalString& comment = GetComment()) {
    buffer.push_back(';');
    AppendItem(buffer, *comment, separator);
  }
}

void Component::AppendTypeText(std::string&, char) {}

// --- equations -------------------------------------------------------------------------------------------

void Component::StampGI(SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i) const {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  if (n1 > 0) {
    rhs.AddToEntry(Index(n1), -i);
    matrix.AddToMatrixEntry(Index(n1), Index(n1), g);
  }
  if (n2 > 0) {
    rhs.AddToEntry(Index(n2), i);
    matrix.AddToMatrixEntry(Index(n2), Index(n2), g);
  }
  if (n1 > 0 && n2 > 0) {
    matrix.AddToMatrixEntry(Index(n1), Index(n2), -g);
    matrix.AddToMatrixEntry(Index(n2), Index(n1), -g);
  }
}

void Component::StampG(SparseMatrix& matrix, Extended g) const {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  if (n1 > 0) matrix.AddToMatrixEntry(Index(n1), Index(n1), g);
  if (n2 > 0) matrix.AddToMatrixEntry(Index(n2), Index(n2), g);
  if (n1 > 0 && n2 > 0) {
    matrix.AddToMatrixEntry(Index(n1), Index(n2), -g);
    matrix.AddToMatrixEntry(Index(n2), Index(n1), -g);
  }
}

void Component::StampI(SparseRow& rhs, Extended i) const {
  const std::int16_t n1 = GetNode(1);
  const std::int16_t n2 = GetNode(2);
  if (n1 > 0) rhs.AddToEntry(Index(n1), -i);
  if (n2 > 0) rhs.AddToEntry(Index(n2), i);
}

void Component::PrepareAC(SparseMatrix&, SparseRow& rhs, const SparseRow&, const PhaseContext&) {
  const Extended old = m_companionCurrent;
  m_companionCurrent = 0;
  StampI(rhs, -old);
}

Extended Component::BranchCurrent(const SparseRow& voltages) const {
  return BranchVoltage(voltages) * GetCompanionConductance() + GetCompanionCurrent();
}

Extended Component::BranchCurrentRe(const SparseRow& real, const SparseRow&) const { return BranchCurrent(real); }

Extended Component::BranchCurrentIm(const SparseRow&, const SparseRow& imaginary) const {
  return BranchCurrent(imaginary);
}

Extended Component::ControlValue(const SparseRow& voltages) const { return BranchVoltage(voltages); }

// --- inline polynomial -----------------------------------------------------------------------------------

bool Component::StripModelParens() {
  if (!GetModelName()) return false;
  const std::string text = *GetModelName();
  const std::size_t open = text.find('(');
  if (open == std::string::npos) return false;
  std::string rest = text.substr(open + 1);
  if (const std::size_t close = rest.rfind(')'); close != std::string::npos) rest.resize(close);
  if (rest.empty()) return false;
  SetModelName(rest);
  return true;
}

void Component::ResetPolynomial() {
  m_upperLimit = kDefaultUpperLimit;
  m_lowerLimit = kDefaultLowerLimit;
  m_polyCoefficients.reset();
  m_polyCount = 0;
}

void Component::ParsePolynomial(Host& host) {
  while (StripModelParens()) {
  }
  if (FindLineByPath(line_type::kModel, GetModelName())) return;

  ResetPolynomial();
  bool error = false;
  int count = 0;
  const std::string text = GetModelName().value_or(std::string());
  std::size_t position = 0;
  while (!error && count < kMaxPolyCoefficients) {
    while (position < text.size() && IsSeparator(text[position])) ++position;
    if (position >= text.size()) break;
    const std::string_view rest = std::string_view(text).substr(position);
    if (StartsWithNoCase(rest, "Sym")) {
      m_symmetric = 1;
      position += 3;
    } else if (StartsWithNoCase(rest, "Rec")) {
      m_lowerLimit = 0;
      position += 3;
    } else if (StartsWithNoCase(rest, "+Lim") || StartsWithNoCase(rest, "-Lim")) {
      const bool upper = rest.front() == '+';
      position += 4;
      if (const auto limit = ReadNumberAt(text, position, -kPolyBound, kPolyBound)) {
        (upper ? m_upperLimit : m_lowerLimit) = ClampTo48(*limit);
      } else {
        error = true;
      }
    } else if (StartsWithNoCase(rest, "Lim")) {
      position += 3;
      if (const auto limit = ReadNumberAt(text, position, kNegligible, kPolyBound)) {
        m_upperLimit = ClampTo48(*limit);
        m_lowerLimit = ClampTo48(-*limit);
      } else {
        error = true;
      }
    } else if (const auto number = ReadNumberAt(text, position, -kPolyBound, kPolyBound)) {
      ++count;
      MutablePolyCoefficients()[static_cast<std::size_t>(count)] = ClampTo48(*number * m_actualValue);
    } else {
      error = true;
    }
  }
  if (m_lowerLimit > m_upperLimit) error = true;

  if (error) {
    ShowMessage(host, StringId<209>(), box::kOk | box::kIconExclamation);
    m_polyCount = 0;
    m_symmetric = 0;
    m_upperLimit = kDefaultUpperLimit;
    m_lowerLimit = kDefaultLowerLimit;
    m_modelText.reset();
  } else {
    m_polyCount = static_cast<std::int16_t>(count);
  }
  m_lastValue = 0;
}

void Component::DropFirstPolyCoef() {
  if (m_polyCount == 0) {
    if (m_polyCoefficients) (*m_polyCoefficients)[0] = 0;
    return;
  }
  if (m_polyCount < 0 || !m_polyCoefficients) {
    if (m_polyCount > 0) --m_polyCount;
    return;
  }
  PolyCoefficients& coefficients = *m_polyCoefficients;
  const int count = std::min<int>(m_polyCount, kMaxPolyCoefficients);
  for (int i = 1; i <= count; ++i) coefficients[static_cast<std::size_t>(i - 1)] = coefficients[static_cast<std::size_t>(i)];
  --m_polyCount;
}

}  // namespace voltrace::circuit

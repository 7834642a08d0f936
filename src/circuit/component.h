// Component: a circuit element. It adds to NetLine the value and its derivation into the actual value used by
// the analyses (value sweep, tolerance, temperature), the temperature coefficients, the model text with the
// inline polynomial law it may hold, the companion pair (G, I) through which the equations see the element,
// and the elementary stamps between pins 1 and 2. Code holding a NetLine reaches these through AsComponent.
//
// Companion model: a conductance G in parallel with a current source I, current flowing from pin 1 to pin 2
// inside the element; G in siemens (or the transconductance of a controlled source).
//
// Stored reals are held at Real48 precision: every setter rounds what it stores.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "circuit/net_line.h"

namespace voltrace::circuit {

class Component : public NetLine {
 public:
  static constexpr int kMaxPolyCoefficients = 15;
  static constexpr Extended kDefaultUpperLimit = 10000;
  static constexpr Extended kDefaultLowerLimit = -10000;

  // Two pins, everything zero, temperature unset, limits +-10000.
  Component();
  // The common arguments: name, kind, pins, value, tolerance, sweep start and end, temperature, Tc1, model
  // text and comment. The actual value starts equal to the value.
  explicit Component(const LineArguments& arguments);

  // Line record, then the component fields.
  void Store(ObjectStream& stream) override;
  [[nodiscard]] bool Load(ObjectStream& stream) override;

  [[nodiscard]] Component* AsComponent() override { return this; }

  [[nodiscard]] Extended GetValue() const { return m_value; }
  [[nodiscard]] Extended GetSweepStart() const { return m_variation ? m_variation->sweepStart : 0; }
  [[nodiscard]] Extended GetSweepEnd() const { return m_variation ? m_variation->sweepEnd : 0; }
  void SetValue(Extended value);
  // The actual value for a run. Mode bits: 0x10 value sweep, 0x20 tolerance, the low three the selection;
  // sweepFraction in 0..1.
  void ComputeActualValue(std::uint16_t modeWord, Extended analysisTemperature, Extended sweepFraction);
  void SetActualValue(Extended value);
  Extended SetCompanionCurrent(Extended current) {
    m_companionCurrent = current;
    return current;
  }
  Extended SetCompanionConductance(Extended conductance) {
    m_companionConductance = conductance;
    return conductance;
  }
  [[nodiscard]] Extended GetCompanionCurrent() const { return m_companionCurrent; }
  [[nodiscard]] Extended GetCompanionConductance() const { return m_companionConductance; }
  [[nodiscard]] Extended GetActualValue() const { return m_actualValue; }
  [[nodiscard]] Extended GetTolerance() const { return m_variation ? m_variation->tolerance : 0; }
  [[nodiscard]] const OptionalString& GetModelName() const override {
    return m_modelText ? *m_modelText : NoneString();
  }
  void SetModelName(OptionalString text) override;

  [[nodiscard]] Extended GetTemperature() const override;
  [[nodiscard]] Extended GetTc1() const { return m_variation ? m_variation->tc1 : 0; }
  [[nodiscard]] Extended GetTc2() const { return m_variation ? m_variation->tc2 : 0; }
  [[nodiscard]] Extended GetTce() const { return m_variation ? m_variation->tce : 0; }
  void SetTemperature(Extended temperature) override;
  void SetTc1(Extended value);
  void SetTc2(Extended value);
  void SetTce(Extended value);
  // Index 0..15; others read 0 and are ignored.
  [[nodiscard]] Extended GetPolyCoef(int index) const;
  void SetPolyCoef(int index, Extended value);
  [[nodiscard]] std::int16_t GetPolyCount() const { return m_polyCount; }
  [[nodiscard]] std::uint8_t GetPolySymmetric() const { return m_symmetric; }

  [[nodiscard]] int PinCount() const override { return 2; }
  void BuildText(std::string& buffer, char separator, int indent) override;

  // Sets I to 0 and removes its old value from the right-hand side; G stays in the matrix.
  void PrepareAC(SparseMatrix& matrix, SparseRow& rhs, const SparseRow& solution,
                 const PhaseContext& phase) override;
  // G * BranchVoltage + I.
  [[nodiscard]] Extended BranchCurrent(const SparseRow& voltages) const override;
  [[nodiscard]] Extended BranchCurrentRe(const SparseRow& real, const SparseRow& imaginary) const override;
  [[nodiscard]] Extended BranchCurrentIm(const SparseRow& real, const SparseRow& imaginary) const override;

  // Type-specific tags of the text form, each followed by the separator.
  virtual void AppendTypeText(std::string& buffer, char separator);
  // Pins 1 and 2 as a conductance G and a current source I (I flows out of node 1 into node 2 through the
  // source, so it enters the right-hand side as -I at node 1 and +I at node 2).
  void StampGI(SparseMatrix& matrix, SparseRow& rhs, Extended g, Extended i) const;
  void StampG(SparseMatrix& matrix, Extended g) const;
  void StampI(SparseRow& rhs, Extended i) const;
  // Removes one layer of parentheses from the model text; true when a non-empty text was stored.
  bool StripModelParens();
  // Reads an inline polynomial from the model text (unless it names a ".Model" line). A syntax error shows
  // message 209, discards the polynomial and clears the model text.
  void ParsePolynomial(Host& host);
  // Shifts coefficients 1..count down by one place and decrements the count.
  void DropFirstPolyCoef();
  // The quantity the polynomial law depends on; here the branch voltage.
  [[nodiscard]] virtual Extended ControlValue(const SparseRow& voltages) const;
  [[nodiscard]] Extended GetLastValue() const { return m_lastValue; }
  [[nodiscard]] Extended GetUpperLimit() const { return m_upperLimit; }
  [[nodiscard]] Extended GetLowerLimit() const { return m_lowerLimit; }
  void SetLastValue(Extended value) { m_lastValue = value; }
  void SetUpperLimit(Extended value);
  void SetLowerLimit(Extended value);

  // --- fields the text form and the analyses do not read ------------------------------------------------
  void SetTolerance(Extended value);
  void SetSweepStart(Extended value);
  void SetSweepEnd(Extended value);
  void SetPolyCount(std::int16_t count) { m_polyCount = count; }
  void SetPolySymmetric(std::uint8_t flag) { m_symmetric = flag; }
  // The stored temperature: -273 while unset.
  [[nodiscard]] Extended GetStoredTemperature() const { return m_temperature; }
  // Reserved fields carried by the record from version 257 on: two reals and four words.
  [[nodiscard]] Extended GetReservedReal(int index) const;
  void SetReservedReal(int index, Extended value);
  [[nodiscard]] std::uint16_t GetReservedWord(int index) const;
  void SetReservedWord(int index, std::uint16_t value);

 protected:
  // The tag, the value in engineering notation and the separator.
  static void AppendTag(std::string& buffer, std::string_view tag, Extended value, char separator);
  // The same, only when the value's magnitude exceeds 1e-20.
  static void AppendTagIfSet(std::string& buffer, std::string_view tag, Extended value, char separator);

 private:
  // Tolerance, temperature coefficients and sweep bounds: zero on most lines, so allocated when first set to
  // anything else.
  struct Variation {
    Extended tolerance = 0;
    Extended tc1 = 0;
    Extended tc2 = 0;
    Extended tce = 0;
    Extended sweepStart = 0;
    Extended sweepEnd = 0;
  };
  using PolyCoefficients = std::array<Extended, kMaxPolyCoefficients + 1>;
  void ResetPolynomial();
  // Stores `value` clamped to 48 bits, or as it is (a +0 into an unallocated block stores nothing).
  void SetVariation(Extended Variation::*field, Extended value);
  void StoreVariation(Extended Variation::*field, Extended value);
  void StoreReservedReal(int index, Extended value);
  void StoreModelText(OptionalString text);
  PolyCoefficients& MutablePolyCoefficients();

  Extended m_value = 0;
  Extended m_actualValue = 0;
  Extended m_temperature = kUnsetTemperature;
  std::unique_ptr<Variation> m_variation;
  // The record's reserved fields and the polynomial's coefficients are zero on almost every line: they are
  // allocated when first set to anything else, so that a circuit of many lines stays small.
  struct ReservedFields {
    std::array<Extended, 2> reals{};
    std::array<std::uint16_t, 4> words{};
  };
  std::unique_ptr<ReservedFields> m_reserved;
  // Null while there is no model text (most elements name none).
  std::unique_ptr<OptionalString> m_modelText;
  std::unique_ptr<PolyCoefficients> m_polyCoefficients;
  Extended m_companionCurrent = 0;
  Extended m_companionConductance = 0;
  Extended m_lastValue = 0;
  Extended m_upperLimit = kDefaultUpperLimit;
  Extended m_lowerLimit = kDefaultLowerLimit;
  std::int16_t m_polyCount = 0;
  std::uint8_t m_symmetric = 0;
};

}  // namespace voltrace::circuit

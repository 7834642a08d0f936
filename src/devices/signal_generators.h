// The signal generators as netlist lines: VGen (113, volts) and IGen (114, amperes), two pins. Their amplitude
// is the component value; they add a waveshape with its timing parameters, a modulation, a delay and its
// jitter, all stored in the generator record and written as tags after "Ex=" and the waveshape name.
//
// The modulation syntax (read from the model text when a generator is created): a kind name (None, Sine,
// Cos, Noise, AM, FM, Exp, Ramp, Pulse, Square; any case), one number, and for AM and FM optionally "Depth"
// and a second number in 0..1, e.g. (AM 1k Depth=0.3).
//
// In the equations a VGen is a Norton source of conductance Batcond, pin 2 driven above pin 1, and an IGen a
// current from pin 1 to pin 2 inside it. The operating point sees only the offset; a transient sees
// Waveform(t, h) at every time point; a frequency response sees only a Sine generator, as the phasor of
// magnitude V (the actual value) and phase Sp= less omega times the effective delay.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "circuit/component.h"
#include "circuit/generator_fields.h"
#include "circuit/line_types.h"

namespace voltrace::circuit {
class Host;
}

namespace voltrace::devices {

using circuit::Extended;
using circuit::LineArguments;
using circuit::OptionalString;

namespace waveshape {
inline constexpr std::uint16_t kNone = 0;
inline constexpr std::uint16_t kImpulse = 1;
inline constexpr std::uint16_t kStep = 2;
inline constexpr std::uint16_t kRamp = 3;
inline constexpr std::uint16_t kSine = 4;
inline constexpr std::uint16_t kSquare = 5;
inline constexpr std::uint16_t kPulse = 6;
inline constexpr std::uint16_t kTriangle = 7;
inline constexpr std::uint16_t kNoise = 8;
inline constexpr std::uint16_t kCount = 9;
// Names are string-table entries 240..248.
[[nodiscard]] constexpr int NameString(std::uint16_t shape) { return 240 + shape; }
}  // namespace waveshape

namespace modulation {
inline constexpr std::uint16_t kNone = 0;
inline constexpr std::uint16_t kAM = 1;
inline constexpr std::uint16_t kFM = 2;
inline constexpr std::uint16_t kRamp = 3;
inline constexpr std::uint16_t kSine = 4;
inline constexpr std::uint16_t kSquare = 5;
inline constexpr std::uint16_t kPulse = 6;
inline constexpr std::uint16_t kCos = 7;
inline constexpr std::uint16_t kNoise = 8;
inline constexpr std::uint16_t kExp = 9;
inline constexpr std::uint16_t kCount = 10;
// Names are string-table entries 256..265; "Depth" is entry 277.
[[nodiscard]] constexpr int NameString(std::uint16_t kind) { return 256 + kind; }
inline constexpr int kDepthString = 277;
}  // namespace modulation

struct Modulation {
  std::uint16_t kind = modulation::kNone;
  Extended parameter = 0;  // p1: modulating frequency, growth rate or peak noise fraction
  Extended depth = 0.5L;   // p2: AM depth or FM fractional deviation
};

// Reads the modulation syntax from `text`; none gives no modulation. A syntax error shows message 210 (when a
// host is given) and leaves the kind at none; numbers read before the error stay.
[[nodiscard]] Modulation ParseModulation(const OptionalString& text, circuit::Host* host);

// The first waveshape whose name begins like `name` (on 3 characters for None and Noise, on 2 for the others,
// without regard to case); 0 when none does.
[[nodiscard]] std::uint16_t MatchWaveshape(std::string_view name);

class SignalGenerator : public circuit::Component, public circuit::GeneratorFields {
 public:
  static constexpr std::uint16_t kRecordWithWords = 257;
  static constexpr std::uint16_t kRecordWithJitter = 258;

  SignalGenerator() = default;
  // The common arguments, then waveshape name, frequency, duty factor, phase, rise and fall times, offset, delay
  // and jitter; the modulation is read from the model text.
  SignalGenerator(const LineArguments& arguments, circuit::Host& host);

  // Clears the model text and the waveshape text, then writes the generator record.
  void Store(circuit::ObjectStream& stream) override;
  // Reads every record version; older ones take the waveshape from its text and the modulation from the model
  // text. Both texts are none afterwards. A waveshape or modulation word out of range fails the read.
  [[nodiscard]] bool Load(circuit::ObjectStream& stream) override;

  [[nodiscard]] circuit::GeneratorFields* AsGenerator() override { return this; }
  [[nodiscard]] circuit::DelayFields* AsDelayed() override { return this; }

  [[nodiscard]] Extended GetEffectiveDelay() const override { return m_effectiveDelay; }
  [[nodiscard]] const OptionalString& GetWaveshapeText() const override { return m_waveshapeText; }
  [[nodiscard]] std::uint16_t GetWaveshape() const override { return m_waveshape; }
  void SetWaveshapeText(OptionalString text) override;
  void SetWaveshape(std::uint16_t shape) override { m_waveshape = shape; }
  [[nodiscard]] std::uint16_t GetModulation() const override { return m_modulation; }
  [[nodiscard]] Extended GetModParameter() const override { return m_modParameter; }
  [[nodiscard]] Extended GetModDepth() const override { return m_modDepth; }
  void SetModulation(std::uint16_t kind) override { m_modulation = kind; }
  void SetModParameter(Extended value) override;
  void SetModDepth(Extended value) override;
  void SetDelay(Extended delay) override;
  void SetJitter(Extended jitter) override;
  void ApplyJitter(std::uint16_t modeWord, Extended sweepFraction) override;
  void SetOffset(Extended value) override;
  void SetRiseTime(Extended value) override;
  void SetFallTime(Extended value) override;
  void SetDutyFactor(Extended value) override;
  void SetFrequency(Extended value) override;
  void SetPhase(Extended value) override;
  [[nodiscard]] Extended GetDelay() const override { return m_delay; }
  [[nodiscard]] Extended GetJitter() const override { return m_jitter; }
  [[nodiscard]] Extended GetOffset() const override { return m_offset; }
  [[nodiscard]] Extended GetRiseTime() const override { return m_riseTime; }
  [[nodiscard]] Extended GetFallTime() const override { return m_fallTime; }
  [[nodiscard]] Extended GetDutyFactor() const override { return m_dutyFactor; }
  [[nodiscard]] Extended GetPhase() const override { return m_phase; }
  [[nodiscard]] Extended GetFrequency() const override { return m_frequency; }

  // The modulation, "Ex=" and the waveshape name, then the tags the waveshape uses.
  void AppendTypeText(std::string& buffer, char separator) override;

  // The actual value and the jittered delay for this run, then the offset: a VGen stamps G = Batcond and
  // I = offset·Batcond, an IGen I = offset alone. Removes the model text's enclosing parentheses.
  void StampDC(circuit::SparseMatrix& matrix, circuit::SparseRow& rhs, const circuit::PhaseContext& phase) override;
  // Nothing: the source's conductance stays as stamped in DC and its current follows StampTimeSource.
  void BeginTransient(circuit::SparseMatrix& matrix, circuit::SparseRow& rhs, const circuit::SparseRow& solution,
                      const circuit::PhaseContext& phase) override;
  // The companion current becomes Waveform(time, step) (times Batcond for a VGen); the change is stamped.
  void StampTimeSource(circuit::SparseRow& rhs, const circuit::PhaseContext& phase) override;
  // A Sine generator puts the phasor G·V·(cos θ + j sin θ), θ = phase·π/180 - omega·effective delay, into
  // the two right-hand sides (G = Batcond for a VGen, 1 for an IGen); other waveshapes stamp nothing.
  void StampACSource(circuit::SparseRow& rhsReal, circuit::SparseRow& rhsImaginary,
                     const circuit::PhaseContext& phase) override;
  // Removes the operating-point current and clears the imaginary excitation; a VGen's Batcond stays, so a
  // generator that does not excite is an AC short (VGen) or open (IGen).
  void PrepareAC(circuit::SparseMatrix& matrix, circuit::SparseRow& rhs, const circuit::SparseRow& solution,
                 const circuit::PhaseContext& phase) override;
  // G·V + the real companion current, and G·V(imaginary) + the imaginary excitation.
  [[nodiscard]] Extended BranchCurrentRe(const circuit::SparseRow& real,
                                         const circuit::SparseRow& imaginary) const override;
  [[nodiscard]] Extended BranchCurrentIm(const circuit::SparseRow& real,
                                         const circuit::SparseRow& imaginary) const override;

  // The imaginary part of the AC excitation now stamped.
  void SetImagExcitation(Extended value) { m_imagExcitation = value; }
  [[nodiscard]] Extended GetImagExcitation() const { return m_imagExcitation; }

  // The source value at `time` for the time step `step`: the offset before the effective delay and for
  // "None"; otherwise the waveshape at tau = time - effective delay (an "Impulse" of area V lasting one step),
  // modulated, limited to +-1e15, plus the offset. The cycle fraction of the periodic shapes is reduced into
  // [0, 1) whatever the phase and the FM term. "Noise" draws from the shared random sequence at every call.
  [[nodiscard]] Extended Waveform(Extended time, Extended step) const;

 protected:
  // Whether the generator is a voltage source (VGen) rather than a current source (IGen).
  [[nodiscard]] virtual bool DrivesVoltage() const = 0;

 private:
  [[nodiscard]] Extended CycleFraction(Extended tau) const;
  [[nodiscard]] Extended Shape(Extended tau) const;
  [[nodiscard]] Extended Modulate(Extended y, Extended tau) const;
  // G of the AC excitation: the companion conductance of a VGen, 1 for an IGen.
  [[nodiscard]] Extended ExcitationConductance() const;

  OptionalString m_waveshapeText;
  Extended m_frequency = 1000;
  Extended m_dutyFactor = 0.5L;
  Extended m_phase = 0;
  Extended m_riseTime = 0;
  Extended m_fallTime = 0;
  Extended m_offset = 0;
  Extended m_delay = 0;
  Extended m_effectiveDelay = 0;
  Extended m_jitter = 0;
  std::uint16_t m_waveshape = waveshape::kNone;
  std::uint16_t m_modulation = modulation::kNone;
  Extended m_modParameter = 0;
  Extended m_modDepth = 0.5L;
  Extended m_imagExcitation = 0;
};

class VGen final : public SignalGenerator {
 public:
  VGen() = default;
  VGen(const LineArguments& arguments, circuit::Host& host) : SignalGenerator(arguments, host) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kVGen; }

 protected:
  [[nodiscard]] bool DrivesVoltage() const override { return true; }
};

class IGen final : public SignalGenerator {
 public:
  IGen() = default;
  IGen(const LineArguments& arguments, circuit::Host& host) : SignalGenerator(arguments, host) {}
  [[nodiscard]] std::uint16_t TypeNumber() const override { return circuit::line_type::kIGen; }

 protected:
  [[nodiscard]] bool DrivesVoltage() const override { return false; }
};

}  // namespace voltrace::devices

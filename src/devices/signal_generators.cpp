/*
 * Turns a generator's waveshape, timing and modulation settings into the source current stamped in
 * the DC, transient and AC equations. Construction and loading reduce the two texts to numeric
 * words, which the later code works from. StampDC must run first in an analysis, because it fixes
 * the actual value and the effective delay that Waveform and the AC phasor read. The time and AC
 * stamps then add only the change against the companion current, and against the imaginary
 * excitation, so those two members must always match what the right-hand sides hold. Waveform
 * applies the delay, then Shape, Modulate, the limit and the offset.
 */
#include "devices/signal_generators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "circuit/circuit_context.h"
#include "circuit/host.h"
#include "circuit/no_case.h"
#include "circuit/object_stream.h"
#include "circuit/string_table.h"
#include "config/configuration.h"
#include "devices/delay_jitter.h"
#include "numeric/eng_notation.h"
#include "numeric/random_uniform.h"
#include "numeric/real48.h"

namespace voltrace::devices {

namespace {

using circuit::EqualNoCase;
using circuit::StartsWithNoCase;
using numeric::ClampTo48;

// Limits the modulation parameter as well as the modulated waveform, before the offset is added.
constexpr Extended kLargest = 1e15L;
constexpr Extended kSmallest = 1e-20L;
constexpr Extended kTwoPi = 2 * std::numbers::pi_v<Extended>;
constexpr Extended kDegree = std::numbers::pi_v<Extended> / 180;
// ln(1e15): the largest exponent of the "Exp" modulation.
const Extended kLargestExponent = std::log(kLargest);

// x less its floor, in [0, 1). A tiny negative x whose difference rounds up to 1 gives 0.
Extended Fraction(Extended x) {
  // Floor rounds towards minus infinity, so negative input wraps correctly: -0.25 gives -0.25 -
  // (-1) = 0.75.
  const Extended fraction = x - std::floor(x);
  return fraction < 1 ? fraction : 0;
}

// A random number in [-1, 1) from the shared sequence.
Extended Bipolar() { return 2 * numeric::RandomUniform() - 1; }

// Kind names in the order the modulation syntax tries them.
constexpr std::array<std::uint16_t, modulation::kCount> kModulationTestOrder = {
    modulation::kNone, modulation::kSine, modulation::kCos,  modulation::kNoise, modulation::kAM,
    modulation::kFM,   modulation::kExp,  modulation::kRamp, modulation::kPulse, modulation::kSquare};

// An equals sign is skipped so that "Depth=0.3" reads as 0.3 once the word itself has been passed.
bool SkippedBeforeNumber(char c) { return c == '\t' || c == ' ' || c == ',' || c == '='; }
bool EndsNumber(char c) { return c == '\t' || c == ' ' || c == ')' || c == ','; }

// Leaves position on the character that ended the number, so the caller can go on from there. At
// the end of the text the number handed to ParseEng is empty.
std::optional<Extended> ReadModulationNumber(std::string_view text, std::size_t& position, Extended lower,
                                             Extended upper) {
  while (position < text.size() && SkippedBeforeNumber(text[position])) ++position;
  const std::size_t start = position;
  while (position < text.size() && !EndsNumber(text[position])) ++position;
  return numeric::ParseEng(text.substr(start, position - start), lower, upper);
}

std::string_view ModulationName(std::uint16_t kind) { return circuit::Text(modulation::NameString(kind)); }

}  // namespace

// Works left to right with one position: opening separators, kind name, number, then an optional
// depth for AM and FM. Text left over after the last item read is ignored.
Modulation ParseModulation(const OptionalString& text, circuit::Host* host) {
  Modulation result;
  if (!text) return result;
  const std::string_view line = *text;
  std::size_t position = 0;
  while (position < line.size() &&
         (line[position] == '\t' || line[position] == ' ' || line[position] == '(' || line[position] == ',')) {
    ++position;
  }

  // Resets only the kind, so a parameter read before a bad depth is still returned, with the
  // default depth.
  const auto fail = [&] {
    result.kind = modulation::kNone;
    if (host) circuit::ShowMessage(*host, circuit::StringId<210>(), circuit::box::kOk | circuit::box::kIconExclamation);
    return result;
  };

  std::optional<std::uint16_t> kind;
  for (const std::uint16_t candidate : kModulationTestOrder) {
    const std::string_view name = ModulationName(candidate);
    // This is a prefix test, so an empty name would match any text; the check before it keeps a
    // blank table entry from being chosen.
    if (!name.empty() && StartsWithNoCase(line.substr(position), name)) {
      kind = candidate;
      position += name.size();
      break;
    }
  }
  if (!kind) return fail();
  if (*kind == modulation::kNone) return result;

  // Exp and Ramp accept a negative parameter for a decaying or falling factor; the other kinds get
  // a small positive lower bound.
  const bool signedParameter = *kind == modulation::kExp || *kind == modulation::kRamp;
  const std::optional<Extended> parameter = ReadModulationNumber(
      line, position, signedParameter ? -kLargest : kSmallest, kLargest);
  if (!parameter) return fail();
  result.parameter = *parameter;

  if (*kind == modulation::kAM || *kind == modulation::kFM) {
    while (position < line.size() && (line[position] == '\t' || line[position] == ' ' || line[position] == ',')) {
      ++position;
    }
    const std::string_view depthWord = circuit::Text(modulation::kDepthString);
    // Without the depth word the default of 0.5 stays, so "(AM 1k)" modulates by half.
    if (StartsWithNoCase(line.substr(position), depthWord)) {
      position += depthWord.size();
      const std::optional<Extended> depth = ReadModulationNumber(line, position, 0, 1);
      if (!depth) return fail();
      result.depth = *depth;
    }
  }
  // Set last, so the kind is other than none only when every number was read.
  result.kind = *kind;
  return result;
}

// None and Noise share their first two letters, which is why they need a third. The rest of the
// name is not compared: "sinus" matches Sine on "si". A name shorter than the length needed is
// passed over for that shape.
std::uint16_t MatchWaveshape(std::string_view name) {
  for (std::uint16_t shape = 0; shape < waveshape::kCount; ++shape) {
    const std::string_view shapeName = circuit::Text(waveshape::NameString(shape));
    const std::size_t length = (shape == waveshape::kNone || shape == waveshape::kNoise) ? 3 : 2;
    if (shapeName.size() < length || name.size() < length) continue;
    if (EqualNoCase(name.substr(0, length), shapeName.substr(0, length))) return shape;
  }
  return waveshape::kNone;
}

// The effective delay is initialised from m_delay, which relies on m_delay being declared before
// it in the class.
SignalGenerator::SignalGenerator(const LineArguments& arguments, circuit::Host& host)
    : Component(arguments),
      m_waveshapeText(circuit::NoneIfEmpty(arguments.waveshapeName)),
      m_frequency(ClampTo48(arguments.frequency)),
      m_dutyFactor(ClampTo48(arguments.dutyFactor)),
      m_phase(ClampTo48(arguments.phase)),
      m_riseTime(ClampTo48(arguments.riseTime)),
      m_fallTime(ClampTo48(arguments.fallTime)),
      m_offset(ClampTo48(arguments.offset)),
      m_delay(ClampTo48(arguments.delay)),
      m_effectiveDelay(m_delay),
      m_jitter(ClampTo48(arguments.jitter)) {
  m_waveshape = m_waveshapeText ? MatchWaveshape(*m_waveshapeText) : waveshape::kNone;
  const Modulation read = ParseModulation(GetModelName(), &host);
  m_modulation = read.kind;
  m_modParameter = ClampTo48(read.parameter);
  m_modDepth = ClampTo48(read.depth);
}

// Changes the object as well as the stream: both texts are gone afterwards, and the waveshape and
// modulation words carry their meaning. The emptied waveshape text is still written because Load
// reads a string at that place; the order of the fields must stay equal to the order there.
void SignalGenerator::Store(circuit::ObjectStream& stream) {
  SetModelName(std::nullopt);
  m_waveshapeText.reset();
  Component::Store(stream);
  stream.WriteString(m_waveshapeText);
  stream.WriteWord(m_waveshape);
  stream.WriteReal(m_frequency);
  stream.WriteReal(m_dutyFactor);
  stream.WriteReal(m_phase);
  stream.WriteReal(m_riseTime);
  stream.WriteReal(m_fallTime);
  stream.WriteReal(m_offset);
  stream.WriteReal(m_delay);
  stream.WriteWord(m_modulation);
  stream.WriteReal(m_modParameter);
  stream.WriteReal(m_modDepth);
  stream.WriteReal(m_jitter);
}

bool SignalGenerator::Load(circuit::ObjectStream& stream) {
  if (!Component::Load(stream)) return false;
  // Records below version 257 have neither the waveshape word nor the three modulation fields, so
  // these reads must be skipped to keep the following fields aligned.
  const bool withWords = RecordVersion() >= kRecordWithWords;
  m_waveshapeText = stream.ReadString();
  if (withWords) m_waveshape = stream.ReadWord();
  m_frequency = stream.ReadReal();
  m_dutyFactor = stream.ReadReal();
  m_phase = stream.ReadReal();
  m_riseTime = stream.ReadReal();
  m_fallTime = stream.ReadReal();
  m_offset = stream.ReadReal();
  m_delay = stream.ReadReal();
  if (withWords) {
    m_modulation = stream.ReadWord();
    m_modParameter = stream.ReadReal();
    m_modDepth = stream.ReadReal();
  }
  m_jitter = RecordVersion() >= kRecordWithJitter ? stream.ReadReal() : 0;
  // Tested before anything is derived from the texts, so a short read is not parsed as if it were
  // complete. A failed load leaves the object partly overwritten.
  if (stream.Failed()) return false;
  if (!withWords) {
    m_waveshape = m_waveshapeText ? MatchWaveshape(*m_waveshapeText) : waveshape::kNone;
    const Modulation read = ParseModulation(GetModelName(), stream.GetHost());
    m_modulation = read.kind;
    m_modParameter = ClampTo48(read.parameter);
    m_modDepth = ClampTo48(read.depth);
  }
  // Both words later select table names and switch cases, so a value outside the known kinds is
  // refused here.
  if (m_waveshape >= waveshape::kCount || m_modulation >= modulation::kCount) return false;
  m_waveshapeText.reset();
  SetModelName(std::nullopt);
  // The effective delay is not part of the record; it equals the nominal delay until ApplyJitter
  // runs.
  m_effectiveDelay = m_delay;
  m_imagExcitation = 0;
  return true;
}

// Changes the text alone; the waveshape in use stays as it is until SetWaveshape is called.
void SignalGenerator::SetWaveshapeText(OptionalString text) { m_waveshapeText = circuit::NoneIfEmpty(std::move(text)); }
void SignalGenerator::SetModParameter(Extended value) { m_modParameter = ClampTo48(value); }
void SignalGenerator::SetModDepth(Extended value) { m_modDepth = ClampTo48(value); }
// The waveform keeps using the old effective delay until ApplyJitter next runs, which StampDC
// does.
void SignalGenerator::SetDelay(Extended delay) { m_delay = ClampTo48(delay); }
void SignalGenerator::SetJitter(Extended jitter) { m_jitter = ClampTo48(jitter); }
void SignalGenerator::SetOffset(Extended value) { m_offset = ClampTo48(value); }
void SignalGenerator::SetRiseTime(Extended value) { m_riseTime = ClampTo48(value); }
void SignalGenerator::SetFallTime(Extended value) { m_fallTime = ClampTo48(value); }
void SignalGenerator::SetDutyFactor(Extended value) { m_dutyFactor = ClampTo48(value); }
void SignalGenerator::SetFrequency(Extended value) { m_frequency = ClampTo48(value); }
void SignalGenerator::SetPhase(Extended value) { m_phase = ClampTo48(value); }

// Starts from the nominal delay each time, so jitter does not accumulate from run to run.
void SignalGenerator::ApplyJitter(std::uint16_t modeWord, Extended sweepFraction) {
  m_effectiveDelay = JitteredDelay(m_delay, m_jitter, modeWord, sweepFraction);
}

// Writes the modulation in the syntax ParseModulation reads, with the parameter before the depth.
// The space after the parameter ends that number when it is read back.
void SignalGenerator::AppendTypeText(std::string& buffer, char separator) {
  if (m_modulation != modulation::kNone && m_modulation < modulation::kCount) {
    std::string text = "(";
    text.append(ModulationName(m_modulation));
    text.push_back(' ');
    text.append(circuit::FormatEngValue(m_modParameter));
    text.push_back(' ');
    if (m_modulation == modulation::kAM || m_modulation == modulation::kFM) {
      text.append(circuit::Text(modulation::kDepthString));
      text.push_back('=');
      text.append(circuit::FormatEngValue(m_modDepth));
    }
    text.push_back(')');
    AppendItem(buffer, text, separator);
  }
  if (m_waveshape >= waveshape::kCount) return;
  buffer.append("Ex=");
  AppendItem(buffer, circuit::Text(waveshape::NameString(m_waveshape)), separator);

  const auto tag = [&](std::string_view name, Extended value) { AppendTagIfSet(buffer, name, value, separator); };
  // Each case offers the settings that its shape uses in Shape and Waveform, so a setting without
  // effect, such as the frequency of a Step, is not written.
  switch (m_waveshape) {
    case waveshape::kNone:
      tag("Of=", m_offset);
      break;
    case waveshape::kImpulse:
    case waveshape::kRamp:
    case waveshape::kNoise:
      tag("De=", m_delay);
      tag("Ji=", m_jitter);
      tag("Of=", m_offset);
      break;
    case waveshape::kStep:
      tag("De=", m_delay);
      tag("Ji=", m_jitter);
      tag("Of=", m_offset);
      tag("Tr=", m_riseTime);
      break;
    case waveshape::kSine:
      tag("Fr=", m_frequency);
      tag("Sp=", m_phase);
      tag("De=", m_delay);
      tag("Ji=", m_jitter);
      tag("Of=", m_offset);
      break;
    case waveshape::kSquare:
    case waveshape::kPulse:
      tag("Fr=", m_frequency);
      tag("Df=", m_dutyFactor);
      tag("Sp=", m_phase);
      tag("De=", m_delay);
      tag("Ji=", m_jitter);
      tag("Tr=", m_riseTime);
      tag("Tf=", m_fallTime);
      tag("Of=", m_offset);
      break;
    case waveshape::kTriangle:
      tag("Fr=", m_frequency);
      tag("Df=", m_dutyFactor);
      tag("Sp=", m_phase);
      tag("De=", m_delay);
      tag("Ji=", m_jitter);
      tag("Of=", m_offset);
      break;
    default:
      break;
  }
}

// --- equations -------------------------------------------------------------------------------------------

void SignalGenerator::StampDC(circuit::SparseMatrix& matrix, circuit::SparseRow& rhs,
                              const circuit::PhaseContext& phase) {
  // Both results hold for the whole run: Shape and StampACSource read the actual value, and
  // Waveform and StampACSource the effective delay.
  ComputeActualValue(phase.modeWord, phase.analysisTemperature, phase.sweepFraction);
  ApplyJitter(phase.modeWord, phase.sweepFraction);
  if (DrivesVoltage()) {
    // A Norton source with I = offset·G has an open-circuit voltage of I/G = offset, so a 5 V
    // offset gives 5 V whatever the conductance, and a larger Batcond makes the source stiffer.
    const Extended batcond = Context().configuration.numbers.Batcond();
    SetCompanionConductance(batcond);
    SetCompanionCurrent(m_offset * batcond);
    StampGI(matrix, rhs, batcond, GetCompanionCurrent());
  } else {
    SetCompanionConductance(0);
    SetCompanionCurrent(m_offset);
    StampI(rhs, m_offset);
  }
  // The condition does the work, so the body is empty; the loop ends when StripModelParens returns
  // false.
  while (StripModelParens()) {
  }
}

void SignalGenerator::BeginTransient(circuit::SparseMatrix&, circuit::SparseRow&, const circuit::SparseRow&,
                                     const circuit::PhaseContext&) {}

void SignalGenerator::StampTimeSource(circuit::SparseRow& rhs, const circuit::PhaseContext& phase) {
  const Extended value = Waveform(phase.time, phase.step);
  const Extended current = DrivesVoltage() ? value * Context().configuration.numbers.Batcond() : value;
  // Only the difference is added, as the right-hand side still holds the previous current: going
  // from 1 A to 1.5 A stamps 0.5 A. Storing the new current in the next step is what keeps later
  // differences right.
  StampI(rhs, current - GetCompanionCurrent());
  SetCompanionCurrent(current);
}

Extended SignalGenerator::ExcitationConductance() const { return DrivesVoltage() ? GetCompanionConductance() : 1; }

void SignalGenerator::StampACSource(circuit::SparseRow& rhsReal, circuit::SparseRow& rhsImaginary,
                                    const circuit::PhaseContext& phase) {
  if (m_waveshape != waveshape::kSine) return;
  // Delay turns the phasor backwards by omega times the delay. With a phase of 90 degrees and no
  // delay, theta is π/2, so the excitation is purely imaginary.
  const Extended theta = m_phase * kDegree - phase.angularFrequency * m_effectiveDelay;
  const Extended amplitude = ExcitationConductance() * GetActualValue();
  const Extended re = amplitude * std::cos(theta);
  const Extended im = amplitude * std::sin(theta);
  // As in the transient, the excitation of the previous frequency is replaced by stamping the
  // change. The real part is tracked in the companion current and the imaginary part in its own
  // member.
  StampI(rhsReal, re - GetCompanionCurrent());
  SetCompanionCurrent(re);
  StampI(rhsImaginary, im - m_imagExcitation);
  m_imagExcitation = im;
}

void SignalGenerator::PrepareAC(circuit::SparseMatrix& matrix, circuit::SparseRow& rhs,
                                const circuit::SparseRow& solution, const circuit::PhaseContext& phase) {
  Component::PrepareAC(matrix, rhs, solution, phase);
  // Makes the first StampACSource of the sweep stamp its full imaginary part instead of a
  // difference against an earlier sweep.
  m_imagExcitation = 0;
}

Extended SignalGenerator::BranchCurrentRe(const circuit::SparseRow& real, const circuit::SparseRow&) const {
  // For a current source the conductance is 0 after StampDC, so the result is the source current
  // alone.
  return GetCompanionConductance() * BranchVoltage(real) + GetCompanionCurrent();
}

Extended SignalGenerator::BranchCurrentIm(const circuit::SparseRow&, const circuit::SparseRow& imaginary) const {
  return GetCompanionConductance() * BranchVoltage(imaginary) + m_imagExcitation;
}

// --- waveform --------------------------------------------------------------------------------------------

// The carrier phase in cycles, with FM the integral of f·(1 + p2·sin(2π·p1·τ)); reduced into [0, 1), since
// a negative phase or the FM term at small τ would otherwise put it before the first segment.
Extended SignalGenerator::CycleFraction(Extended tau) const {
  // The phase is in degrees, so 90 adds a quarter cycle: at 1 kHz and tau = 0.5 ms the sum is 0.5
  // + 0.25 = 0.75.
  Extended cycles = m_frequency * tau + m_phase / 360;
  // A zero modulating frequency would divide by zero below; the carrier then runs unmodulated. The
  // integral is used without its constant, so the FM term is not zero at tau = 0 but shifts the
  // starting phase.
  if (m_modulation == modulation::kFM && m_modParameter != 0) {
    cycles -= (m_frequency * m_modDepth / (kTwoPi * m_modParameter)) * std::cos(kTwoPi * m_modParameter * tau);
  }
  return Fraction(cycles);
}

// Gives the shape without offset or modulation. Waveform calls it only with tau at or above 0.
Extended SignalGenerator::Shape(Extended tau) const {
  const Extended v = GetActualValue();
  switch (m_waveshape) {
    case waveshape::kStep:
      // With a rise time of 0 the test fails for every tau from 0 on, so the division is not
      // reached and the step is immediate.
      return tau < m_riseTime ? v * tau / m_riseTime : v;
    case waveshape::kRamp:
      return v * tau;
    case waveshape::kSine:
      return v * std::sin(kTwoPi * CycleFraction(tau));
    case waveshape::kSquare: {
      // The rise is centred on the cycle start and the fall on D: between +V and -V.
      const Extended u = CycleFraction(tau);
      // Edge times become fractions of a cycle, the unit of u and d: 1 µs at 1 kHz is 0.001.
      const Extended r = m_riseTime * m_frequency;
      const Extended q = m_fallTime * m_frequency;
      const Extended d = m_dutyFactor;
      // The second half of the rise, from 0 to V; the last return supplies the first half, from -V
      // to 0, at the end of the cycle. A zero-length edge makes its interval empty, so neither r
      // nor q is used as a zero divisor.
      if (u < r / 2) return 2 * v * u / r;
      if (u < d - q / 2) return v;
      // Falls from V at d - q/2 through 0 at d to -V at d + q/2.
      if (u < d + q / 2) return v * (1 - 2 * (u - d + q / 2) / q);
      if (u < 1 - r / 2) return -v;
      return v * (2 * (u - 1 + r / 2) / r - 1);
    }
    case waveshape::kPulse: {
      const Extended u = CycleFraction(tau);
      const Extended r = m_riseTime * m_frequency;
      const Extended q = m_fallTime * m_frequency;
      const Extended d = m_dutyFactor;
      // Unlike Square, the edges start at the cycle start and at d, and the low level is 0. With r
      // = q = 0.1 and d = 0.5, the value is V/2 at u = 0.05 and again at u = 0.55.
      if (u < r) return v * u / r;
      if (u < d) return v;
      if (u < d + q) return v * (1 - (u - d) / q);
      return 0;
    }
    case waveshape::kTriangle: {
      const Extended d = m_dutyFactor;
      // The shift by d/2 puts a rising zero crossing at the cycle start, as for a sine. With d =
      // 0.5 the value is 0 at 0, V at 0.25, 0 at 0.5 and -V at 0.75 of the cycle.
      Extended u = CycleFraction(tau) + d / 2;
      if (u >= 1) u -= 1;
      // With d = 0 this branch is not taken, and with d = 1 it always is, so neither division
      // meets a zero.
      if (u < d) return v * (2 * u / d - 1);
      return v * (1 - 2 * (u - d) / (1 - d));
    }
    case waveshape::kNoise:
      return v * Bipolar();
    default:
      return 0;
  }
}

Extended SignalGenerator::Modulate(Extended y, Extended tau) const {
  const Extended p1 = m_modParameter;
  switch (m_modulation) {
    case modulation::kAM:
      // A depth of 0.3 swings the factor between 0.7 and 1.3.
      return y * (1 + m_modDepth * std::sin(kTwoPi * p1 * tau));
    case modulation::kSine:
      return y * std::sin(kTwoPi * p1 * tau);
    case modulation::kCos:
      return y * std::cos(kTwoPi * p1 * tau);
    case modulation::kNoise:
      return y * (1 + p1 * Bipolar());
    case modulation::kExp:
      // The cap limits growth to a factor of 1e15 and prevents overflow; decay needs no cap, as it
      // tends to 0.
      return y * std::exp(std::min(p1 * tau, kLargestExponent));
    case modulation::kRamp: {
      const Extended m = std::clamp(p1 * tau, -kLargest, kLargest);
      // A positive parameter grows the signal from nothing, a negative one shrinks it from full
      // size: at tau = 0.25, p1 = 2 and p1 = -2 both give half. Past m = -1 the factor turns
      // negative.
      return m > 0 ? y * m : y * (1 + m);
    }
    case modulation::kPulse:
      // Passes the signal in the first half of each modulating period and blanks it in the second;
      // at 1 kHz, tau = 0.7 ms has fraction 0.7 and gives 0.
      return Fraction(p1 * tau) > 0.5L ? 0 : y;
    case modulation::kSquare:
      return Fraction(p1 * tau) > 0.5L ? -y : y;
    default:
      return y;
  }
}

Extended SignalGenerator::Waveform(Extended time, Extended step) const {
  const Extended tau = time - m_effectiveDelay;
  if (tau < 0 || m_waveshape == waveshape::kNone || m_waveshape >= waveshape::kCount) return m_offset;
  // The height is area over step, so an area of 1e-6 with a step of 1e-7 gives 10 for one step.
  // This path returns before modulation and the limit.
  if (m_waveshape == waveshape::kImpulse) {
    // Without a step there is no instant to carry the area.
    return (step > 0 && tau < step) ? GetActualValue() / step + m_offset : m_offset;
  }
  const Extended y = Modulate(Shape(tau), tau);
  // The limit applies before the offset is added, so the offset itself is not limited here.
  return std::clamp(y, -kLargest, kLargest) + m_offset;
}

}  // namespace voltrace::devices

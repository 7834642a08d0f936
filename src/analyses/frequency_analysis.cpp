#include "analyses/frequency_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "analyses/db_reference.h"
#include "analyses/group_delay.h"
#include "analyses/log_format.h"
#include "analyses/probe_resolution.h"
#include "analyses/workspace.h"
#include "circuit/host.h"
#include "circuit/string_table.h"
#include "numeric/math_helpers.h"
#include "numeric/real48.h"

namespace voltrace::analyses {

namespace {

namespace pk = circuit::probe_kind;
using circuit::StringId;
using numeric::ClampTo48;

constexpr Extended kTwoPi = 2 * std::numbers::pi_v<Extended>;
constexpr Extended kSweepSpan = 1e-6L;
constexpr Extended kNarrowLogRange = 0.2L;
constexpr int kNarrowRangeNoticeMs = 2000;
constexpr Extended kStopChangeTolerance = 1e-15L;
constexpr int kMaxSteps = std::numeric_limits<std::uint16_t>::max();

int TitleString(FrequencyVariant variant, bool groupDelay) {
  if (variant.impedance) return variant.sweep ? StringId<322>() : StringId<39>();
  if (groupDelay) return StringId<320>();
  return variant.sweep ? StringId<321>() : StringId<34>();
}

std::string_view QuantityUnit(std::uint8_t kind, bool impedance) {
  if (impedance) return "ohm";
  switch (pk::Quantity(kind)) {
    case pk::kVoltage: return "V";
    case pk::kCurrent: return "A";
    case pk::kPower: return "VA";
    default: return "";
  }
}

}  // namespace

std::unique_ptr<FrequencyAnalysis> FrequencyAnalysis::Create(Workspace& workspace, AnalysisHost& host,
                                                             FrequencyVariant variant) {
  std::optional<AnalysisSetup> setup = workspace.PrepareAnalysis(host);
  if (!setup || (!variant.sweep && !workspace.CheckProbes(host)) || !ResolveCurrentProbes(*setup, host)) {
    return nullptr;
  }
  const int title = TitleString(variant, setup->settings.options.GroupDelay());
  std::unique_ptr<FrequencyAnalysis> analysis(
      new FrequencyAnalysis(title, std::move(*setup), host, variant, workspace.Network()));
  if (variant.sweep && analysis->Sweep().TotalRuns() < 2) {
    circuit::ShowMessage(host, StringId<47>(), circuit::box::kOk | circuit::box::kIconExclamation);
    return nullptr;
  }
  return analysis;
}

FrequencyAnalysis::FrequencyAnalysis(int titleString, AnalysisSetup&& setup, AnalysisHost& host,
                                     FrequencyVariant variant, const circuit::Network& network)
    : Analysis(titleString, std::move(setup), host),
      m_variant(variant),
      m_network(network),
      m_keywords(FlatNetlist().Context().keywords) {
  m_equations = std::make_unique<ACSystem>(*this, FlatNetlist(), static_cast<SparseIndex>(NodeCount()),
                                           Sweep().ToleranceMode(), host);
  const circuit::NetworkSettings& settings = Settings();
  m_probes = settings.probes;

  if (variant.sweep) {
    m_startFreq = settings.spotFreq;
    m_stopFreq = settings.spotFreq + kSweepSpan;
    m_steps = 1;
  } else {
    m_startFreq = settings.startFreq;
    m_stopFreq = settings.stopFreq;
    // A damaged record's 0 steps would divide by zero.
    m_steps = std::max<int>(1, settings.freqSteps);
  }
  m_firstProbe = 3;
  for (int i = 0; i < 3; ++i) {
    if (pk::IsEnabled(m_probes[static_cast<std::size_t>(i)].kind)) {
      m_firstProbe = i;
      break;
    }
  }
  m_startFreq = std::max(m_startFreq, kLowestFrequency);
  m_stopFreq = std::max(m_stopFreq, m_startFreq + kSweepSpan);

  const circuit::NetworkOptions& options = settings.options;
  m_display.dB = options.DbPlot();
  m_display.logFreq = options.LogFrequency() && !variant.sweep;
  m_display.phase = options.PhasePlot();
  m_display.realImag = options.RealImaginary();
  m_display.linesToOrigin = options.LinesToOrigin();
  m_display.complexPlane = options.ComplexPlane();
  m_display.groupDelay = options.GroupDelay();
  if (m_display.logFreq && (m_stopFreq - m_startFreq) / m_startFreq < kNarrowLogRange) {
    m_display.logFreq = false;
    circuit::ShowTimedNotice(host, StringId<217>(), kNarrowRangeNoticeMs);
  }

  m_display.dBMode = settings.dbRef.mode <= db_mode::kNodes ? settings.dbRef.mode : db_mode::kUnity;
  if (variant.impedance && m_display.dBMode == db_mode::kNodes) m_display.dBMode = db_mode::kUnity;
  m_display.dBPlusNode = settings.dbRef.plusNode;
  m_display.dBMinusNode = settings.dbRef.minusNode;
  if (m_display.complexPlane) m_display.dB = m_display.phase = m_display.realImag = false;
  if (m_display.groupDelay) m_display.dB = m_display.complexPlane = m_display.realImag = false;
  if (m_display.realImag) m_display.phase = false;

  if (m_display.complexPlane) {
    m_probes[0] = m_probes[static_cast<std::size_t>(m_firstProbe)];
    for (std::size_t i = 1; i < m_probes.size(); ++i) m_probes[i].kind &= static_cast<std::uint8_t>(~pk::kEnabled);
    m_firstProbe = 0;
  }
  m_headerProbes = m_probes;
  if (variant.impedance) {
    for (circuit::Probe& probe : m_probes) {
      if (pk::IsEnabled(probe.kind) && pk::Quantity(probe.kind) != pk::kVoltage) {
        probe.kind = pk::Make(pk::kVoltage, true);
      }
    }
  }
  // The fixed references, each in the quantity its probe reads; the others are found when the run ends.
  if (m_display.dB) {
    for (std::size_t i = 0; i < circuit::kProbeCount; ++i) {
      m_probeDbRefs[i] =
          FixedDbReference(m_display.dBMode, pk::Quantity(m_probes[i].kind), settings.dbRef.userValue).value_or(1);
    }
    m_dBRef = m_probeDbRefs[static_cast<std::size_t>(m_firstProbe)];
  }
  SetLayout();
}

FrequencyAnalysis::~FrequencyAnalysis() = default;

void FrequencyAnalysis::SetLayout() {
  const bool impedance = m_variant.impedance;
  ResultColumn abscissa{"frequency", "frequency", "Hz"};
  if (m_variant.sweep && !m_display.complexPlane) {
    abscissa = Sweep().TempSteps() > 1 ? ResultColumn{"temperature", "temperature", "C"}
                                       : ResultColumn{"run", "run", ""};
  }
  std::vector<ResultColumn> columns;
  std::vector<ResultColumn> logColumns;
  std::vector<int> slots;
  const auto add = [&](const circuit::Probe& probe, std::string quantity, std::string_view unit, int slot) {
    columns.push_back({ProbeLabel(probe, probe.kind, NodeNames(), m_keywords), std::move(quantity),
                       std::string(unit)});
    logColumns.push_back(columns.back());
    slots.push_back(slot);
  };
  if (m_display.complexPlane) {
    const circuit::Probe& probe = m_probes[0];
    add(probe, "real", QuantityUnit(probe.kind, impedance), FrequencyResults::kRecordX);
    add(probe, "imaginary", QuantityUnit(probe.kind, impedance), 0);
    m_results.SetLogColumns(std::move(logColumns));
    m_results.SetLayout(abscissa, 1, std::move(columns), std::move(slots));
    return;
  }
  for (int i = 0; i < circuit::kProbeCount; ++i) {
    const circuit::Probe& probe = m_probes[static_cast<std::size_t>(i)];
    if (!pk::IsEnabled(probe.kind)) continue;
    const std::string_view unit = QuantityUnit(probe.kind, impedance);
    if (m_display.realImag) {
      add(probe, "real", unit, i);
      add(probe, "imaginary", unit, i + 4);
    } else if (m_display.groupDelay) {
      add(probe, "group delay", "s", i);
    } else {
      add(probe, "magnitude", m_display.dB ? "dB" : unit, i);
      logColumns.back().unit = unit;
      if (m_display.phase) add(probe, "phase", "deg", i + 4);
    }
  }
  m_results.SetLogColumns(std::move(logColumns));
  m_results.SetLayout(abscissa, FrequencyResults::kRecordX, std::move(columns), std::move(slots));
}

void FrequencyAnalysis::WriteHeader() {
  int title = 0;
  if (m_display.groupDelay) {
    title = StringId<95>();
  } else if (m_variant.impedance) {
    title = m_variant.sweep ? StringId<94>() : StringId<82>();
  } else {
    title = m_variant.sweep ? StringId<93>() : StringId<81>();
  }
  circuit::NetworkSettings shown = Settings();
  shown.probes = m_headerProbes;
  shown.options.Set(circuit::NetworkOption::kRealImaginary, m_display.realImag);
  shown.options.Set(circuit::NetworkOption::kComplexPlane, m_display.complexPlane);
  shown.options.Set(circuit::NetworkOption::kGroupDelay, m_display.groupDelay);
  shown.options.Set(circuit::NetworkOption::kPhasePlot, m_display.phase);
  WriteLogHeader(Log(), title, FrequencyDomainColumnLine(shown, NodeNames(), m_keywords, m_variant.impedance));
}

void FrequencyAnalysis::ResetEquations() {
  if (m_equations) m_equations->Reset();
}

void FrequencyAnalysis::OnRunStarted() {
  if (m_variant.sweep) {
    if (Sweep().TempSteps() > 1 && Sweep().TempIndex() == 0) {
      m_runId = static_cast<std::uint16_t>(Sweep().RunIndex() + 1);
    }
  } else {
    if (Sweep().RunNumber() == 1) SetStatusSuffix("[Quie]");
    m_runId = static_cast<std::uint16_t>(Sweep().RunNumber());
  }
  m_results.AddRun({Sweep().RunNumber(), Sweep().RunIndex() + 1, Sweep().TempIndex() + 1,
                    m_equations ? m_equations->GetAnalysisTemperature() : Extended{0}});
}

void FrequencyAnalysis::RunStep(StepCode step) {
  switch (step) {
    case StepCode::MSG_AC_START: BeginSweep(); break;
    case StepCode::MSG_AC_POINT: SolvePoint(); break;
    case StepCode::MSG_AC_RUN_END: EndRun(); break;
    default: SetNextStep(StepCode::kNone); break;
  }
}

void FrequencyAnalysis::BeginSweep() {
  if (!m_variant.impedance && !m_equations->HasSineGenerator()) {
    m_noSineGenerator = true;
    circuit::ShowMessage(Host(), StringId<41>(), circuit::box::kOk | circuit::box::kIconExclamation);
    SetNextStep(StepCode::kNone);
    Close();
    return;
  }
  m_equations->PrepareSmallSignal();
  m_equations->SetOmega(kTwoPi * FrequencyAt(0));
  m_pointIndex = 0;
  SetNextStep(StepCode::MSG_AC_POINT);
}

void FrequencyAnalysis::LoadTestCurrent(int index) {
  const circuit::Probe& probe = m_probes[static_cast<std::size_t>(index)];
  m_equations->RightHandSide().ClearVector();
  m_equations->ImagRightHandSide().ClearVector();
  if (probe.outNode != 0) m_equations->RightHandSide().SetEntry(probe.outNode, 1);
  if (probe.refNode != 0) m_equations->RightHandSide().SetEntry(probe.refNode, -1);
}

bool FrequencyAnalysis::Solve(bool rebuild) {
  const SolveOutcome outcome = m_equations->SolveAC(rebuild);
  if (outcome) return true;
  Fail(AnalysisFailure::kSingular, static_cast<int>(outcome.row));
  return false;
}

std::array<Extended, 2> FrequencyAnalysis::ProbePhasor(int index) const {
  const circuit::Probe& probe = m_probes[static_cast<std::size_t>(index)];
  if (!pk::IsEnabled(probe.kind)) return {0, 0};
  switch (pk::Quantity(probe.kind)) {
    case pk::kVoltage:
      return {m_equations->NodeVoltageRe(probe.outNode, probe.refNode),
              m_equations->NodeVoltageIm(probe.outNode, probe.refNode)};
    case pk::kCurrent:
      if (!probe.component) return {0, 0};
      return {m_equations->ComponentCurrentRe(*probe.component), m_equations->ComponentCurrentIm(*probe.component)};
    case pk::kPower:
      if (!probe.component) return {0, 0};
      return {m_equations->ComponentPowerRe(*probe.component), m_equations->ComponentPowerIm(*probe.component)};
    default: return {0, 0};
  }
}

Extended FrequencyAnalysis::ProbePhase(int index) const {
  const std::array<Extended, 2> phasor = ProbePhasor(index);
  return numeric::RectToPolar(phasor[0], phasor[1]).phaseDegrees;
}

Extended FrequencyAnalysis::Abscissa() const {
  if (!m_variant.sweep) return ClampTo48(m_equations->GetOmega() / kTwoPi);
  if (Sweep().TempSteps() > 1) return ClampTo48(m_equations->GetAnalysisTemperature());
  return ClampTo48(static_cast<Extended>(Sweep().RunIndex() + 1) - static_cast<Extended>(Sweep().RunCount() + 1) / 2);
}

void FrequencyAnalysis::SolvePoint() {
  if (m_pointIndex < m_solveFrom) {
    ReplayPoint();
    return;
  }
  if (m_logFromFirstPoint) {
    m_logFromFirstPoint = false;
    Log().SetLoggingOn(true);
  }
  ReportPointProgress();
  LoadExcitation();
  std::optional<ShiftedPhases> shifted;
  if (m_display.groupDelay) {
    shifted = SolveShiftedPhases();
    if (!shifted) return;
  }
  if (!Solve(true)) return;
  UpdateNodeReference();

  FrequencyRecord record;
  if (!FillRecord(record, shifted)) return;
  WriteDataLine(record);
  ApplyNodeReference(record);
  StoreRecord(record);
  m_runId = 0;
  AdvanceFrequency();
}

void FrequencyAnalysis::ReplayPoint() {
  LoadExcitation();
  if (m_display.groupDelay) {
    const Extended omega = m_equations->GetOmega();
    m_equations->SetOmega(omega + omega * kGroupDelayStep);
    m_equations->StampReactive();
    m_equations->SetOmega(omega);
  }
  m_equations->StampReactive();
  m_runId = 0;
  AdvanceFrequency();
}

void FrequencyAnalysis::LimitPoints(int first, int last) {
  m_solveFrom = std::max(first, 0);
  m_lastPoint = std::max(last, m_solveFrom);
  if (m_solveFrom > 0 && Log().LoggingOn()) {
    Log().SetLoggingOn(false);
    m_logFromFirstPoint = true;
  }
}

bool FrequencyAnalysis::AppendPoints(Analysis& later) {
  auto* other = dynamic_cast<FrequencyAnalysis*>(&later);
  if (!other || !Held() || !other->Held() || other->Failure() != AnalysisFailure::kNone ||
      other->Sweep().RunNumber() != Sweep().RunNumber() || other->m_solveFrom != NextUnrecordedPoint() ||
      other->m_pointIndex <= other->m_solveFrom) {
    return false;
  }
  if (m_results.Records().size() + other->m_results.Records().size() > kFrequencyRecordCapacity) return false;
  for (const FrequencyRecord& record : other->m_results.Records()) m_results.Append(record);
  m_solveFrom = other->m_pointIndex;
  m_lastPoint = other->m_lastPoint;
  m_runId = 0;
  // The points still to solve start from this analysis' own position, replaying those taken over.
  HoldAt(NextUnrecordedPoint() > m_steps ? StepCode::MSG_AC_RUN_END : StepCode::MSG_AC_POINT);
  Host().ResultsAdded(*this);
  return true;
}

void FrequencyAnalysis::ReportPointProgress() {
  const SweepCounter& sweep = Sweep();
  const Extended done = static_cast<Extended>(m_pointIndex) / m_steps + sweep.RunIndex() * sweep.TempSteps() +
                        sweep.TempIndex();
  SetProgress(std::max(0, static_cast<int>(std::lround(100 - 100 * done / sweep.TotalRuns()))));
  SetStatusSuffix("");
}

void FrequencyAnalysis::LoadExcitation() {
  if (m_variant.impedance) {
    LoadTestCurrent(m_firstProbe);
  } else {
    m_equations->StampSources();
  }
}

std::optional<FrequencyAnalysis::ShiftedPhases> FrequencyAnalysis::SolveShiftedPhases() {
  ShiftedPhases shifted;
  const Extended omega = m_equations->GetOmega();
  m_equations->SetOmega(omega + omega * kGroupDelayStep);
  // The step actually taken, after omega's rounding to the stored precision.
  shifted.delta = m_equations->GetOmega() - omega;
  if (!Solve(true)) return std::nullopt;
  for (int i = m_firstProbe; i < circuit::kProbeCount; ++i) {
    // Each impedance probe's phase under its own test current, as at omega in FillRecord.
    if (m_variant.impedance && i > m_firstProbe && pk::IsEnabled(m_probes[static_cast<std::size_t>(i)].kind)) {
      LoadTestCurrent(i);
      if (!Solve(false)) return std::nullopt;
    }
    shifted.phase[static_cast<std::size_t>(i)] = ProbePhase(i);
  }
  m_equations->SetOmega(omega);
  if (m_variant.impedance) LoadTestCurrent(m_firstProbe);
  return shifted;
}

void FrequencyAnalysis::UpdateNodeReference() {
  if (m_display.dB && m_display.dBMode == db_mode::kNodes) {
    m_dBRef = m_equations->NodeVoltageMag(m_display.dBPlusNode, m_display.dBMinusNode);
  } else if (!m_display.dB) {
    m_dBRef = 1;
  }
}

bool FrequencyAnalysis::FillRecord(FrequencyRecord& record, const std::optional<ShiftedPhases>& shifted) {
  record.runId = m_runId;
  record.x = Abscissa();
  record.run = Sweep().RunNumber();
  if (m_display.complexPlane) {
    const std::array<Extended, 2> phasor = ProbePhasor(0);
    const Extended scale = m_probes[0].scale;
    record.count = 2;
    record.x = ClampTo48(phasor[0] * scale);
    record.values[0] = ClampTo48(phasor[1] * scale);
    record.values[1] = ClampTo48(m_equations->GetOmega() / kTwoPi);
    return true;
  }
  record.count = m_display.realImag || (m_display.phase && !m_display.groupDelay) ? 8 : 4;
  for (int i = m_firstProbe; i < circuit::kProbeCount; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const circuit::Probe& probe = m_probes[slot];
    if (m_variant.impedance && i > m_firstProbe && pk::IsEnabled(probe.kind)) {
      LoadTestCurrent(i);
      if (!Solve(false)) return false;
    }
    const std::array<Extended, 2> phasor = ProbePhasor(i);
    if (m_display.realImag) {
      record.values[slot] = ClampTo48(phasor[0] * probe.scale);
      record.values[slot + 4] = ClampTo48(phasor[1] * probe.scale);
    } else if (m_display.groupDelay) {
      record.values[slot] = GroupDelay(numeric::RectToPolar(phasor[0], phasor[1]).phaseDegrees,
                                       shifted->phase[slot], shifted->delta);
    } else {
      const numeric::Polar polar = numeric::RectToPolar(phasor[0], phasor[1]);
      record.values[slot] = ClampTo48(polar.magnitude * probe.scale);
      if (record.count == 8) record.values[slot + 4] = ClampTo48(polar.phaseDegrees);
    }
  }
  return true;
}

void FrequencyAnalysis::ApplyNodeReference(FrequencyRecord& record) {
  if (!m_display.dB || m_display.dBMode != db_mode::kNodes) return;
  if (m_dBRef > kDbReferenceFloor) {
    for (std::size_t i = 0; i < circuit::kProbeCount; ++i) record.values[i] = ClampTo48(record.values[i] / m_dBRef);
  }
  m_dBRef = 1;
}

Extended FrequencyAnalysis::FrequencyAt(int index) const {
  if (index == 0) return m_startFreq;
  if (m_display.logFreq) {
    return std::exp(std::log(m_startFreq) + index * std::log(m_stopFreq / m_startFreq) / m_steps);
  }
  return m_startFreq + index * (m_stopFreq - m_startFreq) / m_steps;
}

void FrequencyAnalysis::AdvanceFrequency() {
  ++m_pointIndex;
  if (m_pointIndex >= m_steps + 1) {
    SetNextStep(StepCode::MSG_AC_RUN_END);
  } else {
    m_equations->SetOmega(kTwoPi * FrequencyAt(m_pointIndex));
    SetNextStep(StepCode::MSG_AC_POINT);
  }
  if (m_pointIndex > m_lastPoint) {
    HoldAt(NextStep());
    return;
  }
  if (PauseRequested()) {
    SetSavedStep(NextStep());
    SetNextStep(StepCode::MSG_AC_RUN_END);
  }
}

void FrequencyAnalysis::WriteDataLine(const FrequencyRecord& record) {
  if (!Log().LoggingOn()) return;
  std::string line;
  if (record.count == 2) {
    line = ColumnForm(record.values[1]) + ColumnForm(record.x) + ColumnForm(record.values[0]);
  } else {
    line = ColumnForm(record.x);
    for (std::size_t i = 0; i < circuit::kProbeCount; ++i) {
      if (!pk::IsEnabled(m_probes[i].kind)) continue;
      line.append(ColumnForm(record.values[i]));
      if (record.count == 8) line.append(ColumnForm(record.values[i + 4]));
    }
  }
  Log().WriteLine(line);
}

void FrequencyAnalysis::StoreRecord(FrequencyRecord record) {
  if (!m_results.Full()) {
    m_results.Append(record);
  } else if (DiscardEarliestAtStoreLimit()) {
    m_results.DiscardEarliest();
    m_results.Append(record);
  } else {
    m_pointIndex = m_steps;
    FinishAfterThisRun();
  }
  Host().ResultsAdded(*this);
}

void FrequencyAnalysis::EndRun() {
  if (StartRun()) return;
  SetStatusSuffix("");
  SetProgress(0);
  const bool paused = PauseRequested();
  if (!paused) Log().Close(StringId<87>());
  SetNextStep(StepCode::kNone);
  if (m_display.dB && !paused) ConvertToDb();
  if (!paused) {
    m_equations.reset();
    ReleaseFlat();
  }
  Host().ResultsAdded(*this);
}

bool FrequencyAnalysis::AppendRuns(Analysis& later) {
  auto* other = dynamic_cast<FrequencyAnalysis*>(&later);
  if (!other || !RunsFollowOn(*other)) return false;
  if (m_results.Records().size() + other->m_results.Records().size() > kFrequencyRecordCapacity) return false;
  for (const FrequencyRunInfo& run : other->m_results.Runs()) m_results.AddRun(run);
  for (const FrequencyRecord& record : other->m_results.Records()) m_results.Append(record);
  TakeRunPosition(*other);
  Host().ResultsAdded(*this);
  return true;
}

void FrequencyAnalysis::ConvertToDb() {
  std::deque<FrequencyRecord>& records = m_results.MutableRecords();
  if (records.empty()) return;
  m_results.SaveLogRecords();
  DbLevels levels;
  for (const FrequencyRecord& record : records) {
    for (std::size_t i = 0; i < circuit::kProbeCount; ++i) {
      if (pk::IsEnabled(m_probes[i].kind)) levels.Add(pk::Quantity(m_probes[i].kind), record.values[i]);
    }
  }
  const bool foundFromResults = m_display.dBMode == db_mode::kMaximum || m_display.dBMode == db_mode::kMinimum ||
                                m_display.dBMode == db_mode::kMidBand;
  for (std::size_t i = 0; i < circuit::kProbeCount; ++i) {
    if (!foundFromResults || !pk::IsEnabled(m_probes[i].kind)) continue;
    m_probeDbRefs[i] = levels.Reference(m_display.dBMode, pk::Quantity(m_probes[i].kind), 1).value_or(1);
  }
  if (foundFromResults) m_dBRef = m_probeDbRefs[static_cast<std::size_t>(m_firstProbe)];
  for (FrequencyRecord& record : records) {
    for (std::size_t i = 0; i < circuit::kProbeCount; ++i) {
      if (!pk::IsEnabled(m_probes[i].kind)) continue;
      // The value-at-nodes mode has already divided each point by its own reference.
      const Extended reference = m_display.dBMode == db_mode::kNodes ? Extended{1} : m_probeDbRefs[i];
      record.values[i] = DbLevel(record.values[i], pk::Quantity(m_probes[i].kind), reference);
    }
  }
}

void FrequencyAnalysis::OnResumed() {
  if (m_variant.sweep || !m_equations) return;
  const Extended newStop = m_network.Settings().stopFreq;
  const Extended current = m_equations->GetOmega() / kTwoPi;
  if (std::fabs(newStop - m_stopFreq) <= kStopChangeTolerance || newStop <= current) return;
  if (circuit::ShowMessage(Host(), StringId<44>(), circuit::box::kYesNo | circuit::box::kIconQuestion) !=
      circuit::box::kPressedYes) {
    return;
  }
  const Extended ratio = m_display.logFreq ? std::log(newStop / m_startFreq) / std::log(m_stopFreq / m_startFreq)
                                           : (newStop - m_startFreq) / (m_stopFreq - m_startFreq);
  m_steps = std::clamp(static_cast<int>(std::lround(m_steps * ratio)), 1, kMaxSteps);
  m_stopFreq = newStop;
}

}  // namespace voltrace::analyses

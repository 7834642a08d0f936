#include "analyses/fourier_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analyses/db_reference.h"
#include "analyses/log_format.h"
#include "analyses/workspace.h"
#include "circuit/string_table.h"
#include "circuit/type_keyword_table.h"
#include "numeric/eng_notation.h"
#include "numeric/math_helpers.h"
#include "numeric/real48.h"

namespace voltrace::analyses {

namespace {

namespace pk = circuit::probe_kind;
using circuit::StringId;
using numeric::ClampTo48;
using numeric::Complex;

constexpr Extended kPi = std::numbers::pi_v<Extended>;
constexpr int kAutoDispersionNoticeMs = 2000;
// The display range must hold at least this many bins.
constexpr Extended kMinimumBins = 2;

AnalysisSetup SetupOf(circuit::NetworkSettings settings) { return AnalysisSetup{std::move(settings), {}, {}, 0, {}}; }

std::string LabelOf(const FourierDataSet& data, const circuit::TypeKeywordTable& keywords) {
  if (pk::Quantity(data.probeKind) == pk::kVoltage) return data.label1 + "-" + data.label2;
  return std::string(keywords.Keyword(data.probeType)) + " " + data.label3;
}

std::string_view UnitOf(std::uint8_t kind) {
  switch (pk::Quantity(kind)) {
    case pk::kCurrent: return "A";
    case pk::kPower: return "VA";
    default: return "V";
  }
}

}  // namespace

std::unique_ptr<FourierAnalysis> FourierAnalysis::Create(Workspace& workspace, AnalysisHost& host) {
  if (!workspace.FourierData() || workspace.FourierData()->points.size() < kFourierMinimumPoints) return nullptr;
  std::unique_ptr<FourierDataSet> data = workspace.TakeFourierData();
  auto analysis = std::make_unique<FourierAnalysis>(std::move(*data), workspace.Network().Settings(),
                                                    workspace.Keywords(), host);
  analysis->m_workspace = &workspace;
  return analysis;
}

FourierAnalysis::FourierAnalysis(FourierDataSet data, circuit::NetworkSettings settings,
                                 const circuit::TypeKeywordTable& keywords, AnalysisHost& host)
    : Analysis(StringId<35>(), SetupOf(std::move(settings)), host),
      m_data(std::make_unique<FourierDataSet>(std::move(data))) {
  const circuit::NetworkSettings& s = Settings();
  const circuit::NetworkOptions& options = s.options;
  m_frequencyDomain = m_data->frequencyDomain;
  m_probeKind = m_data->probeKind;
  m_probeLabel = LabelOf(*m_data, keywords);
  m_fStart = s.startFreq;
  m_fStop = s.stopFreq;

  FourierDisplay& d = m_display;
  d.hanning = options.Hanning();
  d.negFreq = options.NegativeFrequencies();
  d.logFreq = options.LogFrequency();
  d.realImag = options.RealImaginary();
  d.linesToOrigin = options.LinesToOrigin();
  d.phase = options.PhasePlot();
  d.autoDispersion = options.AutoDispersion();
  d.dB = options.DbPlot();
  d.complexPlane = options.ComplexPlane();
  d.dBMode = s.dbRef.mode == db_mode::kNodes ? db_mode::kMaximum : s.dbRef.mode;
  m_userDbRef = s.dbRef.userValue;
  if (d.complexPlane) d.negFreq = d.logFreq = d.phase = d.realImag = d.dB = false;
  if (d.negFreq) d.logFreq = false;
  if (d.realImag) d.phase = false;
  if (m_frequencyDomain) {
    d.negFreq = d.realImag = d.autoDispersion = true;
    d.phase = d.dB = d.logFreq = false;
  }
  if (d.dB) m_dBRef = FixedDbReference(d.dBMode, pk::Quantity(m_probeKind), m_userDbRef).value_or(1);
  SetColumns();
}

FourierAnalysis::~FourierAnalysis() { GiveBack(); }

void FourierAnalysis::GiveBack() {
  if (!m_data) return;
  if (m_workspace && !m_workspace->FourierData()) m_workspace->SetFourierData(std::move(m_data));
  m_data.reset();
}

void FourierAnalysis::SetColumns() {
  m_results.complexPlane = m_display.complexPlane;
  m_results.abscissa = m_frequencyDomain ? ResultColumn{"time", "time", "s"}
                                         : ResultColumn{"frequency", "frequency", "Hz"};
  const std::string unit(UnitOf(m_probeKind));
  if (m_display.realImag || m_display.complexPlane) {
    m_results.columns = {{m_probeLabel, "real", unit}, {m_probeLabel, "imaginary", unit}};
  } else {
    m_results.columns = {{m_probeLabel, "magnitude", m_display.dB ? "dB" : unit}, {m_probeLabel, "phase", "deg"}};
  }
  m_results.logColumns = m_results.columns;
  if (!m_display.realImag && !m_display.complexPlane) m_results.logColumns[0].unit = unit;
}

void FourierAnalysis::WriteHeader() {
  WriteLogHeader(Log(), StringId<86>(),
                 FourierColumnLine(m_frequencyDomain, m_probeLabel, m_probeKind,
                                   m_display.realImag || m_display.complexPlane));
}

bool FourierAnalysis::BeginStepping() {
  SetNextStep(StepCode::MSG_FOURIER_SAMPLE);
  return true;
}

void FourierAnalysis::RunStep(StepCode step) {
  switch (step) {
    case StepCode::MSG_FOURIER_SAMPLE: Resample(); break;
    case StepCode::MSG_FOURIER_TRANSFORM: Transform(); break;
    case StepCode::MSG_FOURIER_SHOW: Show(); break;
    default: SetNextStep(StepCode::kNone); break;
  }
  // A pause takes effect between the steps.
  if (PauseRequested() && NextStep() != StepCode::kNone) {
    SetSavedStep(NextStep());
    SetNextStep(StepCode::kNone);
  }
}

void FourierAnalysis::Resample() {
  std::vector<FourierPoint> points = m_data ? m_data->points : std::vector<FourierPoint>{};
  const std::size_t n = points.size();
  const Extended span = n >= 2 ? points[n - 1].x - points[0].x : Extended{0};
  if (!(span > 0) || !std::isfinite(span)) {
    m_noSpectrum = true;
    circuit::ShowMessage(Host(), StringId<1390>(), circuit::box::kOk | circuit::box::kIconExclamation);
    SetNextStep(StepCode::kNone);
    Close();
    return;
  }
  std::size_t size = 2;
  while (size < n - 1) size *= 2;
  m_deltaF = ClampTo48(1 / span);
  const Extended dt = span / static_cast<Extended>(size);

  // Samples before 0 (a transient's first point at -h) wrap round to the end of the period, each just before
  // the last point, which then lies at the span.
  bool moved = false;
  for (std::size_t moves = 0; points[0].x < 0 && moves + 1 < n; ++moves) {
    FourierPoint first = points[0];
    first.x += span;
    points.erase(points.begin());
    points.insert(points.begin() + static_cast<std::ptrdiff_t>(n - 2), first);
    moved = true;
  }
  if (moved) points[n - 1].x = span;

  m_nodes.assign(size, Complex{});
  m_nodes[0] = {points[0].re, points[0].im};
  const Extended origin = points[0].x;
  std::size_t j = 1;
  for (std::size_t k = 1; k < size && static_cast<Extended>(k) * dt < span - dt / 2; ++k) {
    const Extended tau = static_cast<Extended>(k) * dt;
    // At most one input point per output sample.
    if (points[j].x - origin < tau && j + 1 < n) ++j;
    const FourierPoint& a = points[j - 1];
    const FourierPoint& b = points[j];
    const Extended width = b.x - a.x;
    const Extended f = width != 0 ? (tau - (a.x - origin)) / width : Extended{1};
    m_nodes[k] = {a.re + f * (b.re - a.re), a.im + f * (b.im - a.im)};
  }
  if (m_display.hanning) {
    for (std::size_t k = 0; k < size; ++k) {
      m_nodes[k] *= 1 + std::cos(kPi + 2 * kPi * static_cast<Extended>(k) / static_cast<Extended>(size));
    }
  }
  SetProgress(100);
  SetNextStep(StepCode::MSG_FOURIER_TRANSFORM);
}

void FourierAnalysis::Transform() {
  // The size is a power of two by construction.
  (void)numeric::Fft(m_nodes, numeric::FftSign::kPositive);
  SetProgress(0);
  SetNextStep(StepCode::MSG_FOURIER_SHOW);
}

void FourierAnalysis::Show() {
  SetNextStep(StepCode::kNone);
  BuildRecords();
  WriteRecords();
  m_results.logRecords = m_results.records;
  if (!m_frequencyDomain) CutToDisplayRange();
  if (m_display.dB) ConvertToDb();
  SetStatusSuffix("");
  GiveBack();
  Host().ResultsAdded(*this);
}

void FourierAnalysis::BuildRecords() {
  const std::size_t size = m_nodes.size();
  const auto n = static_cast<Extended>(size);
  std::vector<FourierRecord>& records = m_results.records;
  records.assign(size, FourierRecord{});
  for (std::size_t k = 0; k < size; ++k) {
    Extended x = static_cast<Extended>(k) * m_deltaF;
    std::size_t order = k;
    Complex value = m_nodes[k];
    if (!m_frequencyDomain) {
      // The negative frequencies come first.
      if (k <= size / 2) {
        order = k + size / 2 - 1;
      } else {
        x = (static_cast<Extended>(k) - n) * m_deltaF;
        order = k - size / 2 - 1;
      }
      value = std::conj(value) / n;
    }
    FourierRecord& record = records[order];
    x = ClampTo48(x);
    const Extended re = ClampTo48(value.real());
    const Extended im = ClampTo48(value.imag());
    if (m_display.complexPlane) {
      record = {re, im, x};
    } else if (m_display.realImag) {
      record = {x, re, im};
    } else {
      const numeric::Polar polar = numeric::RectToPolar(value.real(), value.imag());
      record = {x, ClampTo48(polar.magnitude), ClampTo48(polar.phaseDegrees)};
    }
  }
}

void FourierAnalysis::WriteRecords() {
  if (!Log().LoggingOn()) return;
  for (const FourierRecord& record : m_results.records) {
    if (m_display.complexPlane) {
      Log().WriteLine(ColumnForm(record.second) + ColumnForm(record.x) + numeric::FormatSci(record.value, 14));
    } else {
      Log().WriteLine(ColumnForm(record.x) + ColumnForm(record.value) + numeric::FormatSci(record.second, 14));
    }
  }
  const Extended closing = static_cast<Extended>(m_nodes.size() / 2 + 1) * m_deltaF;
  Log().WriteLine(numeric::FormatSci(closing, 14) + " 0 0");
  Log().Close(StringId<87>());
}

void FourierAnalysis::CutToDisplayRange() {
  FourierDisplay& d = m_display;
  std::vector<FourierRecord>& records = m_results.records;
  const std::size_t size = m_nodes.size();
  const auto frequency = [&](std::size_t i) { return m_results.Abscissa(records[i]); };

  if (d.negFreq || static_cast<Extended>(size / 2) - m_fStart / m_deltaF < kMinimumBins) m_fStart = 0;
  if ((m_fStop - m_fStart) / m_deltaF < kMinimumBins) {
    d.autoDispersion = true;
    circuit::ShowTimedNotice(Host(), StringId<208>(), kAutoDispersionNoticeMs);
  }
  if (d.logFreq && m_fStart < m_deltaF) m_fStart = m_deltaF;

  if (!d.negFreq) {
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(size / 2 - 1));
    if (!d.complexPlane && (d.logFreq || !d.autoDispersion)) {
      while (records.size() > 1 && frequency(1) < m_fStart) records.erase(records.begin());
      if (!records.empty() && records[0].x < m_fStart) {
        if (d.linesToOrigin || records.size() < 2) {
          records.erase(records.begin());
        } else {
          // The first record moves onto the start of the range.
          const FourierRecord& next = records[1];
          FourierRecord& first = records[0];
          const Extended f = (m_fStart - first.x) / (next.x - first.x);
          first.value = ClampTo48(first.value + f * (next.value - first.value));
          first.second = ClampTo48(first.second + f * (next.second - first.second));
          first.x = ClampTo48(m_fStart);
        }
      }
    }
  } else if (!d.autoDispersion) {
    while (records.size() > 2 && frequency(1) < -m_fStop) records.erase(records.begin());
  }
  if (!d.autoDispersion) {
    while (records.size() > 2 && frequency(records.size() - 2) > m_fStop) records.pop_back();
  }
  // A one-sided line spectrum: each positive frequency carries its negative twin too.
  if (!d.negFreq && d.linesToOrigin && !d.complexPlane) {
    for (FourierRecord& record : records) {
      if (record.x <= 0) continue;
      record.value = ClampTo48(2 * record.value);
      if (d.realImag) record.second = ClampTo48(2 * record.second);
    }
  }
}

void FourierAnalysis::ConvertToDb() {
  const std::uint8_t quantity = pk::Quantity(m_probeKind);
  DbLevels levels;
  for (const FourierRecord& record : m_results.records) levels.Add(quantity, record.value);
  m_dBRef = levels.Reference(m_display.dBMode, quantity, m_userDbRef).value_or(1);
  for (FourierRecord& record : m_results.records) record.value = DbLevel(record.value, quantity, m_dBRef);
}

}  // namespace voltrace::analyses

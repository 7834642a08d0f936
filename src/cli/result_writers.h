// The machine-readable forms of an analysis' results: CSV (a header row, then one row per data line of the log)
// and one JSON object
//   {"analysis": NAME, "columns": [{"label", "quantity", "unit"}...],
//    "runs": [{"index", "temperature", "rows": [...]}...], "messages": [{"number", "text"}...]}
// Numbers are written at full double precision: CSV with 17 significant digits, JSON as the shortest text that
// reads back as the same double. Each kind of result store has its writer; the table analyses (DC quiescent,
// the spot tables) share TableResultWriter, whose rows are {"node": NAME, "values": [...]}. The frequency and
// transient writers make each row an array of numbers, one per entry of "columns" (the abscissa first).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/fourier_analysis.h"
#include "analyses/frequency_analysis.h"
#include "analyses/quiescent_sweep_analysis.h"
#include "analyses/spot_analysis.h"
#include "analyses/table_results.h"
#include "analyses/transient_results.h"

namespace voltrace::cli {

// Members keep the order they were added in.
using Json = nlohmann::ordered_json;

class ResultWriter {
 public:
  virtual ~ResultWriter() = default;

  [[nodiscard]] virtual Json Columns() const = 0;
  [[nodiscard]] virtual Json Runs() const = 0;
  // Members the analysis adds to the JSON object beside the four common ones.
  virtual void AddDetails(Json& /*document*/) const {}
  virtual void WriteCsv(std::ostream& out) const = 0;
  // The rows hold what the plot shows (dB magnitudes, AC-coupled probes centred on their mean) in place of
  // the quantities the log wrote; a writer whose values are the log's either way ignores it.
  virtual void UsePlotValues() {}
  // The circuit gave the analysis nothing to solve (a frequency response without a sine generator, message
  // 41): the run is refused as bad input.
  [[nodiscard]] virtual bool NothingToSolve() const { return false; }
};

class TableResultWriter final : public ResultWriter {
 public:
  // The results must outlive the writer.
  explicit TableResultWriter(const analyses::TableResults& results) : m_results(results) {}

  [[nodiscard]] Json Columns() const override;
  // Each run also carries its "toleranceRun" and "temperatureStep" (both 1-based).
  [[nodiscard]] Json Runs() const override;
  // "reference": the node the values are measured against; "caption": the table's caption line.
  void AddDetails(Json& document) const override;
  // Header "run,temperature,node" and the column labels; one row per node of every run.
  void WriteCsv(std::ostream& out) const override;

 private:
  const analyses::TableResults& m_results;
};

// The frequency-domain analyses: rows [x, values...] with the abscissa (frequency, or in the sweeps the run or
// the temperature; the real part in the complex plane) first, then the columns the display options select:
// magnitude (V, A, VA, ohm or dB) and phase (deg), real and imaginary, or group delay (s).
class FrequencyResultWriter final : public ResultWriter {
 public:
  // The analysis must outlive the writer, and keep its log records (KeepLogRecords) for the log's values.
  explicit FrequencyResultWriter(const analyses::FrequencyAnalysis& analysis) : m_analysis(analysis) {}
  void UsePlotValues() override { m_plotValues = true; }

  [[nodiscard]] Json Columns() const override;
  [[nodiscard]] Json Runs() const override;
  // "dbReference": what the dB values are relative to (with the dB option and the plot's values only).
  void AddDetails(Json& document) const override;
  // Header "run,temperature", the abscissa and one field per column (CsvHeading); one row per point.
  void WriteCsv(std::ostream& out) const override;
  [[nodiscard]] bool NothingToSolve() const override { return m_analysis.NoSineGenerator(); }

 private:
  [[nodiscard]] analyses::FrequencyTable Table() const;

  const analyses::FrequencyAnalysis& m_analysis;
  bool m_plotValues = false;
};

// The transient analysis: rows are the stored records, [time, probe values...]; with X-Y on, the horizontal
// quantity follows the time as a column of its own ("x").
class TransientResultWriter final : public ResultWriter {
 public:
  // The results must outlive the writer. `xyColumn` describes the horizontal quantity when X-Y is on.
  TransientResultWriter(const analyses::TransientResults& results, analyses::ResultColumn xyColumn)
      : m_results(results), m_xyColumn(std::move(xyColumn)) {}

  // Rows from these time points (kept by the analysis, in run order, outliving the writer) in place of the
  // stored records.
  void UseTimePoints(const std::vector<analyses::TransientRecord>& points) { m_points = &points; }
  void UsePlotValues() override { m_plotValues = true; }

  [[nodiscard]] Json Columns() const override;
  [[nodiscard]] Json Runs() const override;
  // "statistics": per probe column its label, mean and RMS over the stored points, as the end of the last run
  // computed them.
  void AddDetails(Json& document) const override;
  // Header "run,temperature" and a field per column; one row per stored record (or time point).
  void WriteCsv(std::ostream& out) const override;

 private:
  // Calls visit(run, first, last) for each run with rows, [first, last) its records in time order.
  template <typename Visit>
  void VisitRuns(Visit visit) const;
  // A probe's value as the log wrote it, or as the plot shows it.
  [[nodiscard]] analyses::Extended Value(const analyses::TransientRecord& record, int probe) const;

  const analyses::TransientResults& m_results;
  analyses::ResultColumn m_xyColumn;
  const std::vector<analyses::TransientRecord>* m_points = nullptr;
  bool m_plotValues = false;
};

// The spot tables: TableResultWriter's form, rows {"node", "values": [magnitude, phase]} (or the parts, or the
// group delay and phase, as the columns name them).
class SpotResultWriter final : public ResultWriter {
 public:
  // The analysis must outlive the writer.
  explicit SpotResultWriter(const analyses::SpotAnalysis& analysis)
      : m_analysis(analysis), m_table(analysis.Results()) {}

  [[nodiscard]] Json Columns() const override { return m_table.Columns(); }
  [[nodiscard]] Json Runs() const override { return m_table.Runs(); }
  // TableResultWriter's, "frequency" the spot frequency (Hz) and, with the dB option, "dbReference".
  void AddDetails(Json& document) const override;
  void WriteCsv(std::ostream& out) const override { m_table.WriteCsv(out); }
  // A spot phasor table without a sine generator (message 41).
  [[nodiscard]] bool NothingToSolve() const override { return m_analysis.NoSineGenerator(); }

 private:
  const analyses::SpotAnalysis& m_analysis;
  TableResultWriter m_table;
};

// The quiescent sweep: one run per sweep point with the node rows of the DC quiescent analysis
// (TableResultWriter's form); each run also holds "point": [abscissa, listed probes...], the point the plot
// shows, whose columns "pointColumns" names.
class QuiescentSweepResultWriter final : public ResultWriter {
 public:
  // The analysis must outlive the writer.
  explicit QuiescentSweepResultWriter(const analyses::QuiescentSweepAnalysis& analysis)
      : m_analysis(analysis), m_table(analysis.Results()) {}

  [[nodiscard]] Json Columns() const override { return m_table.Columns(); }
  [[nodiscard]] Json Runs() const override;
  void AddDetails(Json& document) const override;
  void WriteCsv(std::ostream& out) const override { m_table.WriteCsv(out); }

 private:
  const analyses::QuiescentSweepAnalysis& m_analysis;
  TableResultWriter m_table;
};

// The Fourier analysis: one run of rows [frequency, magnitude, phase] (dB magnitudes with the dB option), or
// [frequency, real, imaginary], or for a spectrum transformed into time [time, real, imaginary]; the columns
// name them, the abscissa first.
class FourierResultWriter final : public ResultWriter {
 public:
  // The analysis must outlive the writer.
  explicit FourierResultWriter(const analyses::FourierAnalysis& analysis) : m_analysis(analysis) {}

  [[nodiscard]] Json Columns() const override;
  [[nodiscard]] Json Runs() const override;
  // "transformSize": N; "dbReference" with the dB option and the plot's values.
  void AddDetails(Json& document) const override;
  // Header: the abscissa and each column's label with its quantity or unit; one row per bin.
  void WriteCsv(std::ostream& out) const override;
  // The data set spans no time (message 1390).
  [[nodiscard]] bool NothingToSolve() const override { return m_analysis.NoSpectrum(); }
  void UsePlotValues() override { m_plotValues = true; }

 private:
  // Every bin the log wrote, in the probe's unit; with the plot's values the bins shown, as shown.
  [[nodiscard]] analyses::FrequencyTable Table() const;

  const analyses::FourierAnalysis& m_analysis;
  bool m_plotValues = false;
};

// A message the run showed, for the JSON "messages": its string number (0 for a composed text), its text on
// one line, and for message 65 the node the elimination stalled on.
struct RunMessage {
  int number = 0;
  std::string text;
  std::optional<std::string> node;
};

[[nodiscard]] Json JsonDocument(std::string_view analysis, const ResultWriter& results,
                                          const std::vector<RunMessage>& messages);

// A number with 17 significant digits (the bytes of "%.17g"), the text that reads back as the same double.
[[nodiscard]] std::string CsvNumber(double value);
// A column's CSV header field: its label, its quantity where the unit leaves it open, and the unit in the words
// of the log ("out-0 volts", "out-0 dB", "out-0 phase degrees", "time seconds").
[[nodiscard]] std::string CsvHeading(const analyses::ResultColumn& column);
// A field quoted when it holds a comma, a quote or a line break (quotes doubled).
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace voltrace::cli

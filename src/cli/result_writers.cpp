/*
 * Turns analysis results into JSON documents and CSV tables. JsonDocument drives a writer through
 * Columns, Runs and AddDetails, while WriteCsv streams its rows without building a document. The
 * frequency, Fourier and transient writers put the abscissa first and then the values, in the same
 * order in headings and rows, so a change to one side needs the same change to the other. The spot
 * and quiescent sweep writers extend the output of a table writer they hold.
 */
#include "cli/result_writers.h"

#include <charconv>
#include <utility>

#include "circuit/string_table.h"

namespace voltrace::cli {

namespace {

// The rows are built in one string each and written at once; the numbers go in without a string of their own.
// to_chars with a precision gives the bytes of printf's "%.17g", without its locale and stream machinery.
void AppendCsvNumber(std::string& line, double value) {
  // The longest result has 24 characters, as in "-1.2345678901234567e-308", so the buffer suffices
  // and the error code is not looked at. Seventeen significant digits let a double be read back
  // exactly; 0.1 is written as 0.10000000000000001.
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  line.append(text, end.ptr);
}

// Only a field with a comma, a quote or a line break is quoted, and quotes inside it are doubled:
// R1,"a" becomes "R1,""a""".
void AppendCsvField(std::string& line, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(text);
    return;
  }
  line.push_back('"');
  for (const char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// Emptying the string here lets the caller reuse it for the next row. Without it each row would be
// written again in front of the following one.
void EndCsvRow(std::ostream& out, std::string& line) {
  line.push_back('\n');
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  line.clear();
}

}  // namespace

std::string CsvNumber(double value) {
  std::string text;
  AppendCsvNumber(text, value);
  return text;
}

std::string CsvField(std::string_view text) {
  std::string field;
  AppendCsvField(field, text);
  return field;
}

// Joins the label, the quantity and the unit in words. The quantity is left out when the unit
// already implies it or when it equals the label. Label "V1", quantity "phase" and unit "deg" give
// "V1 phase degrees"; the same label with quantity "voltage" and no unit gives just "V1".
std::string CsvHeading(const analyses::ResultColumn& column) {
  static constexpr std::pair<std::string_view, int> kLogWords[] = {
      {"V", circuit::StringId<290>()}, {"A", circuit::StringId<288>()}, {"W", circuit::StringId<289>()},
      {"ohm", circuit::StringId<291>()}, {"s", circuit::StringId<293>()}};
  std::string heading = column.label;
  const bool impliedByUnit = column.quantity == "voltage" || column.quantity == "current" ||
                             column.quantity == "power" || column.quantity == "magnitude";
  if (!impliedByUnit && column.quantity != column.label) heading.append(" ").append(column.quantity);
  if (column.unit.empty()) return heading;
  std::string unit = column.unit == "deg" ? "degrees" : column.unit;
  // A unit found in the table takes its word from the string table, less any trailing spaces.
  // Others keep what they have, so "dB" stays "dB".
  for (const auto& [symbol, word] : kLogWords) {
    if (column.unit != symbol) continue;
    unit = circuit::Text(word);
    while (!unit.empty() && unit.back() == ' ') unit.pop_back();
  }
  return heading.append(" ").append(unit);
}

Json TableResultWriter::Columns() const {
  Json columns = Json::array();
  for (const analyses::ResultColumn& column : m_results.columns) {
    columns.push_back({{"label", column.label}, {"quantity", column.quantity}, {"unit", column.unit}});
  }
  return columns;
}

// Rows are objects that carry the node name beside the values, unlike the bare arrays of the
// frequency and transient writers.
Json TableResultWriter::Runs() const {
  Json runs = Json::array();
  for (const analyses::TableRun& run : m_results.runs) {
    Json rows = Json::array();
    for (const analyses::TableRow& row : run.rows) {
      Json values = Json::array();
      // Values are narrowed to double here just as in WriteCsv, so both forms of output carry the
      // same numbers.
      for (const analyses::Extended value : row.values) values.push_back(static_cast<double>(value));
      rows.push_back({{"node", row.node}, {"values", std::move(values)}});
    }
    runs.push_back({{"index", run.index},
                    {"toleranceRun", run.toleranceRun},
                    {"temperatureStep", run.temperatureStep},
                    {"temperature", static_cast<double>(run.temperature)},
                    {"rows", std::move(rows)}});
  }
  return runs;
}

void TableResultWriter::AddDetails(Json& document) const {
  document["reference"] = m_results.referenceNode;
  document["caption"] = m_results.caption;
}

// All runs go into one table, each row repeating its run index and temperature. The heading uses
// the bare labels, without the quantity and unit that CsvHeading would add.
void TableResultWriter::WriteCsv(std::ostream& out) const {
  out << "run,temperature,node";
  for (const analyses::ResultColumn& column : m_results.columns) out << ',' << CsvField(column.label);
  out << '\n';
  std::string line;
  for (const analyses::TableRun& run : m_results.runs) {
    // Formatted once per run, as it is the same for each of the run's rows. It ends in a comma,
    // which RunPrefix below leaves to its callers.
    const std::string prefix = std::to_string(run.index) + ',' + CsvNumber(static_cast<double>(run.temperature)) + ',';
    for (const analyses::TableRow& row : run.rows) {
      line.append(prefix);
      AppendCsvField(line, row.node);
      for (const analyses::Extended value : row.values) {
        line.push_back(',');
        AppendCsvNumber(line, static_cast<double>(value));
      }
      EndCsvRow(out, line);
    }
  }
}

namespace {

Json ColumnJson(const analyses::ResultColumn& column) {
  return {{"label", column.label}, {"quantity", column.quantity}, {"unit", column.unit}};
}

// Gives frequency, Fourier and transient runs the same keys that TableResultWriter::Runs writes
// out itself; a key changed here must be changed there too. The rows are moved in, which spares a
// copy of the largest part.
Json RunJson(int index, int toleranceRun, int temperatureStep, analyses::Extended temperature, Json rows) {
  return {{"index", index},
          {"toleranceRun", toleranceRun},
          {"temperatureStep", temperatureStep},
          {"temperature", static_cast<double>(temperature)},
          {"rows", std::move(rows)}};
}

// Each run's rows as arrays [x, values...].
Json FrequencyTableRuns(const analyses::FrequencyTable& table) {
  Json runs = Json::array();
  for (const analyses::FrequencyTableRun& run : table.runs) {
    Json rows = Json::array();
    for (const analyses::FrequencyTableRow& row : run.rows) {
      Json values = Json::array();
      // The abscissa value comes first because Columns lists the abscissa before the other
      // columns.
      values.push_back(static_cast<double>(row.x));
      for (const analyses::Extended value : row.values) values.push_back(static_cast<double>(value));
      rows.push_back(std::move(values));
    }
    runs.push_back(RunJson(run.index, run.toleranceRun, run.temperatureStep, run.temperature, std::move(rows)));
  }
  return runs;
}

// Run 3 at temperature 27 gives "3,27", without a final comma.
std::string RunPrefix(int index, analyses::Extended temperature) {
  return std::to_string(index) + ',' + CsvNumber(static_cast<double>(temperature));
}

}  // namespace

// Columns, Runs and WriteCsv all take their table from here, so headings and rows follow the same
// choice between plotted and log values.
analyses::FrequencyTable FrequencyResultWriter::Table() const {
  return m_plotValues ? m_analysis.Results().Table() : m_analysis.Results().LogTable();
}

Json FrequencyResultWriter::Columns() const {
  const analyses::FrequencyTable table = Table();
  Json columns = Json::array();
  columns.push_back(ColumnJson(table.abscissa));
  for (const analyses::ResultColumn& column : table.columns) columns.push_back(ColumnJson(column));
  return columns;
}

Json FrequencyResultWriter::Runs() const { return FrequencyTableRuns(Table()); }

void FrequencyResultWriter::AddDetails(Json& document) const {
  // The reference only has meaning for plotted values shown in dB; otherwise the key is absent, so
  // a reader must not count on it.
  if (m_plotValues && m_analysis.Display().dB) document["dbReference"] = static_cast<double>(m_analysis.DbReferenceValue());
}

void FrequencyResultWriter::WriteCsv(std::ostream& out) const {
  // Kept in a local for the whole method, since the abscissa reference below points into it.
  const analyses::FrequencyTable table = Table();
  // The sweeps' abscissa is named after a field the row already starts with.
  const std::string& abscissa = table.abscissa.label;
  const bool taken = abscissa == "run" || abscissa == "temperature";
  // The prefix is added before quoting, so it ends up inside the quotes if the heading needs them.
  // An abscissa with label and quantity "temperature" and no unit becomes "sweep temperature",
  // distinct from the second field.
  out << "run,temperature," << CsvField((taken ? "sweep " : "") + CsvHeading(table.abscissa));
  for (const analyses::ResultColumn& column : table.columns) out << ',' << CsvField(CsvHeading(column));
  out << '\n';
  std::string line;
  for (const analyses::FrequencyTableRun& run : table.runs) {
    const std::string prefix = RunPrefix(run.index, run.temperature);
    for (const analyses::FrequencyTableRow& row : run.rows) {
      line.append(prefix).push_back(',');
      AppendCsvNumber(line, static_cast<double>(row.x));
      for (const analyses::Extended value : row.values) {
        line.push_back(',');
        AppendCsvNumber(line, static_cast<double>(value));
      }
      EndCsvRow(out, line);
    }
  }
}

Json TransientResultWriter::Columns() const {
  Json columns = Json::array();
  // The X column is inserted straight after the first one. With columns time, V1 and V2, an X-Y
  // result lists time, X, V1, V2, the order in which Runs and WriteCsv emit the values.
  for (std::size_t c = 0; c < m_results.columns.size(); ++c) {
    columns.push_back(ColumnJson(m_results.columns[c]));
    if (c == 0 && m_results.xy) columns.push_back(ColumnJson(m_xyColumn));
  }
  return columns;
}

// The probe number indexes the record's own arrays and is not a position among the listed columns:
// with probes 2 and 5 listed, the second listed value is element 5.
analyses::Extended TransientResultWriter::Value(const analyses::TransientRecord& record, int probe) const {
  const auto index = static_cast<std::size_t>(probe);
  return m_plotValues ? record.values[index] : record.measured[index];
}

// Hands each run to the visitor with a half-open range of records, so that Runs and WriteCsv need
// not know the source. Without kept points the stored runs are visited, including those with no
// records. With kept points only runs that have some are visited. The pointers refer to the
// underlying storage, which must not change during the visit.
template <typename Visit>
void TransientResultWriter::VisitRuns(Visit visit) const {
  if (!m_points) {
    for (const analyses::TransientRun& run : m_results.Runs()) {
      visit(run.index, run.toleranceRun, run.temperatureStep, run.temperature, run.records.data(),
            run.records.data() + run.records.size());
    }
    return;
  }
  // The kept points are in run order: each run's are one stretch of them.
  const analyses::TransientRecord* next = m_points->data();
  const analyses::TransientRecord* end = next + m_points->size();
  // One pass serves all runs, as the position only moves forward; this needs the run list in
  // ascending index order too. With runs 1, 2, 3 and points from runs 1, 1, 3, run 1 gets two
  // points, run 2 is passed over and run 3 gets one. Points whose run is not in the list are
  // skipped.
  for (const analyses::TransientRunInfo& run : m_results.runs) {
    while (next != end && next->run < run.index) ++next;
    const analyses::TransientRecord* first = next;
    while (next != end && next->run == run.index) ++next;
    if (first != next) visit(run.index, run.toleranceRun, run.temperatureStep, run.temperature, first, next);
  }
}

Json TransientResultWriter::Runs() const {
  Json runs = Json::array();
  VisitRuns([&](int index, int toleranceRun, int temperatureStep, analyses::Extended temperature,
                const analyses::TransientRecord* first, const analyses::TransientRecord* last) {
    Json rows = Json::array();
    for (const analyses::TransientRecord* record = first; record != last; ++record) {
      Json values = Json::array();
      values.push_back(static_cast<double>(record->time));
      // X goes second, right after the time, to match its place in Columns.
      if (m_results.xy) values.push_back(static_cast<double>(record->x));
      for (const int probe : m_results.probes) {
        values.push_back(static_cast<double>(Value(*record, probe)));
      }
      rows.push_back(std::move(values));
    }
    runs.push_back(RunJson(index, toleranceRun, temperatureStep, temperature, std::move(rows)));
  });
  return runs;
}

void TransientResultWriter::AddDetails(Json& document) const {
  Json statistics = Json::array();
  // Column 0 is the abscissa, so listed probe c belongs to column c + 1: with columns time, V1 and
  // V2, c = 0 is V1 and c = 1 is V2. Writing the test as c + 1 < size avoids the wrap-around that
  // size - 1 would give for an empty column list.
  for (std::size_t c = 0; c < m_results.probes.size() && c + 1 < m_results.columns.size(); ++c) {
    // The means and RMS values are stored by probe number, so the listed position must be
    // translated first.
    const auto probe = static_cast<std::size_t>(m_results.probes[c]);
    statistics.push_back({{"label", m_results.columns[c + 1].label},
                          {"mean", static_cast<double>(m_results.probeMean[probe])},
                          {"rms", static_cast<double>(m_results.probeRms[probe])}});
  }
  document["statistics"] = std::move(statistics);
}

void TransientResultWriter::WriteCsv(std::ostream& out) const {
  out << "run,temperature";
  for (std::size_t c = 0; c < m_results.columns.size(); ++c) {
    out << ',' << CsvField(CsvHeading(m_results.columns[c]));
    if (c == 0 && m_results.xy) out << ',' << CsvField(CsvHeading(m_xyColumn));
  }
  out << '\n';
  std::string line;
  // The tolerance run and temperature step are ignored here; only the JSON form carries them.
  VisitRuns([&](int index, int, int, analyses::Extended temperature, const analyses::TransientRecord* first,
                const analyses::TransientRecord* last) {
    const std::string prefix = RunPrefix(index, temperature);
    for (const analyses::TransientRecord* record = first; record != last; ++record) {
      line.append(prefix).push_back(',');
      AppendCsvNumber(line, static_cast<double>(record->time));
      if (m_results.xy) {
        line.push_back(',');
        AppendCsvNumber(line, static_cast<double>(record->x));
      }
      for (const int probe : m_results.probes) {
        line.push_back(',');
        AppendCsvNumber(line, static_cast<double>(Value(*record, probe)));
      }
      EndCsvRow(out, line);
    }
  });
}

// The table's details go in first, then the frequency they were computed at. The dB reference is
// added only when the analysis works in dB.
void SpotResultWriter::AddDetails(Json& document) const {
  m_table.AddDetails(document);
  document["frequency"] = static_cast<double>(m_analysis.Frequency());
  if (m_analysis.Db()) document["dbReference"] = static_cast<double>(m_analysis.DbReferenceValue());
}

Json QuiescentSweepResultWriter::Runs() const {
  Json runs = m_table.Runs();
  // The store keeps a point and a table run for every run, and discards them together.
  const std::deque<analyses::SweepPoint>& points = m_analysis.Points();
  // Points and runs are paired by position, not by the run's index field, and the loop ends with
  // the shorter list.
  for (std::size_t r = 0; r < runs.size() && r < points.size(); ++r) {
    Json point = Json::array();
    // X first, then the listed probes: the order that AddDetails describes under "pointColumns".
    point.push_back(static_cast<double>(points[r].x));
    for (const int probe : m_analysis.ListedProbes()) {
      point.push_back(static_cast<double>(points[r].values[static_cast<std::size_t>(probe)]));
    }
    runs[r]["point"] = std::move(point);
  }
  return runs;
}

// The sweep's points have columns of their own, apart from the table's "columns", so they are
// described under a separate key.
void QuiescentSweepResultWriter::AddDetails(Json& document) const {
  m_table.AddDetails(document);
  Json columns = Json::array();
  columns.push_back(ColumnJson(m_analysis.Abscissa()));
  for (const analyses::ResultColumn& column : m_analysis.ProbeColumns()) columns.push_back(ColumnJson(column));
  document["pointColumns"] = std::move(columns);
}

// Makes the same choice as the frequency writer, so that headings, JSON rows and CSV rows agree.
analyses::FrequencyTable FourierResultWriter::Table() const {
  return m_plotValues ? m_analysis.Results().Table() : m_analysis.Results().LogTable();
}

Json FourierResultWriter::Columns() const {
  const analyses::FrequencyTable table = Table();
  Json columns = Json::array();
  columns.push_back(ColumnJson(table.abscissa));
  for (const analyses::ResultColumn& column : table.columns) columns.push_back(ColumnJson(column));
  return columns;
}

Json FourierResultWriter::Runs() const { return FrequencyTableRuns(Table()); }

void FourierResultWriter::AddDetails(Json& document) const {
  document["transformSize"] = m_analysis.TransformSize();
  if (m_plotValues && m_analysis.Display().dB) document["dbReference"] = static_cast<double>(m_analysis.DbReferenceValue());
}

// The rows start with the abscissa, with no run or temperature field, and the rows of successive
// runs follow one another directly.
void FourierResultWriter::WriteCsv(std::ostream& out) const {
  const analyses::FrequencyTable table = Table();
  out << CsvField(CsvHeading(table.abscissa));
  for (const analyses::ResultColumn& column : table.columns) out << ',' << CsvField(CsvHeading(column));
  out << '\n';
  std::string line;
  for (const analyses::FrequencyTableRun& run : table.runs) {
    for (const analyses::FrequencyTableRow& row : run.rows) {
      AppendCsvNumber(line, static_cast<double>(row.x));
      for (const analyses::Extended value : row.values) {
        line.push_back(',');
        AppendCsvNumber(line, static_cast<double>(value));
      }
      EndCsvRow(out, line);
    }
  }
}

// Details are added after the columns and runs but before the messages, so a writer's AddDetails
// must not use the key "messages": its value would be replaced. That key is present even without
// messages, as an empty array.
Json JsonDocument(std::string_view analysis, const ResultWriter& results,
                            const std::vector<RunMessage>& messages) {
  Json document;
  document["analysis"] = analysis;
  document["columns"] = results.Columns();
  document["runs"] = results.Runs();
  results.AddDetails(document);
  Json shown = Json::array();
  for (const RunMessage& message : messages) {
    Json entry = {{"number", message.number}, {"text", message.text}};
    // The node key appears only for a message that names a node, so a reader has to test for it.
    if (message.node) entry["node"] = *message.node;
    shown.push_back(std::move(entry));
  }
  document["messages"] = std::move(shown);
  return document;
}

}  // namespace voltrace::cli

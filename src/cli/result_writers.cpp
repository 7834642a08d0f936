#include "cli/result_writers.h"

#include <cstdio>

namespace voltrace::cli {

std::string CsvNumber(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

Json TableResultWriter::Columns() const {
  Json columns = Json::array();
  for (const analyses::ResultColumn& column : m_results.columns) {
    columns.push_back({{"label", column.label}, {"quantity", column.quantity}, {"unit", column.unit}});
  }
  return columns;
}

Json TableResultWriter::Runs() const {
  Json runs = Json::array();
  for (const analyses::TableRun& run : m_results.runs) {
    Json rows = Json::array();
    for (const analyses::TableRow& row : run.rows) {
      Json values = Json::array();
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

void TableResultWriter::WriteCsv(std::ostream& out) const {
  out << "run,temperature,node";
  for (const analyses::ResultColumn& column : m_results.columns) out << ',' << CsvField(column.label);
  out << '\n';
  for (const analyses::TableRun& run : m_results.runs) {
    const std::string prefix = std::to_string(run.index) + ',' + CsvNumber(static_cast<double>(run.temperature)) + ',';
    for (const analyses::TableRow& row : run.rows) {
      out << prefix << CsvField(row.node);
      for (const analyses::Extended value : row.values) out << ',' << CsvNumber(static_cast<double>(value));
      out << '\n';
    }
  }
}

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
    if (message.node) entry["node"] = *message.node;
    shown.push_back(std::move(entry));
  }
  document["messages"] = std::move(shown);
  return document;
}

}  // namespace voltrace::cli

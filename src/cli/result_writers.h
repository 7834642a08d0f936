// The machine-readable forms of an analysis' results: CSV (a header row, then one row per data line of the log)
// and one JSON object
//   {"analysis": NAME, "columns": [{"label", "quantity", "unit"}...],
//    "runs": [{"index", "temperature", "rows": [...]}...], "messages": [{"number", "text"}...]}
// Numbers are written at full double precision: CSV with 17 significant digits, JSON as the shortest text that
// reads back as the same double. Each kind of result store has its writer; the table analyses (DC quiescent,
// the spot tables) share TableResultWriter, whose rows are {"node": NAME, "values": [...]}.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/table_results.h"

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

// A message the run showed, for the JSON "messages": its string number (0 for a composed text), its text on
// one line, and for message 65 the node the elimination stalled on.
struct RunMessage {
  int number = 0;
  std::string text;
  std::optional<std::string> node;
};

[[nodiscard]] Json JsonDocument(std::string_view analysis, const ResultWriter& results,
                                          const std::vector<RunMessage>& messages);

// A number with 17 significant digits ("%.17g"), the text that reads back as the same double.
[[nodiscard]] std::string CsvNumber(double value);
// A field quoted when it holds a comma, a quote or a line break (quotes doubled).
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace voltrace::cli

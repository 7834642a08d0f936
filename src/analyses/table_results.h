// The results of a table analysis (DC quiescent, later the spot tables): per run its place in the sweep, its
// temperature and one row per node, each with the numbers of the node's log line. Values are the stored
// (Real48) readouts, held as Extended.
#pragma once

#include <string>
#include <vector>

#include "numeric/extended.h"

namespace voltrace::analyses {

using numeric::Extended;

struct ResultColumn {
  std::string label;     // the table's column heading ("volts")
  std::string quantity;  // "voltage", "phase", ...
  std::string unit;      // "V", "deg", ...
};

struct TableRow {
  std::string node;
  std::vector<Extended> values;  // one per column
};

struct TableRun {
  int index = 0;         // 1-based run number: toleranceRun and temperatureStep combined
  int toleranceRun = 0;  // 1-based
  int temperatureStep = 0;  // 1-based
  Extended temperature = 0;  // °C, the analysis temperature of the run
  std::vector<TableRow> rows;
};

struct TableResults {
  std::vector<ResultColumn> columns;
  std::string referenceNode;
  // The line shown above the table ("Ref Node 0 [27.000C]"); set when the analysis finishes or pauses.
  std::string caption;
  std::vector<TableRun> runs;
};

}  // namespace voltrace::analyses

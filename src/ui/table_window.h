// A graph window that lays out a table of named values in three column groups (the DC quiescent and spot
// tables): add the rows, then DrawTable records the table into the picture.
#pragma once

#include <string>
#include <vector>

#include "circuit/host.h"
#include "numeric/extended.h"
#include "ui/graph_window.h"

namespace voltrace::ui {

struct TableRow {
  std::string name;
  numeric::Extended value1 = 0;
  numeric::Extended value2 = 0;
};

// DrawTable options.
inline constexpr unsigned kTableTwoValues = 0x1;
inline constexpr unsigned kTableSecondFixed = 0x4;

class TableWindow : public GraphWindow {
  Q_OBJECT

 public:
  using GraphWindow::GraphWindow;

  void AddRow(std::string name, numeric::Extended value1, numeric::Extended value2 = 0);
  [[nodiscard]] const std::vector<TableRow>& Rows() const { return m_rows; }

  // Records the heading, the frame and the rows that fit (notice 43 for 5000 ms through `host` when some do
  // not), the caption as label 1 when given; frees the rows when asked; shows the picture.
  void DrawTable(unsigned options, std::string_view heading1, std::string_view heading2, std::string_view caption,
                 bool dropRows, circuit::Host& host);

 private:
  std::vector<TableRow> m_rows;
};

}  // namespace voltrace::ui

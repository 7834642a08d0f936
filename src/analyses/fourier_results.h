// The results of a Fourier analysis: one record per transform bin that the display range keeps, in abscissa
// order (from the most negative frequency upwards for a spectrum, from time 0 for a waveform), and the columns
// a table of them shows.
//
// Record fields by display:
//   magnitude and phase: x the frequency, value the magnitude (dB with the dB option), second the phase (deg)
//   real and imaginary:  x the frequency (or the time), value the real part, second the imaginary part
//   complex plane:       x the real part, value the imaginary part, second the frequency
//
//   FrequencyTable table = fourier->Results().Table();   // one run; rows [abscissa, values...]
#pragma once

#include <vector>

#include "analyses/frequency_results.h"
#include "analyses/table_results.h"
#include "numeric/extended.h"

namespace voltrace::analyses {

using numeric::Extended;

struct FourierRecord {
  Extended x = 0;
  Extended value = 0;
  Extended second = 0;
};

struct FourierResults {
  std::vector<FourierRecord> records;
  // Every bin as the log wrote it: the whole transform, magnitudes in the probe's own unit.
  std::vector<FourierRecord> logRecords;
  std::vector<ResultColumn> logColumns;
  bool complexPlane = false;
  // The table's abscissa (frequency or time) and its two columns.
  ResultColumn abscissa;
  std::vector<ResultColumn> columns;

  // The frequency (or, for a waveform, the time) of a record.
  [[nodiscard]] Extended Abscissa(const FourierRecord& record) const {
    return complexPlane ? record.second : record.x;
  }

  // The records as a single-run table; in the complex plane each row is [frequency, real, imaginary].
  [[nodiscard]] FrequencyTable Table() const { return TableOf(records, columns); }
  // The same of the log's records.
  [[nodiscard]] FrequencyTable LogTable() const { return TableOf(logRecords, logColumns); }

 private:
  [[nodiscard]] FrequencyTable TableOf(const std::vector<FourierRecord>& rows,
                                       const std::vector<ResultColumn>& header) const {
    FrequencyTable table{abscissa, header, {}};
    FrequencyTableRun run{1, 1, 1, 0, {}};
    for (const FourierRecord& record : rows) {
      if (complexPlane) {
        run.rows.push_back({record.second, {record.x, record.value}});
      } else {
        run.rows.push_back({record.x, {record.value, record.second}});
      }
    }
    table.runs.push_back(std::move(run));
    return table;
  }
};

}  // namespace voltrace::analyses

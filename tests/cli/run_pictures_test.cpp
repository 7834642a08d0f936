// `voltrace-batch run ... --svg --wmf --png`: the final plot of a frequency response and of a transient, saved
// as SVG, as a metafile that this program's reader and libwmf both read, and as PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_command.h"
#include "graph/picture.h"
#include "graph/wmf_reader.h"
#include "support/png_check.h"
#include "support/test_folder.h"
#include "support/xml_check.h"

namespace voltrace::cli {
namespace {

using voltrace::testing::ReadText;
using voltrace::testing::WellFormed;

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct PictureCase {
  std::string analysis;
  std::string example;
  std::vector<std::string> options;
  std::vector<std::string> probes;
  // Texts the plot must show: legends and captions.
  std::vector<std::string> texts;
};

TEST(RunPictures, FrequencyAndTransientPlotsAreSavedAsSvgAndWmf) {
  const voltrace::testing::TestFolder testFolder("run_pictures");
  const fs::path& folder = testFolder.Path();
  const std::string examples = std::string(VOLTRACE_SOURCE_DIR) + "/examples/";
  const std::vector<PictureCase> cases{
      {"frequency", "rlc_bandpass.lst", {"phase=on", "log-freq=on", "db=on", "grid=on"}, {}, {"out - 0", "Phase "}},
      {"transient", "rectifier.lst", {}, {"1=v(out,0)", "2=i(Resistor RL)"}, {"out - 0", "Resistor RL", "seconds "}},
  };
  const bool libwmf = OnPath("wmf2svg");
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.analysis);
    RunRequest request;
    request.analysis = c.analysis;
    request.file = examples + c.example;
    request.format = OutputFormat::kCsv;
    request.settings.options = c.options;
    request.settings.probes = c.probes;
    request.svgPath = folder / (c.analysis + ".svg");
    request.wmfPath = folder / (c.analysis + ".wmf");
    request.pngPath = folder / (c.analysis + ".png");
    std::ostringstream out, err;
    ASSERT_EQ(RunAnalysis(request, CommandStreams{out, err}), 0) << err.str();
    ASSERT_TRUE(fs::is_regular_file(*request.svgPath));
    ASSERT_TRUE(fs::is_regular_file(*request.wmfPath));
    const std::optional<voltrace::testing::PngImage> png = voltrace::testing::ReadPng(ReadText(*request.pngPath));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 1584);
    EXPECT_EQ(png->height, 1080);
    // The axes, the traces and the texts: several colours over a good part of the image.
    const auto drawn = std::count_if(png->pixels.begin(), png->pixels.end(), [&](std::uint8_t index) {
      return index != png->pixels.front();
    });
    EXPECT_GT(drawn, 5000);

    const std::string svg = ReadText(*request.svgPath);
    std::map<std::string, int> counts;
    ASSERT_TRUE(WellFormed(svg, counts));
    EXPECT_EQ(counts["svg"], 1);
    EXPECT_GE(counts["polyline"], 1);
    for (const std::string& text : c.texts) EXPECT_NE(svg.find(">" + text + "</text>"), std::string::npos) << text;

    const graph::WmfReadResult back = graph::ReadWmfFile(request.wmfPath->string());
    ASSERT_TRUE(back.Ok());
    EXPECT_TRUE(back.placeable);
    int polylines = 0;
    bool longTrace = false;
    for (const graph::PictureRecord& record : back.picture.Records()) {
      if (record.kind != graph::RecordKind::kPolyline) continue;
      ++polylines;
      longTrace = longTrace || record.points.size() > 20;
    }
    // The same picture in both files, and a trace through the stored points, not just the axes.
    EXPECT_EQ(polylines, counts["polyline"]);
    EXPECT_TRUE(longTrace);

    if (libwmf) {
      const fs::path converted = folder / (c.analysis + ".libwmf.svg");
      const std::string command = "wmf2svg -o '" + converted.string() + "' '" + request.wmfPath->string() +
                                  "' 2>'" + (folder / "libwmf.log").string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(folder / "libwmf.log");
      EXPECT_TRUE(fs::is_regular_file(converted));
    }
  }

  // Only the plotting analyses draw one.
  RunRequest dc;
  dc.analysis = "dc";
  dc.file = examples + "rlc_bandpass.lst";
  dc.svgPath = folder / "dc.svg";
  std::ostringstream out, err;
  EXPECT_EQ(RunAnalysis(dc, CommandStreams{out, err}), 1);
  EXPECT_NE(err.str().find("draws no plot"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(folder / "dc.svg"));
}

}  // namespace
}  // namespace voltrace::cli

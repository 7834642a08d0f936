// Type keywords given in the INI file reach the keyword table, the compiler and the text the netlist is
// written back in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "circuit/circuit_context.h"
#include "circuit/editor_state.h"
#include "circuit/netlist.h"
#include "circuit/netlist_compiler.h"
#include "circuit/network.h"
#include "circuit/string_table.h"
#include "circuit/type_keyword_table.h"
#include "circuit_fixture.h"
#include "config/configuration_file.h"

namespace voltrace::circuit {
namespace {

namespace fs = std::filesystem;

TEST(ConfigurationKeywords, OverridesFromTheFileReachTableAndCompiler) {
  const fs::path file = fs::temp_directory_path() / ("voltrace-keywords-" + std::to_string(::getpid()) + ".ini");
  {
    std::ofstream out(file, std::ios::binary);
    out << "[VOLTRACE]\n"
           "resistor=Widerstand\n"
           "X=Resistor\n"
           "Rem=Rem\n"
           "Capacitor=C ap\n";
  }
  config::Configuration configuration;
  ASSERT_EQ(config::LoadConfiguration(file, "Voltrace", Text, configuration), config::IniFileStatus::kRead);
  fs::remove(file);

  const TypeKeywordTable keywords(configuration);
  EXPECT_EQ(keywords.Keyword(100), "Widerstand");
  EXPECT_EQ(keywords.FindType("WIDERSTAND"), 100);
  // The old keyword now names the type that took it.
  EXPECT_EQ(keywords.FindType("Resistor"), 130);
  EXPECT_EQ(keywords.Keyword(115), "Rem");
  // A keyword the compiler could not read was refused.
  EXPECT_EQ(keywords.Keyword(104), "Capacitor");

  test::Fixture fixture;
  const CircuitContext context{configuration, keywords, fixture.registry};
  Network network(configuration);
  EditorState editor;
  editor.text = "Widerstand R1 a b 1k\r\n";
  std::unique_ptr<Netlist> netlist;
  const CompileResult result = CompileNetlist(editor, netlist, network, context, fixture.host);
  ASSERT_TRUE(result.Ok()) << result.errorPlace.line << ":" << result.errorPlace.column;
  ASSERT_NE(netlist, nullptr);
  ASSERT_NE(netlist->LineAt(0), nullptr);
  EXPECT_EQ(netlist->LineAt(0)->TypeNumber(), 100);
  EXPECT_EQ(netlist->LineAt(0)->TypeKeyword(), "Widerstand");
}

}  // namespace
}  // namespace voltrace::circuit

#include "circuit/type_keyword_table.h"

#include <gtest/gtest.h>

#include "circuit/string_table.h"

namespace voltrace::circuit {
namespace {

TEST(TypeKeywordTable, DefaultsComeFromStringEntryTypeMinusFour) {
  const TypeKeywordTable table;
  for (int type = 100; type <= 130; ++type) EXPECT_EQ(table.Keyword(type), Text(type - 4)) << type;
  EXPECT_EQ(table.Keyword(100), "Resistor");
  EXPECT_EQ(table.Keyword(115), "Rem");
  EXPECT_EQ(table.Keyword(123), ".Model");
  EXPECT_EQ(table.Keyword(130), "X");
  // The placeholders 131 and 132 and the document types have no keyword.
  for (int type : {99, 131, 132, 200, 300}) EXPECT_TRUE(table.Keyword(type).empty()) << type;
}

TEST(TypeKeywordTable, ConfigurationOverridesAndLookUpWithoutCase) {
  config::Configuration config;
  config.SetTypeKeywordOverride(100, "R");
  config.SetTypeKeywordOverride(129, ".subckt_def");
  const TypeKeywordTable table(config);
  EXPECT_EQ(table.Keyword(100), "R");
  EXPECT_EQ(table.Keyword(129), ".subckt_def");
  EXPECT_EQ(table.Keyword(101), "Conductance");
  EXPECT_EQ(table.FindType("r"), 100);
  EXPECT_FALSE(table.FindType("Resistor").has_value());
  EXPECT_EQ(table.FindType("VGEN"), 113);
  EXPECT_EQ(table.FindType(".MODEL"), 123);
  EXPECT_EQ(table.FindType("x"), 130);
  EXPECT_FALSE(table.FindType("").has_value());
  EXPECT_FALSE(table.FindType("NewType31").has_value());
}

}  // namespace
}  // namespace voltrace::circuit

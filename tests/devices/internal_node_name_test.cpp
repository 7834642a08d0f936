#include "devices/internal_node_name.h"

#include <gtest/gtest.h>

namespace voltrace::devices {
namespace {

TEST(InternalNodeName, NamesAndTheirRecognitionInsideCalls) {
  EXPECT_EQ(InternalNodeName("3DIO", 17), "$$$3DIO17");
  EXPECT_TRUE(IsInternalNodeName("$$$3DIO17"));
  EXPECT_TRUE(IsInternalNodeName("X1.X2.$$$5TL3"));
  EXPECT_FALSE(IsInternalNodeName("X1.out"));
  EXPECT_FALSE(IsInternalNodeName("$$x"));
  EXPECT_FALSE(IsInternalNodeName("$$$x.out"));
}

}  // namespace
}  // namespace voltrace::devices

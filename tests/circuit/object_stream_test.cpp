#include "circuit/object_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "circuit/remark_line.h"
#include "circuit_fixture.h"

namespace voltrace::circuit {
namespace {

using test::Fixture;

TEST(ObjectStream, PrimitivesAreLittleEndianInTheFileLayout) {
  ObjectStream out;
  out.WriteWord(0x1234);
  out.WriteByte(0xAB);
  out.WriteInt16(-2);
  out.WriteReal(1000);
  out.WriteString(std::string("R1"));
  out.WriteString(std::nullopt);
  out.WriteString(std::string());
  const std::vector<std::uint8_t> expected = {0x34, 0x12, 0xAB, 0xFE, 0xFF, 0x8A, 0, 0, 0, 0, 0x7A,
                                              0x02, 0x00, 'R',  '1',  0,    0,    0, 0};
  EXPECT_EQ(out.Bytes(), expected);

  ObjectStream in(out.Bytes(), nullptr);
  EXPECT_EQ(in.ReadWord(), 0x1234);
  EXPECT_EQ(in.ReadByte(), 0xAB);
  EXPECT_EQ(in.ReadInt16(), -2);
  EXPECT_EQ(in.ReadReal(), 1000);
  EXPECT_EQ(in.ReadString(), "R1");
  EXPECT_FALSE(in.ReadString().has_value());
  EXPECT_FALSE(in.ReadString().has_value());  // the empty string came back as none
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ObjectStream, RealsAreStoredAtReal48PrecisionAndClampedBeyondIt) {
  ObjectStream out;
  out.WriteReal(0.1L);
  out.WriteReal(1e300L);
  out.WriteReal(-1e300L);
  ObjectStream in(out.Bytes(), nullptr);
  EXPECT_EQ(in.ReadReal(), *numeric::RoundTo48(0.1L));
  EXPECT_EQ(in.ReadReal(), numeric::MaxReal48());
  EXPECT_EQ(in.ReadReal(), -numeric::MaxReal48());
}

// The bytes of a written real are those of the value clamped and rounded to 48 bits, at the edges of the
// format too.
TEST(ObjectStream, AWrittenRealIsTheClampedRoundedValue) {
  const Extended max = numeric::MaxReal48();
  const Extended cases[] = {0.1L,
                            -0.0L,
                            1 + std::ldexp(1.0L, -40),  // half way between two 48-bit values
                            max,
                            max * (1 + std::ldexp(1.0L, -41)),  // rounds up past the largest exponent
                            max * 2,
                            std::ldexp(1.0L, -128),
                            std::ldexp(1.0L, -140),  // below the smallest exponent
                            std::numeric_limits<Extended>::denorm_min(),
                            std::numeric_limits<Extended>::infinity(),
                            -std::numeric_limits<Extended>::infinity(),
                            std::numeric_limits<Extended>::quiet_NaN()};
  for (const Extended value : cases) {
    SCOPED_TRACE(::testing::PrintToString(value));
    ObjectStream out;
    out.WriteReal(value);
    const numeric::Real48 expected =
        numeric::Real48::FromExtended(numeric::ClampTo48(value)).value_or(numeric::Real48{});
    EXPECT_EQ(out.Bytes(), std::vector<std::uint8_t>(expected.GetBytes().begin(), expected.GetBytes().end()));
  }
}

TEST(ObjectStream, AShortReadFailsAndTheFailureSticks) {
  ObjectStream in({0x05, 0x00, 'a', 'b', 0x07}, nullptr);
  EXPECT_FALSE(in.ReadString().has_value());  // length 5, only 3 bytes left
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(in.ReadByte(), 0);  // nothing more is read once failed
  EXPECT_EQ(in.ReadWord(), 0);
  EXPECT_FALSE(in.Seek(0));
  in.ClearFailed();
  EXPECT_TRUE(in.Seek(4));
  EXPECT_EQ(in.ReadByte(), 0x07);
  EXPECT_EQ(in.ReadWord(), 0);
  EXPECT_TRUE(in.Failed());
}

TEST(ObjectStream, ReadBytesAndSkipStopAtTheEnd) {
  ObjectStream in({1, 2, 3}, nullptr);
  std::array<std::uint8_t, 2> two{};
  EXPECT_TRUE(in.ReadBytes(two));
  EXPECT_EQ(two, (std::array<std::uint8_t, 2>{1, 2}));
  EXPECT_FALSE(in.ReadBytes(two));
  EXPECT_EQ(two, (std::array<std::uint8_t, 2>{0, 0}));
  ObjectStream skip({1, 2, 3}, nullptr);
  EXPECT_TRUE(skip.Skip(3));
  EXPECT_FALSE(skip.Skip(1));
}

TEST(ObjectStream, WritingOverwritesAtThePosition) {
  ObjectStream stream;
  stream.WriteWord(0x1111);
  stream.WriteWord(0x2222);
  stream.Seek(0);
  stream.WriteByte(0x99);
  EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{0x99, 0x11, 0x22, 0x22}));
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(stream.Position(), 0u);
}

TEST(ObjectStream, ObjectsGoByTypeNumberThroughTheRegistry) {
  Fixture f;
  RemarkLine remark;
  remark.SetName("hello");
  ObjectStream out(&f.context);
  out.WriteObject(remark);
  out.WriteObject(nullptr);
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(out.Bytes()[0], 115);
  EXPECT_EQ(out.Bytes()[1], 0);

  ObjectStream in(out.Bytes(), &f.context);
  auto read = in.ReadObjectAs<NetLine>();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->TypeNumber(), 115);
  EXPECT_EQ(read->GetName(), "hello");
  EXPECT_EQ(in.ReadObject(), nullptr);  // type 0: no object, and no error
  EXPECT_TRUE(in.Ok());
}

TEST(ObjectStream, UnregisteredTypesFailBothWays) {
  RemarkLine remark;
  ObjectStream out;  // the built-in context registers nothing
  out.WriteObject(remark);
  EXPECT_TRUE(out.Failed());

  Fixture f;
  ObjectStream in({0x2A, 0x00, 0x00, 0x00}, &f.context);
  EXPECT_EQ(in.ReadObject(), nullptr);
  EXPECT_TRUE(in.Failed());
}

TEST(ObjectStream, AnObjectOfTheWrongClassFails) {
  Fixture f;
  RemarkLine remark;
  ObjectStream out(&f.context);
  out.WriteObject(remark);
  ObjectStream in(out.Bytes(), &f.context);
  EXPECT_EQ(in.ReadObjectAs<Netlist>(), nullptr);
  EXPECT_TRUE(in.Failed());
}

TEST(ObjectStream, SaveAndOpenAFile) {
  Fixture f;
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "voltrace_object_stream_test.bin";
  ObjectStream out(&f.context);
  out.WriteWord(259);
  out.WriteString(std::string("text"));
  ASSERT_TRUE(out.SaveToFile(path));
  auto in = ObjectStream::OpenFile(path, &f.context);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->Bytes(), out.Bytes());
  std::filesystem::remove(path);
  EXPECT_FALSE(ObjectStream::OpenFile(path, &f.context).has_value());
  EXPECT_FALSE(out.SaveToFile(std::filesystem::temp_directory_path() / "no such dir" / "x.bin"));
}

}  // namespace
}  // namespace voltrace::circuit

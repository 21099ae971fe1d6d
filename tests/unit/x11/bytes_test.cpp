// ByteReader: fields in order, and nothing read past the end.
#include "platform/x11/bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace glimwerk::x11 {
namespace {

TEST(ByteReader, ReadsFieldsInOrderAndPadsToFour)
{
    std::array<std::uint8_t, 12> data{7, 0, 1, 2, 'a', 'b', 'c', 0, 1, 0, 0, 0};
    std::uint16_t two;
    std::memcpy(&two, data.data() + 2, 2);
    ByteReader in(data);
    EXPECT_EQ(in.u8(), 7);
    in.skip(1);
    EXPECT_EQ(in.u16(), two);
    EXPECT_EQ(in.text(3), "abc");
    in.align4();
    EXPECT_EQ(in.offset(), 8u);
    EXPECT_EQ(in.u32(), 1u);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.left(), 0u);
}

TEST(ByteReader, AReadPastTheEndYieldsZeroAndStaysFailed)
{
    std::array<std::uint8_t, 3> data{1, 2, 3};
    ByteReader in(data);
    EXPECT_EQ(in.u32(), 0u);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.u8(), 0);  // even though a byte would fit, the reader has failed
    EXPECT_TRUE(in.bytes(1).empty());
    EXPECT_EQ(in.left(), 0u);
}

TEST(ByteReader, AHugeLengthDoesNotWrapAround)
{
    std::array<std::uint8_t, 8> data{};
    ByteReader in(data);
    in.skip(4);
    EXPECT_TRUE(in.bytes(SIZE_MAX).empty());
    EXPECT_FALSE(in.ok());
}

}  // namespace
}  // namespace glimwerk::x11

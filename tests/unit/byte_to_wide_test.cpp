// ByteToWideChar: UTF-8 to a new NUL-terminated UTF-16 text, malformed
// sequences replaced by U+FFFD, and its refusals with their records.
#include "libtarvex/byte_to_wide.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/support/capture.h"
#include "tests/unit/image_test_support.h"

namespace tvx::test {
namespace {

struct Case {
  const char* name;
  // A string with its own length, so that a NUL can stand inside the input.
  std::string bytes;
  std::u16string text;
};

class ByteToWideConverts : public ::testing::TestWithParam<Case> {};

// The count returned is in UTF-16 units and includes the terminator: "x" and a four-byte character
// give 1 + 2 + 1 = 4.
TEST_P(ByteToWideConverts, StoresTheTextWithItsTerminator) {
  const Case& c = GetParam();
  ClearRecords();
  char16_t* out = nullptr;
  const int64_t n =
      ByteToWideChar(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(n, static_cast<int64_t>(c.text.size()) + 1);
  // Compared by length, because reading up to the first NUL would miss what follows an embedded
  // one.
  EXPECT_EQ(std::u16string(out, c.text.size()), c.text);
  EXPECT_EQ(out[c.text.size()], u'\0');
  // The caller owns the text and releases it with free().
  std::free(out);
  // Replacing malformed bytes counts as success and leaves no record.
  EXPECT_TRUE(TakeRecords().empty());
}

// The number of U+FFFD is part of the contract. E2 82 at the end is the start of a valid sequence
// and becomes one. In ED A0 80 the second byte cannot follow the first, so each of the three bytes
// is replaced on its own. In E2 28 A1 the 28 is kept as "(".
INSTANTIATE_TEST_SUITE_P(
    Texts, ByteToWideConverts,
    ::testing::Values(Case{"Ascii", "abc", u"abc"},
                      Case{"TwoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
                      Case{"FourBytes", "x\xF0\x9F\x98\x80", u"x\U0001F600"},
                      Case{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      Case{"GenuineReplacement", "\xEF\xBF\xBD", u"\uFFFD"},
                      Case{"InvalidByte", "a\xFFz", u"a\uFFFDz"},
                      Case{"TruncatedAtEnd", "a\xE2\x82", u"a\uFFFD"},
                      Case{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                      Case{"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Case{"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Case{"BadContinuationStartsAgain", "\xE2\x28\xA1", u"\uFFFD(\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each refusal: result 0, one record, the output left alone.
TEST(ByteToWideRefuses, WithOneRecordAndTheOutputUntouched) {
  const uint8_t bytes[] = {'a', 'b', 'c'};
  // Only compared and never dereferenced, so any change to the output shows.
  char16_t* const sentinel = reinterpret_cast<char16_t*>(uintptr_t{0x77});
  struct Refusal {
    const uint8_t* data;
    uint64_t size;
    // False passes a null output pointer.
    bool withOut;
    int32_t code;
    std::u16string message;
  };
  // Declared ahead of the cases because their messages contain its address.
  char16_t* out = sentinel;
  const Refusal cases[] = {
      {bytes, 0, true, EINVAL, u"MultiByteToWideChar() failed."},
      {nullptr, 3, true, 0,
       u"Bad parameter. pByteDeta[" + Hex(nullptr) + u"] pOutData[" + Hex(&out) + u"]"},
      {bytes, 3, false, 0,
       u"Bad parameter. pByteDeta[" + Hex(bytes) + u"] pOutData[" + Hex(nullptr) + u"]"},
      // Sizes beyond a 32-bit signed count are refused before any byte is read.
      {bytes, uint64_t{1} << 31, true, 0,
       u"byteSize is too large. byteSize.HighPart[0] byteSize.LowPart[2147483648]"},
      {bytes, (uint64_t{3} << 32) + 1, true, 0,
       u"byteSize is too large. byteSize.HighPart[3] byteSize.LowPart[1]"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(Utf8(r.message));
    ClearRecords();
    // Set again for each case, so that one failure does not carry over into the next.
    out = sentinel;
    EXPECT_EQ(ByteToWideChar(r.data, r.size, r.withOut ? &out : nullptr), 0);
    EXPECT_EQ(out, sentinel);
    const auto records = TakeRecords();
    // Stops the test here if the count is wrong, as records[0] is read next.
    ASSERT_EQ(records.size(), 1u) << Dump(records);
    EXPECT_EQ(records[0].file, "tarvex/tarvex");
    EXPECT_EQ(records[0].level, 101);
    EXPECT_EQ(records[0].code, r.code);
    EXPECT_EQ(records[0].message, r.message);
  }
}

}  // namespace
}  // namespace tvx::test

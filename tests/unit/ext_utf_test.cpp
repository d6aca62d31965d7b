// The strict UTF-8 <-> UTF-16 conversions and the version string.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/unit/ext_test_support.h"

namespace tvx::test {
namespace {

// size counts source bytes here and UTF-16 units in ToUtf8; UINT64_MAX means the source ends at
// its NUL.
std::u16string ToUtf16(const std::string& utf8, uint64_t size) {
  return TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
    return TvxUtf8ToUtf16(utf8.data(), size, b, n, c);
  });
}

// The char counterpart of TvxString, whose buffer is fixed to UTF-16. The '#' fill shows that the
// closing NUL was really written by the second call.
std::string ToUtf8(const std::u16string& text, uint64_t size) {
  uint32_t code = 99;
  const uint64_t length = TvxUtf16ToUtf8(text.data(), size, nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::string out(length + 1, '#');
  EXPECT_EQ(TvxUtf16ToUtf8(text.data(), size, out.data(), out.size(), &code), length);
  EXPECT_EQ(code, RC_OK);
  EXPECT_EQ(out[length], '\0');
  out.resize(length);
  return out;
}

TEST(ExtUtf, WellFormedTextConvertsBothWays) {
  // One sequence of each UTF-8 length: 1 + 2 + 3 + 4 = 10 bytes become 1 + 1 + 1 + 2 = 5 units,
  // the last two being a surrogate pair.
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € U+1F600
  const std::u16string utf16 = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(ToUtf16(utf8, UINT64_MAX), utf16);
  // Three bytes cover "a" and the two bytes of the next character; in the other direction, two
  // units give the same three bytes.
  EXPECT_EQ(ToUtf16(utf8, 3), u"a\u00E9");
  EXPECT_EQ(ToUtf16("", UINT64_MAX), u"");
  EXPECT_EQ(ToUtf8(utf16, UINT64_MAX), utf8);
  EXPECT_EQ(ToUtf8(utf16, 2), "a\xC3\xA9");
  // A counted source may hold NUL.
  EXPECT_EQ(ToUtf16(std::string("x\0y", 3), 3), std::u16string(u"x\0y", 3));
  ExpectNoRecord();
}

TEST(ExtUtf, AShortBufferIsLeftUntouched) {
  TVCHAR buf[3] = {u'#', u'#', u'#'};
  uint32_t code = 99;
  // Three units would hold "abc" but not its NUL, so the call needs 4 and reports 3 as the length
  // without it.
  EXPECT_EQ(TvxUtf8ToUtf16("abc", UINT64_MAX, buf, 3, &code), 3u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(buf[0], u'#');
  char out[3] = {'#', '#', '#'};
  // The length is counted in the target's units: one UTF-16 unit becomes 2 bytes, and with the NUL
  // 3 are needed.
  EXPECT_EQ(TvxUtf16ToUtf8(u"\u00E9", UINT64_MAX, out, 2, &code), 2u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(out[0], '#');
  ExpectNoRecord();
}

TEST(ExtUtf, MalformedUtf8IsRefusedWithOneRecord) {
  const char* const cases[] = {
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong
      "\xE0\x80\xAF",      // overlong three-byte
      "\xF0\x80\x80\xAF",  // overlong four-byte
      "\xED\xA0\x80",      // high surrogate
      "\xED\xBF\xBF",      // low surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\x80",              // lone continuation
      "a\xE2\x82",         // cut short
      "\xFF",
  };
  for (const char* bad : cases) {
    // Eight units are room enough for each case, so the refusal comes from the bytes and not from
    // a short buffer.
    TVCHAR buf[8] = {u'#'};
    uint32_t code = 99;
    EXPECT_EQ(TvxUtf8ToUtf16(bad, UINT64_MAX, buf, 8, &code), 0u);
    EXPECT_EQ(code, RC_FAILED) << bad;
    // Nothing is written even when a good character comes first, as in the case that starts with
    // "a".
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(TakeRecords().size(), 1u);
  }
}

// Long ASCII runs are checked many bytes at a time, and the common
// sequences without a full decode: each sequence, well formed or not, is
// judged alike at every place in a run and at its very end (where a
// sequence may be cut short).
TEST(ExtUtf, EveryPlaceInALongRunIsChecked) {
  struct Case {
    const char* bytes;
    std::u16string utf16;  // empty: malformed
  };
  // The well-formed rows include range edges: U+0800 is the first three-byte character, U+D7FF the
  // last before the surrogates and U+10FFFF the last code point. Malformed rows differ from good
  // ones by a missing, wrong or out-of-range byte.
  const Case cases[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xFF", u""},
      {"\x80", u""},
      {"\xC3", u""},
      {"\xC3\xC3\xA9", u""},
      {"\xC1\xBF", u""},
      {"\xE2\x82", u""},
      {"\xE2\xC3\xA9", u""},
      {"\xEF\xBF", u""},
      {"\xEF\xBF\xC3\xA9", u""},
      {"\xE0\x80\xAF", u""},
      {"\xED\xA0\x80", u""},
      {"\xF0\x9F\x98", u""},
      {"\xF4\x90\x80\x80", u""},
  };
  const std::string ascii(80, 'a');
  for (const Case& c : cases) {
    // The bound is inclusive, which gives 81 places. At 79 a cut sequence is followed by an "a",
    // at 80 by the end of the counted source.
    for (size_t at = 0; at <= ascii.size(); ++at) {
      SCOPED_TRACE(testing::Message() << at << " " << c.bytes);
      const std::string text = ascii.substr(0, at) + c.bytes + ascii.substr(at);
      if (!c.utf16.empty()) {
        EXPECT_EQ(ToUtf16(text, text.size()), std::u16string(at, u'a') + c.utf16 + std::u16string(ascii.size() - at, u'a'));
        continue;
      }
      uint32_t code = 99;
      // The size query alone already refuses malformed input; no target buffer is needed to find
      // it.
      EXPECT_EQ(TvxUtf8ToUtf16(text.data(), text.size(), nullptr, 0, &code), 0u);
      EXPECT_EQ(code, RC_FAILED);
      // Taking the records in each pass keeps the count at one per refusal.
      EXPECT_EQ(TakeRecords().size(), 1u);
    }
  }
  ExpectNoRecord();
}

TEST(ExtUtf, UnpairedSurrogatesAreRefusedWithOneRecord) {
  const std::u16string cases[] = {
      std::u16string(1, char16_t(0xD800)),
      std::u16string(1, char16_t(0xDC00)),
      std::u16string{u'a', char16_t(0xD83D), u'b'},
      std::u16string{char16_t(0xDE00), char16_t(0xD83D)},  // reversed pair
  };
  for (const std::u16string& bad : cases) {
    char buf[16] = {'#'};
    uint32_t code = 99;
    EXPECT_EQ(TvxUtf16ToUtf8(bad.data(), bad.size(), buf, sizeof buf, &code), 0u);
    EXPECT_EQ(code, RC_FAILED);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(TakeRecords().size(), 1u);
  }
  // The high half at the very end of a counted source is unpaired too.
  const std::u16string pair = u"\U0001F600";
  uint32_t code = 99;
  // The source holds 2 units but only 1 is counted, so the low half that follows in memory must
  // not be used to complete the pair.
  EXPECT_EQ(TvxUtf16ToUtf8(pair.data(), 1, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_FAILED);
  // Removes the record of this last refusal so that it is not left for a later check.
  TakeRecords();
}

TEST(ExtUtf, RefusedArgumentsGiveCodeTwoAndOneRecord) {
  uint32_t code = 99;
  // A null source is refused even with size 0; an empty text has to be passed as a non-null
  // pointer.
  EXPECT_EQ(TvxUtf8ToUtf16(nullptr, 0, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxUtf8ToUtf16("a", 1, nullptr, 0, nullptr), 0u);
  ExpectOneArgumentRecord();
  code = 99;
  EXPECT_EQ(TvxUtf16ToUtf8(nullptr, 0, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxUtf16ToUtf8(u"a", 1, nullptr, 0, nullptr), 0u);
  ExpectOneArgumentRecord();
}

TEST(ExtVersion, IsMajorMinorPatch) {
  const char* version = TvxVersion();
  ASSERT_NE(version, nullptr);
  // Compares the pointers, not the text: repeated calls return the same string.
  EXPECT_EQ(version, TvxVersion());
  unsigned major = 0, minor = 0, patch = 0;
  char rest = 0;
  // The trailing %c must find nothing. "1.2.3" gives 3 conversions, while "1.2.3x" would give 4
  // and fail.
  EXPECT_EQ(std::sscanf(version, "%u.%u.%u%c", &major, &minor, &patch, &rest), 3) << version;
}

}  // namespace
}  // namespace tvx::test

// UTF-8 decoding and the position of a pointer, which every parse error and
// every name check of the native parser rest on.
#include "libtarvex/engine/native/char_classes.h"

#include <gtest/gtest.h>

#include <string>

#include "libtarvex/engine/native/parse_context.h"

namespace tvx::engine::native {
namespace {

// Checks the low-level pieces that turn bytes into characters and pointers into positions: the
// UTF-8 decoder and encoder, the name classes, and a ParseContext that works over raw text. The
// decoder takes a start and an end pointer and reports length 0 for bytes it refuses. The context
// maps a pointer into its text to a line and column, and keeps one fault together with the
// position derived that way.
TEST(Utf8Decode, DecodesAsLibxml2AndRefusesTheRest) {
  struct Case {
    std::string bytes;
    uint32_t cp;
    uint32_t length;  // 0: refused
  } cases[] = {
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xAF", 0, 0},              // overlong '/'
      {"\xE0\x80\xAF", 0, 0},          // overlong, three bytes
      {"\xED\xA0\x80", 0xD800, 3},     // a surrogate: decoded, no XML character
      {"\xF4\x90\x80\x80", 0x110000, 4},  // past U+10FFFF: the same
      {"\xF8\x88\x80\x80\x80", 0, 0},  // a five-byte form
      {"\xE2\x82", 0, 0},              // cut short by the end of the text
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xC3\x28", 0, 0},              // a lead byte without its continuation
  };
  for (const Case& c : cases) {
    const Decoded d = DecodeUtf8(c.bytes.data(), c.bytes.data() + c.bytes.size());
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
    // For a refused sequence the 0 in the cp column is only a filler, so it is not compared.
    if (c.length != 0) {
      EXPECT_EQ(d.cp, c.cp);
    }
  }
}

TEST(Utf8Decode, EncodeIsItsInverse) {
  // These values sit at the edges of the encoded lengths: 0x7FF is the last of two bytes, 0x800
  // the first of three, 0x10000 the first of four. The longest form fills the four-byte buffer
  // exactly.
  for (uint32_t cp : {0x41u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    char out[4];
    const size_t n = EncodeUtf8(cp, out);
    const Decoded d = DecodeUtf8(out, out + n);
    EXPECT_EQ(d.cp, cp);
    EXPECT_EQ(d.length, n);
  }
}

// The hyphen, 0xB7 and 0x300 may continue a name but not start one, so both predicates are asked
// about them. 0x37E and 0xD7 are single gaps between allowed ranges.
TEST(NameClasses, FollowTheFifthEditionRanges) {
  EXPECT_TRUE(IsNameStartCodePoint(':'));
  EXPECT_FALSE(IsNameStartCodePoint('-'));
  EXPECT_TRUE(IsNameCodePoint('-'));
  EXPECT_TRUE(IsNameStartCodePoint(0x37F));
  EXPECT_FALSE(IsNameStartCodePoint(0x37E));  // Greek question mark
  EXPECT_FALSE(IsNameStartCodePoint(0xB7));
  EXPECT_TRUE(IsNameCodePoint(0xB7));
  EXPECT_TRUE(IsNameCodePoint(0x300));
  EXPECT_FALSE(IsNameStartCodePoint(0x300));
  EXPECT_FALSE(IsNameCodePoint(0xD7));  // multiplication sign
  EXPECT_FALSE(IsNameStartCodePoint(0xF0000));
}

TEST(TextPositionOf, CountsLinesAtLineFeedsAndColumnsInCharacters) {
  const std::string text = "ab\n\xC3\xA9\xE2\x82\xAC" "x\r\ny";
  ParseContext ctx(text.data(), text.size());
  struct Case {
    size_t offset;
    int32_t line, column;
  } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {5, 2, 2}, {8, 2, 3}, {9, 2, 4}, {11, 3, 1}};
  for (const Case& c : cases) {
    const TextPosition p = ctx.PositionOf(text.data() + c.offset);
    EXPECT_EQ(p.line, c.line) << c.offset;
    EXPECT_EQ(p.column, c.column) << c.offset;
  }
}

TEST(TextPositionOf, CountsCharactersOfLongLines) {
  for (int characters : {40, 3001}) {
    std::string text = "\n";
    // Two-byte and three-byte characters alternate, so no fixed width turns bytes into columns: 40
    // characters take 100 bytes, and the final x must be at column 41.
    for (int i = 0; i < characters; ++i) text += i % 2 == 0 ? "\xC3\xA9" : "\xE2\x82\xAC";
    text += "x";
    ParseContext ctx(text.data(), text.size());
    const TextPosition p = ctx.PositionOf(text.data() + text.size() - 1);
    EXPECT_EQ(p.line, 2);
    EXPECT_EQ(p.column, characters + 1);
  }
}

TEST(ParseContextFailure, TheFirstFaultStays) {
  const std::string text = "<a>\n<b>";
  ParseContext ctx(text.data(), text.size());
  EXPECT_FALSE(ctx.FailAt(text.data() + 5, 76, "first"));
  EXPECT_FALSE(ctx.FailAt(text.data() + 1, 5, "second"));
  EXPECT_TRUE(ctx.Failed());
  EXPECT_EQ(ctx.Failure().code, 76);
  EXPECT_EQ(ctx.Failure().message, "first");
  EXPECT_EQ(ctx.Failure().line, 2);
  EXPECT_EQ(ctx.Failure().column, 2);
  EXPECT_EQ(ctx.Failure().offset, 5u);
}

}  // namespace
}  // namespace tvx::engine::native

// The native decoder reads bytes in any encoding as the libxml2 engine's
// LoadBytes does: the same text, the same refusals, codes and positions.
#include <gtest/gtest.h>

#include <string>

#include "libtarvex/engine/native/decode.h"
#include "tests/native/encoded_bytes.h"
#include "tests/native/serialize_compare.h"
#include "tests/native/utf16_bytes.h"

namespace tvx::engine::native::test {
namespace {

// Runs each byte sequence through two routes and compares the outcome. The reference route gives
// the raw bytes to Document::LoadBytes; the other has DecodeDocument turn them into UTF-8 text
// first and gives that text to LoadUtf8. A sequence can end in a decoding failure, in a failure
// that counts only once the text has parsed, in a parse error or in a tree, and each ending has
// its own comparison. Loaded returns an empty reference when the load gave no document, and fills
// in the error in either case.
Ref<Document> Loaded(const std::string& bytes, bool utf8, ParseError& error) {
  Ref<Document> doc;
  EXPECT_EQ(Document::Create(doc), kOk);
  bool ok = false;
  const Status s = utf8 ? doc->LoadUtf8(bytes.data(), bytes.size(), ok) : doc->LoadBytes(bytes.data(), bytes.size(), ok);
  // A text that does not parse is an expected outcome here, reported through ok and the parse
  // error; a status other than these two fails the test.
  EXPECT_TRUE(s == kOk || s == kFalse) << s;
  error = doc->GetParseError();
  return ok ? doc : Ref<Document>();
}

// The tree of `doc`, written in UTF-8.
std::string Markup(Document& doc) {
  // The writer works on a mirror of the document, so both trees are compared through the same
  // serializer and a difference in markup comes from the trees.
  const MirrorTree tree(doc);
  std::string markup;
  EXPECT_EQ(WriteNodeMarkup(tree.document(), SerializeSource{}, markup), kOk);
  return markup;
}

// Compares a failure of the decoder with the parse error of the reference route, field by field.
// The two keep the same facts in different forms: the decoder has a UTF-8 message and a bare code,
// the parse error a UTF-16 reason and a code offset by kParseErrorBase. The sum is made unsigned
// and then cast to the signed type of errorCode.
void ExpectSameError(const DecodeFailure& f, const ParseError& e, const std::string& what) {
  EXPECT_EQ(f.message, platform::Utf16ToUtf8(e.reason)) << what;
  EXPECT_EQ(static_cast<int32_t>(kParseErrorBase + static_cast<uint32_t>(f.code)), e.errorCode) << what;
  EXPECT_EQ(f.line, e.line) << what;
  EXPECT_EQ(f.column, e.column) << what;
  EXPECT_EQ(f.offset, e.offset) << what;
  EXPECT_EQ(f.kind, e.kind) << what;
}

TEST(NativeDecode, ReadsBytesAsTheLibxml2Engine) {
  // Shared by cases that encode it as UTF-16 and by one that leaves it as single bytes, where the
  // name contradicts the bytes it stands in.
  const std::string utf16Declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  // The cases with a quote at the 44th or 45th character depend on the exact number of spaces. The
  // text up to the version's closing quote is 19 characters; with four spaces, encoding= ends at
  // 32, the opening quote is 33, ISO-8859-1 fills 34 to 43 and the closing quote is 44. A fifth
  // space moves it to 45, so reformatting these strings changes what they test.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"utf-8", "<a b=\"\xC3\xA9\">\xE2\x82\xAC</a>"},
      {"utf-8 mark", "\xEF\xBB\xBF<a b=\"\xC3\xA9\"/>"},
      {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a b=\"\xC3\xA9\"/>"},
      {"utf-8 not proper", "<a>\xC3\x28</a>"},
      {"utf-16le mark", "\xFF\xFE" + U16le("<a b=\"x\">\xE9</a>")},
      {"utf-16be mark", "\xFE\xFF" + U16be("<a>x</a>")},
      {"utf-16le declared", U16le(utf16Declaration + "<a>x</a>")},
      {"utf-16be declared", U16be(utf16Declaration + "<a>x</a>")},
      {"utf-16 pair", "\xFF\xFE" + U16le("<a>") + "\x3D\xD8\x00\xDE" + U16le("</a>")},
      {"utf-16 high alone", "\xFF\xFE" + U16le("<a>") + std::string("\x00\xD8", 2) + U16le("</a>")},
      {"utf-16 low alone", "\xFF\xFE" + U16le("<a>\n") + std::string("\x00\xDC", 2) + U16le("</a>")},
      {"utf-16 high at the end", "\xFF\xFE" + U16le("<a>") + std::string("\x00\xD8", 2)},
      {"utf-16 odd byte", "\xFF\xFE" + U16le("<a/>") + " "},
      {"utf-16 parse error", "\xFF\xFE" + U16le("<a>\xE9\n<b></a>")},
      {"utf-16 unknown name", "\xFF\xFE" + U16le("<?xml version=\"1.0\" encoding=\"bog\"?><a/>")},
      {"utf-16 mark, latin-1 named", "\xFF\xFE" + U16le("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>")},
      {"utf-16 mark, utf-8 named", "\xFE\xFF" + U16be("<?xml version='1.0' encoding='utf-8'?><a/>")},
      {"utf-8 mark, latin-1 named", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
      {"utf-16 named, utf-8 content", utf16Declaration + "<a/>"},
      {"unknown name", "<?xml version=\"1.0\" encoding=\"no-such\"?><a/>"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xE9\xFF</a>"},
      {"latin-1 parse error", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<a>\xE9\xE9<b></a>"},
      {"ascii stops at a high byte", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>x\xE9</a>"},
      {"ascii after the root", "<?xml version=\"1.0\" encoding=\"ASCII\"?><a/>\xE9"},
      {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?><a b='\x80'>\x80\x9F</a>"},
      {"shift_jis", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x82\xA0</a>"},
      // Two-byte characters across the converter's slices of the input.
      {"shift_jis long", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>x" + Repeated("\x82\xA0", 50000) + "</a>"},
      {"shift_jis invalid", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<a>\x82\xA0\xFF\xFF</a>"},
      {"euc-jp cut", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xA4\xA2\xA4</a>"},
      {"euc-jp parse error", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xA4\xA2\n\xA4\xA2<b></a>"},
      {"utf-16 mark, utf-16be named", "\xFF\xFE" + U16le("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><a/>")},
      {"utf-16 mark, utf-16le named", "\xFF\xFE" + U16le("<?xml version=\"1.0\" encoding=\"utf-16le\"?><a/>")},
      {"utf-16, latin-1 named late", U16le("<?xml version=\"1.0\"   encoding=\"ISO-8859-1\"?><a>x</a>")},
      {"no declaration, utf-16 without mark", U16le("<a/>")},
      {"html, which no decoder reads", "<?xml version=\"1.0\" encoding=\"HTML\"?><a>x</a>"},
      {"malformed version before the name", "<?xml version=\"1.\xCE\" encoding=\"no-such\"?><a/>"},
      {"malformed declaration", "<?xml version=\"1.0\" encoding=\"\"?><a/>"},
      {"empty", ""},
      // Names only ICU knows.
      {"icu, latin-1 text", "<?xml version=\"1.0\" encoding=\"I-SO8859-1\"?><a b=\"\xE9\">\xE9\xFF</a>"},
      {"icu, parse error", "<?xml version=\"1.0\" encoding=\"macroman\"?>\n<a>\x8E\x8E<b></a>"},
      // Two-byte characters past ICU's buffer between the encoding and UTF-16.
      {"icu, long", "<?xml version=\"1.0\" encoding=\"windows-932\"?><a>x" + Repeated("\x82\xA0", 1100) + "</a>"},
      {"icu, invalid", "<?xml version=\"1.0\" encoding=\"windows-932\"?>\n<a>\x82\xA0\x82\x20</a>"},
      {"icu, cut at the end", "<?xml version=\"1.0\" encoding=\"windows-932\"?><a>\x82\xA0</a>\x82"},
      {"icu, long, cut at the end", "<?xml version=\"1.0\" encoding=\"windows-932\"?><a>" + Repeated("\x82\xA0", 200) + "</a>\x82"},
      {"utf-16, icu name", U16le("<?xml version=\"1.0\" encoding=\"I-SO8859-1\"?><a>\xE9</a>")},
      // EBCDIC and UCS-4, known by their first bytes, where they fail (the
      // trees they give are compared in engines_serialize_test.cpp).
      {"ebcdic, unknown name", Encoded("IBM037", "<?xml version=\"1.0\" encoding=\"nonesuch\"?><a/>")},
      {"ebcdic, parse error", Encoded("IBM037", "<?xml version=\"1.0\" encoding=\"IBM037\"?>\n<a>x<b></a>")},
      // libxml2 has decoded 45 characters when it looks for "?>".
      {"ebcdic, quote at the 44th character", Encoded("IBM037", "<?xml version=\"1.0\"       encoding=\"IBM1140\"?><a/>")},
      {"utf-16, quote at the 44th character", U16le("<?xml version=\"1.0\"    encoding=\"ISO-8859-1\"?><a/>")},
      {"utf-16, quote at the 45th character", U16le("<?xml version=\"1.0\"     encoding=\"ISO-8859-1\"?><a>\xE9</a>")},
      {"ucs-4 little-endian", Encoded("UCS-4LE", "<a/>")},
      {"ucs-4 in an unusual order", std::string("\0\0<\0\0\0a\0", 8)},
  };
  for (const auto& c : cases) {
    // The raw bytes are loaded first, and this result is the expectation for every branch below.
    ParseError byLibxml2;
    Ref<Document> expected = Loaded(c.bytes, false, byLibxml2);
    DecodedInput input;
    DecodeFailure failure;
    const Status s = DecodeDocument(c.bytes.data(), c.bytes.size(), input, failure);
    ASSERT_TRUE(s == kOk || s == kFalse) << c.what;
    // The decoder gave up before there was a text to parse, so the reference must have no document
    // either, and its error must match in each field.
    if (s == kFalse) {
      EXPECT_FALSE(expected) << c.what;
      ExpectSameError(failure, byLibxml2, c.what);
      continue;
    }
    ParseError ofText;
    Ref<Document> actual = Loaded(std::string(input.text()), true, ofText);
    // This failure is reported only if the decoded text itself parses. When the text has a parse
    // error of its own, actual is empty and control falls through, so the parse error is the one
    // compared.
    if (input.afterParse() != nullptr && actual) {
      EXPECT_FALSE(expected) << c.what;
      ExpectSameError(*input.afterParse(), byLibxml2, c.what);
      continue;
    }
    // From here both routes must agree on whether there is a document. A mismatch ends the whole
    // test, so later cases do not run; both reasons are printed because either route may be the
    // one that refused.
    ASSERT_EQ(!actual, !expected) << c.what << ": " << platform::Utf16ToUtf8(byLibxml2.reason)
                                  << platform::Utf16ToUtf8(ofText.reason);
    if (!actual) {
      EXPECT_EQ(ofText.errorCode, byLibxml2.errorCode) << c.what;
      EXPECT_EQ(ofText.reason, byLibxml2.reason) << c.what;
      EXPECT_EQ(ofText.line, byLibxml2.line) << c.what;
      EXPECT_EQ(ofText.column, byLibxml2.column) << c.what;
      // The error offset of the second route counts bytes of the decoded UTF-8 text, so
      // InputOffset maps it back to the input first. In the latin-1 parse error case each 0xE9 is
      // one input byte but two bytes of UTF-8, so the raw offsets would differ after it. Line and
      // column need no such mapping.
      EXPECT_EQ(input.InputOffset(ofText.offset), byLibxml2.offset) << c.what;
      continue;
    }
    EXPECT_EQ(Markup(*actual), Markup(*expected)) << c.what;
    // Whether the declaration names an encoding shows in the attribute values.
    ExpectSameBytes(*expected, !input.declaresEncoding(), c.what);
  }
}

}  // namespace
}  // namespace tvx::engine::native::test

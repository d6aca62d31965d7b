// Loads of bytes by the native engine fail or succeed as the libxml2
// engine's, with the same code, reason and position, for faults of the
// encoding and for parse errors behind a decoder.
#include <gtest/gtest.h>

#include <string>

#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"
#include "tests/native/encoded_bytes.h"
#include "tests/native/utf16_bytes.h"

namespace tvx::engine::native::test {
namespace {


TEST(EnginesLoad, NativeLoadsOfBytesFailAsTheLibxml2Engines) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"mark contradicted, well formed", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
      {"mark contradicted, malformed", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>"},
      {"utf-16 mark contradicted", "\xFF\xFE" + U16le("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>")},
      {"utf-16 parse error", "\xFF\xFE" + U16le("<a>\xE9\n<b></a>")},
      {"latin-1 parse error", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9\xE9<b></a>"},
      {"shift_jis parse error", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x82\xA0\n\x82\xA0<b></a>"},
      {"utf-8 mark, not proper", "\xEF\xBB\xBF<a>\xC3\x28</a>"},
      {"shift_jis invalid", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\xFF\xFF</a>"},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such\"?><a/>"},
      // A version other than 1.x is the fault reported, before the encoding.
      {"unknown encoding after version 2.0", "<?xml version=\"2.0\" encoding=\"ISO-1\"?><a/>"},
      {"declared UTF-7 after version 0.0", "<?xml version=\"0.0\" encoding=\"utf-7\"?>\x01<a/>"},
      {"declared Latin-1 after version 2.0", "<?xml version=\"2.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"},
      {"unknown encoding after version 1.5", "<?xml version=\"1.5\" encoding=\"ISO-1\"?><a/>"},
      // A load switches to the declared encoding there, and then wants a blank.
      {"no blank after a declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?a?><a/>"},
      {"no blank after a declared encoding and before standalone",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"standalone=\"yes\"?><a/>"},
      {"no blank after a declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?a?><a/>"},
      // Bytes the encoding lacks past what libxml2 converts before it has
      // read the declaration: a fault of the declaration comes first.
      {"ebcdic, malformed declaration, then bytes the encoding lacks",
       Encoded("IBM037", "<?xml versio=\"1.0\" encoding=\"IBM037\"?>\n<a b=\"\xC3\xA9\">x</a>")},
      {"ebcdic, bytes the detected encoding lacks", Encoded("IBM037", "<?xml version=\"1.0\"?>\n<a b=\"\xC3\xA9\"/>")},
      {"shift_jis, malformed declaration, then bytes the encoding lacks",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"maybe\"?><a>" + Repeated("x", 200) + "\x82\x20</a>"},
      {"shift_jis, bytes the encoding lacks past the first line",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>" + Repeated("x", 200) + "\x82\x20</a>"},
      {"utf-16, a lone high surrogate past the first characters",
       "\xFF\xFE" + U16le("<?xml version=\"1.0\"?><a>" + Repeated("x", 40)) + std::string("\x00\xD8", 2) + U16le("x</a>")},
      {"utf-16, a lone high surrogate the declared encoding reads",
       "\xFF\xFE" + U16le("<?xml version='1.0' encoding='ISO-8859-1'?><a>" + Repeated("x", 40)) +
           std::string("\x00\xD8", 2) + U16le("x</a>")},
      {"no blank after a declared EBCDIC encoding",
       Encoded("IBM037", "<?xml version=\"1.0\" encoding=\"IBM1140\"standalone='no'?><a/>")},
      // A lone UTF-16 low surrogate is refused where the parse reaches it:
      // an earlier fault comes first.
      {"utf-16 lone low surrogate", "\xFF\xFE" + U16le("<a>") + std::string("\x00\xDC", 2) + U16le("</a>")},
      {"utf-16 fault before a lone low surrogate",
       "\xFF\xFE" + U16le("<?xml vershion='1.0'?><a>") + std::string("\x00\xDC", 2) + U16le("</a>")},
      // The document type's reader takes bytes that are no UTF-8 within four
      // bytes of the end for a character cut short (the end), and reads a
      // four-byte form past U+10FFFF as a character it refuses.
      {"a character cut short in a document type", "<!DOCTYPE \xDF"},
      {"no UTF-8 near the end of an entity value", "<!DOCTYPE r [<!ENTITY e \"a\xC3\xC3"},
      {"no UTF-8 in an entity value", "<!DOCTYPE r [<!ENTITY e \"a\xC3\xC3\">]><r/>"},
      {"a four-byte form past U+10FFFF in an entity value", "<!DOCTYPE r [<!ENTITY e \"\xF6\x8B\x82\x8B\">]><r/>"},
      // libxml2 moves its column by an end tag's name in bytes.
      {"column after multi-byte end tag names", "<\xC3\xA9><\xC3\xA9\xE2\x82\xAC></\xC3\xA9\xE2\x82\xAC ></\xC3\xA9>x"},
  };
  for (const auto& c : cases) {
    Ref<Document> libxml2, native;
    ASSERT_EQ(Document::Create(libxml2), kOk);
    ASSERT_EQ(CreateDocument(native), kOk);
    bool expectedOk = true, actualOk = true;
    const Status expectedStatus = libxml2->LoadBytes(c.bytes.data(), c.bytes.size(), expectedOk);
    const Status actualStatus = native->LoadBytes(c.bytes.data(), c.bytes.size(), actualOk);
    ASSERT_EQ(actualStatus, expectedStatus) << c.what;
    ASSERT_EQ(actualOk, expectedOk) << c.what;
    if (expectedOk) continue;
    const ParseError& e = libxml2->GetParseError();
    const ParseError& a = native->GetParseError();
    EXPECT_EQ(platform::Utf16ToUtf8(a.reason), platform::Utf16ToUtf8(e.reason)) << c.what;
    EXPECT_EQ(a.errorCode, e.errorCode) << c.what;
    EXPECT_EQ(a.line, e.line) << c.what;
    EXPECT_EQ(a.column, e.column) << c.what;
    EXPECT_EQ(a.offset, e.offset) << c.what;
    EXPECT_EQ(a.kind, e.kind) << c.what;
  }
}

}  // namespace
}  // namespace tvx::engine::native::test

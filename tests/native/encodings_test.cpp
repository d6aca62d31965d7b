// The native engine has a converter for the encodings the libxml2 engine has
// one for.
#include <gtest/gtest.h>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"

namespace tvx::engine::native::test {
namespace {

TEST(NativeEncodings, HasTheConvertersOfTheLibxml2Engine) {
  const char16_t* const names[] = {
      u"UTF-8", u"utf8", u"UTF-16", u"utf-16le", u"UTF-16BE", u"ISO-8859-1", u"latin1", u"ISO-8859-15",
      u"US-ASCII", u"ascii", u"windows-1252", u"Shift_JIS", u"EUC-JP", u"ISO-2022-JP", u"GB18030", u"KOI8-R",
      u"UCS-2", u"ISO-10646-UCS-2", u"UCS-4", u"UTF-32", u"IBM037", u"ISO-LATIN-1", u"HTML", u"html", u"no-such", u"",
      // Names only ICU knows, some only by its loose matching of names.
      u"I-SO8859-1", u"macroman", u"windows-932", u"ibm-5348", u"UCS2", u"iscii-dev", u"x-mac-nonesuch",
  };
  for (const char16_t* name : names) {
    EXPECT_EQ(native::HasEncodingConverter(name), engine::HasEncodingConverter(name))
        << platform::Utf16ToUtf8(name);
  }
  EXPECT_FALSE(native::HasEncodingConverter(nullptr));
}

}  // namespace
}  // namespace tvx::engine::native::test

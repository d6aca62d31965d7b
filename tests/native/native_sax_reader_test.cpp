// The native SAX reader against the libxml2 one: the same events, the same
// result and fatal error (status, message, line, column), and the same stop
// offset and locator when a handler stops the parse, as the image divider
// uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/native/native_engine.h"
#include "tests/native/document_type_probe.h"

namespace tvx::engine {
namespace {

std::string Narrow(const char16_t* s, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

// Records everything; stops (kFail) at the end of the element named `stopAt`.
class Recorder final : public SaxContentHandler, public SaxErrorHandler {
 public:
  explicit Recorder(std::string stopAt) : stopAt_(std::move(stopAt)) {}
  Status StartElement(const char16_t* u, int32_t un, const char16_t* l, int32_t ln, const char16_t* q,
                      int32_t qn) noexcept override {
    log += "<" + Narrow(q, qn) + " {" + Narrow(u, un) + "}" + Narrow(l, ln) + "\n";
    return kOk;
  }
  Status EndElement(const char16_t* u, int32_t un, const char16_t* l, int32_t ln, const char16_t* q,
                    int32_t qn) noexcept override {
    const std::string name = Narrow(q, qn);
    log += "/" + name + " {" + Narrow(u, un) + "}" + Narrow(l, ln) + "\n";
    return name == stopAt_ ? kFail : kOk;
  }
  Status Error(SaxLocator*, const char16_t*, Status status) noexcept override { return status; }
  Status FatalError(SaxLocator* locator, const char16_t* message, Status status) noexcept override {
    int32_t line = 0, column = 0;
    locator->GetLineNumber(line);
    locator->GetColumnNumber(column);
    std::u16string m(message);
    log += "fatal " + std::to_string(status) + " " + Narrow(m.data(), static_cast<int32_t>(m.size())) + " at " +
           std::to_string(line) + ":" + std::to_string(column) + "\n";
    return status;
  }
  Status IgnorableWarning(SaxLocator*, const char16_t*, Status status) noexcept override { return status; }

  std::string log;

 private:
  std::string stopAt_;
};

std::string ParseWith(SaxReader& reader, const std::string& text, const std::string& stopAt) {
  Recorder recorder(stopAt);
  reader.PutContentHandler(&recorder);
  reader.PutErrorHandler(&recorder);
  const Status s = reader.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return recorder.log + "result " + std::to_string(s) + " offset " + std::to_string(reader.StopOffset());
}

void ExpectSame(const std::string& text, const std::string& stopAt = "") {
  std::unique_ptr<SaxReader> reference, native;
  ASSERT_EQ(SaxReader::Create(reference), kOk);
  ASSERT_EQ(native::CreateSaxReader(native), kOk);
  EXPECT_EQ(ParseWith(*native, text, stopAt), ParseWith(*reference, text, stopAt)) << text;
}

TEST(NativeSaxReader, TellsTheSameElementsAndResult) {
  const char* const cases[] = {
      "<a/>",
      "\xEF\xBB\xBF<a><b/></a>",
      "<?xml version='1.0' encoding='ISO-8859-1'?><a>text<!--c--><?p?><![CDATA[x]]></a>",
      "<p:a xmlns:p='urn:p' xmlns='urn:d'><b x='1'/><p:c/></p:a>",
      "<a xmlns:p='urn:&amp;p'><p:b/></a>",
      "<\xC3\xA9l\xC3\xA9ment/>",
  };
  for (const char* text : cases) ExpectSame(text);
}

TEST(NativeSaxReader, ReportsTheSameFault) {
  const char* const cases[] = {
      "",
      "<a>",
      "<a></b>",
      "<a b='1' b='2'/>",
      "<p:a/>",
      "<a/><b/>",
      "<a><!-- x -- y --></a>",
      "<a>&e;</a>",
      " ",
      "<a>text",
      "<a><b>",
      "<?xml version='1.0'?>",
      "<!--c-->",
      "<a",
      "<a b='1'",
      "<a><!-- x",
      "<a><![CDATA[x",
      "<a>&amp",
      "<a></a",
      "<a/><!--",
      "<a/>x",
      "<a><?p x",
      "<a b='&lt;'>",
      "  ",
      "\n\n",
      "<?xml version='1.0'?> ",
      "<!--c--> ",
      "x",
      " x",
      "xy",
      "<?p d?>\r\n&#32;<a/>",
      "<a><!x></a>",
      "<a><!xyzuvw></a>",
      "<a>x]]>y</a>",
      "<a>x\r\n]]>y</a>",
      "<a>\xC3\xA9]]>y</a>",
      "<a><![CDATA[x\xEF\xBF\xBF]]></a>",
      "<a>\n<![CDATA[x\x01y]]></a>",
      // The declaration as the reader takes it: no encoding switched, its
      // grammar not held to.
      "<?xml version='1.0' encoding='ISO-8859-1'standalone='yes'?><a/>",
      "<?xml version='1.0' encoding='ISO-8859-1'?a?><a/>",
      "<?xml version='1.' ?><a/>",
      // What the push parse waits for at the end: two bytes, nine before it
      // tells "<!" from a start tag (four after a document type), the rest
      // of a character cut short after text.
      "\r<",
      "<!",
      "<!DOCTYP",
      "<!-- c --><!-",
      "<!DOCTYPE a><!x>",
      "<!DOCTYPE a><!x",
      "<a>xy\x9E",
      "<a>xy\xE2\x82",
      "<a>\xE2\x82",
  };
  for (const char* text : cases) ExpectSame(text);
  // A NUL byte after the root is extra content to the reader (a load ends
  // there); in content, a character it refuses.
  ExpectSame(std::string("<a/>\0", 5));
  ExpectSame(std::string("<a/> \0\0<b/>", 10));
  ExpectSame(std::string("<a>\0</a>", 8));
  ExpectSame(std::string("<a>x<b/>\0y</a>", 14));
}

TEST(NativeSaxReader, ReadsTheDocumentTypeAsTheLibxml2ReaderDoes) {
  if (!NativeReadsDocumentTypes()) GTEST_SKIP() << "the document type parser is not built yet";
  const char* const cases[] = {
      "<!DOCTYPE a>",
      "<!DOCTYPE a> ",
      "<!DOCTYPE a [<!ENTITY e 'x'>]><a b='&e;&amp;'>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e '<b/>'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ATTLIST a xmlns CDATA 'urn:d'>]><a/>",
      "<!DOCTYPE a [\n<a></a>",
      "<!DOCTYPE a [<!ENTITY e \"&#34;>\n]>\n<a></a>",
      "<!DOCTYPE [<!ENTITY e 'x'>]><a/>",
      "<!DOCTYPE a [<!-- ]> -->]><a/>",
      "<!DOCTYPE a []>\n<a>\n",
      "<!DOCTYPE a [<!ENTITY e '<b>x</c>'>]><a>&e;</a>",
  };
  for (const char* text : cases) ExpectSame(text);
}

TEST(NativeSaxReader, StopsWhereTheHandlerStops) {
  // A combined image: the XML, then application data that is no XML.
  std::string image = "<cmd>\n  <job id='1'>x</job>\n</cmd>";
  image += std::string("\x00\x01\xFF<", 4);
  ExpectSame(image, "cmd");
  ExpectSame("<cmd><a/><b/></cmd>", "a");
  ExpectSame("\xEF\xBB\xBF<cmd>\r\n<a/></cmd>junk", "cmd");
  // The locator's column where multi-byte characters come before the stop
  // on its line: libxml2 counts the bytes of end tag names and (in its
  // push parse) of CDATA sections, the characters elsewhere.
  ExpectSame("<cmd a='\xC3\xA9'><\xC3\xA9>\xC3\xA9</\xC3\xA9><![CDATA[\xE2\x82\xAC]]></cmd>APP", "cmd");
  ExpectSame("<cmd><![CDATA[\xE2\x82\xAC\n\xC3\xA9\xC3\xA9]]><\xC3\xA9/></cmd>APP", "cmd");
  ExpectSame("<cmd><\xC3\xA9></\xC3\xA9>\n<a/></cmd>APP", "cmd");
}

TEST(NativeSaxReader, RefusesElementsBelowTheDepthLimit) {
  std::string deep;
  for (int i = 0; i < kMaxElementDepth + 1; ++i) deep += "<a>";
  std::unique_ptr<SaxReader> reference, native;
  ASSERT_EQ(SaxReader::Create(reference), kOk);
  ASSERT_EQ(native::CreateSaxReader(native), kOk);
  const std::string a = ParseWith(*reference, deep, "");
  const std::string b = ParseWith(*native, deep, "");
  EXPECT_EQ(b.substr(b.find("fatal")), a.substr(a.find("fatal")));
}

// The W3C XML conformance suite when TVX_W3C_DIR names its xmlconf folder
// (a local check: CI has no copy).
TEST(NativeSaxReader, W3cSuiteWhenPresent) {
  const char* dir = std::getenv("TVX_W3C_DIR");
  if (dir == nullptr) GTEST_SKIP() << "TVX_W3C_DIR not set";
  size_t files = 0, differences = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++files;
    std::unique_ptr<SaxReader> reference, native;
    ASSERT_EQ(SaxReader::Create(reference), kOk);
    ASSERT_EQ(native::CreateSaxReader(native), kOk);
    const std::string a = ParseWith(*reference, text, "");
    const std::string b = ParseWith(*native, text, "");
    if (a == b) continue;
    ++differences;
    if (std::getenv("TVX_W3C_VERBOSE") != nullptr) {
      const size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
      const size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
      std::printf("%s\n libxml2: %s\n native:  %s\n", entry.path().c_str(), a.substr(from, 160).c_str(),
                  b.substr(from, 160).c_str());
    }
  }
  std::printf("files %zu, differences %zu\n", files, differences);
}

}  // namespace
}  // namespace tvx::engine

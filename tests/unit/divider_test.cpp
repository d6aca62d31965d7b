// Dividing a combined image into its XML text and application data, with the
// records of every outcome, and the two SAX handlers it is built on.
#include "libtarvex/divider.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_saxcontent.h"
#include "libtarvex/tarvex_saxerrorhandler.h"
#include "tests/support/capture.h"
#include "tests/unit/image_test_support.h"

// Lets a refused allocation return null, as malloc does, so that the
// allocation failure paths can run under the address sanitizer.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  // The size of -1 in ConvertLocalnameCopiesAndTerminates depends on this; otherwise the sanitizer
  // would end the whole test program there.
  return "allocator_may_return_null=1";
}

namespace tvx::test {
namespace {

// Sentinels that tell an untouched output.
char16_t* const kUntouchedText = reinterpret_cast<char16_t*>(uintptr_t{0x5A5A});
uint8_t* const kUntouchedBlock = reinterpret_cast<uint8_t*>(uintptr_t{0xA5A5});
// Neither size the divider stores on success matches this in the cases here, so an output that was
// written stands out.
constexpr uint64_t kUntouchedSize = 0xDEADBEEF;

// Holds the divider's result code and four outputs and owns the two blocks it allocates. Each
// output starts as a sentinel, so a failed call can be shown to have written none of them.
struct Division {
  uint32_t rc = 99;
  char16_t* xml = kUntouchedText;
  uint64_t xmlSize = kUntouchedSize;
  uint8_t* app = kUntouchedBlock;
  uint64_t appSize = kUntouchedSize;

  Division() = default;
  // A copy would free the same blocks a second time.
  Division(const Division&) = delete;
  // Frees only pointers the divider replaced, since a sentinel is no heap address. A null app, as
  // left by an image without application data, is fine for free().
  ~Division() {
    if (xml != kUntouchedText) std::free(xml);
    if (app != kUntouchedBlock) std::free(app);
  }
  bool Untouched() const {
    return xml == kUntouchedText && xmlSize == kUntouchedSize && app == kUntouchedBlock &&
           appSize == kUntouchedSize;
  }
  // Reads up to the terminator, so it also checks that there is one. A null or untouched pointer
  // gives a text no case expects, which fails the comparison instead of crashing.
  std::u16string Xml() const { return xml && xml != kUntouchedText ? xml : u"<none>"; }
  // Built from the stored size, because application data may contain NUL bytes.
  std::string App() const {
    return app && app != kUntouchedBlock ? std::string(reinterpret_cast<char*>(app), appSize)
                                         : std::string();
  }
};

// The size is separate from the string, so tests can pass a shorter prefix or claim more bytes
// than exist.
void Divide(const std::string& image, Division& d, uint64_t size) {
  d.rc = DivideXMLandAppData(reinterpret_cast<const uint8_t*>(image.data()), size, &d.xml,
                             &d.xmlSize, &d.app, &d.appSize);
}
void Divide(const std::string& image, Division& d) { Divide(image, d, image.size()); }

class DividerTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRecords(); }
};

// Images that divide: the XML text up to the root's end tag, the rest as
// application data, whatever "</cmd>" bytes the XML or the data hold.
struct GoodCase {
  const char* name;
  std::string xml;
  std::string app;
  std::u16string xmlText;  // the XML part as UTF-16
  // Both count from 1, and the column is the one just behind the root's '>': "<cmd>x</cmd>" has 12
  // characters and stops at column 13.
  int line, column;        // of the stop
};

class DividerGood : public DividerTest, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(DividerGood, DividesAfterTheRootEndTag) {
  const GoodCase& c = GetParam();
  Division d;
  Divide(c.xml + c.app, d);
  ASSERT_EQ(d.rc, RC_OK);
  EXPECT_EQ(d.Xml(), c.xmlText);
  // Counted in UTF-16 units with the terminator, not in bytes of the image.
  EXPECT_EQ(d.xmlSize, c.xmlText.size() + 1);
  EXPECT_EQ(d.appSize, c.app.size());
  EXPECT_EQ(d.App(), c.app);
  // Without data the output is set to null rather than left at its sentinel, so "no data" differs
  // from "not written".
  if (c.app.empty()) {
    EXPECT_EQ(d.app, nullptr);
  }
  ExpectRecords({kXmlEnd, Stopped(c.line, c.column)});
}

// Makes an XML part of 5 + 70000 + 6 = 70011 characters, hence column 70012 below, too far for a
// 16-bit count.
const std::string kLong(70000, 'q');

// The boundary follows the parser's view of where the root ends, not a search for "</cmd>":
// searching from the front would cut the nested, comment and CDATA cases too early, and searching
// from the back would run into the data of AppDataHoldsEndTag. Columns count characters, not
// bytes: in DeclarationAndMultibyte the root is 5 + 2 + 6 = 13 characters, so the stop is at 14
// although the two letters take 5 bytes.
INSTANTIATE_TEST_SUITE_P(
    Images, DividerGood,
    ::testing::Values(
        GoodCase{"TenBytes", "<cmd><a>1</a></cmd>", std::string("\0\x01\xFF</c0123", 10),
                 u"<cmd><a>1</a></cmd>", 1, 20},
        GoodCase{"NoAppData", "<cmd><a>1</a></cmd>", "", u"<cmd><a>1</a></cmd>", 1, 20},
        GoodCase{"AppDataHoldsEndTag", "<cmd>x</cmd>", "ab</cmd>cd", u"<cmd>x</cmd>", 1, 13},
        // Bytes "</cmd>" inside the XML text before the root ends.
        GoodCase{"NestedCmd", "<cmd><cmd>in</cmd><b/></cmd>", "DATA",
                 u"<cmd><cmd>in</cmd><b/></cmd>", 1, 29},
        GoodCase{"EndTagInComment", "<cmd><!-- </cmd> --></cmd>", "DATA",
                 u"<cmd><!-- </cmd> --></cmd>", 1, 27},
        GoodCase{"EndTagInCData", "<cmd><![CDATA[</cmd>]]></cmd>", "DATA",
                 u"<cmd><![CDATA[</cmd>]]></cmd>", 1, 30},
        GoodCase{"EndTagInInstruction", "<cmd><?pi </cmd>?></cmd>", "DATA",
                 u"<cmd><?pi </cmd>?></cmd>", 1, 25},
        GoodCase{"EndTagInDoctype", "<!DOCTYPE cmd [<!-- </cmd> -->]>\n<cmd></cmd>", "DATA",
                 u"<!DOCTYPE cmd [<!-- </cmd> -->]>\n<cmd></cmd>", 2, 12},
        // Decoded as UTF-8 whatever the declaration names.
        GoodCase{
            "DeclarationAndMultibyte",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<cmd>\xC3\xA9\xE2\x82\xAC</cmd>",
            "\xC3\xA9",
            u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<cmd>\u00E9\u20AC</cmd>", 2, 14},
        GoodCase{"LongXml", "<cmd>" + kLong + "</cmd>", "tail", u"<cmd>" + U16(kLong) + u"</cmd>",
                 1, 70012}),
    [](const auto& info) { return std::string(info.param.name); });

// Images that do not divide, with the records that tell why.
struct BadCase {
  const char* name;
  std::string image;
  uint32_t rc;
  // Written in the order in which the divider logs them.
  std::vector<Rec> records;
};

class DividerBad : public DividerTest, public ::testing::WithParamInterface<BadCase> {};

// A failed division must leave all four outputs as they were, so a caller has nothing to free.
TEST_P(DividerBad, FailsWithItsRecordsAndTouchesNoOutput) {
  const BadCase& c = GetParam();
  Division d;
  Divide(c.image, d);
  EXPECT_EQ(d.rc, c.rc);
  EXPECT_TRUE(d.Untouched());
  ExpectRecords(c.records);
}

// Reaching the root's end is not enough: the bytes just before the stop must be exactly "</cmd>".
// A prefix, a space before '>' or the short form therefore fails with kNoBoundary, and an end tag
// in the data does not help "<cmd/>". "<a/>" is shorter than the six bytes of the tag itself.
// Malformed XML gives RC_XML_MALFORMED only once an element has started.
INSTANTIATE_TEST_SUITE_P(
    Images, DividerBad,
    ::testing::Values(
        BadCase{"RootNotCmd",
                "<root><a/></root>app",
                RC_FAILED,
                {kXmlEnd, Stopped(1, 18), kNoBoundary}},
        // The first-occurrence rule cut this one inside the root.
        BadCase{"RootNotCmdHoldingCmd",
                "<root><cmd></cmd></root>app",
                RC_FAILED,
                {kXmlEnd, Stopped(1, 25), kNoBoundary}},
        BadCase{"PrefixedCmd",
                "<p:cmd xmlns:p=\"urn:p\"></p:cmd>app",
                RC_FAILED,
                {kXmlEnd, Stopped(1, 32), kNoBoundary}},
        BadCase{"ShortFormCmd", "<cmd/>app", RC_FAILED, {kXmlEnd, Stopped(1, 7), kNoBoundary}},
        BadCase{"ShortFormCmdWithEndTagInData",
                "<cmd/>ab</cmd>",
                RC_FAILED,
                {kXmlEnd, Stopped(1, 7), kNoBoundary}},
        BadCase{"EndTagWithSpace",
                "<cmd></cmd >app",
                RC_FAILED,
                {kXmlEnd, Stopped(1, 13), kNoBoundary}},
        BadCase{"ShorterThanSix", "<a/>", RC_FAILED, {kXmlEnd, Stopped(1, 5), kNoBoundary}},
        BadCase{"BreaksOffInsideRoot", "<cmd><a>1</a>", RC_XML_MALFORMED, {kEngineFatal}},
        BadCase{"MalformedInsideRoot", "<cmd><a></b></cmd>app", RC_XML_MALFORMED, {kEngineFatal}},
        BadCase{"NeverStartsAnElement", "hello", RC_FAILED, {kEngineFatal, kParseFailed}},
        BadCase{"Empty", "", RC_FAILED, {kEngineFatal, kParseFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DividerTest, EachMissingPointerIsABadParameter) {
  const std::string image = "<cmd></cmd>";
  // Each round leaves out one of the five pointers and keeps the other four valid, so each check
  // is exercised alone.
  for (int missing = 0; missing < 5; ++missing) {
    SCOPED_TRACE(missing);
    Division d;
    const uint8_t* data = missing == 0 ? nullptr : reinterpret_cast<const uint8_t*>(image.data());
    char16_t** xml = missing == 1 ? nullptr : &d.xml;
    uint64_t* xmlSize = missing == 2 ? nullptr : &d.xmlSize;
    uint8_t** app = missing == 3 ? nullptr : &d.app;
    uint64_t* appSize = missing == 4 ? nullptr : &d.appSize;
    EXPECT_EQ(DivideXMLandAppData(data, image.size(), xml, xmlSize, app, appSize),
              RC_BAD_PARAMETER);
    EXPECT_TRUE(d.Untouched());
    // The record lists all five pointers, with the missing one printed as null.
    ExpectRecords({{"tarvex/tarvex", 101, 0,
                    u"Bad parameter. pData[" + Hex(data) + u"] pXMLdata[" + Hex(xml) +
                        u"] pXMLdataSize[" + Hex(xmlSize) + u"] pAppData[" + Hex(app) +
                        u"] pAppDataSize[" + Hex(appSize) + u"]"}});
  }
}

// Sizes of 4 GiB or more are refused before a byte is read: the buffer here
// is far smaller than the size claims.
TEST_F(DividerTest, ImagesOfFourGiBOrMoreAreRefusedUnread) {
  const std::string image = "<cmd></cmd>";
  // 2^32 + 5 would look like a size of 5 if it were cut to 32 bits. The largest value gives
  // 4294967295 for both parts of the message.
  for (uint64_t size : {uint64_t{1} << 32, (uint64_t{1} << 32) + 5, ~uint64_t{0}}) {
    Division d;
    Divide(image, d, size);
    EXPECT_EQ(d.rc, RC_FAILED);
    EXPECT_TRUE(d.Untouched());
    ExpectRecords({{"tarvex/tarvex", 101, 0,
                    U16("dataSize is too large. dataSize.HighPart[" + std::to_string(size >> 32) +
                        "] dataSize.LowPart[" + std::to_string(size & 0xFFFFFFFFu) + "]")}});
  }
}

TEST_F(DividerTest, EveryTruncationFailsCleanlyOrKeepsAPrefixOfTheData) {
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<cmd><a x=\"1\">t</a></cmd>";
  const std::string image = xml + "APPDATA";
  // Includes the full length, so the loop passes from broken XML through an empty data part to the
  // complete image.
  for (size_t n = 0; n <= image.size(); ++n) {
    SCOPED_TRACE(n);
    Division d;
    Divide(image, d, n);
    if (n < xml.size()) {
      // The root counts as started from the first byte of its name on.
      const size_t root = xml.find("<cmd>");
      // The root's '<' is at offset 23, so up to 24 bytes hold no part of its name and no element
      // has started.
      if (n <= root + 1) {
        EXPECT_EQ(d.rc, RC_FAILED);
      }
      // From 28 bytes on the whole "<cmd>" is there, so the root has started and breaking off
      // means malformed XML.
      if (n >= root + 5) {
        EXPECT_EQ(d.rc, RC_XML_MALFORMED);
      }
      // Between these bounds, at 25 to 27 bytes, the name is only partly read and either code is
      // accepted.
      EXPECT_TRUE(d.rc == RC_FAILED || d.rc == RC_XML_MALFORMED);
      EXPECT_TRUE(d.Untouched());
    } else {
      ASSERT_EQ(d.rc, RC_OK);
      EXPECT_EQ(d.Xml(), U16(xml));
      // At n == xml.size() the expected data is empty, and each further byte adds one byte to it.
      EXPECT_EQ(d.App(), image.substr(xml.size(), n - xml.size()));
    }
  }
  ClearRecords();
}

TEST_F(DividerTest, RandomBytesNeverDivideAndLeaveNoOutput) {
  // A fixed seed, so that a failing input comes up again on the next run.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 300; ++i) {
    // Every second input opens the root, so failures both before and inside it are tried.
    std::string image = (i % 2) ? "<cmd>" : "";
    const size_t len = rng() % 400;
    for (size_t k = 0; k < len; ++k) image.push_back(static_cast<char>(rng()));
    Division d;
    Divide(image, d);
    EXPECT_TRUE(d.rc == RC_FAILED || d.rc == RC_XML_MALFORMED) << d.rc;
    EXPECT_TRUE(d.Untouched());
  }
  ClearRecords();
}

// ---- the handlers --------------------------------------------------------------

TEST_F(DividerTest, ContentHandlerStopsOnlyAtTheRootsOwnEnd) {
  CTarvex_saxContent content;
  const char16_t* ns = u"";
  // Passes a fixed length of 3, so these helpers take only names of three characters.
  auto start = [&](const char16_t* name) { return content.StartElement(ns, 0, name, 3, name, 3); };
  auto end = [&](const char16_t* name) { return content.EndElement(ns, 0, name, 3, name, 3); };
  EXPECT_EQ(start(u"cmd"), engine::kOk);
  EXPECT_TRUE(content.RootStarted());
  EXPECT_EQ(std::u16string(content.RootName()), u"cmd");
  EXPECT_EQ(start(u"cmd"), engine::kOk);
  EXPECT_EQ(start(u"abc"), engine::kOk);
  EXPECT_EQ(end(u"abc"), engine::kOk);
  EXPECT_EQ(end(u"cmd"), engine::kOk);  // the nested one
  EXPECT_FALSE(content.XmlEnded());
  ExpectRecords({});
  // The third end tag closes the outermost element. Only now does the handler refuse to go on,
  // report XmlEnded() and write its record.
  EXPECT_EQ(end(u"cmd"), engine::kFail);
  EXPECT_TRUE(content.XmlEnded());
  ExpectRecords({kXmlEnd});
}

TEST_F(DividerTest, ContentHandlerNeedsOneNameOfThree) {
  const char16_t* name = u"cmd";
  struct Names {
    const char16_t *ns, *local, *q;
  };
  // One null among the three names is tolerated, and the root still counts as started.
  for (const Names& n : {Names{nullptr, name, name}, Names{u"", name, nullptr}}) {
    CTarvex_saxContent content;
    EXPECT_EQ(content.StartElement(n.ns, 0, n.local, 3, n.q, 3), engine::kOk);
    EXPECT_TRUE(content.RootStarted());
  }
  CTarvex_saxContent content;
  const std::u16string bad = u"bad parameter. pwchNamespaceUri[" + Hex(nullptr) +
                             u"] pwchLocalName[" + Hex(nullptr) + u"] pwchQName[" + Hex(nullptr) +
                             u"]";
  // Only with all three null is the call refused, and StartElement and EndElement log the same
  // text.
  EXPECT_EQ(content.StartElement(nullptr, 0, nullptr, 0, nullptr, 0), engine::kFail);
  EXPECT_EQ(content.EndElement(nullptr, 0, nullptr, 0, nullptr, 0), engine::kFail);
  // A refused start must not count as the root, or the divider would take the failure for
  // malformed XML inside it.
  EXPECT_FALSE(content.RootStarted());
  const Rec badRec{"libtarvex/tarvex_saxcontent", 101, 0, bad};
  ExpectRecords({badRec, badRec});
}

TEST_F(DividerTest, ConvertLocalnameCopiesAndTerminates) {
  char16_t* out = nullptr;
  // The name is taken by its length, not up to a NUL, so the "XYZ" behind it is left out.
  EXPECT_EQ(ConvertLocalnameToWchar(u"cmdXYZ", 3, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out), u"cmd");
  std::free(out);
  out = nullptr;
  // A length of 0 is valid and gives an allocated empty string, which the caller frees like any
  // other.
  EXPECT_EQ(ConvertLocalnameToWchar(u"", 0, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], u'\0');
  std::free(out);
  ExpectRecords({});

  // All three failing calls return 1, and the two given this pointer must leave it as it is.
  char16_t* keep = kUntouchedText;
  EXPECT_EQ(ConvertLocalnameToWchar(nullptr, 3, &keep), 1);
  EXPECT_EQ(ConvertLocalnameToWchar(u"cmd", 3, nullptr), 1);
  EXPECT_EQ(ConvertLocalnameToWchar(u"cmd", -1, &keep), 1);  // size saturates
  EXPECT_EQ(keep, kUntouchedText);
  const std::string unit = "libtarvex/tarvex_saxcontent";
  // The second pattern stops after the bracket, because the address of the literal passed in that
  // call is not known here.
  ExpectRecords(
      {{unit, 101, 0,
        u"bad parameter. pwchLocalName[" + Hex(nullptr) + u"] ppConverted[" + Hex(&keep) + u"]"},
       {unit, 101, 0, u"bad parameter. pwchLocalName[*"},
       {unit, 101, ENOMEM, u"malloc() failed."}});
}

// Stores a line and a column yet reports failure, to show that the handler goes by the status and
// ignores the values.
class FailingLocator final : public engine::SaxLocator {
 public:
  engine::Status GetLineNumber(int32_t& line) noexcept override {
    line = 7;
    return engine::kInvalidArg;
  }
  engine::Status GetColumnNumber(int32_t& column) noexcept override {
    column = 9;
    return engine::kFail;
  }
};

TEST_F(DividerTest, ErrorHandlerKeepsThePlaceAndReturnsTheStatus) {
  const std::string unit = "libtarvex/tarvex_saxerrorhandler";
  CTarvex_saxErrorHandler errors;
  // Without a locator the handler logs just that and still returns the status it was given.
  EXPECT_EQ(errors.FatalError(nullptr, u"m", engine::kFail), engine::kFail);
  ExpectRecords({{unit, 101, 0, u"pLocator is NULL."}});

  FailingLocator failing;
  // The status comes back unchanged even though both position queries fail.
  EXPECT_EQ(errors.FatalError(&failing, u"why", 0x12), 0x12);
  // The 7 and 9 from the failing locator must not be taken over, so the place stays at 0 and the
  // message reads [0:0].
  EXPECT_EQ(errors.Line(), 0);
  EXPECT_EQ(errors.Column(), 0);
  ExpectRecords({{unit, 101, engine::kInvalidArg, u"getLineNumber() failed."},
                 {unit, 101, engine::kFail, u"getColumnNumber() failed."},
                 {unit, 100, 0, u"SAX fatal error: [0:0]why"}});

  // Without a message text the two locator failures are logged, but the "SAX fatal error" record
  // is left out.
  EXPECT_EQ(errors.FatalError(&failing, nullptr, engine::kFail), engine::kFail);  // no message
  // Error and IgnorableWarning only hand back their status: the two records expected below both
  // come from the FatalError call above.
  EXPECT_EQ(errors.Error(&failing, u"e", 5), 5);
  EXPECT_EQ(errors.IgnorableWarning(&failing, u"w", 6), 6);
  ExpectRecords({{unit, 101, engine::kInvalidArg, u"getLineNumber() failed."},
                 {unit, 101, engine::kFail, u"getColumnNumber() failed."}});
}

}  // namespace
}  // namespace tvx::test

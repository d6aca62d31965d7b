// The byte-image exports: CreateDocByBin (plain XML and combined images),
// GetXMLandAppDataBin, GetAppData and SetAppData, with their size protocol,
// records, round trips and refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_domdoc.h"
#include "platform/utf.h"
#include "tests/support/capture.h"
#include "tests/unit/image_test_support.h"

namespace tvx::test {
namespace {

// CreateDocByBin adds this record after the divider's own, so it comes last in each list of
// expected records that holds it.
const Rec kDivideFailed{"tarvex/tarvex", 101, 0, u"DivideXMLandAppData() failed."};

// The result points into the string without copying, so it is valid only while the string lives
// unchanged.
const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A document owned by the test.
class Doc {
 public:
  Doc() = default;
  explicit Doc(HTVXDOC h) : h_(h) {}
  // Two copies would hold the same handle and delete the document twice.
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  // Also runs with a null handle, since tests wrap failed loads in a Doc as well.
  ~Doc() { DeleteDoc(h_); }
  HTVXDOC get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HTVXDOC h_ = nullptr;
};

HTVXDOC FromBin(const std::string& bytes, uint32_t withAppData, uint32_t& code) {
  // Preset to a value no test expects, so that a code seen afterwards was written by the call.
  code = 99;
  // The size is passed explicitly, so NUL bytes inside the image do not cut it short.
  return CreateDocByBin(Data(bytes), bytes.size(), withAppData, &code);
}

// Reads a byte result through the two-call protocol: size, then fill.
template <class Fn>
std::string ReadBytes(Fn fn, HTVXDOC doc) {
  uint32_t code = 99;
  // A null buffer of size 0 asks for the size alone and still has to report RC_OK.
  const uint64_t size = fn(doc, nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::string out(size, '\0');
  // Reset so that the second check proves the filling call wrote its own code.
  code = 99;
  // For an empty result this passes a non-null pointer with size 0, and the call must return 0
  // with RC_OK again.
  EXPECT_EQ(fn(doc, reinterpret_cast<uint8_t*>(out.data()), size, &code), size);
  EXPECT_EQ(code, RC_OK);
  return out;
}
std::string Image(HTVXDOC doc) { return ReadBytes(GetXMLandAppDataBin, doc); }
std::string AppData(HTVXDOC doc) { return ReadBytes(GetAppData, doc); }

class BinFunctions : public ::testing::Test {
 protected:
  void SetUp() override { ClearRecords(); }
};

TEST_F(BinFunctions, ImageDividesIntoXmlAndAppData) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd><a>1</a></cmd>";
  // The length is given because the data starts with a NUL: 3 control bytes, 6 for "</cmd>" and
  // the final 0xFF make 10. The end tag in the data must not move the boundary.
  const std::string app("\0\x01\x02</cmd>\xFF", 10);
  uint32_t code;
  Doc doc(FromBin(xml + app, 1, code));
  ASSERT_TRUE(doc);
  EXPECT_EQ(code, RC_OK);
  ExpectRecords({kXmlEnd, Stopped(2, 20)});
  EXPECT_EQ(AppData(doc.get()), app);
  // The declaration, the CRLF and the data must come back byte for byte.
  EXPECT_EQ(Image(doc.get()), xml + app);
}

TEST_F(BinFunctions, ImageWithNothingBehindHasNoAppData) {
  uint32_t code;
  Doc doc(FromBin("<cmd><a>1</a></cmd>", 1, code));
  ASSERT_TRUE(doc);
  EXPECT_EQ(AppData(doc.get()), "");
}

TEST_F(BinFunctions, OtherValuesOfWithAppDataTakeAllBytesAsXml) {
  // Only the value 1 asks for a division; 2 and 0xFFFFFFFF behave like 0, so the flag is not a
  // test for non-zero.
  for (uint32_t withAppData : {0u, 2u, 0xFFFFFFFFu}) {
    uint32_t code;
    Doc doc(FromBin("<cmd><a>1</a></cmd>", withAppData, code));
    ASSERT_TRUE(doc) << withAppData;
    EXPECT_EQ(code, RC_OK);
    // Unlike a division, which logs where the XML ended, a plain load succeeds without a record.
    EXPECT_TRUE(TakeRecords().empty());
    EXPECT_EQ(AppData(doc.get()), "");
    EXPECT_EQ(Image(doc.get()), "<cmd><a>1</a></cmd>");
  }
  uint32_t code;
  Doc trailing(FromBin("<cmd></cmd>DATA", 0, code));  // the data is not XML
  EXPECT_FALSE(trailing);
  EXPECT_EQ(code, RC_FAILED);
  ClearRecords();
}

// Documents written as images read back into the same XML and data, also
// when the XML holds "</cmd>" before the root ends.
TEST_F(BinFunctions, ImagesRoundTrip) {
  // Holds a NUL, a byte that is invalid in UTF-8, an end tag and a line break, 10 bytes in all; a
  // text conversion or a search for the last "</cmd>" would damage the result.
  const std::string app("\x00\xFE</cmd>\r\n", 10);
  for (const char* xml : {"<cmd><a>1</a><b x=\"y\">t</b></cmd>", "<cmd><cmd>in</cmd><a/></cmd>",
                          "<cmd><!--</cmd>--><![CDATA[</cmd>]]></cmd>"}) {
    SCOPED_TRACE(xml);
    uint32_t code;
    // Loaded as plain XML, so the application data can come only from SetAppData.
    Doc first(FromBin(xml, 0, code));
    ASSERT_TRUE(first);
    ASSERT_EQ(SetAppData(first.get(), Data(app), app.size()), RC_OK);
    const std::string image = Image(first.get());
    Doc second(FromBin(image, 1, code));
    ASSERT_TRUE(second);
    EXPECT_EQ(code, RC_OK);
    // Writing the second document must give the first image again, so reading an image and writing
    // it loses nothing.
    EXPECT_EQ(Image(second.get()), image);
    EXPECT_EQ(AppData(second.get()), app);
  }
  ClearRecords();
}

TEST_F(BinFunctions, NewDocumentRoundTrips) {
  uint32_t code = 99;
  Doc doc(CreateNewDoc(u"cmd", nullptr, nullptr, &code));
  ASSERT_TRUE(doc);
  PNODE root = GetDocumentElement(doc.get(), &code);
  ASSERT_NE(root, nullptr);
  // The value takes two and three bytes in UTF-8, so the image carries multibyte text ahead of the
  // boundary.
  PNODE child = CreateElementWithValue(root, u"a", u"\u00E9\u20AC", nullptr, 0, &code);
  ASSERT_NE(child, nullptr);
  // DeleteNode gives back the handles while the element stays in the document. Without its child
  // the root would be written in short form, and the image could not be read back below.
  DeleteNode(child);
  DeleteNode(root);
  const std::string app = "APPLICATION";
  ASSERT_EQ(SetAppData(doc.get(), Data(app), app.size()), RC_OK);
  const std::string image = Image(doc.get());
  // A document built in memory is written with an XML declaration, which the divider has to pass
  // on its way to the root.
  ASSERT_EQ(image.substr(0, 5), "<?xml");
  Doc back(FromBin(image, 1, code));
  ASSERT_TRUE(back);
  EXPECT_EQ(Image(back.get()), image);
  EXPECT_EQ(AppData(back.get()), app);
  ClearRecords();
}

// Images that do not divide: the divider's code and records, then this
// function's own record.
struct BadImage {
  // Becomes the suffix of the test's name.
  const char* name;
  std::string image;
  uint32_t code;
  std::vector<Rec> records;
};

class BinBadImage : public BinFunctions, public ::testing::WithParamInterface<BadImage> {};

// CreateDocByBin hands the divider's code through instead of mapping it to RC_FAILED, so a caller
// can tell malformed XML from an image without a usable boundary.
TEST_P(BinBadImage, FailsWithTheDividersCode) {
  const BadImage& c = GetParam();
  uint32_t code;
  Doc doc(FromBin(c.image, 1, code));
  EXPECT_FALSE(doc);
  EXPECT_EQ(code, c.code);
  ExpectRecords(c.records);
}

// The code depends on how far the parser got. "<cmd><a>" breaks off after the root has started and
// gives RC_XML_MALFORMED, while "DATA" and the empty image start no element and give RC_FAILED
// with kParseFailed. The first two cases parse to the root's end, but no "</cmd>" stands there:
// "<cmd/>" has 6 characters, so the stop is at column 7.
INSTANTIATE_TEST_SUITE_P(
    Images, BinBadImage,
    ::testing::Values(
        BadImage{"NoCmdEndTag",
                 "<root><a/></root>DATA",
                 RC_FAILED,
                 {kXmlEnd, Stopped(1, 18), kNoBoundary, kDivideFailed}},
        BadImage{"ShortFormRoot",
                 "<cmd/>DATA",
                 RC_FAILED,
                 {kXmlEnd, Stopped(1, 7), kNoBoundary, kDivideFailed}},
        BadImage{
            "BreaksOffInsideRoot", "<cmd><a>", RC_XML_MALFORMED, {kEngineFatal, kDivideFailed}},
        BadImage{"NotXml", "DATA", RC_FAILED, {kEngineFatal, kParseFailed, kDivideFailed}},
        BadImage{"Empty", "", RC_FAILED, {kEngineFatal, kParseFailed, kDivideFailed}}),
    [](const auto& info) { return std::string(info.param.name); });

// A limit of the format that callers must know: a root without content is written without
// "</cmd>", and the divider needs exactly that tag as its boundary. Writing succeeds, and only
// reading fails.
TEST_F(BinFunctions, ShortFormRootWrittenAsImageDoesNotReadBack) {
  uint32_t code;
  Doc doc(CreateNewDoc(u"cmd", nullptr, nullptr, &code));
  ASSERT_TRUE(doc);
  const std::string image = Image(doc.get());
  EXPECT_EQ(image.find("</cmd>"), std::string::npos);
  // Drops what creating and writing left, so that the records below come from the read alone.
  ClearRecords();
  Doc back(FromBin(image, 1, code));
  EXPECT_FALSE(back);
  EXPECT_EQ(code, RC_FAILED);
  const auto records = TakeRecords();
  EXPECT_TRUE(HasRecord(records, u"findApplicationData() failed.")) << Dump(records);
}

// Plain XML loads the same through the direct UTF-8 path as through its
// UTF-16 conversion: invalid sequences become U+FFFD and the text ends at a
// NUL.
TEST_F(BinFunctions, PlainBytesLoadAsTheirUtf16Conversion) {
  // In order: a two-byte character, invalid bytes, a NUL followed by text that would not parse, a
  // byte order mark, and a declaration with a four-byte character that needs a surrogate pair in
  // UTF-16. The third input needs its length of 15, as the literal would otherwise end at the NUL.
  const std::string inputs[] = {
      "<cmd>\xC3\xA9</cmd>",
      "<cmd>a\xFF\xC0z</cmd>",
      std::string("<cmd/>\0<garbage", 15),
      "\xEF\xBB\xBF<cmd>bom</cmd>",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><cmd>\xC3\xA9\xF0\x9F\x98\x80</cmd>",
  };
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(bytes);
    uint32_t code;
    Doc doc(FromBin(bytes, 0, code));
    ASSERT_TRUE(doc);
    CTarvex_DomDoc viaUtf16;
    // The wrapper is initialized before the load, on an object used directly rather than through
    // the exports.
    ASSERT_TRUE(viaUtf16.InitializeWrapper());
    const std::u16string text = platform::Utf8ToUtf16(bytes);
    // Passing a terminated string ends the text at an embedded NUL, which is the behaviour the
    // direct path has to match.
    ASSERT_TRUE(viaUtf16.LoadXMLData(text.c_str()));
    uint32_t rc = 99;
    // The size query sizes the string, and the second call fills it, as ReadBytes does for the
    // exports.
    std::string expected(viaUtf16.GetXMLandAppDataBinDoc(nullptr, 0, &rc), '\0');
    ASSERT_EQ(rc, RC_OK) << Dump(TakeRecords());
    viaUtf16.GetXMLandAppDataBinDoc(reinterpret_cast<uint8_t*>(expected.data()), expected.size(),
                                    &rc);
    ASSERT_EQ(rc, RC_OK);
    EXPECT_EQ(Image(doc.get()), expected);
  }
  uint32_t code;
  // The comparison above would miss an error that both paths share, so this one fixes the bytes:
  // 0xFF becomes EF BF BD, which is U+FFFD in UTF-8.
  Doc replaced(FromBin("<cmd>a\xFFz</cmd>", 0, code));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(Image(replaced.get()), "<cmd>a\xEF\xBF\xBDz</cmd>");
  ClearRecords();
}

TEST_F(BinFunctions, PlainBytesThatDoNotLoadFail) {
  uint32_t code;
  // One root is left open; the other has a mismatched end tag behind an invalid byte, so replacing
  // that byte must not hide the error.
  for (const std::string& bytes : {std::string("<cmd>"), std::string("<cmd>a\xFF</x>")}) {
    Doc doc(FromBin(bytes, 0, code));
    EXPECT_FALSE(doc);
    EXPECT_EQ(code, RC_FAILED);
    const auto records = TakeRecords();
    ASSERT_FALSE(records.empty());
    // Only the last record is compared; the ones before it are left open.
    EXPECT_EQ(records.back().message, u"LoadXMLData() failed.");
    EXPECT_EQ(records.back().file, "tarvex/tarvex");
  }
  // Empty input fails in the conversion, before a load is tried, so there is no LoadXMLData()
  // record.
  Doc empty(FromBin("", 0, code));
  EXPECT_FALSE(empty);
  EXPECT_EQ(code, RC_FAILED);
  ExpectRecords({{"tarvex/tarvex", 101, EINVAL, u"MultiByteToWideChar() failed."},
                 {"tarvex/tarvex", 101, 0, u"ByteToWideChar() failed."}});
}

// Sizes the library cannot handle are refused before a byte is read, with
// RC_FAILED (RC_TOO_LARGE is the serialization's code): the buffers here are
// far smaller than the sizes claim.
TEST_F(BinFunctions, TooLargeSizesAreRefusedUnread) {
  const std::string small = "<cmd></cmd>";
  uint32_t code = 99;
  // 2^31 is one more than a signed 32-bit count can hold. The record shows it as high part 0 and
  // low part 2147483648.
  EXPECT_EQ(CreateDocByBin(Data(small), uint64_t{1} << 31, 0, &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  ExpectRecords({{"tarvex/tarvex", 101, 0,
                  u"XML part is too large. xmlSize.HighPart[0] xmlSize.LowPart[2147483648]"}});
  code = 99;
  // With application data the divider makes the check, and its limit is 4 GiB: 2^32 gives high
  // part 1 and low part 0. Its record is followed by kDivideFailed.
  EXPECT_EQ(CreateDocByBin(Data(small), uint64_t{1} << 32, 1, &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  ExpectRecords({{"tarvex/tarvex", 101, 0,
                  u"dataSize is too large. dataSize.HighPart[1] dataSize.LowPart[0]"},
                 kDivideFailed});
}

TEST_F(BinFunctions, TruncatedAndRandomImagesGiveNoDocument) {
  const std::string image = "<cmd><a x=\"1\">t</a><b/></cmd>";
  uint32_t code;
  // Runs over each proper prefix, from no bytes to all but the last. The root closes only with the
  // final '>', so none of them may give a document.
  for (size_t n = 0; n < image.size(); ++n) {
    EXPECT_EQ(CreateDocByBin(Data(image), n, 1, &code), nullptr) << n;
    // Which of the two codes comes depends on whether the root had started before the bytes ended.
    EXPECT_TRUE(code == RC_FAILED || code == RC_XML_MALFORMED) << n;
  }
  // The fixed seed makes each run use the same bytes, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    // Every third input opens a root first, so that the random bytes also reach the parser inside
    // an element.
    std::string bytes = (i % 3 == 0) ? "<cmd>" : "";
    for (size_t k = rng() % 300; k > 0; --k) bytes.push_back(static_cast<char>(rng()));
    for (uint32_t withAppData : {0u, 1u}) {
      // Held in a Doc so that a document created against expectation is still deleted.
      Doc doc(FromBin(bytes, withAppData, code));
      EXPECT_FALSE(doc);
      EXPECT_NE(code, RC_OK);
    }
  }
  ClearRecords();
}

TEST_F(BinFunctions, CreateRefusesMissingPointers) {
  const std::string xml = "<cmd/>";
  uint32_t code = 99;
  EXPECT_EQ(CreateDocByBin(nullptr, 6, 0, &code), nullptr);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  // Without a place for the code, the null result and the record are the only signs of the
  // refusal.
  EXPECT_EQ(CreateDocByBin(Data(xml), xml.size(), 1, nullptr), nullptr);
  ExpectRecords(
      {{"tarvex/tarvex", 101, 0,
        u"Bad parameter. pXMLbyteData[" + Hex(nullptr) + u"] pErrCode[" + Hex(&code) + u"]"},
       {"tarvex/tarvex", 101, 0,
        u"Bad parameter. pXMLbyteData[" + Hex(xml.data()) + u"] pErrCode[" + Hex(nullptr) + u"]"}});
}

// GetXMLandAppDataBin and GetAppData share the size protocol.
class BinReadProtocol : public BinFunctions {
 protected:
  // The base class clears the records first; the clear at the end removes those of this
  // preparation, so CheckProtocol sees only its own.
  void SetUp() override {
    BinFunctions::SetUp();
    uint32_t code;
    doc_ = FromBin("<cmd><a>1</a></cmd>", 0, code);
    ASSERT_NE(doc_, nullptr);
    ASSERT_EQ(SetAppData(doc_, Data(app_), app_.size()), RC_OK);
    ClearRecords();
  }
  // GoogleTest calls this even when an assertion in SetUp failed, in which case doc_ may still be
  // null.
  void TearDown() override { DeleteDoc(doc_); }

  using Reader = uint64_t (*)(HTVXDOC, uint8_t*, uint64_t, uint32_t*);
  // Takes a reader through the size query, a short buffer, an oversized buffer and missing
  // pointers, in that order. The expected bytes must not be empty, because the short case uses
  // size() - 1, which would wrap around.
  void CheckProtocol(Reader read, const std::string& expected, const std::u16string& shortText) {
    uint32_t code = 99;
    EXPECT_EQ(read(doc_, nullptr, 0, &code), expected.size());
    EXPECT_EQ(code, RC_OK);
    // Four extra bytes show a write past the end of the data.
    std::string buf(expected.size() + 4, '#');
    // A buffer one byte short still returns the full size needed, so the caller can allocate and
    // retry.
    EXPECT_EQ(read(doc_, reinterpret_cast<uint8_t*>(buf.data()), expected.size() - 1, &code),
              expected.size());
    EXPECT_EQ(code, RC_BUFFER_SHORT);
    // A short buffer gets nothing, not even the part that would fit.
    EXPECT_EQ(buf, std::string(expected.size() + 4, '#'));
    ExpectRecords({{"libtarvex/tarvex_domdoc", 101, 0, shortText}});
    // The result is the size of the data, not of the larger buffer.
    EXPECT_EQ(read(doc_, reinterpret_cast<uint8_t*>(buf.data()), buf.size(), &code),
              expected.size());
    EXPECT_EQ(code, RC_OK);
    EXPECT_EQ(buf, expected + "####");

    const std::u16string bad = u"Bad parameter. document[" + Hex(nullptr) + u"] pErrCode[";
    code = 99;
    EXPECT_EQ(read(nullptr, nullptr, 0, &code), 0u);
    EXPECT_EQ(code, RC_BAD_PARAMETER);
    // A missing code pointer gives 0, which also is the size of empty data, so only the record
    // tells them apart.
    EXPECT_EQ(read(doc_, nullptr, 0, nullptr), 0u);
    ExpectRecords(
        {{"tarvex/tarvex", 101, 0, bad + Hex(&code) + u"]"},
         {"tarvex/tarvex", 101, 0,
          u"Bad parameter. document[" + Hex(doc_) + u"] pErrCode[" + Hex(nullptr) + u"]"}});
  }

  HTVXDOC doc_ = nullptr;
  // Ten bytes, which is where the sizes 9 and 10 in the expected message for GetAppData come from.
  const std::string app_ = "0123456789";
};

TEST_F(BinReadProtocol, GetXMLandAppDataBin) {
  const std::string image = "<cmd><a>1</a></cmd>" + app_;
  // The XML has 19 bytes and the data 10, so the message must name 28 as the buffer size and 29 as
  // the size needed.
  CheckProtocol(GetXMLandAppDataBin, image,
                U16("dataBufSize is short. dataBufSize[" + std::to_string(image.size() - 1) +
                    "] retSize[" + std::to_string(image.size()) + "]"));
}

TEST_F(BinReadProtocol, GetAppData) {
  CheckProtocol(GetAppData, app_, u"bufSize is short. bufSize[9] m_AppDataSize[10]");
}

TEST_F(BinReadProtocol, SetAppDataReplacesClearsAndRefuses) {
  const std::string other = "xyz";
  EXPECT_EQ(SetAppData(doc_, Data(other), other.size()), RC_OK);
  EXPECT_EQ(AppData(doc_), other);
  // A size without bytes is refused and keeps the data.
  EXPECT_EQ(SetAppData(doc_, nullptr, 4), RC_BAD_PARAMETER);
  // The data pointer and size are valid here, so the refusal is due to the document alone.
  EXPECT_EQ(SetAppData(nullptr, Data(other), other.size()), RC_BAD_PARAMETER);
  ExpectRecords(
      {{"tarvex/tarvex", 101, 0,
        u"Bad parameter. document[" + Hex(doc_) + u"] pAppData[" + Hex(nullptr) + u"]"},
       {"tarvex/tarvex", 101, 0,
        u"Bad parameter. document[" + Hex(nullptr) + u"] pAppData[" + Hex(other.data()) + u"]"}});
  // Neither refusal may have touched the data set before.
  EXPECT_EQ(AppData(doc_), other);
  // Size 0 clears, whatever the pointer.
  EXPECT_EQ(SetAppData(doc_, Data(other), 0), RC_OK);
  EXPECT_EQ(AppData(doc_), "");
  EXPECT_EQ(SetAppData(doc_, Data(other), other.size()), RC_OK);
  EXPECT_EQ(SetAppData(doc_, nullptr, 0), RC_OK);
  EXPECT_EQ(AppData(doc_), "");
  // Setting and clearing the data leaves the XML alone, and without data the image is just the
  // XML.
  EXPECT_EQ(Image(doc_), "<cmd><a>1</a></cmd>");
  // The refusals were checked above, so an empty list here shows that replacing and clearing write
  // no record.
  ExpectRecords({});
}

}  // namespace
}  // namespace tvx::test

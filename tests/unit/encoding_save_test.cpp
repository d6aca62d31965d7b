// Saving into the encoding a document declares: characters the encoding
// lacks become character references in text and attribute values; in a
// name, CDATA section, comment or processing instruction they make every
// way of writing fail cleanly, with the target untouched. Documents in every
// encoding a file load reads come back with the same tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/support/capture.h"
#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A document loaded from UTF-8 text that declares `encoding`.
HTVXDOC FromText(const std::string& encoding, const std::string& body) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + body;
  uint32_t code = 99;
  HTVXDOC doc = CreateDocByBin(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, &code);
  EXPECT_EQ(code, RC_OK) << body << Dump(PeekRecords());
  return doc;
}

std::string Image(HTVXDOC doc, uint32_t& code) {
  const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
  if (code != RC_OK) return {};
  std::string bytes(size, '\0');
  GetXMLandAppDataBin(doc, reinterpret_cast<uint8_t*>(bytes.data()), size, &code);
  return bytes;
}

class EncodingSave : public ::testing::Test {
 protected:
  void TearDown() override { ClearRecords(); }
  TempFolder folder_;
};

TEST_F(EncodingSave, TextAndAttributeValuesUseCharacterReferences) {
  for (const char* encoding : {"ISO-8859-1", "US-ASCII"}) {
    SCOPED_TRACE(encoding);
    HTVXDOC doc = FromText(encoding, "<cmd a=\"\xE2\x82\xAC\">x\xE2\x82\xAC\xC3\xA9</cmd>");
    const fs::path file = folder_.path() / "text.xml";
    ASSERT_EQ(Save(doc, U16(file.string()).c_str()), RC_OK);
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find("a=\"&#8364;\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("x&#8364;"), std::string::npos) << saved;
    uint32_t code = 99;
    HTVXDOC again = CreateDocByFile(U16(file.string()).c_str(), &code);
    ASSERT_EQ(code, RC_OK) << saved;
    PNODE root = GetDocumentElement(again, &code);
    TVCHAR value[16] = {};
    GetElementValue(root, value, 16, &code);
    EXPECT_EQ(std::u16string(value), u"x\u20AC\u00E9");
    DeleteNode(root);
    DeleteDoc(again);
    DeleteDoc(doc);
    EXPECT_TRUE(TakeRecords().empty());
  }
}

TEST_F(EncodingSave, UnwritableCharactersFailEveryWayOfWritingAndTouchNothing) {
  const struct {
    const char* where;
    std::string body;  // U+20AC (euro sign), which neither encoding has
  } cases[] = {
      {"a CDATA section", "<cmd><![CDATA[\xE2\x82\xAC]]></cmd>"},
      {"an element name", "<cmd><n\xE2\x82\xAC/></cmd>"},
      {"an attribute name", "<cmd a\xE2\x82\xAC=\"1\"></cmd>"},
      {"a namespace prefix", "<cmd xmlns:p\xE2\x82\xAC=\"urn:x\"></cmd>"},
      {"a comment", "<cmd><!--\xE2\x82\xAC--></cmd>"},
      {"a processing instruction", "<cmd><?pi \xE2\x82\xAC?></cmd>"},
      {"a processing instruction", "<cmd><?p\xE2\x82\xAC x?></cmd>"},
      {"the document type declaration", "<!DOCTYPE cmd SYSTEM \"\xE2\x82\xAC.dtd\"><cmd></cmd>"},
  };
  const fs::path target = folder_.path() / "target.xml";
  for (const char* encoding : {"ISO-8859-1", "US-ASCII"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding) + ", " + c.where);
      const std::u16string reason = u"The character U+20AC in " + U16(c.where) +
                                    u" cannot be written in the encoding " + U16(encoding) + u".";
      std::ofstream(target, std::ios::binary) << "previous";
      HTVXDOC doc = FromText(encoding, c.body);
      ClearRecords();
      EXPECT_EQ(Save(doc, U16(target.string()).c_str()), RC_FAILED);
      EXPECT_EQ(ReadFile(target), "previous");
      EXPECT_EQ(CountRecords(TakeRecords(), u"save() failed. " + reason), 1u);
      uint32_t code = 99;
      EXPECT_EQ(Image(doc, code), "");
      EXPECT_EQ(code, RC_FAILED);
      EXPECT_EQ(CountRecords(TakeRecords(), u"serialization failed. " + reason), 1u);
      DeleteDoc(doc);

      const std::string text = "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>" + c.body;
      HXPTRAVERSER root = nullptr;
      ASSERT_EQ(xpCreateDoc(&doc, &root, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                            text.size(), nullptr),
                RC_OK);
      for (uint32_t mode : {XP_SERIALIZE_FILE, XP_SERIALIZE_FILE | XP_SERIALIZE_NO_OVERWRITE, XP_SERIALIZE_IMAGE,
                            XP_SERIALIZE_IMAGE | XP_SERIALIZE_BY_TARGET}) {
        uint8_t* buf = nullptr;
        uint64_t size = 0;
        const bool toFile = (mode & XP_SERIALIZE_MODE_MASK) == XP_SERIALIZE_FILE;
        const fs::path file = (mode & XP_SERIALIZE_NO_OVERWRITE) != 0 ? folder_.path() / "new.xml" : target;
        ClearRecords();
        EXPECT_EQ(xpSerializeDoc(doc, toFile ? U16(file.string()).c_str() : nullptr, toFile ? nullptr : &buf,
                                 toFile ? nullptr : &size, mode),
                  RC_FAILED)
            << mode;
        EXPECT_EQ(xpGetLastError(doc), XPERR_FAILED) << mode;
        EXPECT_EQ(buf, nullptr);
        EXPECT_EQ(ReadFile(target), "previous");
        EXPECT_FALSE(fs::exists(folder_.path() / "new.xml"));
        EXPECT_EQ(CountRecords(PeekRecords(), u"save() failed. " + reason) +
                      CountRecords(PeekRecords(), u"serialization failed. " + reason),
                  1u)
            << mode;
      }
      xpCloseDoc(doc);
    }
  }
}

// The image of a document of `body` that declares `encoding` ("" when
// refused).
std::string ImageIn(const std::string& encoding, const std::string& body) {
  HTVXDOC doc = FromText(encoding, body);
  uint32_t code = 99;
  const std::string image = Image(doc, code);
  DeleteDoc(doc);
  EXPECT_EQ(code, image.empty() ? RC_FAILED : RC_OK);
  return image;
}

void ExpectRefused(const std::string& encoding, const std::string& body, const std::u16string& reason) {
  ClearRecords();
  EXPECT_EQ(ImageIn(encoding, body), "");
  EXPECT_EQ(CountRecords(TakeRecords(), u"serialization failed. " + reason), 1u);
}

TEST_F(EncodingSave, LatinOneCharactersFitLatinOneButNotAscii) {
  const std::string body = "<cmd><![CDATA[\xC3\xA9]]><!--\xC3\xA9--><n\xC3\xA9/></cmd>";
  const std::string image = ImageIn("ISO-8859-1", body);
  EXPECT_NE(image.find("<![CDATA[\xE9]]><!--\xE9--><n\xE9/>"), std::string::npos) << image;
  ExpectRefused("US-ASCII", body,
                u"The character U+00E9 in a CDATA section cannot be written in the encoding US-ASCII.");
}

// Converters of libxml2 and iconv put a character reference in text and
// attribute values; one of ICU (for a name only ICU knows) would lose the
// characters around it, so there the save fails as for a name.
TEST_F(EncodingSave, CharacterReferencesOnlyWhereTheConverterKeepsTheRest) {
  const std::string body = "<cmd a=\"\xE2\x82\xAC" "1\">x\xE2\x82\xAC" "y</cmd>";
  for (const char* encoding : {"KOI8-R", "ISO-8859-5", "Shift_JIS"}) {
    const std::string image = ImageIn(encoding, body);
    EXPECT_NE(image.find("a=\"&#8364;1\">x&#8364;y</cmd>"), std::string::npos) << encoding << image;
  }
  ExpectRefused("I-SO8859-1", body,
                u"The character U+20AC in an attribute value cannot be written in the encoding I-SO8859-1.");
  EXPECT_NE(ImageIn("I-SO8859-1", "<cmd a=\"\xC3\xA9\">\xC3\xA9</cmd>").find("<cmd a=\"\xE9\">\xE9</cmd>"),
            std::string::npos);
}

// A document longer than the pieces libxml2's output buffer converts (about
// 4000 bytes) in an encoding only ICU knows reads back with every character:
// cut at a seam, a character would become U+FFFD or fail the save.
TEST_F(EncodingSave, LongDocumentsInIcuEncodingsReadBackWhole) {
  std::string text;
  std::u16string expected;
  for (int i = 0; i < 3000; ++i) {
    text += "\xE6\x97\xA5x";
    expected += u"\u65E5x";
  }
  for (const char* encoding : {"windows-932", "ibm-1208"}) {
    SCOPED_TRACE(encoding);
    HTVXDOC doc = FromText(encoding, "<cmd>" + text + "</cmd>");
    const fs::path file = folder_.path() / "long.xml";
    ASSERT_EQ(Save(doc, U16(file.string()).c_str()), RC_OK) << Dump(TakeRecords());
    uint32_t code = 99;
    HTVXDOC again = CreateDocByFile(U16(file.string()).c_str(), &code);
    ASSERT_EQ(code, RC_OK) << Dump(TakeRecords());
    PNODE root = GetDocumentElement(again, &code);
    std::u16string value(expected.size() + 2, u'\0');
    GetElementValue(root, reinterpret_cast<TVCHAR*>(value.data()), static_cast<uint32_t>(value.size()), &code);
    EXPECT_EQ(std::u16string(value.c_str()), expected);
    DeleteNode(root);
    DeleteDoc(again);
    DeleteDoc(doc);
  }
}

// libxml2 converts into four-byte encodings and UTF-7 but reads none back
// (in UTF-7 even the declaration's "<" is written as "+ADw").
TEST_F(EncodingSave, EncodingsThatAreNotReadBackAreNotWritten) {
  for (const char* encoding : {"UTF-32", "UCS-4", "utf-32le", "UTF-7", "utf7", "UTF-7-IMAP"}) {
    ExpectRefused(encoding, "<cmd/>",
                  u"A document in the encoding " + U16(encoding) + u" cannot be read back: it is not written.");
  }
}

// Every encoding a file load reads: a file in it (with characters it has in
// each kind of node) is loaded, saved, loaded again and gives the same image
// both times.
TEST_F(EncodingSave, EveryEncodingRoundTrips) {
  const struct {
    const char* encoding;
    const char* sample;  // UTF-8 text of characters the encoding has
  } cases[] = {
      {"UTF-8", "\xE2\x82\xAC\xF0\x9F\x98\x80"},  {"UTF-16", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"ISO-8859-1", "\xC3\xA9\xC3\xBF"},         {"US-ASCII", "plain"},
      {"ISO-8859-15", "\xE2\x82\xAC\xC5\x93"},    {"windows-1252", "\xE2\x82\xAC\xC5\xA1"},
      {"ISO-8859-5", "\xD0\x96\xD1\x8F"},         {"KOI8-R", "\xD0\x96\xD1\x8F"},
      {"Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},  {"EUC-JP", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"ISO-2022-JP", "\xE6\x97\xA5\xE6\x9C\xAC"}, {"GB18030", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"Big5", "\xE4\xB8\xAD\xE6\x96\x87"},       {"EUC-KR", "\xED\x95\x9C\xEA\xB5\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const std::string s = c.sample;
    const std::string body = "<cmd a" + s + "=\"" + s + "\"><!--" + s + "--><?p" + s + " " + s + "?><e" + s +
                             ">" + s + "<![CDATA[" + s + "]]></e" + s + "></cmd>";
    HTVXDOC doc = FromText(c.encoding, body);
    ASSERT_NE(doc, nullptr);
    const fs::path first = folder_.path() / "first.xml", second = folder_.path() / "second.xml";
    ASSERT_EQ(Save(doc, U16(first.string()).c_str()), RC_OK) << Dump(TakeRecords());
    uint32_t code = 99;
    HTVXDOC loaded = CreateDocByFile(U16(first.string()).c_str(), &code);
    ASSERT_EQ(code, RC_OK) << Dump(TakeRecords());
    ASSERT_EQ(Save(loaded, U16(second.string()).c_str()), RC_OK);
    EXPECT_EQ(ReadFile(first), ReadFile(second));
    const std::string before = Image(doc, code), after = Image(loaded, code);
    EXPECT_EQ(before, after);
    if (std::string(c.encoding) != "UTF-16") {
      EXPECT_NE(after.find("<!--"), std::string::npos);
    }
    DeleteDoc(loaded);
    DeleteDoc(doc);
    EXPECT_TRUE(TakeRecords().empty()) << Dump(PeekRecords());
  }
}

}  // namespace
}  // namespace tvx::test

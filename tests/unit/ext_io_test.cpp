// Loads and saves with options (TvxLoadFile, TvxLoadBytes, TvxSaveFile,
// TvxSerialize): options 0 are exactly the 48 functions' loads and saves;
// white-space-only text kept on request; bytes in any encoding a file may
// use; LF line ends and indentation on request.
#include <gtest/gtest.h>

#include <string>

#include "include/zyrkaltarvex.h"
#include "tests/unit/doc_test_support.h"
#include "tests/unit/ext_test_support.h"

namespace tvx::test {
namespace {

// Checks loading and saving with options by comparing exact bytes. Helpers load from memory,
// serialize, or read back an image, and the tests combine them: load with some flags, write with
// others, compare with a literal or with what the flat functions give. Options are passed per
// call, so one document can be written in several layouts in turn. The layout text here mixes
// blanks between elements with an element holding just one blank, so that dropped and kept white
// space give different output.
constexpr char kLayout[] = "<?xml version=\"1.0\"?>\n<a>\n  <b> </b>\n  <c>x</c>\n</a>";

// Two calls are made: a null buffer only asks for the size and gives RC_OK, then a buffer of
// exactly that size is filled. The document must not change in between, or the sizes would differ.
std::string Text(HTVXDOC doc, uint32_t options) {
  uint32_t code = 99;
  const uint64_t size = TvxSerialize(doc, options, nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::string out(size, '#');
  EXPECT_EQ(TvxSerialize(doc, options, reinterpret_cast<uint8_t*>(out.data()), out.size(), &code),
            size);
  EXPECT_EQ(code, RC_OK);
  return out;
}

// Only the second call's code is checked. For a document without application data the result is
// the XML alone.
std::string Image(HTVXDOC doc) {
  uint32_t code = 99;
  const uint64_t size = GetXMLandAppDataBin(doc, nullptr, 0, &code);
  std::string out(size, '#');
  GetXMLandAppDataBin(doc, reinterpret_cast<uint8_t*>(out.data()), out.size(), &code);
  EXPECT_EQ(code, RC_OK);
  return out;
}

// Ties code and handle together: a load gives either RC_OK with a document or RC_FAILED with null.
// It is therefore not suited to refused arguments, which give another code. The caller releases
// the document.
HTVXDOC FromBytes(const std::string& bytes, uint32_t options) {
  uint32_t code = 99;
  HTVXDOC doc = TvxLoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options,
                             &code);
  EXPECT_EQ(code, doc ? RC_OK : RC_FAILED);
  return doc;
}

// The root node is a handle of its own and is deleted here, separately from the document.
std::u16string RootValue(HTVXDOC doc) {
  uint32_t code = 99;
  PNODE root = GetDocumentElement(doc, &code);
  std::u16string value = TvxString([&](TVCHAR* b, uint64_t n, uint32_t* c) {
    return TvxGetNodeString(root, b, n, c);
  });
  DeleteNode(root);
  return value;
}

class ExtIoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  void TearDown() override { ClearRecords(); }
  ScratchDir dir_;
};

TEST_F(ExtIoTest, OptionsZeroLoadAndSaveExactlyAsTheFlatFunctions) {
  const std::string path = dir_.Write("layout.xml", kLayout);
  const std::u16string path16 = U16(path);
  uint32_t code = 99;
  HTVXDOC flat = CreateDocByFile(path16.c_str(), &code);
  HTVXDOC ext = TvxLoadFile(path16.c_str(), 0, &code);
  ASSERT_NE(flat, nullptr);
  ASSERT_NE(ext, nullptr);
  // The image ends right after the root element, while serializing adds a final CR LF; apart from
  // that the two must agree byte for byte.
  EXPECT_EQ(Text(ext, 0), Image(flat) + "\r\n");
  // By default white-space-only text is dropped, even the single blank inside b, which therefore
  // comes out as <b/>.
  EXPECT_EQ(Text(ext, 0), "<?xml version=\"1.0\"?>\r\n<a><b/><c>x</c></a>\r\n");
  const std::u16string saved = U16(dir_.Path("saved.xml"));
  const std::u16string savedExt = U16(dir_.Path("saved-ext.xml"));
  ASSERT_EQ(Save(flat, saved.c_str()), RC_OK);
  ASSERT_EQ(TvxSaveFile(ext, savedExt.c_str(), 0), RC_OK);
  EXPECT_EQ(ReadFile(Utf8(savedExt)), ReadFile(Utf8(saved)));
  DeleteDoc(flat);
  DeleteDoc(ext);

  // A failed load writes the same records.
  const std::u16string bad = U16(dir_.Write("bad.xml", "<a>"));
  // Emptied first, so that the list taken next holds just what the flat load writes. Each load's
  // records are then taken before the other load runs.
  ClearRecords();
  ASSERT_EQ(CreateDocByFile(bad.c_str(), &code), nullptr);
  const std::vector<Record> flatRecords = TakeRecords();
  ASSERT_EQ(TvxLoadFile(bad.c_str(), 0, &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  const std::vector<Record> extRecords = TakeRecords();
  // The sizes have to match before the loop, which indexes both lists by the length of one.
  ASSERT_EQ(extRecords.size(), flatRecords.size());
  for (size_t i = 0; i < flatRecords.size(); ++i) {
    EXPECT_EQ(extRecords[i].message, flatRecords[i].message);
    EXPECT_EQ(extRecords[i].code, flatRecords[i].code);
  }
}

TEST_F(ExtIoTest, KeepBlanksKeepsTheLayoutOfFilesBytesAndImages) {
  const std::u16string path = U16(dir_.Write("layout.xml", kLayout));
  uint32_t code = 99;
  HTVXDOC doc = TvxLoadFile(path.c_str(), TVX_LOAD_KEEP_BLANKS, &code);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Text(doc, TVX_SAVE_LF), std::string(kLayout) + "\n");
  // The value joins the text in document order: line feed and two blanks, the blank of b, line
  // feed and two blanks, x, line feed.
  EXPECT_EQ(RootValue(doc), u"\n   \n  x\n");
  DeleteDoc(doc);

  doc = FromBytes(kLayout, TVX_LOAD_KEEP_BLANKS);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Text(doc, TVX_SAVE_LF), std::string(kLayout) + "\n");
  DeleteDoc(doc);

  const std::string image = "<cmd>\n  <a/>\n</cmd>APPDATA";
  doc = FromBytes(image, TVX_LOAD_IMAGE | TVX_LOAD_KEEP_BLANKS);
  ASSERT_NE(doc, nullptr);
  // With blanks kept, the image comes back unchanged, its bare line feeds included.
  EXPECT_EQ(Image(doc), image);
  DeleteDoc(doc);
  doc = FromBytes(image, TVX_LOAD_IMAGE);
  ASSERT_NE(doc, nullptr);
  // Without the flag only the XML part loses its layout; the application data stays as it was.
  EXPECT_EQ(Image(doc), "<cmd><a/></cmd>APPDATA");
  DeleteDoc(doc);

  const std::u16string imagePath = U16(dir_.Write("request.img", image));
  doc = TvxLoadFile(imagePath.c_str(), TVX_LOAD_IMAGE | TVX_LOAD_KEEP_BLANKS, &code);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Image(doc), image);
  DeleteDoc(doc);
}

TEST_F(ExtIoTest, BytesAreReadInTheEncodingAFileWouldBe) {
  const struct {
    const char* name;
    // The UTF-16 rows give an explicit length because their bytes contain zeros, at which a plain
    // literal would end: 2 for the mark plus 8 characters of 2 bytes make 18.
    std::string bytes;
  } cases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>"},
      {"UTF-16LE with a byte-order mark", std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18)},
      {"UTF-16BE with a byte-order mark", std::string("\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>", 18)},
      {"ISO-8859-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HTVXDOC doc = FromBytes(c.bytes, 0);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(RootValue(doc), u"\u00E9");
    DeleteDoc(doc);
  }
  // Bytes that are not what the declaration says are refused, as in a file.
  EXPECT_EQ(FromBytes("<a>\xE9</a>", 0), nullptr);
  TVX_FAILURE_INFO info{};
  uint32_t code = 99;
  TvxGetLastFailure(TVX_LAST_LOAD, &info, nullptr, 0, &code);
  EXPECT_EQ(info.kind, TVX_FAILURE_ENCODING);
  // Without a declaration or mark the bytes are read as UTF-8, where 0xE9 must be followed by
  // continuation bytes. It stands right behind <a>, at offset 3.
  EXPECT_EQ(info.offset, 3u);
  // An empty string still passes a pointer, so this is XML without content and not a bad argument
  // as a null pointer would be.
  EXPECT_EQ(FromBytes("", 0), nullptr);
  TvxGetLastFailure(TVX_LAST_LOAD, &info, nullptr, 0, &code);
  EXPECT_EQ(info.kind, TVX_FAILURE_NOT_WELL_FORMED);
  const uint8_t byte = '<';
  // Only one byte exists behind the pointer, so the size of 2^31 has to be refused before anything
  // is read.
  EXPECT_EQ(TvxLoadBytes(&byte, 0x80000000ull, 0, &code), nullptr);
  TvxGetLastFailure(TVX_LAST_LOAD, &info, nullptr, 0, &code);
  EXPECT_EQ(info.kind, TVX_FAILURE_TOO_LARGE);
}

TEST_F(ExtIoTest, LineFeedsAndIndentationOnRequest) {
  HTVXDOC doc = FromBytes("<?xml version='1.0'?><!--c--><a><b><c>x</c></b><d>t<e/></d></a>", 0);
  ASSERT_NE(doc, nullptr);
  // Line ends appear only after the declaration, after the comment and at the very end; nothing is
  // put inside the root. The declaration keeps its single quotes.
  EXPECT_EQ(Text(doc, 0), "<?xml version='1.0'?>\r\n<!--c-->\r\n<a><b><c>x</c></b><d>t<e/></d></a>\r\n");
  EXPECT_EQ(Text(doc, TVX_SAVE_LF), "<?xml version='1.0'?>\n<!--c-->\n<a><b><c>x</c></b><d>t<e/></d></a>\n");
  // Each level is indented by two blanks, but d stays on one line: it holds text beside an
  // element, and blanks added there would change its content.
  EXPECT_EQ(Text(doc, TVX_SAVE_LF | TVX_SAVE_INDENT),
            "<?xml version='1.0'?>\n<!--c-->\n<a>\n  <b>\n    <c>x</c>\n  </b>\n  <d>t<e/></d>\n</a>\n");
  const std::u16string path = U16(dir_.Path("indented.xml"));
  ASSERT_EQ(TvxSaveFile(doc, path.c_str(), TVX_SAVE_INDENT), RC_OK);
  // Indenting without TVX_SAVE_LF gives mixed line ends: CR LF between the top-level parts and
  // bare line feeds inside the root.
  EXPECT_EQ(ReadFile(Utf8(path)),
            "<?xml version='1.0'?>\r\n<!--c-->\r\n<a>\n  <b>\n    <c>x</c>\n  </b>\n  <d>t<e/></d>\n</a>\r\n");
  // The default is unchanged by an earlier call with options.
  EXPECT_EQ(Image(doc), "<?xml version='1.0'?>\r\n<!--c-->\r\n<a><b><c>x</c></b><d>t<e/></d></a>");
  DeleteDoc(doc);
}

TEST_F(ExtIoTest, TheByteProtocolAndTraverserDocuments) {
  HTVXDOC xp = nullptr;
  HXPTRAVERSER root = nullptr;
  ASSERT_NO_FATAL_FAILURE(CreateTraverserDoc("<cmd><a/></cmd>", &xp, &root));
  ClearRecords();  // the division's notes
  EXPECT_EQ(Text(xp, TVX_SAVE_LF), "<cmd><a/></cmd>\n");
  uint8_t buf[4] = {'#', '#', '#', '#'};
  uint32_t code = 99;
  // The XML has 15 bytes and the final CR LF two more. The needed size is returned although the
  // buffer of 4 is too short, and the buffer is left untouched.
  EXPECT_EQ(TvxSerialize(xp, 0, buf, sizeof buf, &code), 17u);
  EXPECT_EQ(code, RC_BUFFER_SHORT);
  EXPECT_EQ(buf[0], '#');
  const std::u16string path = U16(dir_.Path("xp.xml"));
  ASSERT_EQ(TvxSaveFile(xp, path.c_str(), TVX_SAVE_LF), RC_OK);
  EXPECT_EQ(ReadFile(Utf8(path)), "<cmd><a/></cmd>\n");
  xpCloseDoc(xp);
  // Neither the short buffer nor the save has written a record.
  ExpectNoRecord();
}

TEST_F(ExtIoTest, RefusedArgumentsGiveCodeTwoAndOneRecord) {
  uint32_t code = 99;
  const uint8_t byte = '<';
  const std::u16string path = U16(dir_.Write("a.xml", "<a/>"));
  EXPECT_EQ(TvxLoadFile(nullptr, 0, &code), nullptr);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  // An option bit that is not known is refused even though the path is good; it is not silently
  // ignored.
  EXPECT_EQ(TvxLoadFile(path.c_str(), 0x4, &code), nullptr);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  // Without a place for the code the call is still refused, with a null result and a record.
  EXPECT_EQ(TvxLoadFile(path.c_str(), 0, nullptr), nullptr);
  ExpectOneArgumentRecord();
  // Reset so that the next check cannot pass on the value left by an earlier call.
  code = 99;
  EXPECT_EQ(TvxLoadBytes(nullptr, 0, 0, &code), nullptr);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxLoadBytes(&byte, 1, 0x100, &code), nullptr);
  ExpectOneArgumentRecord();
  TVX_FAILURE_INFO info{};
  // A refused option fills the load slot too, with the kind for arguments, so the slot and the
  // record agree.
  TvxGetLastFailure(TVX_LAST_LOAD, &info, nullptr, 0, &code);
  EXPECT_EQ(info.kind, TVX_FAILURE_ARGUMENT);

  HTVXDOC doc = FromBytes("<a/>", 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(TvxSaveFile(nullptr, path.c_str(), 0), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxSaveFile(doc, nullptr, 0), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxSaveFile(doc, path.c_str(), 0x10), RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  // The calls below return a size of 0 when refused, so the code has to be read to tell a refusal
  // from an empty result.
  code = 99;
  EXPECT_EQ(TvxSerialize(nullptr, 0, nullptr, 0, &code), 0u);
  EXPECT_EQ(code, RC_BAD_PARAMETER);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxSerialize(doc, 0x10, nullptr, 0, &code), 0u);
  ExpectOneArgumentRecord();
  EXPECT_EQ(TvxSerialize(doc, 0, nullptr, 0, nullptr), 0u);
  ExpectOneArgumentRecord();
  // A save that fails: the folder does not exist.
  const std::u16string nowhere = U16(dir_.Path("no-folder/a.xml"));
  // The arguments are valid here, so the code is RC_FAILED and not RC_BAD_PARAMETER. The number of
  // records is left open; there must be at least one.
  EXPECT_EQ(TvxSaveFile(doc, nowhere.c_str(), TVX_SAVE_LF), RC_FAILED);
  EXPECT_FALSE(TakeRecords().empty());
  DeleteDoc(doc);
}

}  // namespace
}  // namespace tvx::test

// Traverser documents: creation from files, bytes and root names; saving and
// serialization with their options; application data; last errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "api/xpdocument.h"
#include "api/xphandles.h"
#include "tests/unit/xp_fixture.h"

namespace tvx::test {
namespace {

constexpr char kImageXml[] = "<cmd><a x=\"1\">t</a></cmd>";
constexpr char kAppData[] = "\x01\x02 app";

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name of the element that a traverser stands for.
std::u16string NodeName(HXPTRAVERSER t) {
  XP_NODE_INFO* info = nullptr;
  EXPECT_EQ(xpReadNode(t, &info), RC_OK);
  return Name(info);
}

class XpCreateTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRecords(); }
  void TearDown() override { xpCloseDoc(doc_); }
  HTVXDOC doc_ = nullptr;
  HXPTRAVERSER root_ = nullptr;
  TempDir dir_;
};

TEST_F(XpCreateTest, BadArgumentsLeaveNothingAndSetTheProcessLastError) {
  const uint8_t bytes[] = "<cmd>1</cmd>";
  struct Case {
    const char* what;
    bool nullDoc, nullRoot;
    const uint8_t* bin;
    uint64_t size;
    const char16_t* message;  // null: checked by prefix below
  } cases[] = {
      {"null ppDoc", true, false, nullptr, 0, nullptr},
      {"null ppRoot", false, true, nullptr, 0, nullptr},
      {"bytes without a size", false, false, bytes, 0, u"wrong parameter combination."},
      {"a size without bytes", false, false, nullptr, 5, u"wrong parameter combination."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HTVXDOC doc = nullptr;
    HXPTRAVERSER root = nullptr;
    EXPECT_EQ(xpCreateDoc(c.nullDoc ? nullptr : &doc, c.nullRoot ? nullptr : &root, nullptr,
                          c.bin, c.size, nullptr),
              RC_BAD_PARAMETER);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(xpGetLastError(nullptr), XPERR_INVALID_PARAMETER);
    const auto records = TakeRecords();
    ASSERT_EQ(records.size(), 1u) << Dump(records);
    EXPECT_EQ(records[0].file, kXpUnit);
    EXPECT_EQ(records[0].level, 101);
    if (c.message) {
      EXPECT_EQ(records[0].message, c.message);
    } else {
      EXPECT_EQ(records[0].message.rfind(u"xpCreateDoc: invalid parameter. ", 0), 0u)
          << Dump(records);
    }
  }
}

TEST_F(XpCreateTest, NewDocumentHasTheGivenRootOrRoot) {
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"cmd", u"données"}) {
    ASSERT_EQ(xpCreateDoc(&doc_, &root_, nullptr, nullptr, 0, name), RC_OK);
    EXPECT_EQ(NodeName(root_), name ? name : u"root");
    xpCloseDoc(doc_);
    doc_ = nullptr;
  }
}

TEST_F(XpCreateTest, BytesAreReadAsCombinedImage) {
  const std::string image = std::string(kImageXml) + kAppData;
  ASSERT_EQ(xpCreateDoc(&doc_, &root_, nullptr, reinterpret_cast<const uint8_t*>(image.data()),
                        image.size(), nullptr),
            RC_OK);
  uint8_t* buf = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(xpSerializeDoc(doc_, nullptr, &buf, &size, XP_SERIALIZE_APPDATA), RC_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), kAppData);
}

TEST_F(XpCreateTest, BadImageFailsWithItsCodeAndLeavesTheReason) {
  const std::string bytes = "<other>1</other>";  // no </cmd>
  EXPECT_EQ(xpCreateDoc(&doc_, &root_, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                        bytes.size(), nullptr),
            RC_FAILED);
  EXPECT_EQ(doc_, nullptr);
  EXPECT_EQ(xpGetLastError(nullptr), XPERR_FAILED);
  const auto records = TakeRecords();
  bool found = false;
  for (const Record& r : records) {
    if (r.message.rfind(u"failed to create XML from binary data. bin:", 0) == 0) {
      found = true;
      EXPECT_EQ(r.file, kXpUnit);
      EXPECT_EQ(r.level, 101);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.message.find(u", size:16"), std::u16string::npos) << r.messageUtf8();
    }
  }
  EXPECT_TRUE(found) << Dump(records);
}

TEST_F(XpCreateTest, FilesOpenAsXmlOrAsCombinedImage) {
  WriteFile(dir_.File("plain.xml"), "<?xml version=\"1.0\"?><top><a>1</a></top>");
  WriteFile(dir_.File("image.bin"), std::string(kImageXml) + kAppData);
  const uint8_t ignored[] = "garbage";
  struct Case {
    const char* file;
    const char16_t* root;
    std::string appData;
  } cases[] = {{"plain.xml", u"top", ""}, {"image.bin", u"cmd", kAppData}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ClearRecords();
    // A path wins over bytes, which are then not even checked.
    ASSERT_EQ(xpCreateDoc(&doc_, &root_, dir_.File16(c.file).c_str(), ignored, 0, u"x"), RC_OK)
        << Dump(TakeRecords());
    EXPECT_EQ(NodeName(root_), c.root);
    uint8_t* buf = nullptr;
    uint64_t size = 99;
    ASSERT_EQ(xpSerializeDoc(doc_, nullptr, &buf, &size, XP_SERIALIZE_APPDATA), RC_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), c.appData);
    xpCloseDoc(doc_);
    doc_ = nullptr;
  }
}

TEST_F(XpCreateTest, MissingFileGives104AndKeepsItAfterSuccess) {
  const std::u16string path = dir_.File16("missing.xml");
  EXPECT_EQ(xpCreateDoc(&doc_, &root_, path.c_str(), nullptr, 0, nullptr), RC_FAILED);
  EXPECT_EQ(doc_, nullptr);
  EXPECT_EQ(xpGetLastError(nullptr), XPERR_NOT_FOUND);
  const auto records = TakeRecords();
  ExpectRecord(records, u"failed to get stat of file[" + path + u"].", kDocUnit, 100, ENOENT);
  ExpectRecord(records, u"failed to open file. " + path, kXpUnit, 100, 1);

  ASSERT_EQ(xpCreateDoc(&doc_, &root_, nullptr, nullptr, 0, nullptr), RC_OK);
  EXPECT_EQ(xpGetLastError(nullptr), XPERR_NOT_FOUND);
  EXPECT_EQ(xpGetLastError(doc_), XPERR_NONE);
}

// Reading a file through CXpDocument::ReadWholeFile directly.
class XpReadWholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRecords(); }
  uint32_t Read(const std::u16string& path) {
    buf_ = reinterpret_cast<uint8_t*>(1);
    const uint32_t code = doc_.ReadWholeFile(path.c_str(), &buf_, &size_);
    if (code == RC_OK) owned_.reset(buf_);
    return code;
  }
  CXpDocument doc_;
  uint8_t* buf_ = nullptr;
  uint64_t size_ = 0;
  HeapPtr<uint8_t> owned_;
  TempDir dir_;
};

TEST_F(XpReadWholeFileTest, ReadsExactlyTheFile) {
  const std::string bytes("a\0b\r\n", 5);
  WriteFile(dir_.File("f"), bytes);
  ASSERT_EQ(Read(dir_.File16("f")), RC_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_), size_), bytes);
  WriteFile(dir_.File("empty"), "");
  ASSERT_EQ(Read(dir_.File16("empty")), RC_OK);
  EXPECT_EQ(size_, 0u);
  EXPECT_TRUE(TakeRecords().empty());
}

TEST_F(XpReadWholeFileTest, FailuresMapToLastErrors) {
  // A sparse file of exactly 2 GiB costs no disk.
  const std::string big = dir_.File("big");
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);
  ::close(fd);
  ::mkdir(dir_.File("folder").c_str(), 0755);

  struct Case {
    const char* what;
    std::u16string path;
    uint32_t lastError;
    std::u16string message;
    uint16_t level;
    int32_t code;
  } cases[] = {
      {"missing", dir_.File16("none"), XPERR_NOT_FOUND,
       u"failed to get stat of file[" + dir_.File16("none") + u"].", 100, ENOENT},
      {"2 GiB", dir_.File16("big"), XPERR_FAILED,
       u"file is too large to read[" + dir_.File16("big") + u"].", 101, EFBIG},
      {"a folder", dir_.File16("folder"), XPERR_FAILED,
       u"failed to read contents of file[" + dir_.File16("folder") + u"].", 101, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.path), RC_FAILED);
    EXPECT_EQ(buf_, nullptr);
    EXPECT_EQ(doc_.GetLastErrorCode(), c.lastError);
    const auto records = TakeRecords();
    ExpectRecord(records, c.message, kDocUnit, c.level, c.code);
    EXPECT_EQ(records.size(), 1u) << Dump(records);
  }

  uint64_t size = 0;
  EXPECT_EQ(doc_.ReadWholeFile(nullptr, &buf_, &size), RC_FAILED);
  EXPECT_EQ(doc_.GetLastErrorCode(), XPERR_FAILED);
  ExpectRecord(TakeRecords(), u"invalid param.", kDocUnit, 101, 0);
}

TEST_F(XpReadWholeFileTest, UnreadableFileGives106) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile(dir_.File("secret"), "<cmd>1</cmd>");
  ::chmod(dir_.File("secret").c_str(), 0);
  EXPECT_EQ(Read(dir_.File16("secret")), RC_FAILED);
  EXPECT_EQ(doc_.GetLastErrorCode(), XPERR_ACCESS_DENIED);
}

TEST(XpDocumentState, LoadedDocumentRefusesAnotherLoad) {
  CXpDocument doc;
  ASSERT_EQ(doc.CreateFromBinary(nullptr, 0, u"first"), RC_OK);
  ClearRecords();
  const uint8_t image[] = "<cmd>1</cmd>";
  for (int openFile = 0; openFile < 2; ++openFile) {
    SCOPED_TRACE(openFile ? "OpenFile" : "CreateFromBinary");
    doc.SetLastErrorCode(0);
    EXPECT_EQ(openFile ? doc.OpenFile(u"/nonexistent") : doc.CreateFromBinary(image, 12, nullptr),
              RC_FAILED);
    EXPECT_EQ(doc.GetLastErrorCode(), XPERR_ALREADY_LOADED);
    const auto records = TakeRecords();
    ExpectRecord(records, u"this instance already has valid XML document.", kDocUnit, 100, 0);
    EXPECT_EQ(records.size(), 1u);
  }
  CXpTraverser* root = doc.GetRootTraverser();
  ASSERT_NE(root, nullptr);
  std::u16string name;
  EXPECT_FALSE(root->GetName(&name));
  EXPECT_EQ(name, u"first");
}

class XpSerializeTest : public XpDocTest {
 protected:
  void SetUp() override {
    Load(std::string(kImageXml) + kAppData);
  }
  TempDir dir_;
};

TEST_F(XpSerializeTest, OptionsChooseTheTargetOrAreRefused) {
  enum Expect { kSaved, kImage, kAppDataOnly, kWrongOption, kWrongCombination };
  struct Case {
    const char* what;
    bool path, buf, size;
    uint32_t options;
    Expect expect;
  } cases[] = {
      {"path, mode 1", true, false, false, 1, kSaved},
      {"path, mode 1, buffers ignored", true, true, true, 1, kSaved},
      {"path, by target", true, false, false, 0x1000, kSaved},
      {"path, mode 0", true, false, false, 0, kWrongCombination},
      {"path, mode 2", true, true, true, 2, kWrongCombination},
      {"path, mode 3", true, false, false, 3, kWrongCombination},
      {"buffers, mode 3", false, true, true, 3, kImage},
      {"buffers, mode 2", false, true, true, 2, kAppDataOnly},
      {"buffers, by target wins over mode 2", false, true, true, 0x1002, kImage},
      {"buffers, mode 0 by target", false, true, true, 0x1000, kImage},
      {"unnamed bits ignored", false, true, true, 0xFF00E002u & ~0x1000u, kAppDataOnly},
      {"buffers, mode 1", false, true, true, 1, kWrongOption},
      {"buffers, mode 0", false, true, true, 0, kWrongOption},
      {"no size pointer", false, true, false, 3, kWrongCombination},
      {"no buffer pointer", false, false, true, 0x1000, kWrongCombination},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir_.File("out" + std::to_string(n++) + ".xml");
    const std::u16string path = U16(file);
    uint8_t* buf = reinterpret_cast<uint8_t*>(0x10);
    uint64_t size = 77;
    xpSetAppData(doc_, reinterpret_cast<const uint8_t*>(kAppData), sizeof kAppData - 1);
    ClearRecords();
    const uint32_t code = xpSerializeDoc(doc_, c.path ? path.c_str() : nullptr,
                                         c.buf ? &buf : nullptr, c.size ? &size : nullptr,
                                         c.options);
    const auto records = TakeRecords();
    switch (c.expect) {
      case kSaved:
        EXPECT_EQ(code, RC_OK) << Dump(records);
        EXPECT_EQ(ReadFile(file), std::string(kImageXml) + "\r\n");  // no application data
        EXPECT_EQ(buf, reinterpret_cast<uint8_t*>(0x10));
        EXPECT_EQ(size, 77u);
        break;
      case kImage:
      case kAppDataOnly:
        ASSERT_EQ(code, RC_OK) << Dump(records);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size),
                  c.expect == kImage ? std::string(kImageXml) + kAppData : kAppData);
        break;
      case kWrongOption:
        EXPECT_EQ(code, RC_BAD_PARAMETER);
        EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
        ASSERT_EQ(records.size(), 1u) << Dump(records);
        EXPECT_EQ(records[0].message.rfind(u"wrong option: ", 0), 0u) << Dump(records);
        if (c.options == 1) {
          EXPECT_EQ(records[0].message, u"wrong option: 0x1.");
        }
        break;
      case kWrongCombination:
        EXPECT_EQ(code, RC_BAD_PARAMETER);
        EXPECT_EQ(LastError(), XPERR_INVALID_PARAMETER);
        ASSERT_EQ(records.size(), 1u) << Dump(records);
        EXPECT_EQ(records[0].message.rfind(u"wrong parameter combination: ", 0), 0u)
            << Dump(records);
        EXPECT_FALSE(std::filesystem::exists(file));
        break;
    }
  }
}

TEST_F(XpSerializeTest, NoOverwriteKeepsAnExistingFileWithoutRecord) {
  const std::string file = dir_.File("kept.xml");
  WriteFile(file, "old");
  EXPECT_EQ(xpSerializeDoc(doc_, U16(file).c_str(), nullptr, nullptr,
                           XP_SERIALIZE_FILE | XP_SERIALIZE_NO_OVERWRITE),
            RC_FAILED);
  EXPECT_EQ(LastError(), XPERR_FILE_EXISTS);
  EXPECT_TRUE(TakeRecords().empty());
  EXPECT_EQ(ReadFile(file), "old");
  // Without the flag the file is replaced; with it, a new file is written.
  EXPECT_EQ(xpSerializeDoc(doc_, U16(file).c_str(), nullptr, nullptr, XP_SERIALIZE_FILE), RC_OK);
  EXPECT_EQ(ReadFile(file), std::string(kImageXml) + "\r\n");
  const std::string fresh = dir_.File("fresh.xml");
  EXPECT_EQ(xpSerializeDoc(doc_, U16(fresh).c_str(), nullptr, nullptr,
                           XP_SERIALIZE_BY_TARGET | XP_SERIALIZE_NO_OVERWRITE),
            RC_OK);
  EXPECT_EQ(ReadFile(fresh), std::string(kImageXml) + "\r\n");
}

TEST_F(XpSerializeTest, NoOverwriteSaveNeverReplacesWhatTheNameAlreadyHolds) {
  // A dangling link passes the existence test (it names no file), but the
  // save itself must still refuse the taken name instead of writing through it.
  const std::string link = dir_.File("link.xml");
  const std::string target = dir_.File("target.xml");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(xpSerializeDoc(doc_, U16(link).c_str(), nullptr, nullptr,
                           XP_SERIALIZE_FILE | XP_SERIALIZE_NO_OVERWRITE),
            RC_FAILED);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(LastError(), XPERR_NONE);
}

TEST_F(XpSerializeTest, FailedSavesAreClassifiedByTheirFolder) {
  ::mkdir("xp_serialize_folder", 0755);  // a bare name in the current folder
  struct Case {
    const char* what;
    std::u16string path;
    uint32_t lastError;
  } cases[] = {
      {"missing folder", dir_.File16("no/such/folder/x.xml"), XPERR_NOT_FOUND},
      {"folder is a file", dir_.File16("plain/x.xml"), XPERR_NOT_FOUND},
      {"target is a folder", dir_.File16(""), XPERR_FAILED},
      {"bare name of a folder", u"xp_serialize_folder", XPERR_FAILED},
  };
  WriteFile(dir_.File("plain"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    EXPECT_EQ(xpSerializeDoc(doc_, c.path.c_str(), nullptr, nullptr, XP_SERIALIZE_FILE),
              RC_FAILED);
    EXPECT_EQ(LastError(), c.lastError);
    const auto records = TakeRecords();
    ExpectRecord(records, u"failed to save xml document[" + c.path + u"].", kDocUnit, 101, 1);
    EXPECT_TRUE(HasRecord(records, u"SaveDoc() failed. pFilePath[" + c.path + u"]"))
        << Dump(records);
  }
  ::rmdir("xp_serialize_folder");
}

TEST_F(XpSerializeTest, BuffersAreNewEachTimeAndOwnedByTheDocument) {
  uint8_t *first = nullptr, *second = nullptr;
  uint64_t firstSize = 0, secondSize = 0;
  ASSERT_EQ(xpSerializeDoc(doc_, nullptr, &first, &firstSize, XP_SERIALIZE_IMAGE), RC_OK);
  ASSERT_EQ(xpSerializeDoc(doc_, nullptr, &second, &secondSize, XP_SERIALIZE_IMAGE), RC_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), firstSize),
            std::string(reinterpret_cast<char*>(second), secondSize));
  // No application data: an empty but valid buffer.
  ASSERT_EQ(xpSetAppData(doc_, nullptr, 0), RC_OK);
  uint8_t* empty = nullptr;
  uint64_t emptySize = 9;
  ASSERT_EQ(xpSerializeDoc(doc_, nullptr, &empty, &emptySize, XP_SERIALIZE_APPDATA), RC_OK);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(emptySize, 0u);
}

TEST_F(XpSerializeTest, SetAppDataReplacesOrRefuses) {
  const uint8_t data[] = {9, 8, 7};
  ASSERT_EQ(xpSetAppData(doc_, data, 3), RC_OK);
  uint8_t* buf = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(xpSerializeDoc(doc_, nullptr, &buf, &size, XP_SERIALIZE_APPDATA), RC_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "\x09\x08\x07");

  ClearRecords();
  EXPECT_EQ(xpSetAppData(doc_, nullptr, 5), RC_BAD_PARAMETER);
  EXPECT_EQ(LastError(), XPERR_FAILED);
  ExpectRecord(TakeRecords(), u"failed to set application data to xml doc.", kDocUnit, 101, 2);
}

TEST(XpNullDocument, FunctionsRefuseWithOneRecordAndNoLastErrorChange) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  xpCreateDoc(&doc, nullptr, nullptr, nullptr, 0, nullptr);  // process last error 101
  ClearRecords();
  uint8_t* buf = nullptr;
  uint64_t size = 0;
  EXPECT_EQ(xpSerializeDoc(nullptr, nullptr, &buf, &size, 3), RC_BAD_PARAMETER);
  EXPECT_EQ(xpSetAppData(nullptr, nullptr, 0), RC_BAD_PARAMETER);
  xpCloseDoc(nullptr);
  const auto records = TakeRecords();
  ExpectRecord(records, u"xpSerializeDoc: invalid document.", kXpUnit, 101, 0);
  ExpectRecord(records, u"xpSetAppData: invalid document.", kXpUnit, 101, 0);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(xpGetLastError(nullptr), XPERR_INVALID_PARAMETER);
  (void)root;
}

TEST(XpClose, DeleteDocReleasesATraverserDocument) {
  HTVXDOC doc = nullptr;
  HXPTRAVERSER root = nullptr;
  ASSERT_EQ(xpCreateDoc(&doc, &root, nullptr, nullptr, 0, u"cmd"), RC_OK);
  XP_NODE_INFO* info = nullptr;
  ASSERT_EQ(xpReadNode(root, &info), RC_OK);
  ASSERT_NE(xpGetParent(root), nullptr);
  uint8_t* buf = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(xpSerializeDoc(doc, nullptr, &buf, &size, XP_SERIALIZE_IMAGE), RC_OK);
  DeleteDoc(doc);  // the leak checker sees anything left behind
}

}  // namespace
}  // namespace tvx::test

// The exported document functions: argument checks, creating from a file
// and from a root name, saving, and deleting either kind of document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "libtarvex/tarvex_docbase.h"
#include "libtarvex/tarvex_domdoc.h"
#include "api/api.h"
#include "tests/unit/doc_test_support.h"

// The next nothrow allocation of a document object fails while this is set:
// reaches the path on which the document object itself cannot be made.
static bool g_failNextNothrowNew = false;

// Replaces the nothrow form of new for the whole test program, so any code here that allocates
// this way goes through it. The flag alone is not enough to fail a call: the size must also equal
// that of CTarvex_DomDoc, so other nothrow allocations made meanwhile still succeed.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failNextNothrowNew && size == sizeof(tvx::CTarvex_DomDoc)) {
    // Cleared on the hit, so arming it once fails exactly one allocation; a test that wants a
    // second failure must set it again.
    g_failNextNothrowNew = false;
    return nullptr;
  }
  // The memory comes from the ordinary operator new, so the ordinary operator delete can free it.
  // This function is noexcept, so a bad_alloc that got out would end the process; it becomes a
  // null pointer instead.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace tvx::test {
namespace {

// The expected image of a default document. It has a CRLF after the declaration but none after the
// root, whereas a saved file ends with one more CRLF.
constexpr char kCmdImage[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd/>";

// A document handle owned by the test.
struct Doc {
  HTVXDOC h = nullptr;
  // Runs even when creation failed and h is still null, which DeleteDoc ignores. Pass a Doc by
  // reference, since a copy would delete the same handle a second time.
  ~Doc() { DeleteDoc(h); }
  CTarvex_DomDoc* flat() const { return api::FlatDoc(h); }
};

// Reads the image in two calls: a null buffer of size 0 asks for the length, then a buffer of
// exactly that length is filled. It returns a value, so it can only use EXPECT, and a failure here
// does not stop the calling test.
std::string ImageOf(HTVXDOC h) {
  uint32_t code = 99;
  CTarvex_DomDoc* doc = api::FlatDoc(h);
  const uint64_t size = doc->GetXMLandAppDataBinDoc(nullptr, 0, &code);
  EXPECT_EQ(code, RC_OK);
  std::string out(size, '\0');
  doc->GetXMLandAppDataBinDoc(reinterpret_cast<uint8_t*>(out.data()), size, &code);
  EXPECT_EQ(code, RC_OK);
  return out;
}

// Makes `doc` a new document with the root <cmd>; call under ASSERT_NO_FATAL_FAILURE.
void NewCmdDoc(Doc& doc) {
  // 99 is not a result these tests expect, so a call that leaves the code unwritten shows up as a
  // mismatch.
  uint32_t code = 99;
  // The handle goes into the Doc before the code is checked, so it is released even if the
  // assertion ends this function.
  doc.h = CreateNewDoc(u"cmd", nullptr, nullptr, &code);
  ASSERT_EQ(code, RC_OK);
}

class DocFunctionsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies can use dir_ without
  // checking it. Clearing the records makes the exact comparisons see only what the test itself
  // caused.
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ClearRecords();
  }
  void TearDown() override { ClearRecords(); }
  ScratchDir dir_;
};

// ---- argument checks -------------------------------------------------------------

TEST_F(DocFunctionsTest, NullPointersGiveBadParameterAndOneRecord) {
  // A file that loads, so that only the null pointers can be the reason for a refusal.
  const std::u16string path = U16(dir_.Write("ok.xml", "<r/>"));
  uint32_t code = 99;
  struct Case {
    const TVCHAR* first;
    uint32_t* pErrCode;
  };
  const Case cases[] = {{nullptr, &code}, {path.c_str(), nullptr}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    // The expected text is built from the very pointers passed in; a null one appears as 0x
    // followed by sixteen zeros.
    const std::u16string ptrs =
        u"[0x" + PtrText(c.first) + u"] pErrCode[0x" + PtrText(c.pErrCode) + u"]";

    code = 99;
    EXPECT_EQ(CreateDocByFile(c.first, c.pErrCode), nullptr);
    // With a null pErrCode there is nowhere to write the result, so the local variable must keep
    // its 99.
    EXPECT_EQ(code, c.pErrCode ? RC_BAD_PARAMETER : 99u);
    ExpectRecords(TakeRecords(), {{kApiUnit, kErrorLevel, 0, u"Bad parameter. pFilePath" + ptrs}});

    code = 99;
    // Follows the null pattern of the row for the root name. Keeping it in a variable ensures that
    // the address in the expected record is the address passed, since two equal literals need not
    // share one.
    const TVCHAR* root = c.first ? u"cmd" : nullptr;
    const std::u16string rootPtrs =
        u"[0x" + PtrText(root) + u"] pErrCode[0x" + PtrText(c.pErrCode) + u"]";
    EXPECT_EQ(CreateNewDoc(root, nullptr, nullptr, c.pErrCode), nullptr);
    EXPECT_EQ(code, c.pErrCode ? RC_BAD_PARAMETER : 99u);
    ExpectRecords(TakeRecords(),
                  {{kApiUnit, kErrorLevel, 0, u"Bad parameter. pszRootName" + rootPtrs}});
  }

  Doc doc;
  ASSERT_NO_FATAL_FAILURE(NewCmdDoc(doc));
  // No row may create this file; the stat at the end of the test looks for it.
  const std::u16string target = U16(dir_.Path("never.xml"));
  const struct {
    HTVXDOC document;
    const TVCHAR* path;
  } saves[] = {{nullptr, target.c_str()}, {doc.h, nullptr}, {nullptr, nullptr}};
  for (const auto& s : saves) {
    EXPECT_EQ(Save(s.document, s.path), RC_BAD_PARAMETER);
    ExpectRecords(TakeRecords(), {{kApiUnit, kErrorLevel, 0,
                                   u"Bad parameter. document[0x" + PtrText(s.document) +
                                       u"] pFilePath[0x" + PtrText(s.path) + u"]"}});
  }
  struct stat st {};
  EXPECT_NE(stat(dir_.Path("never.xml").c_str(), &st), 0) << "nothing written";
}

// ---- CreateNewDoc -----------------------------------------------------------------

TEST_F(DocFunctionsTest, NewDocumentHoldsTheDeclarationAndAnEmptyRoot) {
  Doc doc;
  uint32_t code = 99;
  doc.h = CreateNewDoc(u"cmd", nullptr, nullptr, &code);
  ASSERT_EQ(code, RC_OK);
  ASSERT_NE(doc.h, nullptr);
  EXPECT_EQ(ImageOf(doc.h), kCmdImage);

  PNODE root = GetDocumentElement(doc.h, &code);
  ASSERT_EQ(code, RC_OK);
  TVCHAR name[8] = {};
  // The returned length leaves out the terminator: "cmd" gives 3, though the buffer has room for
  // 8.
  EXPECT_EQ(GetElementName(root, name, 8, &code), 3u);
  EXPECT_EQ(std::u16string(name), u"cmd");
  // A node handle is released on its own and does not go away with the Doc.
  DeleteNode(root);

  Doc custom;
  custom.h = CreateNewDoc(u"r", u"1.1", u"UTF-8", &code);
  ASSERT_EQ(code, RC_OK);
  // The given version and encoding appear as written, so "UTF-8" keeps its capitals where the
  // default would be "utf-8".
  EXPECT_EQ(ImageOf(custom.h), "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\r\n<r/>");
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DocFunctionsTest, InjectedDeclarationsAreRefusedAsBadParameters) {
  struct Case {
    const TVCHAR* version;
    const TVCHAR* encoding;
  };
  // The first three rows carry a quote that would end the attribute value and let further markup
  // or attributes into the declaration. The last is well formed as a name and is refused for
  // another reason.
  const Case cases[] = {
      {u"1.0\"?><!DOCTYPE cmd [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><?a b=\"", nullptr},
      {nullptr, u"utf-8\"?><injected/><?a b=\""},
      {u"1.0' encoding='utf-8", nullptr},
      {nullptr, u"x-no-such-encoding"},  // no converter: every save would fail
  };
  for (const Case& c : cases) {
    uint32_t code = 99;
    EXPECT_EQ(CreateNewDoc(u"cmd", c.version, c.encoding, &code), nullptr);
    // A refused declaration is told apart from a failed build step, which gives RC_FAILED.
    EXPECT_EQ(code, RC_BAD_PARAMETER);
    const std::u16string v = c.version ? c.version : u"(null)";
    const std::u16string e = c.encoding ? c.encoding : u"(null)";
    // The document object records the reason first and the exported function adds its own record
    // after it; the order is part of the check. A null argument is shown as (null).
    ExpectRecords(TakeRecords(),
                  {{kDocUnit, kErrorLevel, 0,
                    u"invalid version or encoding. pszVersion[" + v + u"] pszEncoding[" + e + u"]"},
                   {kApiUnit, kErrorLevel, 0, u"CreateNewDocWrapper() failed."}});
  }
}

TEST_F(DocFunctionsTest, NewDocumentWithABadRootNameFails) {
  std::u16string loneSurrogate(u"cmd");  // appended: GCC 12 -Wrestrict on literal + string
  loneSurrogate += char16_t(0xD800);
  // Both names pass the null check and fail only when the element is created: the first has
  // characters no XML name may hold, the second ends in half of a surrogate pair.
  for (const TVCHAR* name : {u"<x>", loneSurrogate.c_str()}) {
    uint32_t code = 99;
    EXPECT_EQ(CreateNewDoc(name, nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, RC_FAILED);
    ExpectRecords(TakeRecords(),
                  {{kDocUnit, kErrorLevel, engine::kInvalidArg, u"createElement() failed."},
                   {kApiUnit, kErrorLevel, 0, u"CreateNewDocWrapper() failed."}});
  }
}

TEST_F(DocFunctionsTest, EncodingsWithAConverterAreAccepted) {
  for (const TVCHAR* encoding : {u"UTF-8", u"utf-16", u"ISO-8859-1", u"US-ASCII",
#ifndef _WIN32  // the Windows engine has no iconv: only its built-in converters
                                 u"Shift_JIS"
#endif
       }) {
    uint32_t code = 99;
    // Declared inside the loop, so each document is deleted before the next encoding is tried.
    Doc doc;
    doc.h = CreateNewDoc(u"cmd", nullptr, encoding, &code);
    ASSERT_EQ(code, RC_OK) << Utf8(encoding);
    EXPECT_FALSE(ImageOf(doc.h).empty());
  }
}

TEST_F(DocFunctionsTest, NoMemoryForTheDocumentObject) {
  const std::u16string path = U16(dir_.Write("ok.xml", "<r/>"));
  uint32_t code = 99;
  // Armed directly before the call, so that nothing else can use up the one failure.
  g_failNextNothrowNew = true;
  EXPECT_EQ(CreateNewDoc(u"cmd", nullptr, nullptr, &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  ExpectRecords(TakeRecords(), {{kApiUnit, kErrorLevel, 0, u"new CTarvex_DomDoc() failed."}});
  g_failNextNothrowNew = true;
  EXPECT_EQ(CreateDocByFile(path.c_str(), &code), nullptr);
  EXPECT_EQ(code, RC_FAILED);
  ExpectRecords(TakeRecords(), {{kApiUnit, kErrorLevel, 0, u"new CTarvex_DomDoc() failed."}});
  // Needed if the last call never reached the allocation: the flag would stay set and fail a
  // document made by a later test.
  g_failNextNothrowNew = false;
}

// ---- CreateDocByFile ------------------------------------------------------------

TEST_F(DocFunctionsTest, LoadsAFile) {
  const std::u16string path = U16(dir_.Write("in.xml", "<?xml version=\"1.0\"?>\n<cmd><a>1</a></cmd>\n"));
  Doc doc;
  uint32_t code = 99;
  doc.h = CreateDocByFile(path.c_str(), &code);
  ASSERT_EQ(code, RC_OK);
  ASSERT_NE(doc.h, nullptr);
  // The line feed after the declaration comes back as CRLF, the one after the root is dropped, and
  // the declaration gains no encoding it did not have.
  EXPECT_EQ(ImageOf(doc.h), "<?xml version=\"1.0\"?>\r\n<cmd><a>1</a></cmd>");
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DocFunctionsTest, MissingOrMalformedFilesGiveFailedAndOnlyTheLoadRecord) {
  // The first two paths name no file; the others exist but do not parse. The last content is built
  // with an explicit length of 4 because it holds a zero byte, where a plain literal would end.
  const std::string paths[] = {
      dir_.Path("missing.xml"),
      dir_.Path("no/such/dir/x.xml"),
      dir_.Write("unclosed.xml", "<cmd><a>"),
      dir_.Write("mismatch.xml", "<cmd></dmc>"),
      dir_.Write("prefix.xml", "<p:cmd/>"),
      dir_.Write("garbage.xml", std::string("\xff\xfe\x00<", 4)),
  };
  for (const std::string& p : paths) {
    const std::u16string path = U16(p);
    // The engine loads the same path first, so the expected status and reason come from it and not
    // from texts fixed in the test. The records are cleared afterwards to leave only those of
    // CreateDocByFile.
    const EngineLoadResult engineSays = LoadWithEngine(path);
    EXPECT_FALSE(engineSays.error.reason.empty()) << "the engine names a reason for " << p;
    ClearRecords();
    uint32_t code = 99;
    EXPECT_EQ(CreateDocByFile(path.c_str(), &code), nullptr) << p;
    EXPECT_EQ(code, RC_FAILED);
    // One warning from the document object is all that is written; unlike CreateNewDoc, the
    // exported function adds no record of its own here.
    ExpectRecords(TakeRecords(), {{kDocUnit, kWarningLevel, engineSays.status,
                                   LoadRecordText(path, engineSays)}});
  }
}

// ---- Save --------------------------------------------------------------------------

TEST_F(DocFunctionsTest, SaveThenLoadGivesBackTheXmlButNotTheAppData) {
  uint32_t code = 99;
  Doc doc;
  ASSERT_NO_FATAL_FAILURE(NewCmdDoc(doc));
  PNODE root = GetDocumentElement(doc.h, &code);
  PNODE child = CreateElementWithValue(root, u"a", u"1", nullptr, 0, &code);
  ASSERT_EQ(code, RC_OK);
  // Releases only the handle. The element stays in the tree, as the saved text below shows.
  DeleteNode(child);
  DeleteNode(root);
  const std::string app = "APPLICATION-DATA";
  ASSERT_TRUE(doc.flat()->SetAppDataDoc(reinterpret_cast<const uint8_t*>(app.data()), app.size()));

  const std::u16string path = U16(dir_.Path("saved.xml"));
  ASSERT_EQ(Save(doc.h, path.c_str()), RC_OK);
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd><a>1</a></cmd>";
  // The file holds the XML and a final CRLF, with none of the application data set above.
  EXPECT_EQ(ReadFile(dir_.Path("saved.xml")), xml + "\r\n");

  Doc again;
  again.h = CreateDocByFile(path.c_str(), &code);
  ASSERT_EQ(code, RC_OK);
  EXPECT_EQ(ImageOf(again.h), xml);
  EXPECT_EQ(again.flat()->GetAppDataDoc(nullptr, 0, &code), 0u);

  // Saving again replaces the file as a whole.
  ASSERT_TRUE(doc.flat()->LoadXMLData(u"<b/>"));
  ASSERT_EQ(Save(doc.h, path.c_str()), RC_OK);
  // The new text is shorter than the first, so any remains of the old content would show after it.
  EXPECT_EQ(ReadFile(dir_.Path("saved.xml")), "<b/>\r\n");
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DocFunctionsTest, SaveToAnUnwritablePathFailsAndKeepsWhatWasThere) {
  Doc doc;
  ASSERT_NO_FATAL_FAILURE(NewCmdDoc(doc));
  // Serves twice: as a parent that is no directory in one of the paths, and as content that must
  // survive the failed saves.
  const std::string file = dir_.Write("file", "old");
  // A path with an unpaired surrogate names no file (not the one with U+FFFD).
  const std::u16string replaced = U16(dir_.Path("a")) + u"\uFFFD";
  std::u16string lone = U16(dir_.Path("a"));
  lone += char16_t(0xDC00);
  const std::u16string paths[] = {U16(dir_.Path("missing/out.xml")), U16(file + "/out.xml"),
                                  U16(dir_.Path("")), lone};
  for (const std::u16string& path : paths) {
    const std::string p = Utf8(path);
    EXPECT_EQ(Save(doc.h, path.c_str()), RC_FAILED) << p;
    const std::vector<Record> records = TakeRecords();
    // Fatal, because the next lines index into the records.
    ASSERT_EQ(records.size(), 2u) << Dump(records);
    EXPECT_TRUE(engine::Failed(records[0].code));
    // The engine status may differ from path to path, so it is taken from the record itself, after
    // the check above that it is a failure.
    ExpectRecords(records, {{kDocUnit, kErrorLevel, records[0].code, u"save() failed."},
                            {kApiUnit, kErrorLevel, 0, u"SaveDoc() failed. pFilePath[" + path + u"]"}});
  }
  EXPECT_EQ(ReadFile(file), "old");
  struct stat st {};
  // Had the unpaired surrogate been replaced during conversion, the save would have created this
  // file.
  EXPECT_NE(::stat(Utf8(replaced).c_str(), &st), 0);
  uint32_t loadCode = 99;
  EXPECT_EQ(CreateDocByFile(lone.c_str(), &loadCode), nullptr);
  EXPECT_EQ(loadCode, RC_FAILED);
  ClearRecords();
}

TEST_F(DocFunctionsTest, SaveOfADocumentWithoutRootFailsAndKeepsTheFile) {
  uint32_t code = 99;
  Doc doc;
  ASSERT_NO_FATAL_FAILURE(NewCmdDoc(doc));
  PNODE root = GetDocumentElement(doc.h, &code);
  // Leaves a document with its declaration but no element, which the engine refuses to save.
  ASSERT_EQ(RemoveElement(root), RC_OK);
  DeleteNode(root);
  const std::string file = dir_.Write("out.xml", "old");
  const std::u16string path = U16(file);
  ClearRecords();
  EXPECT_EQ(Save(doc.h, path.c_str()), RC_FAILED);
  ExpectRecords(TakeRecords(),
                {{kDocUnit, kErrorLevel, engine::kFail, u"save() failed."},
                 {kApiUnit, kErrorLevel, 0, u"SaveDoc() failed. pFilePath[" + path + u"]"}});
  // The refusal must come before the target is touched.
  EXPECT_EQ(ReadFile(file), "old");
}

TEST_F(DocFunctionsTest, SaveToAFullDeviceFailsAndLeavesTheDevice) {
  struct stat before {};
  // The test needs the character device on which writes fail for lack of space; without it there
  // is nothing to check.
  if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
  Doc doc;
  ASSERT_NO_FATAL_FAILURE(NewCmdDoc(doc));
  EXPECT_EQ(Save(doc.h, u"/dev/full"), RC_FAILED);
  const std::vector<Record> records = TakeRecords();
  ASSERT_EQ(records.size(), 2u) << Dump(records);
  EXPECT_EQ(Utf8(records[1].message), "SaveDoc() failed. pFilePath[/dev/full]");
  struct stat after {};
  ASSERT_EQ(stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode)) << "/dev/full must stay a device";
  // Type and device number are compared with those from before the save: a save that put a regular
  // file in place of its target would change them.
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// ---- DeleteDoc / xpCloseDoc ---------------------------------------------------------

// Stands in for the traverser document: another kind behind the common base.
class ProbeDocument final : public CTarvex_DocBase {
 public:
  // The counter belongs to the test and must outlive the object, because the destructor writes to
  // it.
  explicit ProbeDocument(int& destroyed) : destroyed_(destroyed) {}
  ~ProbeDocument() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST_F(DocFunctionsTest, DeleteDocDestroysEitherKindAndIgnoresNull) {
  // Both exported names must be one function, so their addresses are equal.
  EXPECT_EQ(reinterpret_cast<void*>(&DeleteDoc), reinterpret_cast<void*>(&xpCloseDoc));
  DeleteDoc(nullptr);
  xpCloseDoc(nullptr);

  int destroyed = 0;
  DeleteDoc(api::ToHandle(new ProbeDocument(destroyed)));
  xpCloseDoc(api::ToHandle(new ProbeDocument(destroyed)));
  // The count rises only if deletion through the handle reaches the derived destructor, once for
  // each name.
  EXPECT_EQ(destroyed, 2);

  uint32_t code = 99;
  HTVXDOC flat = CreateNewDoc(u"cmd", nullptr, nullptr, &code);
  ASSERT_EQ(code, RC_OK);
  PNODE root = GetDocumentElement(flat, &code);
  xpCloseDoc(flat);  // a flat document through the other name; checked for leaks
  TVCHAR name[8] = {};
  // The root handle was taken before the document was closed, and reading its name afterwards must
  // still work.
  EXPECT_EQ(GetElementName(root, name, 8, &code), 3u) << "node handles outlive the document";
  DeleteNode(root);
  ExpectRecords(TakeRecords(), {});
}

}  // namespace
}  // namespace tvx::test

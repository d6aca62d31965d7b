// The document object: building, loading, saving, properties, the combined
// image with its two-call protocol and serialization cache, the application
// data, the root element and XPath from the document.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "libtarvex/tarvex_domdoc.h"
#include "tests/unit/doc_test_support.h"

// Lets the allocation-failure case get a null pointer back from malloc under
// AddressSanitizer instead of a report that ends the process.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  // The sanitizer reads this at start-up, before any test runs, so the option cannot be set from
  // within a test. It matters for the request of UINT64_MAX bytes further down.
  return "allocator_may_return_null=1";
}

namespace tvx::test {
namespace {

using engine::Ref;

// Ends directly after the root: the image leaves out the final CRLF that the engine's own text
// has.
constexpr char kCmdImage[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd/>";

class DomDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the object its engine document. Without this call there is none, and even the root
    // lookup only records an error.
    ASSERT_TRUE(doc_.InitializeWrapper());
    ClearRecords();
  }
  void TearDown() override { ClearRecords(); }

  // The whole image through the size query and the fill.
  std::string Image(CTarvex_DomDoc& doc) {
    uint32_t code = 99;
    const uint64_t size = doc.GetXMLandAppDataBinDoc(nullptr, 0, &code);
    EXPECT_EQ(code, 0u);
    std::string out(size, '\0');
    // A successful fill returns the same size as the query, so a text that changed its length
    // between the two calls would be noticed.
    EXPECT_EQ(doc.GetXMLandAppDataBinDoc(reinterpret_cast<uint8_t*>(out.data()), size, &code),
              size);
    EXPECT_EQ(code, 0u);
    return out;
  }
  std::string Image() { return Image(doc_); }

  // Uses the same two-call protocol as Image(). With no data the size is 0, and the second call
  // then passes a non-null pointer with size 0, which must also succeed.
  std::string AppData() {
    uint32_t code = 99;
    const uint64_t size = doc_.GetAppDataDoc(nullptr, 0, &code);
    EXPECT_EQ(code, 0u);
    std::string out(size, '\0');
    EXPECT_EQ(doc_.GetAppDataDoc(reinterpret_cast<uint8_t*>(out.data()), size, &code), size);
    EXPECT_EQ(code, 0u);
    return out;
  }
  void SetAppData(const std::string& data) {
    ASSERT_TRUE(doc_.SetAppDataDoc(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  }

  // Gives an empty name when there is no root, so a caller comparing names sees a mismatch and no
  // null reference is used.
  std::u16string RootName() {
    Ref<engine::Node> root;
    doc_.GetRootElemetNode(root);
    std::u16string name;
    if (root) root->GetNodeName(name);
    return name;
  }

  // The first child of the document node: the declaration of a new document.
  std::u16string DeclarationData() {
    Ref<engine::Node> documentNode, first;
    EXPECT_FALSE(engine::Failed(doc_.EngineDocument()->GetDocumentNode(documentNode)));
    // The marker texts stand in for a null reference and show in the failure message which step
    // gave nothing.
    if (!documentNode) return u"<no document node>";
    documentNode->GetFirstChild(first);
    if (!first) return u"<no child>";
    std::u16string name, value;
    bool isNull = false;
    first->GetNodeName(name);
    first->GetNodeValue(value, isNull);
    // Name and value are joined by a space, so a default declaration reads: xml version="1.0"
    // encoding="utf-8".
    return name + u" " + value;
  }

  // The length starts at -1 and stays there if any step fails, so a failed lookup cannot pass for
  // an empty document, which gives 0.
  int64_t ChildCount() {
    Ref<engine::Node> documentNode;
    Ref<engine::NodeList> children;
    int64_t length = -1;
    doc_.EngineDocument()->GetDocumentNode(documentNode);
    if (documentNode && !engine::Failed(documentNode->GetChildNodes(children)) && children)
      children->GetLength(length);
    return length;
  }

  // Changes the tree through the engine only. The document object gets no call that tells it of
  // the change, which is what the image test needs.
  void AppendToRoot(const char16_t* name) {
    Ref<engine::Node> root, child, appended;
    doc_.GetRootElemetNode(root);
    ASSERT_TRUE(root);
    ASSERT_FALSE(engine::Failed(doc_.EngineDocument()->CreateElement(name, child)));
    ASSERT_FALSE(engine::Failed(root->AppendChild(child.get(), appended)));
  }

  CTarvex_DomDoc doc_;
};

// ---- building a new document ------------------------------------------------

TEST_F(DomDocTest, NewDocumentWithDefaultsSerializesAsDeclarationAndEmptyRoot) {
  EXPECT_EQ(doc_.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  EXPECT_EQ(Image(), kCmdImage);
  EXPECT_EQ(RootName(), u"cmd");
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DomDocTest, ValidVersionAndEncodingGoIntoTheDeclarationUnchanged) {
  struct Case {
    const char16_t* version;
    const char16_t* encoding;
    std::u16string data;
  };
  // Where one value is null its default, 1.0 or utf-8, joins the given one; given values keep
  // their spelling.
  const Case cases[] = {
      {u"1.0", u"UTF-8", u"version=\"1.0\" encoding=\"UTF-8\""},
      {u"1.1", nullptr, u"version=\"1.1\" encoding=\"utf-8\""},
      {nullptr, u"ISO-8859-1", u"version=\"1.0\" encoding=\"ISO-8859-1\""},
#ifdef _WIN32  // the Windows engine has no iconv: only its built-in converters
      {u"1.10", u"US-ASCII", u"version=\"1.10\" encoding=\"US-ASCII\""},
#else
      {u"1.10", u"ANSI_X3.4-1968", u"version=\"1.10\" encoding=\"ANSI_X3.4-1968\""},
#endif
  };
  for (const Case& c : cases) {
    // Each row starts from an empty engine document, so that the first child read below is this
    // row's declaration and not an earlier one.
    ASSERT_TRUE(doc_.InitializeWrapper());
    EXPECT_EQ(doc_.CreateNewDocWrapper(u"r", c.version, c.encoding), 0u) << Utf8(c.data);
    EXPECT_EQ(DeclarationData(), u"xml " + c.data);
    EXPECT_EQ(RootName(), u"r");
  }
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DomDocTest, MalformedVersionOrEncodingIsRefusedBeforeAnythingIsBuilt) {
  struct Case {
    const char16_t* version;
    const char16_t* encoding;
  };
  // Each row but the last has one bad value beside a null. The versions are empty, lack digits
  // after the dot, do not start with 1, or have characters before or after the number. The
  // encodings are empty, start with a digit, or contain a space, a quote or a letter outside
  // ASCII.
  const Case cases[] = {
      {u"", nullptr},
      {u"1", nullptr},
      {u"1.", nullptr},
      {u"2.0", nullptr},
      {u" 1.0", nullptr},
      {u"1.0a", nullptr},
      {u"1.0\"?><evil/><?x y=\"", nullptr},
      {nullptr, u""},
      {nullptr, u"8bit"},
      {nullptr, u"utf 8"},
      {nullptr, u"utf-8\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><?x y=\""},
      {nullptr, u"utf\u00e9"},
      {u"1.0", u"utf-8\" standalone=\"yes"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(doc_.InitializeWrapper());
    ClearRecords();
    // 2 means the arguments were refused; a build step that fails gives 1.
    EXPECT_EQ(doc_.CreateNewDocWrapper(u"r", c.version, c.encoding), 2u);
    // The check must come before the first append, or a refused call would leave part of a
    // document behind.
    EXPECT_EQ(ChildCount(), 0) << "nothing may be appended";
    const std::u16string v = c.version ? c.version : u"(null)";
    const std::u16string e = c.encoding ? c.encoding : u"(null)";
    ExpectRecords(TakeRecords(),
                  {{kDocUnit, kErrorLevel, 0,
                    u"invalid version or encoding. pszVersion[" + v + u"] pszEncoding[" + e + u"]"}});
  }
}

TEST_F(DomDocTest, NewDocumentFailuresNameTheFailingStep) {
  const engine::Status kBroken = static_cast<engine::Status>(0x8000FFFFu);
  struct Case {
    const char* what;
    const char16_t* root;
    // A plain function pointer, to which the lambdas convert because they capture nothing. It is
    // null in the rows that fail with a working engine.
    void (*arm)(FaultyDocument&, engine::Status);
    uint32_t result;
    ExpectedRecord record;
  };
  // The faults are set one at a time, and the record must name the step that met it. In the last
  // row element creation reports success but hands over no node; the status recorded is then
  // kFail, since the engine gave no failure of its own.
  const Case cases[] = {
      {"null root", nullptr, nullptr, 2, {kDocUnit, kErrorLevel, 0, u"pRootName is NULL."}},
      {"root not a name", u"a b", nullptr, 1,
       {kDocUnit, kErrorLevel, engine::kInvalidArg, u"createElement() failed."}},
      {"declaration", u"r", [](FaultyDocument& f, engine::Status s) { f.failCreatePI = s; }, 1,
       {kDocUnit, kErrorLevel, kBroken, u"createProcessingInstruction() failed."}},
      {"append", u"r", [](FaultyDocument& f, engine::Status s) { f.failDocumentNode = s; }, 1,
       {kDocUnit, kErrorLevel, kBroken, u"appendChild() failed."}},
      {"element", u"r", [](FaultyDocument& f, engine::Status s) { f.failCreateElement = s; }, 1,
       {kDocUnit, kErrorLevel, kBroken, u"createElement() failed."}},
      {"element gives no node", u"r",
       [](FaultyDocument& f, engine::Status) { f.failCreateElement = engine::kOk; }, 1,
       {kDocUnit, kErrorLevel, engine::kFail, u"createElement() failed."}},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that a fault armed in one cannot act in the next.
    FaultyDocObject object;
    ASSERT_NE(object.faulty, nullptr);
    if (c.arm) c.arm(*object.faulty, kBroken);
    ClearRecords();
    EXPECT_EQ(object.doc.CreateNewDocWrapper(c.root, nullptr, nullptr), c.result) << c.what;
    ExpectRecords(TakeRecords(), {c.record});
  }
}

// ---- loading ----------------------------------------------------------------

TEST_F(DomDocTest, LoadsFromUtf16AndUtf8Text) {
  EXPECT_TRUE(doc_.LoadXMLData(u"<a><b>x</b></a>"));
  EXPECT_EQ(RootName(), u"a");
  const std::string utf8 = "<?xml version=\"1.0\"?><caf\xc3\xa9/>";
  EXPECT_TRUE(doc_.LoadXMLUtf8(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
  // The same object was loaded twice, so the second load must have replaced the first tree. The
  // two bytes c3 a9 are the UTF-8 form of U+00E9.
  EXPECT_EQ(RootName(), u"caf\u00e9");
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DomDocTest, FailedTextLoadsRecordTheWholeText) {
  struct Case {
    std::string utf8;
    std::u16string shown;
  };
  // The second member is both the UTF-16 input and the text expected in the record; the first is
  // the same text in UTF-8. An empty text fails too and is shown as empty brackets.
  const Case cases[] = {
      {"<a><b></a>", u"<a><b></a>"},
      {"<caf\xc3\xa9>", u"<caf\u00e9>"},
      {"", u""},
      {"<p:a/>", u"<p:a/>"},  // undeclared prefix
  };
  for (const Case& c : cases) {
    ClearRecords();
    EXPECT_FALSE(doc_.LoadXMLData(c.shown.c_str())) << c.utf8;
    const std::vector<Record> fromText = TakeRecords();
    ASSERT_EQ(fromText.size(), 1u) << c.utf8;
    // Either status is accepted: a failure, or kFalse, which is named separately in case Failed()
    // does not count it.
    EXPECT_TRUE(engine::Failed(fromText[0].code) || fromText[0].code == engine::kFalse);
    ExpectRecords(fromText, {{kDocUnit, kErrorLevel, fromText[0].code,
                              u"loadXML() failed. pXMLData[" + c.shown + u"]"}});

    EXPECT_FALSE(doc_.LoadXMLUtf8(reinterpret_cast<const uint8_t*>(c.utf8.data()), c.utf8.size()));
    // The UTF-8 route must end in the same status and the same record text as the UTF-16 one, so
    // the bytes have to be converted for the log.
    ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, fromText[0].code,
                                   u"loadXML() failed. pXMLData[" + c.shown + u"]"}});
  }
}

TEST_F(DomDocTest, NullTextsAndPathsAreRefusedWithOneRecord) {
  EXPECT_FALSE(doc_.LoadXMLData(nullptr));
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, 0, u"pXMLData is NULL."}});
  // The size of 3 does not matter: a null pointer is refused before anything is read.
  EXPECT_FALSE(doc_.LoadXMLUtf8(nullptr, 3));
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, 0, u"pXMLData is NULL."}});
  EXPECT_FALSE(doc_.LoadXMLFile(nullptr));
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, 0, u"pszXmlFileName is NULL."}});
}

TEST_F(DomDocTest, FailedFileLoadsWriteOneWarningWithTheEnginesReasonAndCode) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // The files fail for different reasons: not there, not well formed, empty, and an attribute
  // given twice.
  const std::string paths[] = {
      dir.Path("missing.xml"),
      dir.Write("broken.xml", "<a><b></a>"),
      dir.Write("empty.xml", ""),
      dir.Write("twice.xml", "<a x='1' x='2'/>"),
      dir.Path(""),  // a directory
  };
  for (const std::string& p : paths) {
    const std::u16string path = U16(p);
    const EngineLoadResult engineSays = LoadWithEngine(path);
    ClearRecords();
    EXPECT_FALSE(doc_.LoadXMLFile(path.c_str())) << p;
    // A file that fails to load is recorded as a warning, while a text that fails to load is
    // recorded as an error.
    ExpectRecords(TakeRecords(), {{kDocUnit, kWarningLevel, engineSays.status,
                                   LoadRecordText(path, engineSays)}});
  }
}

TEST_F(DomDocTest, LoadsAFileInItsDeclaredEncoding) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // The byte e9 followed by a tag is not valid UTF-8, so this loads only if the declared encoding
  // is used; in ISO-8859-1 it is U+00E9.
  const std::string p = dir.Write("latin.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>");
  EXPECT_TRUE(doc_.LoadXMLFile(U16(p).c_str()));
  Ref<engine::Node> root;
  doc_.GetRootElemetNode(root);
  ASSERT_TRUE(root);
  std::u16string text;
  root->GetText(text);
  EXPECT_EQ(text, u"\u00e9");
  ExpectRecords(TakeRecords(), {});
}

// ---- saving and properties ----------------------------------------------------

TEST_F(DomDocTest, SaveWritesTheXmlOnlyAndHonoursNoOverwrite) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(doc_.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  // Set only so that it would be seen in the file if SaveDoc wrote more than the XML.
  SetAppData("APPDATA");
  const std::u16string path = U16(dir.Path("out.xml"));
  EXPECT_TRUE(doc_.SaveDoc(path.c_str()));
  EXPECT_EQ(ReadFile(dir.Path("out.xml")), std::string(kCmdImage) + "\r\n");

  const std::string before = ReadFile(dir.Path("out.xml"));
  // The content now differs from the file, so an overwrite could not go unnoticed.
  ASSERT_TRUE(doc_.LoadXMLData(u"<other/>"));
  ClearRecords();
  // The second argument asks for an existing file to be left alone, and the save must then fail
  // with kFileExists.
  EXPECT_FALSE(doc_.SaveDoc(path.c_str(), true));
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, engine::kFileExists, u"save() failed."}});
  EXPECT_EQ(ReadFile(dir.Path("out.xml")), before);
}

TEST_F(DomDocTest, SaveToAPathThatCannotBeWrittenFails) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string file = dir.Write("plain", "x");
  ASSERT_EQ(doc_.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  // In turn: a parent directory that does not exist, a parent that is a regular file, and a path
  // that is itself a directory.
  const std::string paths[] = {dir.Path("no/such/dir/out.xml"), file + "/out.xml", dir.Path("")};
  for (const std::string& p : paths) {
    ClearRecords();
    EXPECT_FALSE(doc_.SaveDoc(U16(p).c_str())) << p;
    const std::vector<Record> records = TakeRecords();
    ASSERT_EQ(records.size(), 1u) << Dump(records);
    EXPECT_TRUE(engine::Failed(records[0].code)) << p;
    ExpectRecords(records, {{kDocUnit, kErrorLevel, records[0].code, u"save() failed."}});
  }
  EXPECT_EQ(ReadFile(file), "x");
}

TEST_F(DomDocTest, SetPropertyPassesKnownSettingsAndRecordsRefusals) {
  // The default namespace puts both elements in urn:x. In XPath an unprefixed name matches only
  // elements in no namespace, so the query needs the prefix x.
  ASSERT_TRUE(doc_.LoadXMLData(u"<r xmlns='urn:x'><a/></r>"));
  EXPECT_TRUE(doc_.SetPropertyDoc(u"SelectionLanguage", u"XPath"));
  EXPECT_TRUE(doc_.SetPropertyDoc(u"SelectionNamespaces", u"xmlns:x='urn:x'"));
  ExpectRecords(TakeRecords(), {});
  uint32_t code = 99;
  // Finds its one node only if the prefix binding set through SetPropertyDoc has reached the
  // engine.
  Ref<engine::NodeList> list = doc_.SelectNodesByXpath(u"/x:r/x:a", code);
  ASSERT_EQ(code, 0u);
  int64_t length = 0;
  list->GetLength(length);
  EXPECT_EQ(length, 1);

  struct Case {
    const char16_t* name;
    const char16_t* value;
    std::u16string message;
  };
  const Case refused[] = {
      {u"SelectionLanguage", u"XSLPattern", u"setProperty(SelectionLanguage, XSLPattern) failed."},
      {u"NoSuchProperty", u"1", u"setProperty(NoSuchProperty, 1) failed."},
      {nullptr, u"XPath", u"setProperty((null), XPath) failed."},
  };
  // The statuses are not fixed by the test, only that they are failures; the message must show
  // both arguments, with a null name as (null).
  for (const Case& c : refused) {
    EXPECT_FALSE(doc_.SetPropertyDoc(c.name, c.value));
    const std::vector<Record> records = TakeRecords();
    ASSERT_EQ(records.size(), 1u) << Dump(records);
    EXPECT_TRUE(engine::Failed(records[0].code));
    ExpectRecords(records, {{kDocUnit, kErrorLevel, records[0].code, c.message}});
  }
}

// ---- combined image -----------------------------------------------------------

TEST_F(DomDocTest, ImageSizeQueryExactFillAndShortBuffer) {
  ASSERT_EQ(doc_.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  // The length is given because the data starts with a zero byte: three single bytes and five
  // characters make 8. Code that treated the data as a C string would lose all of it.
  const std::string app = std::string("\0\x01\xff tail", 8);
  SetAppData(app);
  // The application data follows the XML directly, with no separator: 46 bytes of XML and 8 of
  // data make an image of 54.
  const std::string expected = kCmdImage + app;

  uint32_t code = 99;
  const uint64_t size = doc_.GetXMLandAppDataBinDoc(nullptr, 0, &code);
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(size, expected.size());

  // One byte too small, 53 for an image of 54. The filler shows whether anything was written.
  std::string shortBuf(size - 1, '#');
  // A short buffer still returns the full size needed, so a caller can allocate and try again; the
  // error is told by the code 3 and not by the return value.
  EXPECT_EQ(doc_.GetXMLandAppDataBinDoc(reinterpret_cast<uint8_t*>(shortBuf.data()), size - 1,
                                        &code),
            size);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(shortBuf, std::string(size - 1, '#'));
  const std::u16string sizes = U16("dataBufSize[" + std::to_string(size - 1) + "] retSize[" +
                                   std::to_string(size) + "]");
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, 0, u"dataBufSize is short. " + sizes}});

  // Four bytes more than the size passed in, so a write past the stated end would change the
  // filler.
  std::string exact(size + 4, '#');
  EXPECT_EQ(doc_.GetXMLandAppDataBinDoc(reinterpret_cast<uint8_t*>(exact.data()), size, &code),
            size);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(exact, expected + "####") << "nothing written beyond the image";
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DomDocTest, ImageFollowsEveryChangeBetweenSizeQueryAndFill) {
  ASSERT_EQ(doc_.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  uint32_t code = 99;
  // Besides giving the size, this query leaves a serialization that the fill could reuse; the
  // append that follows must make it out of date.
  const uint64_t before = doc_.GetXMLandAppDataBinDoc(nullptr, 0, &code);
  AppendToRoot(u"added");
  const std::string after = Image();
  EXPECT_EQ(after, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd><added/></cmd>");
  EXPECT_GT(after.size(), before);

  // Asked again before each change, so that there is a stored text that could wrongly be returned.
  doc_.GetXMLandAppDataBinDoc(nullptr, 0, &code);
  ASSERT_TRUE(doc_.LoadXMLData(u"<x/>"));
  EXPECT_EQ(Image(), "<x/>");

  doc_.GetXMLandAppDataBinDoc(nullptr, 0, &code);
  // Replaces the engine document itself and not just its content. Text kept from the earlier one,
  // <x/>, must not come back.
  ASSERT_TRUE(doc_.InitializeWrapper());
  ASSERT_EQ(doc_.CreateNewDocWrapper(u"y", nullptr, nullptr), 0u);
  EXPECT_EQ(Image(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<y/>");
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DomDocTest, SizeQueryAndFillSerializeOnce) {
  FaultyDocObject object;
  ASSERT_NE(object.faulty, nullptr);
  ASSERT_EQ(object.doc.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  EXPECT_EQ(Image(object.doc), kCmdImage);
  // Image() makes two calls, the size query and the fill, so a count of 1 means that the fill used
  // the text made for the query. It also means that building the document serialized nothing.
  EXPECT_EQ(object.faulty->serializeCalls, 1);
}

TEST_F(DomDocTest, ImageFailuresReportCodeAndRecord) {
  const engine::Status kBroken = static_cast<engine::Status>(0x8000FFFFu);
  struct Case {
    const char* what;
    void (*arm)(FaultyDocument&, engine::Status);
    ExpectedRecord record;
  };
  // The image leaves out the two bytes of the final line break, so a text of 0 or 1 bytes cannot
  // be cut and is reported as too short.
  const Case cases[] = {
      {"serialization fails", [](FaultyDocument& f, engine::Status s) { f.failSerialize = s; },
       {kDocUnit, kErrorLevel, kBroken, u"QueryInterface() failed."}},
      {"empty serialization",
       [](FaultyDocument& f, engine::Status) { f.serializeAs = std::string(); },
       {kDocUnit, kErrorLevel, 0, u"serialization is too short. largeSize.LowPart[0]"}},
      {"one byte", [](FaultyDocument& f, engine::Status) { f.serializeAs = std::string("\n"); },
       {kDocUnit, kErrorLevel, 0, u"serialization is too short. largeSize.LowPart[1]"}},
  };
  for (const Case& c : cases) {
    FaultyDocObject object;
    ASSERT_NE(object.faulty, nullptr);
    ASSERT_EQ(object.doc.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
    // Armed only after the document has been built, so that the fault acts on the image calls
    // alone.
    c.arm(*object.faulty, kBroken);
    ClearRecords();
    // Size 0 takes the size query and 64 the fill. Both must fail alike, and the second writes a
    // record again, so a failed attempt is not kept as if it were a result.
    for (uint64_t bufSize : {uint64_t{0}, uint64_t{64}}) {
      std::string buf(64, '#');
      uint32_t code = 99;
      EXPECT_EQ(object.doc.GetXMLandAppDataBinDoc(
                    bufSize ? reinterpret_cast<uint8_t*>(buf.data()) : nullptr, bufSize, &code),
                0u)
          << c.what;
      EXPECT_EQ(code, 1u) << c.what;
      EXPECT_EQ(buf, std::string(64, '#'));
      ExpectRecords(TakeRecords(), {c.record});
    }
  }
  // Without a place for the code the call returns 0, and its only trace is the record.
  EXPECT_EQ(doc_.GetXMLandAppDataBinDoc(nullptr, 0, nullptr), 0u);
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, 0, u"pErrCode is NULL."}});
}

TEST_F(DomDocTest, ImageWithoutAppDataIsTheTextWithoutItsFinalLineBreak) {
  // Has nodes on both sides of the root, so the cut must be made at the end of the whole text and
  // not after the root element.
  ASSERT_TRUE(doc_.LoadXMLData(u"<!--c--><r a=\"1\">t</r><?pi x?>"));
  std::string stream;
  // Takes the text straight from the engine as the reference, with the CRLF that the image leaves
  // out.
  ASSERT_EQ(doc_.EngineDocument()->Serialize(stream), engine::kOk);
  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(stream.substr(stream.size() - 2), "\r\n");
  EXPECT_EQ(Image(), stream.substr(0, stream.size() - 2));
}

// ---- application data -----------------------------------------------------------

TEST_F(DomDocTest, AppDataSizeProtocolAndClearing) {
  ASSERT_EQ(doc_.CreateNewDocWrapper(u"cmd", nullptr, nullptr), 0u);
  EXPECT_EQ(AppData(), "");
  SetAppData("xyz");
  EXPECT_EQ(AppData(), "xyz");

  uint32_t code = 99;
  std::string shortBuf(2, '#');
  // The two 3s differ in meaning: the return value is the size needed, three bytes for "xyz", and
  // the code is the result for a short buffer.
  EXPECT_EQ(doc_.GetAppDataDoc(reinterpret_cast<uint8_t*>(shortBuf.data()), 2, &code), 3u);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(shortBuf, "##");
  ExpectRecords(TakeRecords(),
                {{kDocUnit, kErrorLevel, 0, u"bufSize is short. bufSize[2] m_AppDataSize[3]"}});

  const uint8_t bytes[] = {1, 2};
  // Either a null pointer or a size of 0 clears the data and counts as success; the size of 5
  // given with the null pointer is ignored.
  EXPECT_TRUE(doc_.SetAppDataDoc(nullptr, 5));
  EXPECT_EQ(AppData(), "");
  SetAppData("abc");
  EXPECT_TRUE(doc_.SetAppDataDoc(bytes, 0));
  EXPECT_EQ(AppData(), "");
  // With the data cleared, the image is the XML alone again.
  EXPECT_EQ(Image(), kCmdImage);
  ExpectRecords(TakeRecords(), {});
}

TEST_F(DomDocTest, AppDataIsCopiedNotReferenced) {
  std::string source = "keep";
  SetAppData(source);
  // The new text has the same length and goes into the string's existing storage, so an object
  // that had kept the pointer would now read XXXX.
  source.assign("XXXX");
  EXPECT_EQ(AppData(), "keep");
}

TEST_F(DomDocTest, FailedAppDataReplacementKeepsThePreviousData) {
  SetAppData("old");
  const uint8_t one = 7;
  // No allocation of this size can succeed, so the call must fail before it copies; only one byte
  // is really there to read.
  EXPECT_FALSE(doc_.SetAppDataDoc(&one, UINT64_MAX));
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, ENOMEM, u"malloc() failed."}});
  // The old data may be released only once the new memory has been obtained, or a failed call
  // would lose it.
  EXPECT_EQ(AppData(), "old");
}

// ---- root element and XPath -----------------------------------------------------

TEST_F(DomDocTest, RootIsTheFirstElementChildOfTheDocument) {
  struct Case {
    const char16_t* xml;
    const char16_t* root;
  };
  // Comments, processing instructions and a document type before the root must be passed over,
  // since only an element counts.
  const Case cases[] = {
      {u"<r/>", u"r"},
      {u"<?xml version='1.0'?><!--c--><?pi x?><r><s/></r>", u"r"},
      {u"<!DOCTYPE r [<!ELEMENT r ANY><!--inside-->]><?pi?><r/>", u"r"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(doc_.LoadXMLData(c.xml));
    EXPECT_EQ(RootName(), c.root);
  }
  // An empty document has no root and that is no error: the reference stays null and nothing is
  // recorded.
  ASSERT_TRUE(doc_.InitializeWrapper());
  Ref<engine::Node> none;
  doc_.GetRootElemetNode(none);
  EXPECT_FALSE(none) << "an empty document has no root";
  ExpectRecords(TakeRecords(), {});

  // InitializeWrapper is left out on purpose. The reference is null here too, but this time an
  // error is recorded.
  CTarvex_DomDoc uninitialized;
  uninitialized.GetRootElemetNode(none);
  EXPECT_FALSE(none);
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, 0, u"m_pXMLdata is NULL."}});
}

TEST_F(DomDocTest, RootLookupFailureIsRecorded) {
  const engine::Status kBroken = static_cast<engine::Status>(0x8000FFFFu);
  FaultyDocObject object;
  ASSERT_NE(object.faulty, nullptr);
  // The lookup starts at the document node, so this fault stops it at once; its status must reach
  // the record unchanged.
  object.faulty->failDocumentNode = kBroken;
  Ref<engine::Node> root;
  object.doc.GetRootElemetNode(root);
  EXPECT_FALSE(root);
  ExpectRecords(TakeRecords(), {{kDocUnit, kErrorLevel, kBroken, u"get_childNodes() failed."}});
}

TEST_F(DomDocTest, SelectNodesFromTheDocument) {
  ASSERT_TRUE(doc_.LoadXMLData(u"<r><a/><b/><a/></r>"));
  uint32_t code = 99;
  // Selects the two <a> elements and passes over the <b> between them.
  Ref<engine::NodeList> list = doc_.SelectNodesByXpath(u"/r/a", code);
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(list);
  int64_t length = 0;
  list->GetLength(length);
  EXPECT_EQ(length, 2);
  list = doc_.SelectNodesByXpath(u"/none", code);
  EXPECT_EQ(code, 0u) << "an empty selection is no failure";
  ExpectRecords(TakeRecords(), {});

  // One expression is malformed and one is null. The cast gives both elements of the list the same
  // type, which the loop needs.
  for (const char16_t* bad : {u"/r/[", static_cast<const char16_t*>(nullptr)}) {
    code = 99;
    EXPECT_FALSE(doc_.SelectNodesByXpath(bad, code));
    EXPECT_EQ(code, 1u);
    const std::vector<Record> records = TakeRecords();
    ASSERT_EQ(records.size(), 1u) << Dump(records);
    EXPECT_TRUE(engine::Failed(records[0].code));
    // A failed selection is recorded as a warning, and the null expression ends in the same
    // message as the malformed one.
    ExpectRecords(records, {{kDocUnit, kWarningLevel, records[0].code, u"selectNodes() failed."}});
  }
}

TEST_F(DomDocTest, ReinitializingGivesAnEmptyEngineDocument) {
  ASSERT_TRUE(doc_.LoadXMLData(u"<r/>"));
  SetAppData("kept");
  ASSERT_TRUE(doc_.InitializeWrapper());
  EXPECT_EQ(ChildCount(), 0);
  // Only the engine document is replaced. The application data is held apart from it and lasts
  // until SetAppDataDoc changes it.
  EXPECT_EQ(AppData(), "kept");
}

}  // namespace
}  // namespace tvx::test

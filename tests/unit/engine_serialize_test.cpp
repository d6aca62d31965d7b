// Serialization bytes and saving.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

// A document built the way the layer above builds one: declaration, root.
Ref<Document> Built(const char16_t* declaration) {
  // The checks here are non-fatal, so a failed step is reported and building goes on. With the
  // declaration used by most callers the tree serializes as the declaration, then
  // <cmd><a>1</a></cmd>.
  Ref<Document> doc = NewDocument();
  Ref<Node> docNode, pi, root, appended, a, text;
  EXPECT_EQ(doc->GetDocumentNode(docNode), kOk);
  EXPECT_EQ(doc->CreateProcessingInstruction(u"xml", declaration, pi), kOk);
  // The declaration has to go in before the root: the document node refuses one that would not be
  // its first child.
  EXPECT_EQ(docNode->AppendChild(pi.get(), appended), kOk);
  EXPECT_EQ(doc->CreateElement(u"cmd", root), kOk);
  EXPECT_EQ(docNode->AppendChild(root.get(), appended), kOk);
  EXPECT_EQ(doc->CreateElement(u"a", a), kOk);
  EXPECT_EQ(root->AppendChild(a.get(), appended), kOk);
  EXPECT_EQ(a->PutText(u"1"), kOk);
  return doc;
}

// Binary mode keeps CR LF pairs as they are on disk, so the result can be compared byte for byte.
// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EngineSerialize, WritesEachTopLevelNodeFollowedByCrLf) {
  const struct {
    const char* what;
    std::u16string source;  // empty: the built document
    std::string bytes;
  } cases[] = {
      {"built", u"", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<cmd><a>1</a></cmd>\r\n"},
      {"loaded", u"<?xml version=\"1.0\"?>\n<!--c-->\n<?p d?>\n<r a='x&quot;y'><e></e><t>&lt;&amp;&gt;</t></r>\n<!--z-->",
       "<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<?p d?>\r\n<r a=\"x&quot;y\"><e/><t>&lt;&amp;&gt;</t></r>\r\n<!--z-->\r\n"},
      {"no declaration", u"<r/>", "<r/>\r\n"},
      {"namespaces", u"<p:r xmlns:p='urn:x'><p:c/></p:r>", "<p:r xmlns:p=\"urn:x\"><p:c/></p:r>\r\n"},
  };
  // The "loaded" source separates its top-level nodes with a bare LF or nothing at all, yet each
  // comes out followed by CR LF. Attribute quotes become double and <e></e> shrinks to <e/>, while
  // the escapes in text stay.
  for (const auto& c : cases) {
    Ref<Document> doc = c.source.empty() ? Built(u"version=\"1.0\" encoding=\"utf-8\"") : Parse(c.source);
    ASSERT_TRUE(doc) << c.what;
    EXPECT_EQ(Serialized(*doc), c.bytes) << c.what;
  }
}

TEST(EngineSerialize, UsesTheDeclaredEncoding) {
  Ref<Document> doc = Built(u"version=\"1.0\" encoding=\"ISO-8859-1\"");
  Ref<Node> a = SelectFirst(*Root(*doc), u"a");
  // U+00E9 is the single byte E9 in ISO-8859-1. U+20AC has no byte there, so it must leave as the
  // decimal reference &#8364; (0x20AC is 8364) and not as a lost or replaced character.
  ASSERT_EQ(a->PutText(u"\u00e9\u20ac"), kOk);  // e-acute fits, the euro sign does not
  EXPECT_EQ(Serialized(*doc),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<cmd><a>\xe9&#8364;</a></cmd>\r\n");

  // The unknown name is accepted while the tree is built; it is refused only when bytes have to be
  // produced, by Serialize and Save alike.
  Ref<Document> unknown = Built(u"version=\"1.0\" encoding=\"no-such-charset\"");
  std::string bytes;
  EXPECT_TRUE(Failed(unknown->Serialize(bytes)));
  EXPECT_TRUE(Failed(unknown->Save(u"/tmp/never-written.xml")));
}

TEST(EngineSerialize, CDataHoldingItsEndMarkerStaysWellFormed) {
  Ref<Document> doc = Parse(u"<r/>");
  Ref<Node> cdata, appended;
  ASSERT_EQ(doc->CreateCDATASection(u"a]]>b", cdata), kOk);
  ASSERT_EQ(Root(*doc)->AppendChild(cdata.get(), appended), kOk);
  // Written as it is, the content would end the section at its own "]]>" and leave "b" outside.
  // The test does not fix how the writer avoids this, only that the bytes load again and give the
  // same text.
  const std::string bytes = Serialized(*doc);
  Ref<Document> again = NewDocument();
  bool ok = false;
  ASSERT_EQ(again->LoadUtf8(bytes.data(), bytes.size(), ok), kOk) << bytes;
  ASSERT_TRUE(ok) << bytes;
  EXPECT_EQ(TextOf(*Root(*again)), "a]]>b");
}

// libxml2 writes a declared URI as it is; a bare '&' would not read back.
TEST(EngineSerialize, NamespaceUrisWithAmpersandsReadBackTheSame) {
  // Counts the x elements whose namespace URI is exactly a&b, whatever prefix the document uses
  // for it. Starting at -1 keeps a query that gave no list apart from one that matched nothing.
  auto countInUri = [](Document& doc) {
    EXPECT_EQ(doc.SetProperty(u"SelectionNamespaces", u"xmlns:q='a&b'"), kOk);
    Ref<NodeList> found;
    int64_t length = -1;
    EXPECT_EQ(doc.SelectNodes(u"//q:x", found), kOk);
    if (found) {
      found->GetLength(length);
    }
    return length;
  };
  // The second pass sets an attribute before serializing, so the escaping is checked on an edited
  // tree as well as on one just loaded.
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "as loaded");
    Ref<Document> doc = Parse(u"<r xmlns:p=\"a&amp;b\"><p:x/></r>");
    if (edited) {
      ASSERT_EQ(Root(*doc)->SetAttribute(u"n", u"1"), kOk);
    }
    const std::string bytes = Serialized(*doc);
    EXPECT_NE(bytes.find("xmlns:p=\"a&amp;b\""), std::string::npos) << bytes;
    EXPECT_EQ(countInUri(*doc), 1);  // the tree keeps its URI
    Ref<Document> again = NewDocument();
    bool ok = false;
    ASSERT_EQ(again->LoadUtf8(bytes.data(), bytes.size(), ok), kOk) << bytes;
    ASSERT_TRUE(ok) << bytes;
    EXPECT_EQ(countInUri(*again), 1);
  }
}

TEST(EngineSerialize, SaveReplacesTheFileAndAFailureLeavesItIntact) {
  const std::string path = ::testing::TempDir() + "engine_save.xml";
  const std::u16string wide = platform::Utf8ToUtf16(path);
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the mode is set and the save begins.
  std::ofstream(path) << "old";
  chmod(path.c_str(), 0640);
  Ref<Document> doc = Built(u"version=\"1.0\" encoding=\"utf-8\"");
  ASSERT_EQ(doc->Save(wide.c_str()), kOk);
  EXPECT_EQ(ReadFile(path), Serialized(*doc));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The new content must arrive under the old file's permissions, here 0640, and not under those a
  // newly created file would get.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // With true as second argument an existing file is not replaced, and the status says why.
  EXPECT_EQ(doc->Save(wide.c_str(), true), kFileExists);

  EXPECT_TRUE(Failed(doc->Save(u"/nonexistent/dir/x.xml")));
  struct stat devFull{};
  // On Linux every write to this device fails for lack of space, which gives a save that opens its
  // target but cannot finish. Systems without the device skip the check.
  if (stat("/dev/full", &devFull) == 0) {
    EXPECT_TRUE(Failed(doc->Save(u"/dev/full")));
    struct stat after{};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    // A save that renamed a finished temporary file over its target would leave a regular file
    // here, so the type is read again afterwards.
    EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device must not be replaced";
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tvx::engine::test

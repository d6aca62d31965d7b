// Loading: what is accepted, what fails and how, and the shape of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "tests/unit/engine_test_support.h"

namespace tvx::engine::test {
namespace {

// Loads texts, byte buffers and files through a document and checks three things: the returned
// status with the ok flag, the recorded parse error, and the tree that results. Accepted inputs
// are mostly compared through child names, text and the serialization, which several tests parse
// again to show that nothing shifts on a round trip. Failing inputs are driven from tables; in the
// rejection table a zero code or line switches that check off. Files that a test needs are written
// to the temporary directory just before the load and removed at its end.
struct Rejected {
  const char* what;
  std::u16string text;
  int32_t code;  // 0: any parse-error code
  int32_t line;
};

// The library's own error number is added to a fixed base, so Code(76) is kParseErrorBase + 76.
// The sum is formed unsigned and cast afterwards, because the expected codes are held as int32_t.
constexpr int32_t Code(uint32_t libxmlError) {
  return static_cast<int32_t>(kParseErrorBase + libxmlError);
}

// A file URI for a local path (a drive path on Windows becomes one only with
// forward slashes).
std::u16string FileUri(const std::string& path) {
#ifdef _WIN32
  std::string uri = path;
  std::replace(uri.begin(), uri.end(), '\\', '/');
  return platform::Utf8ToUtf16("file:///" + uri);
#else
  return platform::Utf8ToUtf16("file://" + path);
#endif
}

TEST(EngineLoad, RejectsWhatIsNotWellFormedOrNamespaceWellFormed) {
  const Rejected cases[] = {
      {"unclosed", u"<a><b></a>", Code(76), 1},
      {"two roots", u"<a/>\n<b/>", Code(5), 2},
      {"empty", u"", 0, 0},
      {"undeclared element prefix", u"<p:a/>", Code(201), 1},
      {"undeclared attribute prefix", u"<a q:x='1'/>", Code(201), 1},
      {"duplicate after expansion", u"<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", 0, 1},
      {"undeclared entity", u"<a>&nope;</a>", 0, 1},
      {"bad character reference", u"<a>&#1;</a>", 0, 1},
      {"version without its digits", u"<?xml version='1.'?><a/>", Code(96), 1},
  };
  for (const Rejected& c : cases) {
    Ref<Document> doc = NewDocument();
    // The flag starts as the opposite of the expected result, so a load that never writes it is
    // caught.
    bool ok = true;
    EXPECT_EQ(doc->LoadXML(c.text.c_str(), ok), kFalse) << c.what;
    EXPECT_FALSE(ok) << c.what;
    const ParseError& e = doc->GetParseError();
    EXPECT_FALSE(e.reason.empty()) << c.what;
    // libxml2 ends its messages with a newline; the reason has to come without it.
    EXPECT_NE(e.reason.back(), u'\n') << c.what;
    // The mask clears the low 12 bits, so a code passes when it lies within 4096 of the base:
    // kParseErrorBase + 76 masks back to kParseErrorBase. This checks the rows whose exact code is
    // left open too.
    EXPECT_EQ(static_cast<uint32_t>(e.errorCode) & 0xFFFFF000u, kParseErrorBase) << c.what;
    if (c.code != 0) {
      EXPECT_EQ(e.errorCode, c.code) << c.what << " " << Utf8(e.reason);
    }
    if (c.line != 0) {
      EXPECT_EQ(e.line, c.line) << c.what;
    }
  }
}

// Well-formed documents that break a validity rule libxml2 checks on its
// own while it builds the tree still load: nothing is validated.
TEST(EngineLoad, ValidityFaultsDoNotFailTheLoad) {
  const std::pair<const char*, std::u16string> cases[] = {
      {"xml:id that is not an NCName", u"<a xmlns='http://z0' xml:id='23'><b/></a>"},
      {"an xml:id given twice", u"<a><b xml:id='x'/><c xml:id='x'/></a>"},
      {"an attribute that the DTD does not declare",
       u"<!DOCTYPE a [<!ELEMENT a EMPTY>]><a undeclared='1'/>"},
  };
  for (const auto& [what, text] : cases) {
    Ref<Document> doc = NewDocument();
    // Success is expected here, so the flag starts false and the load has to set it.
    bool ok = false;
    EXPECT_EQ(doc->LoadXML(text.c_str(), ok), kOk) << what << " " << Utf8(doc->GetParseError().reason);
    EXPECT_TRUE(ok) << what;
  }
}

TEST(EngineLoad, ParseErrorGivesLineAndColumn) {
  Ref<Document> doc = NewDocument();
  bool ok = true;
  // The status is not looked at; ok alone decides whether the error fields are worth reading.
  doc->LoadXML(u"<a>\n  <b>\n</a>", ok);
  ASSERT_FALSE(ok);
  EXPECT_EQ(doc->GetParseError().line, 3);
  EXPECT_GT(doc->GetParseError().column, 0);
}

// The parser reads a text in pieces of a few kilobytes: a text many pieces
// long, with characters of two to four bytes, an attribute value, a CDATA
// section and a comment longer than a piece, loads whole, and an error far
// into it is placed on its line.
TEST(EngineLoad, TextLongerThanTheParsersReadsLoadsWhole) {
  std::string body;
  const std::string longText(9000, 'v');
  body += "<a k=\"" + longText + "\"><![CDATA[" + longText + "]]><!--" + longText + "--></a>\n";
  for (int i = 0; i < 3000; ++i) {
    // The 0 to 6 leading x characters change the length from line to line, so the 2, 3 and 4 byte
    // characters fall at shifting offsets and a piece may end inside one.
    body += "<i n=\"" + std::to_string(i) + "\">" + std::string(static_cast<size_t>(i % 7), 'x') +
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</i>\n";
  }
  const std::string text = "<r>" + body + "</r>";
  Ref<Document> doc = NewDocument();
  bool ok = false;
  ASSERT_EQ(doc->LoadBytes(text.data(), text.size(), ok), kOk);
  ASSERT_TRUE(ok);
  std::string expected = text;
  // The newlines between the elements are white-space-only text and are dropped on load, so the
  // expected text loses them. The serializer then adds a single line end after the root.
  expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
  EXPECT_EQ(Serialized(*doc), expected + "\r\n");

  // The same document is loaded a second time, so this also shows that a failing load after a good
  // one reports its own error.
  const std::string broken = "<r>" + body + "<b></c></r>";
  ASSERT_EQ(doc->LoadBytes(broken.data(), broken.size(), ok), kFalse);
  EXPECT_EQ(doc->GetParseError().line, 3002);
}

TEST(EngineLoad, UnreadableFileFailsWithReason) {
  Ref<Document> doc = NewDocument();
  bool ok = true;
  EXPECT_EQ(doc->Load(u"/nonexistent/dir/file.xml", ok), kFalse);
  EXPECT_FALSE(ok);
  // A file that cannot be opened is reported through the same parse error object, but with a code
  // made from the system error instead of one in the parser's range.
  EXPECT_EQ(doc->GetParseError().errorCode, FileErrorStatus(ENOENT));
  EXPECT_NE(Utf8(doc->GetParseError().reason).find("No such file"), std::string::npos);
}

TEST(EngineLoad, WhiteSpaceTextIsDroppedOutsidePreserve) {
  // One input covers each case: a holds only a space and becomes empty, b keeps its spaces because
  // they surround a letter, q inherits preserve from p, d switches back to default, and a CDATA
  // section holding one space is kept.
  Ref<Document> doc = Parse(
      u"<r>\n  <a> </a>\n  <b> x </b>\n"
      u"  <p xml:space='preserve'> <q> </q><d xml:space='default'> </d></p>\n"
      u"  <c><![CDATA[ ]]></c>\n</r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(Serialized(*doc),
            "<r><a/><b> x </b><p xml:space=\"preserve\"> <q> </q><d xml:space=\"default\"/></p>"
            "<c><![CDATA[ ]]></c></r>\r\n");
}

TEST(EngineLoad, DeclarationBecomesTheFirstChild) {
  Ref<Document> doc = Parse(u"<?xml version='1.0' encoding='ISO-8859-1'?><!--c--><r/>");
  ASSERT_TRUE(doc);
  Ref<Node> docNode;
  ASSERT_EQ(doc->GetDocumentNode(docNode), kOk);
  // The XML declaration appears as an ordinary child named xml, ahead of the comment that follows
  // it in the text.
  EXPECT_EQ(ChildNames(*docNode), (std::vector<std::string>{"xml", "#comment", "r"}));
  Ref<Node> decl;
  ASSERT_EQ(docNode->GetFirstChild(decl), kOk);
  int32_t type = 0;
  decl->GetNodeType(type);
  EXPECT_EQ(type, kProcessingInstructionNode);
  std::u16string value;
  bool isNull = true;
  ASSERT_EQ(decl->GetNodeValue(value, isNull), kOk);
  // The value is the declaration's content as it was written, single quotes and encoding name
  // included, although the text itself was handed over as UTF-16.
  EXPECT_EQ(Utf8(value), "version='1.0' encoding='ISO-8859-1'");
}

TEST(EngineLoad, TextIgnoresItsDeclaredEncodingAndFilesHonourIt) {
  // UTF-16 text whose declaration names another encoding.
  Ref<Document> doc = Parse(u"<?xml version='1.0' encoding='UTF-16'?><r>\u00e9</r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(TextOf(*Root(*doc)), "\u00e9");

  const std::string path = ::testing::TempDir() + "engine_latin1.xml";
  // The single byte E9 is é in ISO-8859-1 but is no complete UTF-8 sequence, so the load can only
  // give é by following the declaration. The stream is a temporary: it is flushed and closed at
  // the end of this statement, before the load opens the file.
  std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>";
  Ref<Document> file = NewDocument();
  bool ok = false;
  ASSERT_EQ(file->Load(platform::Utf8ToUtf16(path).c_str(), ok), kOk);
  ASSERT_TRUE(ok);
  EXPECT_EQ(TextOf(*Root(*file)), "\u00e9");
  std::remove(path.c_str());
}

TEST(EngineLoad, ByteOrderMarkContradictingTheDeclarationFails) {
  const std::string path = ::testing::TempDir() + "engine_bom.xml";
  // The first three bytes mark the file as UTF-8 while the declaration names ISO-8859-1; the load
  // must refuse the conflict instead of picking one of the two.
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>";
  Ref<Document> doc = NewDocument();
  bool ok = true;
  EXPECT_EQ(doc->Load(platform::Utf8ToUtf16(path).c_str(), ok), kFalse);
  EXPECT_FALSE(ok);
  std::remove(path.c_str());
}

TEST(EngineLoad, DocumentTypeIsHiddenButSerialized) {
  Ref<Document> doc = Parse(
      u"<!DOCTYPE r [<!ENTITY e 'ent'><!-- inner --><?pi inner?>]><r>&e;</r>");
  ASSERT_TRUE(doc);
  Ref<Node> docNode;
  ASSERT_EQ(doc->GetDocumentNode(docNode), kOk);
  EXPECT_EQ(ChildNames(*docNode), (std::vector<std::string>{"r"}));
  Ref<NodeList> found;
  // The comment and the processing instruction inside the document type must not be reachable by
  // XPath, and the document type itself must not show up among the top-level nodes. An empty
  // result or the root alone is accepted for each query.
  for (const char16_t* xpath : {u"//comment()", u"//processing-instruction()", u"/node()"}) {
    ASSERT_EQ(doc->SelectNodes(xpath, found), kOk);
    std::vector<std::string> names = Names(*found);
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"r"}) << Utf8(xpath);
  }
  EXPECT_EQ(TextOf(*Root(*doc)), "ent");
  const std::string bytes = Serialized(*doc);
  // Searching backwards from position 0 can only match at the start, so this tests that the output
  // begins with the document type.
  EXPECT_EQ(bytes.rfind("<!DOCTYPE r [", 0), 0u) << bytes;
  // The internal entity was replaced by its text while loading, so the root is written with ent
  // and not with the reference, although its declaration remains.
  EXPECT_NE(bytes.find("]>\r\n<r>ent</r>\r\n"), std::string::npos) << bytes;
}

TEST(EngineLoad, TopLevelNodesKeepTheirOrderAroundTheDocumentType) {
  // The document type has no node in the tree, so its place among its neighbours has to be
  // remembered separately. The rows put it after a comment, first, and between a comment and the
  // root; each top-level node is written on a line of its own.
  const struct {
    const char16_t* text;
    const char* written;
  } cases[] = {
      {u"<?xml version='1.0'?><!--a--><!DOCTYPE r><?p x?><!--b--><r/><!--c-->",
       "<?xml version='1.0'?>\r\n<!--a-->\r\n<!DOCTYPE r>\r\n<?p x?>\r\n<!--b-->\r\n<r/>\r\n<!--c-->\r\n"},
      {u"<!DOCTYPE r><!--b--><r/>", "<!DOCTYPE r>\r\n<!--b-->\r\n<r/>\r\n"},
      {u"<!--a--><!DOCTYPE r><r/>", "<!--a-->\r\n<!DOCTYPE r>\r\n<r/>\r\n"},
  };
  for (const auto& c : cases) {
    Ref<Document> doc = Parse(c.text);
    ASSERT_TRUE(doc) << Utf8(c.text);
    EXPECT_EQ(Serialized(*doc), c.written);
  }
  // When the node after it goes, the document type stays before the root.
  Ref<Document> doc = Parse(u"<!DOCTYPE r><!--b--><r/>");
  ASSERT_TRUE(doc);
  Ref<Node> docNode, comment, removed;
  ASSERT_EQ(doc->GetDocumentNode(docNode), kOk);
  ASSERT_EQ(docNode->GetFirstChild(comment), kOk);
  ASSERT_EQ(docNode->RemoveChild(comment.get(), removed), kOk);
  // Both references to the removed comment are dropped first, so the document type's position
  // cannot depend on the test still holding that node.
  comment.reset();
  removed.reset();
  EXPECT_EQ(Serialized(*doc), "<!DOCTYPE r>\r\n<r/>\r\n");
}

TEST(EngineLoad, CDataSectionsKeepTheirBoundaries) {
  // White space between two sections is dropped without joining them, an empty section still
  // counts as a child with an empty value, and a section that comes from an entity's text stays
  // apart from the ones on either side.
  const struct {
    const char16_t* text;
    std::vector<std::string> children;  // names, then values below
    std::vector<std::string> values;
  } cases[] = {
      {u"<v><![CDATA[one]]><![CDATA[two]]></v>", {"#cdata-section", "#cdata-section"}, {"one", "two"}},
      {u"<v><![CDATA[one]]> \n <![CDATA[two]]></v>", {"#cdata-section", "#cdata-section"}, {"one", "two"}},
      {u"<v>a<![CDATA[one]]>b<![CDATA[two]]><![CDATA[]]></v>",
       {"#text", "#cdata-section", "#text", "#cdata-section", "#cdata-section"}, {"a", "one", "b", "two", ""}},
      {u"<!DOCTYPE v [<!ENTITY e '<![CDATA[in]]>'>]><v><![CDATA[one]]>&e;<![CDATA[two]]></v>",
       {"#cdata-section", "#cdata-section", "#cdata-section"}, {"one", "in", "two"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    Ref<Document> doc = Parse(c.text);
    ASSERT_TRUE(doc);
    Ref<Node> root = Root(*doc);
    EXPECT_EQ(ChildNames(*root), c.children);
    std::vector<std::string> values;
    Ref<Node> child, next;
    // The comma runs after the assignment to s, so s holds the status of the step and child then
    // moves on. After the last sibling the loop ends on s before child is used again.
    for (Status s = root->GetFirstChild(child); s == kOk; s = child->GetNextSibling(next), child = next) {
      std::u16string value;
      bool isNull = false;
      ASSERT_EQ(child->GetNodeValue(value, isNull), kOk);
      values.push_back(Utf8(value));
    }
    EXPECT_EQ(values, c.values);
    // Written and read again, the sections are the same.
    Ref<Document> again = Parse(platform::Utf8ToUtf16(Serialized(*doc)));
    ASSERT_TRUE(again);
    EXPECT_EQ(ChildNames(*Root(*again)), c.children);
  }
}

// External entities are not read: their references stay, without content,
// and are written back as they were.
TEST(EngineLoad, ExternalEntitiesAreLeftUnread) {
  const std::string secret = ::testing::TempDir() + "engine_unread.txt";
  // The file really exists and holds a marker word, so if an entity were read after all, the word
  // would turn up in the output.
  std::ofstream(secret) << "SECRET";
  const std::u16string file = FileUri(secret);
  // An unresolved reference appears as a child named after its entity and adds nothing to the
  // root's text, so a&s;b gives ab. After an unread parameter entity the later declaration of l is
  // ignored and &l; stays a reference; with standalone='yes' it is processed and expands. In the
  // nested row &#37; is a percent sign, so the reference to p only comes into being when d is
  // expanded.
  const struct {
    const char* what;
    std::u16string text;
    std::vector<std::string> children;  // of the root
    std::string rootText;
    std::vector<std::string> written;   // parts of the serialization
  } cases[] = {
      {"general entity in content", u"<!DOCTYPE r [<!ENTITY s SYSTEM '" + file + u"'>]><r>a&s;b<e/>&s;</r>",
       {"#text", "s", "#text", "e", "s"}, "ab", {"<r>a&s;b<e/>&s;</r>"}},
      {"general entity inside an internal one",
       u"<!DOCTYPE r [<!ENTITY s SYSTEM '" + file + u"'><!ENTITY i 'x&s;y'>]><r>&i;</r>",
       {"#text", "s", "#text"}, "xy", {"<r>x&s;y</r>"}},
      {"parameter entity: later declarations are not processed",
       u"<!DOCTYPE r [<!ENTITY e 'before'><!ENTITY % p SYSTEM '" + file +
           u"'>%p;<!ENTITY l 'later'><!ATTLIST r xmlns CDATA 'urn:d'>]><r>&e;&l;</r>",
       {"#text", "l"}, "before", {"%p;<!ENTITY l \"later\">", "<r>before&l;</r>"}},
      {"parameter entity, standalone document",
       u"<?xml version='1.0' standalone='yes'?><!DOCTYPE r [<!ENTITY % p SYSTEM '" + file +
           u"'>%p;<!ENTITY l 'later'>]><r>&l;</r>",
       {"#text"}, "later", {"%p;", "<r>later</r>"}},
      {"internal parameter entity: written back as the reference",
       u"<!DOCTYPE r [<!ENTITY % pe \"<!ENTITY e1 'text'><!--c-->\">%pe;<!--after-->]><r>&e1;&u;</r>",
       {"#text", "u"}, "text", {"%pe;<!--after-->", "<r>text&u;</r>"}},
      {"parameter entity inside a declaration that a parameter entity's text gives",
       u"<!DOCTYPE r [<!ENTITY % p SYSTEM '" + file + u"'><!ENTITY % d \"<!ENTITY l 'v' &#37;p;>\">%d;]>"
       u"<r>&l;</r>",
       {"#text"}, "v", {"%d;", "<r>v</r>"}},
      {"undeclared entity after a parameter entity reference",
       u"<!DOCTYPE r [<!ENTITY % p SYSTEM '" + file + u"'>%p;]><r>&u;</r>", {"u"}, "", {"<r>&u;</r>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Document> doc = NewDocument();
    bool ok = false;
    doc->LoadXML(c.text.c_str(), ok);
    ASSERT_TRUE(ok) << Utf8(doc->GetParseError().reason);
    Ref<Node> root = Root(*doc);
    EXPECT_EQ(ChildNames(*root), c.children);
    EXPECT_EQ(TextOf(*root), c.rootText);
    Ref<NodeList> nodes;
    ASSERT_EQ(root->SelectNodes(u"node()", nodes), kOk);
    int64_t length = 0;
    ASSERT_EQ(nodes->GetLength(length), kOk);
    // XPath does not select entity references, so only the names starting with # and the element e
    // are counted. In the first row the children are #text, s, #text, e, s and the expected length
    // is 3.
    EXPECT_EQ(length, static_cast<int64_t>(std::count_if(c.children.begin(), c.children.end(), [](const std::string& n) {
                return n[0] == '#' || n == "e";
              })));
    const std::string written = Serialized(*doc);
    EXPECT_EQ(written.find("SECRET"), std::string::npos);
    for (const std::string& part : c.written) EXPECT_NE(written.find(part), std::string::npos) << written;
    Ref<Document> again = Parse(platform::Utf8ToUtf16(written));
    ASSERT_TRUE(again) << written;
    // Writing, parsing and writing again must reproduce the same text, so references and the
    // document type lose nothing on the way.
    EXPECT_EQ(Serialized(*again), written);
  }
  // An entity reference node: kind 5, its name, no value and no children;
  // it is copied with its element.
  Ref<Document> doc = Parse(u"<!DOCTYPE r [<!ENTITY s SYSTEM '" + file + u"'>]><r>&s;</r>");
  ASSERT_TRUE(doc);
  Ref<Node> reference, none, copy;
  ASSERT_EQ(Root(*doc)->GetFirstChild(reference), kOk);
  int32_t type = 0;
  ASSERT_EQ(reference->GetNodeType(type), kOk);
  EXPECT_EQ(type, kEntityReferenceNode);
  EXPECT_EQ(NameOf(*reference), "s");
  EXPECT_EQ(reference->GetFirstChild(none), kFalse);
  std::u16string value;
  bool isNull = false;
  ASSERT_EQ(reference->GetNodeValue(value, isNull), kOk);
  EXPECT_TRUE(value.empty());
  // A deep copy must carry the unresolved reference over as a reference, since there is no content
  // to copy in its place.
  ASSERT_EQ(Root(*doc)->CloneNode(true, copy), kOk);
  EXPECT_EQ(ChildNames(*copy), std::vector<std::string>{"s"});
  std::remove(secret.c_str());
}

TEST(EngineLoad, HostileInputsFailCleanly) {
  const std::string secret = ::testing::TempDir() + "engine_secret.txt";
  std::ofstream(secret) << "SECRET";
  const std::u16string file = FileUri(secret);
  std::u16string deep;
  for (int i = 0; i < 5000; ++i) deep += u"<a>";
  // Every level names the level below ten times: l0 has 3 characters, l1 has 30, and l12 would
  // have 3 x 10^12.
  std::u16string laughs = u"<!DOCTYPE l [<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 12; ++i) {
    laughs += u"<!ENTITY l" + platform::Utf8ToUtf16(std::to_string(i)) + u" '";
    for (int j = 0; j < 10; ++j) laughs += u"&l" + platform::Utf8ToUtf16(std::to_string(i - 1)) + u";";
    laughs += u"'>";
  }
  laughs += u"]><l>&l12;</l>";
  const std::u16string quadratic = [] {
    // This one grows without nesting: 20,000 references to a 200,000 character entity would give 4
    // x 10^9 characters.
    std::u16string big(200000, u'x');
    std::u16string body;
    for (int i = 0; i < 20000; ++i) body += u"&e;";
    return u"<!DOCTYPE q [<!ENTITY e '" + big + u"'>]><q>" + body + u"</q>";
  }();
  // XML forbids a reference to an external entity in an attribute value, directly or through
  // another entity, and a reference to an unparsed entity in content. These therefore fail, where
  // an external entity in content loads with its reference kept.
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"external entity in attribute", u"<!DOCTYPE r [<!ENTITY s SYSTEM '" + file + u"'>]><r a='&s;'/>"},
      {"external entity in attribute, through an internal one",
       u"<!DOCTYPE r [<!ENTITY s SYSTEM '" + file + u"'><!ENTITY i '&s;'>]><r a='&i;'/>"},
      {"unparsed entity in content",
       u"<!DOCTYPE r [<!NOTATION n SYSTEM 'n'><!ENTITY u SYSTEM '" + file + u"' NDATA n>]><r>&u;</r>"},
      {"billion laughs", laughs},
      {"quadratic blow-up", quadratic},
      {"too deep", deep},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    Ref<Document> doc = NewDocument();
    bool ok = true;
    const Status s = doc->LoadXML(c.text.c_str(), ok);
    EXPECT_EQ(s, kFalse) << c.what;
    EXPECT_FALSE(ok) << c.what;
    EXPECT_FALSE(doc->GetParseError().reason.empty()) << c.what;
    EXPECT_EQ(Serialized(*doc).find("SECRET"), std::string::npos) << c.what;
    // The time limit shows that the growing inputs are refused early and not after being expanded.
    // The measured span includes building and serializing the document.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
  }
  std::remove(secret.c_str());
}

}  // namespace
}  // namespace tvx::engine::test

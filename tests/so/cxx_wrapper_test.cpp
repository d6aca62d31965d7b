// The C++ header: every owner releases what it holds exactly once; strings,
// byte blocks and node arrays come through the two-call protocols, in UTF-16
// or UTF-8; failures come back as the library's codes, and the value of a
// failed result is never handed out; walking a document writes no record.
//
// The release functions are interposed in this executable: the header's calls
// reach the counters below, which forward to the library.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <zyrkaltarvex.hpp>

#include "tests/support/capture.h"

namespace {

// Keyed by address alone, for node and document handles alike, so a handle that reuses a released
// address inherits the old count unless Obtained() erases it first.
std::map<const void*, int> g_released;  // handle -> calls of any release function
// Counts node releases by number, whatever the address, so a test can catch a release of a handle
// it never saw. A DeleteNode call on a null handle would count here too.
int g_nodeReleases = 0;

// Finds the definition of a symbol that comes after this executable in the lookup order, which is
// the library's own function. A default lookup would find the wrapper below again and recurse
// without end.
template <class Fn>
Fn Next(const char* name) {
  static_assert(sizeof(Fn) == sizeof(void*));
  void* sym = dlsym(RTLD_NEXT, name);
  if (!sym) std::abort();
  Fn fn;
  // Copying the bytes turns the object pointer from dlsym into a function pointer without a cast
  // between the two kinds; the static_assert above guarantees that the sizes agree.
  std::memcpy(&fn, &sym, sizeof fn);
  return fn;
}

}  // namespace

extern "C" {
// Bears the library's C name, so the header's calls bind here. The real function is looked up
// once, on the first call, and the count is taken before forwarding, while the handle is still
// valid.
void DeleteNode(PNODE node) {
  static auto real = Next<void (*)(PNODE)>("DeleteNode");
  ++g_released[node];
  ++g_nodeReleases;
  real(node);
}
// Leaves g_nodeReleases alone, so tests that compare node totals are not disturbed by a document
// going away.
void DeleteDoc(HTVXDOC doc) {
  static auto real = Next<void (*)(HTVXDOC)>("DeleteDoc");
  ++g_released[doc];
  real(doc);
}
void xpCloseDoc(HTVXDOC doc) {
  static auto real = Next<void (*)(HTVXDOC)>("xpCloseDoc");
  ++g_released[doc];
  real(doc);
}
}

namespace {

using namespace zyrkaltarvex;

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives each test a fresh document and its root element. The order of the members matters: they
// are destroyed in reverse, so the root handle is released before the document it belongs to.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Later tests rely on this shape: four element children (a, b, a, e), two attributes (k, then
    // j), one character outside the basic plane in b, and an e with no content.
    auto d = Document::fromBytes(AsBytes("<cmd k=\"v\" j=\"w\"><a>1</a><b>\xF0\x9F\x98\x80</b><a>3</a><e/></cmd>"), true);
    ASSERT_TRUE(d) << d.code();
    doc = std::move(d.value());
    auto r = doc.root();
    ASSERT_TRUE(r) << r.code();
    root = std::move(r.value());
    // Parsing and the move assignments above may already have released handles; clearing last
    // makes each test start from zero.
    g_released.clear();
    g_nodeReleases = 0;
  }
  // Starts counting afresh for a handle just obtained: a handle's block may
  // come back from its document's pool under an address released before.
  static void Obtained(const void* h) { g_released.erase(h); }
  // Looks up with find() because operator[] would insert an entry and could not be used in a const
  // method. A handle never released reads as 0.
  int Released(const void* h) const {
    auto it = g_released.find(h);
    return it == g_released.end() ? 0 : it->second;
  }

  Document doc;
  Node root;
};

// ------------------------------------------------------------ single owners

TEST_F(WrapperTest, NodeOwnerReleasesOnceAndNotAfterMoveOrRelease) {
  // Declared outside the block so that the count can be read once both owners are gone; after that
  // the pointer serves only as a map key.
  PNODE held = nullptr;
  {
    Node first = root.firstChild().value();
    held = first.get();
    Obtained(held);
    // Both owners leave scope at the brace below, but only the second still holds the handle, so
    // exactly one release must follow.
    Node moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(Released(held), 0);
  }
  EXPECT_EQ(Released(held), 1);

  // Move assignment releases the handle it replaces, once.
  Node a = root.firstChild().value();
  Node b = root.parent().value();
  PNODE aHandle = a.get(), bHandle = b.get();
  Obtained(aHandle);
  Obtained(bHandle);
  // Afterwards a owns bHandle and b is empty: aHandle has been released once and bHandle not yet.
  a = std::move(b);
  EXPECT_EQ(Released(aHandle), 1);
  EXPECT_EQ(Released(bHandle), 0);
  a.reset();
  EXPECT_EQ(Released(bHandle), 1);
  a.reset();  // empty: nothing more
  EXPECT_EQ(Released(bHandle), 1);

  // release() hands the handle over: the owner no longer frees it.
  Node c = root.firstChild().value();
  PNODE given = c.release();
  Obtained(given);
  c.reset();
  EXPECT_EQ(Released(given), 0);
  // The test owns the handle now and has to free it itself; this direct call passes through the
  // same counter.
  DeleteNode(given);
  EXPECT_EQ(Released(given), 1);
}

TEST_F(WrapperTest, DocumentOwnersReleaseOnce) {
  HTVXDOC flat = nullptr, xp = nullptr;
  {
    Document d = Document::create(u"cmd").value();
    flat = d.get();
    Document other = std::move(d);
    // The result object outlives the owner moved out of it, so its emptied value is destroyed
    // second and must not close the document again.
    auto x = XpDocument::create(u"root");
    ASSERT_TRUE(x) << x.code();
    XpDocument moved = std::move(x.value());
    xp = moved.get();
    EXPECT_EQ(Released(flat) + Released(xp), 0);
  }
  EXPECT_EQ(Released(flat), 1);
  EXPECT_EQ(Released(xp), 1);
}

// ---------------------------------------------------------------- node lists

TEST_F(WrapperTest, EveryListedHandleIsReleasedOnce) {
  // The lambdas capture nothing and so convert to plain function pointers, which lets one table
  // hold every way of getting a list. The size is what the fixture's document yields: "//a | //@*"
  // gives two a elements plus two attributes, 4.
  struct Case {
    const char* what;
    Result<NodeList> (*list)(const Document&, const Node&);
    size_t size;
  } cases[] = {
      {"children", [](const Document&, const Node& r) { return r.children(); }, 4},
      {"children(a)", [](const Document&, const Node& r) { return r.children(u"a"); }, 2},
      {"attributes", [](const Document&, const Node& r) { return r.attributes(); }, 2},
      {"element select", [](const Document&, const Node& r) { return r.select(u"*"); }, 4},
      {"document select", [](const Document& d, const Node&) { return d.select(u"//a | //@*"); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_released.clear();
    g_nodeReleases = 0;
    // A handle listed twice would collapse into one entry, so comparing the set's size with the
    // expected count also proves the handles distinct.
    std::set<PNODE> handles;
    {
      auto list = c.list(doc, root);
      ASSERT_TRUE(list) << list.code();
      ASSERT_EQ(list->size(), c.size);
      for (const Node& n : list.value()) handles.insert(n.get());
      EXPECT_EQ(handles.size(), c.size);
      EXPECT_EQ(g_nodeReleases, 0);
    }
    // The total and the per-handle counts work together: for children(a), two releases in all and
    // one for each of two handles leave no room for a stray release.
    EXPECT_EQ(g_nodeReleases, static_cast<int>(c.size));
    for (PNODE h : handles) EXPECT_EQ(Released(h), 1);
  }
}

TEST_F(WrapperTest, ChildElementIterationReleasesEachChildOnce) {
  std::vector<std::u16string> names;
  for (const Node& child : root.elements()) names.push_back(child.name().value());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"a", u"e"}));
  EXPECT_EQ(g_nodeReleases, 4);

  // Moving the node out of the temporary list keeps its handle alive after the list is destroyed
  // at the end of the statement.
  const Node leaf = std::move(root.children(u"e").value()[0]);
  g_nodeReleases = 0;
  for (const Node& none : leaf.elements()) ADD_FAILURE() << "unexpected child " << none.get();
  EXPECT_EQ(g_nodeReleases, 0);

  // The parent may be a temporary that is gone before the loop starts.
  names.clear();
  // The loop keeps the range object alive but, before C++23, not the result that root() returned,
  // so the range has to hold whatever it needs by itself.
  for (const Node& child : doc.root()->elements()) names.push_back(child.name().value());
  EXPECT_EQ(names.size(), 4u);
}

// ---------------------------------------------------------- strings, codes

TEST_F(WrapperTest, StringsComeThroughTheTwoCallProtocol) {
  const NodeList children = root.children().value();
  EXPECT_EQ(children[0].value().value(), u"1");
  // One code point, but two UTF-16 units, so a length counted in characters would cut it short.
  EXPECT_EQ(children[1].value().value(), u"\U0001F600");  // a surrogate pair
  // An element without content has an empty value, and that is a success, not a failure.
  EXPECT_EQ(children[3].value().value(), u"");
  auto emptyText = children[3].text();
  EXPECT_TRUE(emptyText) << emptyText.code();
  EXPECT_EQ(emptyText.value(), u"");
  // The text of an element joins that of its descendants in document order: "1", the emoji, "3",
  // and nothing from e.
  EXPECT_EQ(root.text().value(), u"1\U0001F6003");
  EXPECT_EQ(root.attributes().value()[1].nodeValue().value(), u"w");
}

TEST_F(WrapperTest, FailuresCarryTheLibraryCode) {
  EXPECT_EQ(Document::fromFile(u"/nonexistent/x.xml").code(), RC_FAILED);
  // Loading from bytes has its own code for broken markup; loading a file reports RC_FAILED for
  // it, and the details come from lastLoadFailure().
  EXPECT_EQ(Document::fromBytes(AsBytes("<cmd><a>"), true).code(), RC_XML_MALFORMED);
  // A valid expression that matches nothing and an expression that does not parse are told apart
  // by their codes. evaluate() differs: there an empty node set is a success.
  EXPECT_EQ(root.select(u"nothing").code(), RC_NO_MATCH);
  EXPECT_EQ(root.select(u"//[").code(), RC_FAILED);
  const Node leaf = std::move(root.children(u"e").value()[0]);
  auto none = leaf.firstChild();
  EXPECT_EQ(none.code(), RC_FAILED);
  EXPECT_FALSE(std::move(none).value_or(Node()));
  EXPECT_EQ(root.setValue(u"x").code(), RC_OK);
}

// A failed result has no value to give: value() and -> stop the program with
// the code instead of handing out an empty value; value_or() is the quiet way.
TEST_F(WrapperTest, ValueOfAFailedResultAborts) {
  auto missing = Document::fromFile(u"/nonexistent/x.xml");
  ASSERT_FALSE(missing);
  // EXPECT_DEATH runs the statement in a child process, so the abort does not end this test. The
  // pattern is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH((void)missing.value(), "value\\(\\) of a failed result \\(code 1\\)");
  EXPECT_DEATH((void)missing->root(), "failed result");
  const Node leaf = std::move(root.children(u"e").value()[0]);
  // nodeValue() fails for an element, whereas value() on the same empty element succeeds with an
  // empty string.
  EXPECT_DEATH((void)leaf.nodeValue().value(), "failed result");
  EXPECT_EQ(leaf.nodeValue().value_or(u"fallback"), u"fallback");
  // A successful result ignores the fallback: two a elements come back, not the empty list.
  EXPECT_EQ(root.children(u"a").value_or(NodeList{}).size(), 2u);
}

// ------------------------------------------------------------------ UTF-8

TEST_F(WrapperTest, Utf8InAndOutBesideUtf16) {
  // Six bytes in UTF-8 but four units in UTF-16; the value below is eight bytes and also four
  // units. Mixing up the two lengths would show in the comparisons.
  const std::string name = "gr\xC3\xBC\xC3\x9F";              // grüß
  const std::string value = "\xE2\x82\xAC \xF0\x9F\x98\x80";  // € and a pair
  auto child = root.createChild(name, value);
  ASSERT_TRUE(child) << child.code();
  EXPECT_EQ(child->name().value(), u"gr\u00FC\u00DF");
  EXPECT_EQ(child->nameUtf8().value(), name);
  EXPECT_EQ(child->value().value(), u"\u20AC \U0001F600");
  EXPECT_EQ(child->valueUtf8().value(), value);
  ASSERT_TRUE(child->setAttribute("k\xC3\xA9", "v\xC3\xA9"));
  EXPECT_EQ(child->attributes().value()[0].nodeValue().value(), u"v\u00E9");
  // The UTF-8 name must be converted before the lookup to match the child just created.
  EXPECT_EQ(root.children(name).value().size(), 1u);
  EXPECT_EQ(doc.select("//" + name).value().size(), 1u);
  EXPECT_EQ(child->textUtf8().value(), value);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(value).value()).value(), value);
  EXPECT_EQ(Utf8ToUtf16("").value(), u"");

  auto made = Document::create("r\xC3\xB6\xC3\xB6t");
  ASSERT_TRUE(made) << made.code();
  EXPECT_EQ(made->root()->nameUtf8().value(), "r\xC3\xB6\xC3\xB6t");
}

// Malformed UTF-8 is refused before the library is asked: nothing changes.
TEST_F(WrapperTest, MalformedUtf8IsRefusedAndChangesNothing) {
  const char* const malformed[] = {
      "\xC0\x80",          // overlong NUL
      "\xED\xA0\x80",      // an encoded surrogate
      "a\xE2\x82",         // cut short
      "\xFF",              // never a lead byte
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
  };
  const Node first = std::move(root.children().value()[0]);
  for (const char* bad : malformed) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(first.setValue(std::string_view(bad)).code(), RC_FAILED);
    EXPECT_EQ(first.setAttribute(std::string_view(bad), "v").code(), RC_FAILED);
    EXPECT_EQ(root.createChild(std::string_view(bad)).code(), RC_FAILED);
    // The name is good and only the value is bad, so a child created before the value was checked
    // would remain; the count of 4 below rules that out.
    EXPECT_EQ(root.createChild("ok", std::string_view(bad)).code(), RC_FAILED);
    EXPECT_EQ(Utf8ToUtf16(bad).code(), RC_FAILED);
  }
  EXPECT_EQ(first.value().value(), u"1");
  EXPECT_EQ(first.attributes().value().size(), 0u);
  EXPECT_EQ(root.children().value().size(), 4u);
  // The other direction is checked too: a lone surrogate has no UTF-8 form.
  EXPECT_EQ(Utf16ToUtf8(String(1, TVCHAR(0xD800))).code(), RC_FAILED);  // unpaired surrogate
}

// ------------------------------------------------------------ evaluation

TEST_F(WrapperTest, EvaluateGivesEveryResultType) {
  // Each row holds one result read through every accessor, following the XPath conversions. "//a"
  // selects "1" and "3": its string is that of the first node, "1", its number is 1, and it is
  // true because it is not empty. "/cmd/a = '3'" is true because one of the nodes matches.
  struct Case {
    const char* xpath;
    uint32_t type;
    bool boolean;
    double number;
    const char* string;
    uint64_t nodes;
  } cases[] = {
      {"count(//a)", TVX_RESULT_NUMBER, true, 2, "2", 0},
      {"string(/cmd/a[2])", TVX_RESULT_STRING, true, 3, "3", 0},
      {"/cmd/a = '3'", TVX_RESULT_BOOLEAN, true, 1, "true", 0},
      {"//a", TVX_RESULT_NODESET, true, 1, "1", 2},
      {"//nothing", TVX_RESULT_NODESET, false, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xpath);
    // The expressions in the table are absolute, so the document and the root element must give
    // the same answers.
    for (bool fromDocument : {true, false}) {
      auto result = fromDocument ? doc.evaluate(c.xpath) : root.evaluate(c.xpath);
      ASSERT_TRUE(result) << result.code();
      EXPECT_EQ(result->type().value(), c.type);
      EXPECT_EQ(result->boolean().value(), c.boolean);
      const double number = result->number().value();
      // An empty string converts to NaN, which differs even from itself; the row's number field is
      // not used in that case.
      if (c.string[0] == '\0') {
        EXPECT_NE(number, number);  // NaN
      } else {
        EXPECT_EQ(number, c.number);
      }
      EXPECT_EQ(result->stringUtf8().value(), c.string);
      EXPECT_EQ(result->size().value(), c.nodes);
      const NodeList nodes = result->nodes().value();
      // Results that are not node sets still give a list, an empty one, rather than a failure. The
      // size must be settled before index 1 is read below.
      ASSERT_EQ(nodes.size(), c.nodes);
      if (c.nodes != 0) {
        EXPECT_EQ(nodes[1].value().value(), u"3");
      }
    }
  }
  // Relative to the context node, and under the namespaces given.
  EXPECT_EQ(root.evaluate(u"count(a)")->number().value(), 2);
  const std::string xml = "<r xmlns=\"urn:x\"><i/><i/></r>";
  auto ns = Document::fromBytes(Bytes(xml.begin(), xml.end()), false);
  ASSERT_TRUE(ns);
  // The document uses a default namespace, which unprefixed XPath names do not match; the second
  // argument binds the prefix p for this expression.
  EXPECT_EQ(ns->evaluate("count(//p:i)", "xmlns:p='urn:x'")->number().value(), 2);
  EXPECT_EQ(doc.evaluate("//[").code(), RC_FAILED);
  EXPECT_EQ(doc.evaluate("\xC0\x80").code(), RC_FAILED);
}

// ------------------------------------------------- failures and options

TEST(FailureWrapper, LastFailuresTellWhyAndWhere) {
  const std::string dir = ::testing::TempDir();
  const std::string broken = dir + "/cxx_wrapper_broken.xml";
  const std::string layout = dir + "/cxx_wrapper_layout.xml";
  std::FILE* f = std::fopen(broken.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The end tag that does not match stands on the second line, which is the line expected below.
  std::fputs("<cmd>\n  <a></b>\n</cmd>\n", f);
  std::fclose(f);

  EXPECT_EQ(Document::fromFile(broken).code(), RC_FAILED);
  // Has to be read before the next load, since each load replaces the record: the missing file
  // below changes its kind, and the successful load after that clears it.
  auto why = lastLoadFailure();
  ASSERT_TRUE(why) << why.code();
  EXPECT_TRUE(why->failed());
  EXPECT_EQ(why->kind, TVX_FAILURE_NOT_WELL_FORMED);
  EXPECT_EQ(why->line, 2u);
  EXPECT_GT(why->column, 0u);
  EXPECT_NE(why->reasonUtf8().find("mismatch"), std::string::npos) << why->reasonUtf8();

  EXPECT_FALSE(Document::fromFile(dir + "/cxx_wrapper_missing.xml"));
  // The result code is RC_FAILED for both a broken and a missing file; only the kind tells them
  // apart.
  EXPECT_EQ(lastLoadFailure()->kind, TVX_FAILURE_NOT_FOUND);

  f = std::fopen(layout.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("<cmd>\n  <a>1</a>\n</cmd>\n", f);
  std::fclose(f);
  // The line breaks and indentation between the tags survive only if blanks are kept on loading;
  // the round trip below depends on it.
  auto kept = Document::fromFile(layout, TVX_LOAD_KEEP_BLANKS);
  ASSERT_TRUE(kept) << kept.code();
  EXPECT_FALSE(lastLoadFailure()->failed());
  const Bytes text = kept->serialize(TVX_SAVE_LF).value();
  // Searches for the input instead of comparing the whole output, so that text before it, such as
  // an XML declaration, does not matter.
  EXPECT_NE(std::string(text.begin(), text.end()).find("<cmd>\n  <a>1</a>\n</cmd>\n"), std::string::npos)
      << std::string(text.begin(), text.end());

  EXPECT_EQ(kept->evaluate("//a[").code(), RC_FAILED);
  auto xpath = lastXPathFailure();
  ASSERT_TRUE(xpath) << xpath.code();
  EXPECT_EQ(xpath->kind, TVX_FAILURE_XPATH);
  EXPECT_GT(xpath->column, 0u);
  std::remove(broken.c_str());
  std::remove(layout.c_str());
}

// ------------------------------------------------------------ quiet walks

// Walking every node of a well-formed document, asking each for its kind,
// name and string-value, and listing each element's children and attributes,
// writes no record at any level.
TEST(QuietWalk, WalkingADocumentWritesNoRecord) {
  const std::string xml =
      "<?xml version=\"1.0\"?><!--top--><cmd a=\"1\"><leaf/><e x=\"y\">t<![CDATA[c]]><?pi d?>"
      "<inner><deeper/></inner><!--c--></e><leaf/></cmd>";
  auto doc = Document::fromBytes(Bytes(xml.begin(), xml.end()), false);
  ASSERT_TRUE(doc) << doc.code();
  // Done after parsing, so that only records written by the walk itself are counted.
  tvx::test::ClearRecords();
  std::vector<std::pair<NodeKind, std::string>> seen;
  size_t elements = 0;
  // Holds references to the test's locals, so every level of the recursion adds to the same list
  // and the same counter.
  struct Walker {
    std::vector<std::pair<NodeKind, std::string>>& seen;
    size_t& elements;
    // Records a node before its children, so the list is in document order. Attributes are asked
    // for but not recorded.
    void Visit(const Node& node) {
      const NodeKind kind = node.kind().value();
      seen.emplace_back(kind, node.nodeNameUtf8().value() + "=" + node.stringUtf8().value());
      if (kind != NodeKind::Element) return;
      ++elements;
      EXPECT_TRUE(node.children());
      EXPECT_TRUE(node.attributes());
      // nodes() also yields text, CDATA, comments and processing instructions, while elements()
      // yields elements only; the count below must therefore agree with children().
      for (const Node& child : node.nodes()) Visit(child);
      size_t counted = 0;
      for (const Node& child : node.elements()) {
        EXPECT_TRUE(child.isElement());
        ++counted;
      }
      EXPECT_EQ(counted, node.children().value().size());
    }
  } walker{seen, elements};
  walker.Visit(doc->root().value());
  EXPECT_EQ(elements, 6u);
  using Seen = std::pair<NodeKind, std::string>;
  // In order: cmd, leaf, e, t, the CDATA c, pi, inner, deeper, the comment, leaf. Six of the ten
  // are elements. The comment before cmd is not met because the walk starts at the root element.
  ASSERT_EQ(seen.size(), 10u);
  // The string-value joins the text and the CDATA section below cmd, and leaves out the comment
  // and the processing instruction.
  EXPECT_EQ(seen[0], (Seen{NodeKind::Element, "cmd=tc"}));
  EXPECT_EQ(seen[3], (Seen{NodeKind::Text, "=t"}));
  EXPECT_EQ(seen[4], (Seen{NodeKind::CData, "=c"}));
  EXPECT_EQ(seen[5], (Seen{NodeKind::ProcessingInstruction, "pi=d"}));
  EXPECT_EQ(seen[8], (Seen{NodeKind::Comment, "=c"}));
  // One step past either end is an empty node, not a failure.
  const Node root = doc->root().value();
  // The first step up reaches the document node, which has no parent; the second therefore
  // succeeds with an empty node.
  auto parentOfDocument = root.relative(Relation::Parent).value().relative(Relation::Parent);
  ASSERT_TRUE(parentOfDocument);
  EXPECT_FALSE(parentOfDocument.value());
  const auto records = tvx::test::TakeRecords();
  EXPECT_TRUE(records.empty()) << tvx::test::Dump(records);
}

TEST_F(WrapperTest, ImageAndApplicationDataRoundTrip) {
  // Holds a zero byte, a closing tag equal to the document's own and a byte that is invalid in
  // UTF-8, so handling it as terminated text or as markup would damage it.
  const Bytes appData = {0, 1, '<', '/', 'c', 'm', 'd', '>', 0xFF};
  ASSERT_TRUE(doc.setAppData(appData));
  auto image = doc.image();
  ASSERT_TRUE(image) << image.code();
  auto back = Document::fromBytes(image.value(), true);
  ASSERT_TRUE(back) << back.code();
  EXPECT_EQ(back->appData().value(), appData);
  // The closing tag inside the application data must not have cut the document short.
  EXPECT_EQ(back->root()->children().value().size(), 4u);
  ASSERT_TRUE(doc.setAppData(Bytes{}));
  EXPECT_TRUE(doc.appData().value().empty());
}

// ------------------------------------------------------------------ traversers

TEST(XpWrapper, ListsIterateAndEmptyResultsAreNotFailures) {
  const std::string image = "<cmd><a x=\"1\">t</a><a/><b/></cmd>";
  auto doc = XpDocument::fromImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  ASSERT_TRUE(doc) << doc.code();
  const Traverser root = doc->root();

  auto children = root.children();
  ASSERT_TRUE(children) << children.code();
  EXPECT_EQ(children->size(), 3u);
  size_t visited = 0;
  for (Traverser t : children.value()) {
    EXPECT_TRUE(t);
    ++visited;
  }
  EXPECT_EQ(visited, 3u);

  // The name filter is passed by address, so it needs a named string that outlives the calls;
  // without an argument all children are listed.
  const String a = u"a";
  auto named = root.children(&a);
  ASSERT_TRUE(named);
  auto info = (*named->begin()).read();
  ASSERT_TRUE(info) << info.code();
  // Builds a String from the raw pointer so that the contents are compared, not the addresses.
  EXPECT_EQ(String(info.value()->pName), u"a");
  EXPECT_EQ(String(info.value()->pValue), u"t");
  // EXPECT_EQ binds its arguments to references, which a packed field cannot be bound to, so the
  // count is copied first.
  const uint64_t attributes = info.value()->numAttributes;  // packed: read by value
  EXPECT_EQ(attributes, 1u);

  // Unlike select() on a Node, which reports RC_NO_MATCH, this one succeeds with an empty list.
  auto none = root.select(u"nothing");
  EXPECT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(none->size(), 0u);

  auto last = root.children(&a).value().begin();
  auto sibling = (*last).nextSibling();
  EXPECT_TRUE(sibling);

  // The braces zero every field, so whatever is not set below is null or 0.
  XP_NODE_INFO add{};
  // The structure only points into these strings, so they must stay alive and unchanged until
  // addChild() has returned.
  String name = u"c", value = u"v";
  add.pName = name.data();
  add.pValue = value.data();
  auto added = root.addChild(add);
  ASSERT_TRUE(added) << added.code();
  EXPECT_EQ(root.children()->size(), 4u);
  auto bytes = doc->serialize();
  ASSERT_TRUE(bytes) << bytes.code();
  const std::string text(bytes->begin(), bytes->end());
  // Finding the new element right before the closing tag shows that addChild() appended it after
  // the three existing children.
  EXPECT_NE(text.find("<c>v</c></cmd>"), std::string::npos) << text;
}

TEST(XpWrapper, OpenFailureCarriesTheLastError) {
  auto doc = XpDocument::open(u"/nonexistent/x.xml");
  EXPECT_NE(doc.code(), RC_OK);
  // Asked of the class, not of an object, because a failed open leaves no document to ask.
  EXPECT_EQ(XpDocument::processLastError(), XPERR_NOT_FOUND);
}

}  // namespace

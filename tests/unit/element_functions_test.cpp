// Exported element functions: arguments, codes, records, out counts, undo
// steps, and what happens to handles when their nodes move or their document
// goes away.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "include/zyrkaltarvex.h"
#include "api/api.h"
#include "tests/unit/flat_doc_fixture.h"
#include "tests/unit/node_test_support.h"

namespace tvx::test {
namespace {

using NodeRef = engine::Ref<engine::Node>;

constexpr int32_t kFail = engine::kFail;
constexpr int32_t kFalse = engine::kFalse;

// Handles differ even when they refer to the same element, so tests compare the engine nodes
// beneath them to prove identity.
engine::Node* EngineNode(PNODE h) { return api::Node(h)->Node(); }

class ElementTest : public FlatDocTest {
 protected:
  std::string Xml() {
    std::string bytes;
    EXPECT_EQ(api::FlatDoc(doc_)->EngineDocument()->Serialize(bytes), engine::kOk);
    const size_t start = bytes.find("?>");
    // Drops the XML declaration and the line end behind it: 2 characters for "?>" and 2 for CR LF
    // make 4. The check of the first five characters keeps a "?>" that ends a processing
    // instruction in the body from cutting the text there.
    if (start != std::string::npos && bytes.compare(0, 5, "<?xml") == 0) bytes.erase(0, start + 4);
    if (bytes.size() >= 2) bytes.resize(bytes.size() - 2);  // the final CR LF
    return bytes;
  }
  // Starts over with another document (for loops over cases).
  void Reload(std::string_view xml) {
    // TearDown runs here by hand and once more when the test ends, so the handles it has dealt
    // with are cleared before Load sets new ones.
    TearDown();
    doc_ = nullptr;
    root_ = nullptr;
    Load(xml);
  }
  // A handle made here and deleted at the end of the test.
  PNODE Own(PNODE h) {
    // The test must not delete a handle it has passed in here. Returning the same handle lets a
    // call be wrapped where it stands.
    owned_.Push(h);
    return h;
  }
  // Gives a handle on a wrapper around the engine node of another handle. The operations named in
  // fail give kFail, and for list items failAt is the index that fails: with 3, items 0 to 2 can
  // still be read.
  PNODE Wrapped(PNODE of, std::set<Op> fail, int64_t failAt = 0) {
    // This local reference ends with the function, so the handle itself has to keep the wrapper
    // alive for the calls made through it later.
    NodeRef faulty = FaultyNode::Wrap(EngineNode(of), std::move(fail), kFail, failAt);
    return Own(api::ToHandle(CreateTarvexDomNode(faulty.get())));
  }

  // 99 and 77 are markers that no test expects a function to write. Finding them after a call
  // shows that the parameter was not touched, which is a different result from a written 0.
  uint32_t code_ = 99;
  uint64_t count_ = 77;
};

// Handles written by the functions under test; only stored ones are deleted,
// so that releasing them writes no record.
class HandleArray {
 public:
  // Slots start as null, so both the destructor and the tests can tell which ones a function has
  // filled.
  explicit HandleArray(size_t size) : items_(size, nullptr) {}
  // A copy would hold the same handles and delete them a second time.
  HandleArray(const HandleArray&) = delete;
  HandleArray& operator=(const HandleArray&) = delete;
  ~HandleArray() {
    for (PNODE h : items_) {
      if (h != nullptr) DeleteNode(h);
    }
  }
  PNODE* data() { return items_.data(); }
  size_t size() const { return items_.size(); }
  PNODE operator[](size_t i) const { return items_[i]; }

 private:
  std::vector<PNODE> items_;
};

std::u16string Bad(const std::u16string& text) { return u"Bad parameter. " + text; }
// Addresses change from run to run, so the expected text is built from the same pointer that the
// test passes.
std::u16string P(const void* p) { return u"[0x" + Ptr(p) + u"]"; }

// ---- argument checks ------------------------------------------------------------

TEST_F(ElementTest, NullPointersGiveCodeTwoOneRecordAndNoChange) {
  Load("<r><a/><b/></r>");
  PNODE a = One(u"a");
  const char16_t* name = u"n";
  PNODE buf[2] = {nullptr, nullptr};
  // The calls and the expected messages share these two pointers, because the records print the
  // addresses of the out parameters.
  uint32_t* code = &code_;
  uint64_t* count = &count_;
  struct Case {
    const char* name;
    std::function<void()> call;
    std::u16string message;
    // False where the code pointer itself is the null argument, and for RemoveElement, which
    // returns its code and has no such parameter.
    bool codeWritten;
  };
  // A message lists the checked pointers in a fixed order, whichever of them is null. Pointers
  // that may be null do not appear: the namespace of CreateElement and the handle array of the
  // listing functions are missing from the text. The strings are built here, so the document must
  // be loaded and the handle for a made before the table.
  const Case cases[] = {
      {"GetDocumentElement", [&] { EXPECT_EQ(GetDocumentElement(nullptr, code), nullptr); },
       Bad(u"document" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"GetDocumentElement code", [&] { EXPECT_EQ(GetDocumentElement(doc_, nullptr), nullptr); },
       Bad(u"document" + P(doc_) + u" pErrCode" + P(nullptr)), false},
      {"CreateElement", [&] { EXPECT_EQ(CreateElement(root_, nullptr, nullptr, code), nullptr); },
       Bad(u"element" + P(root_) + u" pElementName" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"CreateElementWithValue",
       [&] { EXPECT_EQ(CreateElementWithValue(nullptr, name, u"v", nullptr, 0, code), nullptr); },
       Bad(u"element" + P(nullptr) + u" pElementName" + P(name) + u" pErrCode" + P(code)), true},
      {"GetElementsByElementName",
       [&] { EXPECT_EQ(GetElementsByElementName(root_, name, buf, 2, nullptr, code), 0u); },
       Bad(u"element" + P(root_) + u" pElementName" + P(name) + u" pReadedNumElements" +
           P(nullptr) + u" pErrCode" + P(code)),
       true},
      {"GetElementsByElementName name",
       [&] { EXPECT_EQ(GetElementsByElementName(root_, nullptr, buf, 2, count, code), 0u); },
       Bad(u"element" + P(root_) + u" pElementName" + P(nullptr) + u" pReadedNumElements" +
           P(count) + u" pErrCode" + P(code)),
       true},
      {"GetAllChildElements", [&] { EXPECT_EQ(GetAllChildElements(nullptr, buf, 2, count, code), 0u); },
       Bad(u"element" + P(nullptr) + u" pReadedNumElements" + P(count) + u" pErrCode" + P(code)),
       true},
      {"GetAllChildElements code",
       [&] { EXPECT_EQ(GetAllChildElements(root_, buf, 2, count, nullptr), 0u); },
       Bad(u"element" + P(root_) + u" pReadedNumElements" + P(count) + u" pErrCode" + P(nullptr)),
       false},
      {"GetFirstChild", [&] { EXPECT_EQ(GetFirstChild(nullptr, code), nullptr); },
       Bad(u"element" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"GetNextSibling", [&] { EXPECT_EQ(GetNextSibling(a, nullptr), nullptr); },
       Bad(u"element" + P(a) + u" pErrCode" + P(nullptr)), false},
      {"GetParentNode", [&] { EXPECT_EQ(GetParentNode(nullptr, code), nullptr); },
       Bad(u"element" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"CloneElement", [&] { EXPECT_EQ(CloneElement(nullptr, 1, code), nullptr); },
       Bad(u"element" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"GetElementName", [&] { EXPECT_EQ(GetElementName(nullptr, nullptr, 0, code), 0u); },
       Bad(u"element" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"AppendChild", [&] { EXPECT_EQ(AppendChild(root_, nullptr, code), nullptr); },
       Bad(u"element" + P(root_) + u" pAppend" + P(nullptr) + u" pErrCode" + P(code)), true},
      {"RemoveElement", [&] { EXPECT_EQ(RemoveElement(nullptr), RC_BAD_PARAMETER); },
       Bad(u"targetElement" + P(nullptr)), false},
      {"ReplaceChild", [&] { EXPECT_EQ(ReplaceChild(root_, a, nullptr, code), nullptr); },
       Bad(u"element" + P(root_) + u" replaceElement" + P(a) + u" childElement" + P(nullptr) +
           u" pErrCode" + P(code)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    code_ = 99;
    count_ = 77;
    c.call();
    EXPECT_EQ(code_, c.codeWritten ? RC_BAD_PARAMETER : 99u);
    // The count keeps its marker even where its pointer is valid, so a refused call returns before
    // it resets the count.
    EXPECT_EQ(count_, 77u);
    EXPECT_EQ(buf[0], nullptr);
    ExpectRecords(kFlatUnit, {{c.message, kErr, 0}});
  }
  // Deleting null is milder than the other cases: it leaves a warning, not an error, and there is
  // no code to give back.
  DeleteNode(nullptr);
  ExpectRecords(kFlatUnit, {{Bad(u"node" + P(nullptr)), kWarn, 0}});
  EXPECT_EQ(Xml(), "<r><a/><b/></r>");
}

// ---- handles ------------------------------------------------------------------------

TEST_F(ElementTest, EachCallGivesAnIndependentHandle) {
  Load("<r><a/></r>");
  PNODE second = GetDocumentElement(doc_, &code_);
  ASSERT_EQ(code_, RC_OK);
  EXPECT_NE(second, root_);
  EXPECT_EQ(EngineNode(second), EngineNode(root_));
  // This handle is deleted by hand and so is not given to Own, which would delete it again.
  DeleteNode(second);  // the first handle is untouched
  EXPECT_EQ(NameOf(root_), u"r");
  PNODE a = Own(GetFirstChild(root_, &code_));
  EXPECT_EQ(NameOf(a), u"a");
  ExpectRecords(kFlatUnit, {});
}

TEST_F(ElementTest, HandlesOutliveTheirDocument) {
  Load("<r><a/><b/></r>");
  PNODE a = One(u"a");
  DeleteDoc(doc_);
  // The document is gone, so the fixture must not find the old handle when it cleans up.
  doc_ = nullptr;

  EXPECT_EQ(NameOf(a), u"a");
  PNODE b = Own(GetNextSibling(a, &code_));
  EXPECT_EQ(NameOf(b), u"b");
  PNODE r = Own(GetParentNode(a, &code_));
  EXPECT_EQ(EngineNode(r), EngineNode(root_));
  // The nodes still know their parents, siblings and children after the document handle is
  // deleted, and the tree can still be edited, as the next calls do.
  EXPECT_EQ(GetAllChildElements(root_, nullptr, 0, &count_, &code_), 2u);
  PNODE n = Own(CreateElementWithValue(root_, u"n", u"v", nullptr, 0, &code_));
  EXPECT_EQ(code_, RC_OK);
  EXPECT_EQ(NameOf(n), u"n");
  EXPECT_EQ(RemoveElement(b), RC_OK);
  // The count starts at 2 with a and b, n makes it 3, and removing b brings it back to 2.
  EXPECT_EQ(GetAllChildElements(root_, nullptr, 0, &count_, &code_), 2u);
  ExpectRecords(kFlatUnit, {});
}

// ---- listing ------------------------------------------------------------------------

constexpr char kMixed[] =
    "<r><a/>t<b/><a><a/></a><p:a xmlns:p='urn:p'/><A/><!--c--><?pi d?><a/></r>";

TEST_F(ElementTest, NameMatchingIsExactOnDirectChildren) {
  Load(kMixed);
  // kMixed has four elements named a, but one of them is nested in another and is not counted,
  // which leaves 3. The prefix is part of the name, so p:a does not match "a", and case matters,
  // so A is a name of its own. An empty or unknown name is no error: it gives 0 with RC_OK.
  struct {
    const char16_t* name;
    uint64_t matches;
  } cases[] = {{u"a", 3}, {u"p:a", 1}, {u"A", 1}, {u"b", 1}, {u"", 0}, {u"zz", 0}, {u"a ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    code_ = 99;
    count_ = 77;
    // A null array with size 0 asks for the total. The return value is the number of matches,
    // while the count says how many handles were stored and so becomes 0.
    EXPECT_EQ(GetElementsByElementName(root_, c.name, nullptr, 0, &count_, &code_), c.matches);
    EXPECT_EQ(code_, RC_OK);
    EXPECT_EQ(count_, 0u);
    // For a name without matches this array is empty, so the second call is again one with size 0,
    // and both the total and the count are 0.
    HandleArray got(c.matches);
    EXPECT_EQ(GetElementsByElementName(root_, c.name, got.data(), got.size(), &count_, &code_),
              c.matches);
    EXPECT_EQ(code_, RC_OK);
    EXPECT_EQ(count_, c.matches);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(NameOf(got[i]), c.name);
  }
  ExpectRecords(kFlatUnit, {});
}

TEST_F(ElementTest, ListingFollowsTheSizeProtocol) {
  Load(kMixed);
  const std::vector<std::u16string> allNames = {u"a", u"b", u"a", u"p:a", u"A", u"a"};
  using Lister = std::function<uint64_t(PNODE*, uint64_t)>;
  struct {
    const char* name;
    Lister list;
    std::vector<std::u16string> expected;
  } listers[] = {
      {"by name",
       [&](PNODE* buf, uint64_t size) {
         return GetElementsByElementName(root_, u"a", buf, size, &count_, &code_);
       },
       {u"a", u"a", u"a"}},
      {"all", [&](PNODE* buf, uint64_t size) { return GetAllChildElements(root_, buf, size, &count_, &code_); },
       allNames},
  };
  // Both functions must follow the same protocol, so one loop runs them through a size query, a
  // short array, a larger array and a repeated fill.
  for (const auto& l : listers) {
    SCOPED_TRACE(l.name);
    const uint64_t n = l.expected.size();
    code_ = 99;
    count_ = 77;
    EXPECT_EQ(l.list(nullptr, 0), n);  // the size query
    EXPECT_EQ(code_, RC_OK);
    EXPECT_EQ(count_, 0u);

    // With n being 3 and 6, the short arrays have 2 and 5 slots. They are never of size 0, which
    // would turn the call into a size query.
    HandleArray shortBuf(n - 1);
    code_ = 99;
    count_ = 77;
    // A short array is not filled in part: no slot is written and the count is 0. The return value
    // is still the full total, so a caller knows the size to come back with.
    EXPECT_EQ(l.list(shortBuf.data(), n - 1), n);
    EXPECT_EQ(code_, RC_BUFFER_SHORT);
    EXPECT_EQ(count_, 0u);
    for (size_t i = 0; i < shortBuf.size(); ++i) EXPECT_EQ(shortBuf[i], nullptr);
    ExpectRecords(kFlatUnit, {{u"elementsBufSize is short. elementsBufSize[" +
                                   U16(std::to_string(n - 1)) + u"] totalNum[" +
                                   U16(std::to_string(n)) + u"]",
                               kErr, 0}});

    HandleArray got(n + 1);  // a larger array is filled from the start
    EXPECT_EQ(l.list(got.data(), n + 1), n);
    // code_ still holds RC_BUFFER_SHORT from the call before, so RC_OK here shows that success
    // writes the code as well.
    EXPECT_EQ(code_, RC_OK);
    EXPECT_EQ(count_, n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(NameOf(got[i]), l.expected[i]);
    EXPECT_EQ(got[n], nullptr);
    // Handles of the same element made by two calls are distinct objects.
    HandleArray again(n);
    l.list(again.data(), n);
    EXPECT_NE(again[0], got[0]);
    EXPECT_EQ(EngineNode(again[0]), EngineNode(got[0]));
  }
  ExpectRecords(kFlatUnit, {});
}

// The fill lists the children as they are when it is called, whatever
// changed since the size query (of the same element or of another).
TEST_F(ElementTest, FillAfterAnEditListsTheChildrenAsTheyAreNow) {
  struct {
    const char* edit;
    // The lambdas read root_ when they run, not when the table is built, so they work on the
    // document that Reload has just made and not on an earlier one.
    std::function<void()> run;
    std::vector<std::u16string> expected;
  } cases[] = {
      {"element appended", [&] { Own(CreateElement(root_, u"n", nullptr, &code_)); },
       {u"a", u"b", u"c", u"n"}},
      {"element removed", [&] { EXPECT_EQ(RemoveElement(One(u"/r/b")), RC_OK); }, {u"a", u"c"}},
      {"element replaced",
       [&] {
         PNODE n = Own(CreateElement(root_, u"n", nullptr, &code_));
         // CreateElement has already appended n to r, so it is taken out first. The replacement
         // then works with a detached node, and n ends up in the place of a, giving n, b, c.
         EXPECT_EQ(RemoveElement(n), RC_OK);
         Own(ReplaceChild(root_, n, One(u"/r/a"), &code_));
       },
       {u"n", u"b", u"c"}},
      {"another element listed",
       [&] { EXPECT_EQ(GetAllChildElements(One(u"/r/c"), nullptr, 0, &count_, &code_), 1u); },
       {u"a", u"b", u"c"}},
      {"a child's text set", [&] { EXPECT_EQ(SetElementValue(One(u"/r/b"), u"v", 0), RC_OK); },
       {u"a", u"b", u"c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    Reload("<r><a/><b/><c><d/></c></r>");
    EXPECT_EQ(GetAllChildElements(root_, nullptr, 0, &count_, &code_), 3u);
    c.run();
    // Eight slots are more than any case needs, so a child added since the size query cannot make
    // the array too short.
    HandleArray got(8);
    ASSERT_EQ(GetAllChildElements(root_, got.data(), got.size(), &count_, &code_),
              c.expected.size());
    EXPECT_EQ(code_, RC_OK);
    // Fatal, because the loop below reads as many slots as the case expects and a slot left null
    // has no name to read.
    ASSERT_EQ(count_, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(NameOf(got[i]), c.expected[i]);
  }
}

TEST_F(ElementTest, ElementWithoutElementChildren) {
  Load("<r><t>text<!--c--></t></r>");
  PNODE t = One(u"t");
  PNODE buf[1] = {nullptr};
  // Having no element children is a normal result for a listing: total 0, count 0, RC_OK and no
  // record, although t has a text and a comment inside.
  EXPECT_EQ(GetAllChildElements(t, buf, 1, &count_, &code_), 0u);
  EXPECT_EQ(code_, RC_OK);
  EXPECT_EQ(count_, 0u);
  EXPECT_EQ(GetElementsByElementName(t, u"x", buf, 1, &count_, &code_), 0u);
  EXPECT_EQ(code_, RC_OK);
  ExpectRecords(kFlatUnit, {});

  // The same element makes GetFirstChild fail. Neither the text nor the comment is an element, so
  // the search runs off the end of the siblings. The node routine records that as a warning, and
  // the exported function adds an error of its own.
  EXPECT_EQ(GetFirstChild(t, &code_), nullptr);
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"get_nextSibling() failed.", kWarn, kFalse, kNodeUnit},
                            {u"GetFirstChildOnNode() failed.", kErr, 0}});
}

TEST_F(ElementTest, ListingStopsAtAHandleThatCannotBeMade) {
  Load("<r><a/><b/><a/><a/></r>");
  struct {
    const char* name;
    std::function<uint64_t(PNODE*, uint64_t)> list;
    uint64_t total;
  } listers[] = {
      {"by name",
       [&](PNODE* buf, uint64_t size) {
         return GetElementsByElementName(root_, u"a", buf, size, &count_, &code_);
       },
       3},
      {"all",
       [&](PNODE* buf, uint64_t size) { return GetAllChildElements(root_, buf, size, &count_, &code_); },
       4},
  };
  for (const auto& l : listers) {
    SCOPED_TRACE(l.name);
    HandleArray got(4);
    uint64_t total = 0;
    {
      // The argument lets two handles be made before creation fails. The inner block ends the
      // failing state before the results are checked.
      FailHandleAllocations failing(2);
      total = l.list(got.data(), got.size());
    }
    // The return value is the number of elements found, 3 or 4, even though just two handles were
    // stored. A caller that must release the handles has to go by the count.
    EXPECT_EQ(total, l.total);
    EXPECT_EQ(code_, RC_FAILED);
    EXPECT_EQ(count_, 2u);  // the two stored handles belong to the caller
    EXPECT_NE(got[0], nullptr);
    EXPECT_NE(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr);
    ExpectRecords(kFlatUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0, kNodeUnit},
                              {u"CreateTarvexDomNode() failed.", kErr, 0}});
  }
}

TEST_F(ElementTest, ListingReportsEngineFailures) {
  Load("<r><a/>t<b/><c/><d/></r>");
  struct {
    const char* name;
    std::set<Op> fail;
    bool byName;
    uint64_t result;
    // The count shows how far the call got. It is 0 after a failed child list and after an item
    // that fails in the listing of all children; in the other rows it keeps 77.
    uint64_t countAfter;
    std::vector<ExpectedRecord> records;
  } cases[] = {
      // Items 0..2 hold two elements before the failing index 3.
      {"all: item", {Op::ListItem}, false, 2, 0, {{u"get_item() failed. i[3]", kErr, kFail}}},
      {"by name: item", {Op::ListItem}, true, 0, 77, {{u"get_item() failed. i[3]", kErr, kFail}}},
      {"all: length", {Op::ListLength}, false, 0, 77, {{u"get_length() failed.", kErr, kFail}}},
      {"by name: length", {Op::ListLength}, true, 0, 77, {{u"get_length() failed.", kErr, kFail}}},
      {"all: child list", {Op::ChildNodes}, false, 0, 0,
       {{u"get_childNodes() failed.", kErr, kFail, kNodeUnit}}},
      {"by name: child list", {Op::ChildNodes}, true, 0, 0,
       {{u"get_childNodes() failed.", kErr, kFail, kNodeUnit}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The index 3 counts all children of r and not just elements: a, the text, b, then c. The rows
    // that fail on the length or on the child list do so whatever the index is.
    PNODE faulty = Wrapped(root_, c.fail, 3);
    ClearRecords();
    HandleArray got(4);
    code_ = 99;
    count_ = 77;
    const uint64_t result = c.byName
                                ? GetElementsByElementName(faulty, u"c", got.data(), 4, &count_, &code_)
                                : GetAllChildElements(faulty, got.data(), 4, &count_, &code_);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(code_, RC_FAILED);
    EXPECT_EQ(count_, c.countAfter);
    // No handle is stored even when two elements were found before the failure, so the caller has
    // nothing to release.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], nullptr);
    ExpectRecords(kFlatUnit, c.records);
  }
}

// ---- navigation -----------------------------------------------------------------------

TEST_F(ElementTest, NavigationStepsBetweenElements) {
  Load("<r>t<a/><!--c-->x<b/></r>");
  // Both steps have to pass over other nodes: the text before a, then the comment and the text "x"
  // between a and b.
  PNODE a = Own(GetFirstChild(root_, &code_));
  EXPECT_EQ(code_, RC_OK);
  EXPECT_EQ(NameOf(a), u"a");
  PNODE b = Own(GetNextSibling(a, &code_));
  EXPECT_EQ(code_, RC_OK);
  EXPECT_EQ(NameOf(b), u"b");
  PNODE up = Own(GetParentNode(b, &code_));
  EXPECT_EQ(code_, RC_OK);
  EXPECT_EQ(EngineNode(up), EngineNode(root_));
  ExpectRecords(kFlatUnit, {});

  code_ = 99;
  // Running out of siblings gives a null handle and RC_FAILED, with a warning and no error, so a
  // loop over siblings ends on this code. GetFirstChild on an element without element children
  // adds an error record on top.
  EXPECT_EQ(GetNextSibling(b, &code_), nullptr);  // only the node routine's warning
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"get_nextSibling() failed.", kWarn, kFalse, kNodeUnit}});
}

TEST_F(ElementTest, ParentOfTheRootIsTheDocumentNodeWhichHasNone) {
  Load("<?xml version='1.0'?><r/>");
  // The step up from the root element succeeds and gives a handle of the document node, so a walk
  // towards the top ends one step later than the root.
  PNODE document = Own(GetParentNode(root_, &code_));
  ASSERT_EQ(code_, RC_OK);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(IsNodeType(engine::kDocumentNode, EngineNode(document)));
  ExpectRecords(kFlatUnit, {});

  code_ = 99;
  EXPECT_EQ(GetParentNode(document, &code_), nullptr);
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"get_parentNode() failed.", kWarn, kFalse, kNodeUnit}});
}

TEST_F(ElementTest, HandlesThatCannotBeMadeGiveCodeOne) {
  Load("<r><a/><b/></r>");
  PNODE a = One(u"a");
  struct {
    const char* name;
    std::function<PNODE()> call;
  } cases[] = {
      {"GetDocumentElement", [&] { return GetDocumentElement(doc_, &code_); }},
      {"GetFirstChild", [&] { return GetFirstChild(root_, &code_); }},
      {"GetNextSibling", [&] { return GetNextSibling(a, &code_); }},
      {"GetParentNode", [&] { return GetParentNode(a, &code_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    code_ = 99;
    {
      // Without an argument the very first handle fails. The guard lives just for the call, and
      // the handle for a was made before it.
      FailHandleAllocations failing;
      EXPECT_EQ(c.call(), nullptr);
    }
    EXPECT_EQ(code_, RC_FAILED);
    // Two records are written, the inner one first: the node unit reports the failed allocation,
    // then the exported function reports that it got no handle.
    ExpectRecords(kFlatUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0, kNodeUnit},
                              {u"CreateTarvexDomNode() failed.", kErr, 0}});
  }
  EXPECT_EQ(Xml(), "<r><a/><b/></r>");
}

// ---- clone ------------------------------------------------------------------------

TEST_F(ElementTest, CloneIsDeepOnlyForOne) {
  // The copy becomes the last child of the parent, so it stands behind b and not next to a. A
  // shallow copy keeps the attribute k and loses the child c; 2 and -1 are shallow just like 0.
  struct {
    int32_t deep;
    const char* expected;
  } cases[] = {
      {1, "<r><a k=\"v\"><c/></a><b/><a k=\"v\"><c/></a></r>"},
      {2, "<r><a k=\"v\"><c/></a><b/><a k=\"v\"/></r>"},
      {0, "<r><a k=\"v\"><c/></a><b/><a k=\"v\"/></r>"},
      {-1, "<r><a k=\"v\"><c/></a><b/><a k=\"v\"/></r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deep);
    Reload("<r><a k='v'><c/></a><b/></r>");
    PNODE a = One(u"a");
    PNODE copy = Own(CloneElement(a, c.deep, &code_));
    EXPECT_EQ(code_, RC_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(EngineNode(copy), EngineNode(a));
    EXPECT_EQ(Xml(), c.expected);
    ExpectRecords(kFlatUnit, {});
  }
}

TEST_F(ElementTest, CloneFailuresLeaveNoCopy) {
  Load("<r>t<a/></r>");
  PNODE text = One(u"text()");
  // A text node is refused by the node routine before anything is copied, and the exported
  // function adds its own record.
  EXPECT_EQ(CloneElement(text, 1, &code_), nullptr);
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"this NODE is not element.", kErr, 0, kNodeUnit},
                            {u"CloneNodeOnSameLevel() failed.", kErr, 0}});

  PNODE a = One(u"a");
  code_ = 99;
  {
    FailHandleAllocations failing;
    EXPECT_EQ(CloneElement(a, 1, &code_), nullptr);
  }
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0, kNodeUnit},
                            {u"CreateTarvexDomNode() failed.", kErr, 0}});
  // Checked after both failures: a copy that the caller has no handle for must not be left behind
  // in the tree.
  EXPECT_EQ(Xml(), "<r>t<a/></r>");
}

// ---- names --------------------------------------------------------------------------

TEST_F(ElementTest, ElementNameFollowsTheSizeRule) {
  Load("<r xmlns:p='urn:p' p:k='v'><p:item/></r>");
  PNODE item = One(u"*[1]");
  PNODE attribute = One(u"@*");
  EXPECT_EQ(NameOf(attribute), u"p:k");
  ClearRecords();
  // The name "p:item" has 6 units. A size query gives 6, without the terminator, so a buffer needs
  // 7. With 7 the terminator lands in slot 6 and the '#' in slot 7 survives. With 6 nothing is
  // written and the result is 0, unlike the listing functions, which still return the total for a
  // short array.
  struct {
    bool buffer;
    uint64_t size;
    uint64_t result;
    uint32_t code;
    std::u16string after;
    std::vector<ExpectedRecord> records;
  } cases[] = {
      {false, 0, 6, RC_OK, u"########", {}},
      {true, 7, 6, RC_OK, std::u16string(u"p:item\0#", 8), {}},
      {true, 6, 0, RC_BUFFER_SHORT, u"########",
       {{u"outBufSize is short. outBufSize[6], srcBufSize[6]", kErr, 0, kNodeUnit},
        {u"SetOutputString() failed.", kErr, 3, kNodeUnit}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    char16_t buf[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    code_ = 99;
    EXPECT_EQ(GetElementName(item, c.buffer ? buf : nullptr, c.size, &code_), c.result);
    EXPECT_EQ(code_, c.code);
    // The explicit length of 8 here and in the table keeps the comparison from stopping at the
    // terminator, so the units behind it are checked too.
    EXPECT_EQ(std::u16string(buf, 8), c.after);
    ExpectRecords(kFlatUnit, c.records);
  }
}

// ---- create -------------------------------------------------------------------------

TEST_F(ElementTest, CreateAppendsAnElementWithItsValue) {
  // With a null value the CDATA flag has no effect and the element stays empty. The same value "1
  // < 2" is escaped when it is written as text and kept as it is in a CDATA section. A prefixed
  // name with a namespace brings its own declaration along.
  struct {
    const char* name;
    // The parent is a parameter because Reload gives root_ a new handle before each case.
    std::function<PNODE(PNODE, uint32_t*)> create;
    const char* expected;
  } cases[] = {
      {"empty", [](PNODE e, uint32_t* c) { return CreateElement(e, u"n", nullptr, c); }, "<r><a/><n/></r>"},
      {"namespace", [](PNODE e, uint32_t* c) { return CreateElement(e, u"q:n", u"urn:q", c); },
       "<r><a/><q:n xmlns:q=\"urn:q\"/></r>"},
      {"no value", [](PNODE e, uint32_t* c) { return CreateElementWithValue(e, u"n", nullptr, nullptr, 1, c); },
       "<r><a/><n/></r>"},
      {"text", [](PNODE e, uint32_t* c) { return CreateElementWithValue(e, u"n", u"1 < 2", nullptr, 0, c); },
       "<r><a/><n>1 &lt; 2</n></r>"},
      {"CDATA", [](PNODE e, uint32_t* c) { return CreateElementWithValue(e, u"n", u"1 < 2", nullptr, 1, c); },
       "<r><a/><n><![CDATA[1 < 2]]></n></r>"},
      {"CDATA for any non-zero flag",
       [](PNODE e, uint32_t* c) { return CreateElementWithValue(e, u"n", u"v", nullptr, 42, c); },
       "<r><a/><n><![CDATA[v]]></n></r>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reload("<r><a/></r>");
    code_ = 99;
    PNODE n = Own(c.create(root_, &code_));
    EXPECT_EQ(code_, RC_OK);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Xml(), c.expected);
    ExpectRecords(kFlatUnit, {});
  }
}

TEST_F(ElementTest, CreateFailuresLeaveTheTreeAsItWas) {
  Load("<r><a/></r>");
  // The space makes this an invalid XML name, so the engine refuses to create the node and nothing
  // reaches the tree.
  EXPECT_EQ(CreateElementWithValue(root_, u"bad name", u"v", nullptr, 0, &code_), nullptr);
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"createNode() failed.", kErr, engine::kInvalidArg, kNodeUnit},
                            {u"CreateElementOnNode() is failed.", kErr, 0}});

  // Here the element could be created and just its handle fails. Text and CDATA values are both
  // tried, since neither may leave an element n behind; the comparison after the loop checks this
  // for both.
  for (int32_t isCDATA : {0, 1}) {
    SCOPED_TRACE(isCDATA);
    code_ = 99;
    {
      FailHandleAllocations failing;
      EXPECT_EQ(CreateElementWithValue(root_, u"n", u"v", nullptr, isCDATA, &code_), nullptr);
    }
    EXPECT_EQ(code_, RC_FAILED);
    ExpectRecords(kFlatUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0, kNodeUnit},
                              {u"CreateTarvexDomNode() failed.", kErr, 0}});
  }
  EXPECT_EQ(Xml(), "<r><a/></r>");
}

// ---- append, remove, replace ---------------------------------------------------------

TEST_F(ElementTest, AppendMovesTheNodeAndBothHandlesReferToIt) {
  Load("<r><a><c/></a><b/></r>");
  PNODE b = One(u"b");
  PNODE c = One(u"a/c");
  // Appending a node that already has a parent moves it, so c leaves a and no copy is made. The
  // result is a second handle, which has to be deleted as well as the first.
  PNODE appended = Own(AppendChild(b, c, &code_));
  EXPECT_EQ(code_, RC_OK);
  ASSERT_NE(appended, nullptr);
  EXPECT_NE(appended, c);
  EXPECT_EQ(EngineNode(appended), EngineNode(c));
  EXPECT_EQ(Xml(), "<r><a/><b><c/></b></r>");
  // Asking through the old handle shows that it follows the node to its new place.
  PNODE parent = Own(GetParentNode(c, &code_));
  EXPECT_EQ(NameOf(parent), u"b");
  ExpectRecords(kFlatUnit, {});
}

TEST_F(ElementTest, AppendAndReplaceRefuseNodesOfAnotherDocument) {
  Load("<r><a/></r>");
  const std::string otherXml = "<o><x/></o>";
  HTVXDOC other = CreateDocByBin(reinterpret_cast<const uint8_t*>(otherXml.data()),
                                 otherXml.size(), 0, &code_);
  ASSERT_NE(other, nullptr);
  // The handles of the second document are not given to Own; they are deleted at the end of the
  // test, ahead of that document.
  PNODE o = GetDocumentElement(other, &code_);
  PNODE x = GetFirstChild(o, &code_);
  PNODE a = One(u"a");
  ClearRecords();

  code_ = 99;
  EXPECT_EQ(AppendChild(root_, x, &code_), nullptr);
  EXPECT_EQ(code_, RC_FAILED);
  // A refused append leaves just the record of the node routine, while a refused replace adds one
  // from the exported function, with code 1.
  ExpectRecords(kFlatUnit, {{u"node belongs to another document.", kErr, 0, kNodeUnit}});

  code_ = 99;
  EXPECT_EQ(ReplaceChild(root_, x, a, &code_), nullptr);
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"node belongs to another document.", kErr, 0, kNodeUnit},
                            {u"ReplaceChildNode() failed.", kErr, 1}});

  EXPECT_EQ(Xml(), "<r><a/></r>");
  EXPECT_EQ(NameOf(o), u"o");
  // The refusal comes before any move: x is still the first child of o in its own document.
  PNODE stillThere = GetFirstChild(o, &code_);
  EXPECT_EQ(EngineNode(stillThere), EngineNode(x));
  for (PNODE h : {stillThere, x, o}) DeleteNode(h);
  DeleteDoc(other);
}

TEST_F(ElementTest, AppendWithoutAHandleLeavesTheNodeDetached) {
  Load("<r><a><c/></a><b/></r>");
  PNODE b = One(u"b");
  PNODE c = One(u"a/c");
  {
    FailHandleAllocations failing;
    EXPECT_EQ(AppendChild(b, c, &code_), nullptr);
  }
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0, kNodeUnit},
                            {u"CreateTarvexDomNode() failed.", kErr, 0}});
  // The move is done before the handle is made and is not taken back, so c is neither in b nor in
  // its old place in a. The caller can still reach it through the handle it passed in.
  EXPECT_EQ(Xml(), "<r><a/><b/></r>");
  EXPECT_EQ(NameOf(c), u"c");
}

TEST_F(ElementTest, RemovedElementStaysUsableThroughItsHandle) {
  Load("<r><a><c/></a><b/></r>");
  PNODE a = One(u"a");
  EXPECT_EQ(RemoveElement(a), RC_OK);
  EXPECT_EQ(Xml(), "<r><b/></r>");
  // A detached node has no parent to be removed from, so a second removal fails with one error
  // record and changes nothing.
  EXPECT_EQ(RemoveElement(a), RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"get_parentNode() failed.", kErr, kFalse, kNodeUnit}});

  PNODE c = Own(GetFirstChild(a, &code_));
  EXPECT_EQ(NameOf(c), u"c");
  // The removed element kept its child c while it was detached, and both come back together when
  // it is appended to b.
  Own(AppendChild(One(u"b"), a, &code_));
  EXPECT_EQ(code_, RC_OK);
  EXPECT_EQ(Xml(), "<r><b><a><c/></a></b></r>");
}

TEST_F(ElementTest, ReplaceGivesTheRemovedChildWhoseHandlesStayUsable) {
  Load("<r><a/><b><x/></b><c/></r>");
  PNODE b = One(u"b");
  PNODE c = One(u"c");
  // The second argument is the new child and the third the one to go. Since c is already a child
  // of r, it leaves its old position and takes the place of b, which gives a, c.
  PNODE removed = Own(ReplaceChild(root_, c, b, &code_));
  EXPECT_EQ(code_, RC_OK);
  ASSERT_NE(removed, nullptr);
  EXPECT_NE(removed, b);
  // The returned handle and the one the caller already had refer to the same removed node, and
  // each has to be released.
  EXPECT_EQ(EngineNode(removed), EngineNode(b));
  EXPECT_EQ(Xml(), "<r><a/><c/></r>");
  EXPECT_EQ(NameOf(b), u"b");
  PNODE x = Own(GetFirstChild(removed, &code_));
  EXPECT_EQ(NameOf(x), u"x");
  // The removed node can be put back with its child x still inside; it goes to the end, behind c.
  Own(AppendChild(root_, b, &code_));
  EXPECT_EQ(Xml(), "<r><a/><c/><b><x/></b></r>");
  ExpectRecords(kFlatUnit, {});
}

TEST_F(ElementTest, ReplaceFailures) {
  Load("<r><a/><b><x/></b><c/></r>");
  PNODE a = One(u"a");
  PNODE b = One(u"b");
  PNODE c = One(u"c");
  PNODE x = One(u"b/x");

  EXPECT_EQ(ReplaceChild(root_, a, x, &code_), nullptr);  // x is no child of r
  EXPECT_EQ(code_, RC_FAILED);
  // The records are compared field by field because the engine's code for a node that is not a
  // child is just required to be non-zero, not to have a fixed value.
  auto records = TakeRecords();
  ASSERT_EQ(records.size(), 2u) << Dump(records);
  EXPECT_EQ(records[0].message, u"replaceChild() failed.");
  EXPECT_EQ(records[0].file, kNodeUnit);
  EXPECT_NE(records[0].code, 0);
  EXPECT_EQ(records[1].message, u"ReplaceChildNode() failed.");
  EXPECT_EQ(records[1].code, 1);
  EXPECT_EQ(records[1].file, kFlatUnit);

  code_ = 99;  // no handle for the removed child: it goes back in place
  {
    FailHandleAllocations failing;
    // b returns to its place behind a with its child x, while c, which was taken from the end of r
    // to replace it, stays out.
    EXPECT_EQ(ReplaceChild(root_, c, b, &code_), nullptr);
  }
  EXPECT_EQ(code_, RC_FAILED);
  ExpectRecords(kFlatUnit, {{u"new CTarvex_DomNode() failed.", kErr, 0, kNodeUnit},
                            {u"CreateTarvexDomNode() failed.", kErr, 0}});
  // The new child does not return to where it came from: it is left detached.
  EXPECT_EQ(Xml(), "<r><a/><b><x/></b></r>");
  EXPECT_EQ(NameOf(c), u"c");
}

}  // namespace
}  // namespace tvx::test

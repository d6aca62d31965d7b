// SelectNodes and SelectNodesInElement: count rules, the two-call pattern,
// what kinds of node come back, and hostile expressions.
#include <gtest/gtest.h>

#include <string>

#include "api/api.h"
#include "tests/unit/flat_doc_fixture.h"

namespace tvx::test {
namespace {

// Holds at least one node of each kind the tests select: elements, attributes, text, CDATA, a
// comment and a processing instruction. The attribute of cmd is called id, so //@k finds just the
// two on the a elements.
constexpr char kXml[] =
    "<?xml version=\"1.0\"?>"
    "<cmd xmlns:n=\"urn:n\" id=\"r\">"
    "<a k=\"1\">one</a><a k=\"2\">two</a><c><![CDATA[data]]></c><!--note--><?pi x?>"
    "<n:q/>"
    "</cmd>";

// `prefix` followed by n letters 'a'. Built by appending: GCC 12 at -O2 warns
// (-Wrestrict, a false positive inside std::char_traits) on the inlined
// insert that "literal" + std::u16string(n, c) becomes.
std::u16string NameAfter(const char16_t* prefix, size_t n) {
  std::u16string s(prefix);
  s.append(n, u'a');
  return s;
}

int32_t TypeOf(PNODE handle) {
  // Starts at -1, which matches none of the types expected in this file, so a call that wrote
  // nothing cannot look like a match.
  int32_t type = -1;
  EXPECT_EQ(api::Node(handle)->Node()->GetNodeType(type), 0);
  return type;
}

// Both selection functions are held to the same rules for counts, codes and records. Most tests
// therefore run their cases once from the document and once from the root element, and choose the
// function by a flag.
class XPathFunctions : public FlatDocTest {
 protected:
  void SetUp() override { Load(kXml); }

  // Selection through one of the two functions by the two-call pattern.
  // Returns the code of the size query; fills `out` when it succeeded.
  uint32_t Select(bool fromDocument, const char16_t* xpath, Handles& out) {
    uint64_t count = 0;
    const uint32_t rc = Call(fromDocument, xpath, nullptr, 0, &count);
    // On failure out is left as it was, and the caller gets the code of the size query. The fill
    // that follows uses exactly the reported size and must report the same count again.
    if (rc != RC_OK) return rc;
    out.Resize(count);
    uint64_t again = 0;
    EXPECT_EQ(Call(fromDocument, xpath, out.data(), count, &again), RC_OK);
    EXPECT_EQ(again, count);
    return rc;
  }
  // Makes one plain call without any checks, so that tests can pass a short array or none.
  uint32_t Call(bool fromDocument, const char16_t* xpath, PNODE* buf, uint64_t size,
                uint64_t* count) {
    return fromDocument ? SelectNodes(doc_, xpath, buf, size, count)
                        : SelectNodesInElement(root_, xpath, buf, size, count);
  }
};

TEST_F(XPathFunctions, EveryKindOfNodeIsWrappedAlike) {
  struct Case {
    const char16_t* xpath;
    size_t count;
    int32_t type;
  };
  // Each row gives an expression, the number of nodes and their type. Text and CDATA differ, 3
  // against 4. The expressions are absolute, so they give the same nodes from the root element as
  // from the document; "/" gives the document node in both cases.
  const Case cases[] = {
      {u"/cmd/a", 2, 1},          {u"//@k", 2, 2},
      {u"/cmd/a/text()", 2, 3},   {u"/cmd/c/text()", 1, 4},
      {u"/", 1, 9},               {u"/cmd/comment()", 1, 8},
      {u"/cmd/processing-instruction()", 1, 7},
  };
  for (bool fromDocument : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.xpath) + (fromDocument ? " from document" : " from element"));
      Handles found;
      ASSERT_EQ(Select(fromDocument, c.xpath, found), RC_OK);
      ASSERT_EQ(found.size(), c.count);
      for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(TypeOf(found[i]), c.type);
    }
  }
  // In document order, and usable by the other functions.
  Handles values;
  // The values are checked by index because the order is part of the result: the first a comes
  // before the second.
  ASSERT_EQ(Select(true, u"//@k", values), RC_OK);
  EXPECT_EQ(AttrValueOf(values[0]), u"1");
  EXPECT_EQ(AttrValueOf(values[1]), u"2");
  Handles texts;
  ASSERT_EQ(Select(false, u"a/text()", texts), RC_OK);
  EXPECT_EQ(AttrValueOf(texts[1]), u"two");
}

TEST_F(XPathFunctions, RelativeExpressionsStartAtTheContextNode) {
  Handles fromDoc, fromRoot;
  ASSERT_EQ(Select(true, u"cmd/a", fromDoc), RC_OK);
  EXPECT_EQ(fromDoc.size(), 2u);
  ASSERT_EQ(Select(false, u"a", fromRoot), RC_OK);
  EXPECT_EQ(fromRoot.size(), 2u);
  uint64_t count = 55;
  // From the document the only element child is cmd, so a alone matches nothing. The count keeps
  // its 55, since a selection without a match does not write it.
  EXPECT_EQ(SelectNodes(doc_, u"a", nullptr, 0, &count), RC_NO_MATCH);
  EXPECT_EQ(count, 55u);

  // ".." from an attribute is its owner element.
  PNODE k = One(u"a[2]/@k");
  PNODE owner = nullptr;
  ASSERT_EQ(SelectNodesInElement(k, u"..", &owner, 1, &count), RC_OK);
  // This handle came from a direct call and not through Select, so it is handed to the fixture's
  // list of owned handles.
  owned_.Push(owner);
  EXPECT_EQ(ValueOf(owner), u"two");
}

TEST_F(XPathFunctions, NothingSelectedLeavesTheCountUntouched) {
  for (bool fromDocument : {true, false}) {
    uint64_t count = 42;
    PNODE buf[1] = {nullptr};
    ClearRecords();
    // The size query and the fill behave alike here, hence two equal records for each function.
    EXPECT_EQ(Call(fromDocument, u"//nothing", nullptr, 0, &count), RC_NO_MATCH);
    EXPECT_EQ(Call(fromDocument, u"//nothing", buf, 1, &count), RC_NO_MATCH);
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(buf[0], nullptr);
    const auto records = TakeRecords();
    EXPECT_EQ(CountRecords(records, u"xpath nodes is not exist. [//nothing]"), 2u)
        << Dump(records);
    for (const Record& r : records) {
      EXPECT_EQ(r.level, kWarning);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.file, kApiUnit);
    }
  }
}

TEST_F(XPathFunctions, ShortArrayKeepsTheCountAndLeavesTheArray) {
  for (bool fromDocument : {true, false}) {
    uint64_t count = 0;
    // A value that is not null shows whether the slot was written at all, even with null. It is
    // only compared and not used as a handle.
    PNODE sentinel = reinterpret_cast<PNODE>(0x1);
    PNODE buf[1] = {sentinel};
    ClearRecords();
    // The call fails, but the count is still set to the 2 nodes needed, so a caller can enlarge
    // the array and call again.
    EXPECT_EQ(Call(fromDocument, u"/cmd/a", buf, 1, &count), RC_BUFFER_SHORT);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(buf[0], sentinel);
    ExpectRecord(TakeRecords(), u"eleBufSize is small. eleBufSize[1] *pNumElements[2]", kError,
                 0, kApiUnit);
  }
}

TEST_F(XPathFunctions, MalformedExpressionGivesCodeOneAndCountZero) {
  struct Case {
    const char* what;
    std::u16string xpath;
    bool tooLong = false;  // refused before evaluation, without the engine's record
  };
  // The deep cases stay just within the length limit of 65536 and so reach the engine: 30000 + 4 +
  // 30000 = 60004 characters for the parentheses and 60001 for the predicates and for the minus
  // signs. The cases marked true are longer, down to "/" plus 65536 letters, which is 65537.
  const Case cases[] = {
      {"syntax error", u"//a["},
      {"empty", u""},
      {"unknown function", u"//a[frobnicate()]"},
      {"unknown prefix", u"//zz:a"},
      {"undefined variable", u"$v"},
      {"variable in a predicate", u"//a[@k = $v]"},
      {"not a node set", u"count(//a)"},
      {"deep nesting", std::u16string(30000, u'(') + u"/cmd" + std::u16string(30000, u')')},
      {"deep predicates", [] {
         std::u16string s;
         // Each step opens a predicate inside the previous one, and the 20000 closing brackets
         // come at the end. The expression is well formed, so its depth is what gets it refused.
         for (int i = 0; i < 20000; ++i) s += u"a[";
         return s + u"a" + std::u16string(20000, u']');
       }()},
      {"very long union", [] {
         std::u16string s = u"a";
         // This union is not nested at all. It has 1 + 2 * 200000 = 400001 characters and fails on
         // length alone.
         for (int i = 0; i < 200000; ++i) s += u"|a";
         return s;
       }(),
       true},
      {"very long name", NameAfter(u"/cmd/", 70000), true},
      {"just over the length limit", NameAfter(u"/", 65536), true},
      {"long unary chain", std::u16string(60000, u'-') + u"1"},
  };
  for (bool fromDocument : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fromDocument ? " from document" : " from element"));
      uint64_t count = 42;
      PNODE buf[4] = {nullptr, nullptr, nullptr, nullptr};
      ClearRecords();
      EXPECT_EQ(Call(fromDocument, c.xpath.c_str(), buf, 4, &count), RC_FAILED);
      // A failure sets the count to zero, while a selection that finds nothing leaves it as it
      // was. A caller can tell the two apart by the code and must not rely on the count.
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(buf[0], nullptr);
      const auto records = TakeRecords();
      ExpectRecord(records, u"SelectNodesByXpath() failed.", kError, 1, kApiUnit);
      // The evaluation's own record carries the engine's failure status.
      ASSERT_EQ(CountRecords(records, u"selectNodes() failed."), c.tooLong ? 0u : 1u)
          << Dump(records);
      for (const Record& r : records) {
        // Only the evaluation's own record is checked here; the one from the API was checked above
        // and has another level, code and unit.
        if (r.message != u"selectNodes() failed.") continue;
        EXPECT_EQ(r.level, kWarning);
        EXPECT_LT(r.code, 0);
        EXPECT_EQ(r.file, kCoreUnit);
      }
    }
  }
}

TEST_F(XPathFunctions, ExpressionAtTheLengthLimitIsEvaluated) {
  // The slash and 65535 letters make exactly 65536 characters. RC_NO_MATCH in place of RC_FAILED
  // shows that the expression was evaluated and merely found no such element.
  const std::u16string longest = NameAfter(u"/", 65535);
  uint64_t count = 42;
  EXPECT_EQ(SelectNodes(doc_, longest.c_str(), nullptr, 0, &count), RC_NO_MATCH);
  EXPECT_EQ(count, 42u);
}

// Namespace nodes are no nodes of the tree: the engine leaves them out of
// every result, so nothing can refer to them after their element is gone.
TEST_F(XPathFunctions, NamespaceAxisSelectsNothing) {
  for (bool fromDocument : {true, false}) {
    for (const char16_t* xpath : {u"namespace::*", u"//namespace::*", u"//*/namespace::n"}) {
      SCOPED_TRACE(Utf8(xpath));
      uint64_t count = 42;
      EXPECT_EQ(Call(fromDocument, xpath, nullptr, 0, &count), RC_NO_MATCH);
      EXPECT_EQ(count, 42u);
    }
  }
  // Mixed with tree nodes, only the tree nodes come back.
  Handles mixed;
  ASSERT_EQ(Select(true, u"/cmd/namespace::* | /cmd/a", mixed), RC_OK);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(TypeOf(mixed[0]), 1);
  EXPECT_EQ(TypeOf(mixed[1]), 1);
  DeleteDoc(doc_);
  // Cleared so that the fixture does not keep a pointer to a deleted document. The selected handle
  // must still read its element afterwards.
  doc_ = nullptr;
  EXPECT_EQ(ValueOf(mixed[1]), u"two");
}

// Selected handles outlive the tree edits and the document.
TEST_F(XPathFunctions, SelectedHandlesOutliveTheDocument) {
  Handles found;
  ASSERT_EQ(Select(true, u"/cmd/a/text() | /cmd/a/@k | /", found), RC_OK);
  // In document order these are the document, k="1", "one", k="2" and "two", because an attribute
  // comes before the content of its element. The indexes below depend on this order.
  ASSERT_EQ(found.size(), 5u);
  // Replaces the content of cmd, so the selected attributes and texts are already out of the tree
  // when the document is deleted.
  EXPECT_EQ(SetElementValue(root_, u"wiped", 0), RC_OK);
  DeleteDoc(doc_);
  doc_ = nullptr;
  EXPECT_EQ(TypeOf(found[0]), 9);
  EXPECT_EQ(AttrValueOf(found[1]), u"1");
  EXPECT_EQ(AttrValueOf(found[2]), u"one");
  EXPECT_EQ(AttrValueOf(found[4]), u"two");
  uint64_t count = 0;
  // The document handle can still serve as the context of a new selection after DeleteDoc, and cmd
  // is still below it.
  EXPECT_EQ(SelectNodesInElement(found[0], u"cmd", nullptr, 0, &count), RC_OK);
  EXPECT_EQ(count, 1u);
}

// The size query and the fill see the same result, also after an edit in
// between (the second call then reflects the edit).
TEST_F(XPathFunctions, TwoCallsFollowEditsInBetween) {
  uint64_t count = 0;
  ASSERT_EQ(SelectNodes(doc_, u"/cmd/a", nullptr, 0, &count), RC_OK);
  ASSERT_EQ(count, 2u);
  uint32_t code = 99;
  PNODE added = CreateElementWithValue(root_, u"a", u"three", nullptr, 0, &code);
  ASSERT_EQ(code, RC_OK);
  owned_.Push(added);
  Handles buf(2);
  // The array was sized for two nodes, but there are three by now. The call reports the new count
  // and does not return a part of the result.
  EXPECT_EQ(SelectNodes(doc_, u"/cmd/a", buf.data(), 2, &count), RC_BUFFER_SHORT);
  EXPECT_EQ(count, 3u);
  buf.Resize(3);
  ASSERT_EQ(SelectNodes(doc_, u"/cmd/a", buf.data(), 3, &count), RC_OK);
  EXPECT_EQ(ValueOf(buf[2]), u"three");
  EXPECT_EQ(RemoveElement(buf[0]), RC_OK);
  Handles after;
  ASSERT_EQ(Select(false, u"a", after), RC_OK);
  EXPECT_EQ(after.size(), 2u);
  // The removed element is no longer selected, yet its handle still gives the old value.
  EXPECT_EQ(ValueOf(buf[0]), u"one");
}

TEST_F(XPathFunctions, BadParametersLeaveTheCount) {
  uint64_t count = 42;
  ClearRecords();
  // Three calls for each function, each with a different argument missing. The order matters,
  // because the loop below tells the functions apart by the index of the record.
  EXPECT_EQ(SelectNodes(nullptr, u"/", nullptr, 0, &count), RC_BAD_PARAMETER);
  EXPECT_EQ(SelectNodes(doc_, nullptr, nullptr, 0, &count), RC_BAD_PARAMETER);
  EXPECT_EQ(SelectNodes(doc_, u"/", nullptr, 0, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(SelectNodesInElement(nullptr, u"/", nullptr, 0, &count), RC_BAD_PARAMETER);
  EXPECT_EQ(SelectNodesInElement(root_, nullptr, nullptr, 0, &count), RC_BAD_PARAMETER);
  EXPECT_EQ(SelectNodesInElement(root_, u"/", nullptr, 0, nullptr), RC_BAD_PARAMETER);
  EXPECT_EQ(count, 42u);
  const auto records = TakeRecords();
  ASSERT_EQ(records.size(), 6u) << Dump(records);
  for (size_t i = 0; i < records.size(); ++i) {
    const std::u16string start =
        i < 3 ? u"Bad parameter. document[0x" : u"Bad parameter. element[0x";
    // Asking rfind for position 0 tests for a prefix. The addresses after each 0x change from run
    // to run, so only the fixed parts of the message are compared.
    EXPECT_EQ(records[i].message.rfind(start, 0), 0u) << records[i].messageUtf8();
    EXPECT_NE(records[i].message.find(u"] pXPath[0x"), std::u16string::npos);
    EXPECT_NE(records[i].message.find(u"] pNumElements[0x"), std::u16string::npos);
    EXPECT_EQ(records[i].level, kError);
    EXPECT_EQ(records[i].code, 0);
    EXPECT_EQ(records[i].file, kApiUnit);
  }
}

}  // namespace
}  // namespace tvx::test

// XPath selection, its properties and its failures.
#include <gtest/gtest.h>

#include <string_view>

#include "libtarvex/engine/evaluation.h"
#include "tests/unit/engine_test_support.h"
#include "tests/unit/small_stack_thread.h"

namespace tvx::engine::test {
namespace {

// Runs XPath expressions against small in-memory documents and checks the selected node names, the
// status of a refusal and, for deep expressions, the recorded failure. Tests on the fixture share
// one parsed document: a property such as SelectionNamespaces is set on it first, then selections
// resolve their prefixes through that setting, so the order of calls matters. The two suites about
// axes and predicates parse documents of their own and walk tables of expressions. Deep
// expressions are evaluated on a small-stack thread, which hands its status, value and failure
// back to the test's thread.
class EngineXPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default namespace puts r, b and c in urn:d, while both a elements are in urn:p. One a is
    // a child of r and the other a child of b, so paths of different depth can be told apart.
    doc_ = Parse(u"<r xmlns='urn:d' xmlns:p='urn:p'><p:a n='1'/><b><p:a n='2'/></b><c n='3'/></r>");
    ASSERT_TRUE(doc_);
  }
  // The names are cleared before the status is looked at, so a failed selection leaves an empty
  // vector and not the names of an earlier call. The list is dereferenced only after kOk.
  Status Select(const char16_t* xpath, std::vector<std::string>& names) {
    Ref<NodeList> list;
    const Status s = doc_->SelectNodes(xpath, list);
    names.clear();
    if (s == kOk) names = Names(*list);
    return s;
  }
  Ref<Document> doc_;
};

TEST_F(EngineXPath, PropertiesAreCheckedAndNamespacesUsed) {
  const struct {
    const char16_t* name;
    const char16_t* value;
    Status expected;
  } properties[] = {
      {u"SelectionLanguage", u"XPath", kOk},
      {u"SelectionLanguage", u"xpath", kFail},
      {u"SelectionLanguage", u"XSLPattern", kFail},
      {u"SelectionNamespaces", u"xmlns:x='urn:p'  xmlns:d=\"urn:d\"", kOk},
      {u"SelectionNamespaces", u"xmlns:x='urn:p", kFail},
      {u"SelectionNamespaces", u"xmlns:x=urn:p", kFail},
      {u"SelectionNamespaces", u"xmlns:1x='urn:p'", kFail},
      {u"SelectionNamespaces", u"foo:x='urn:p'", kFail},
      {u"NoSuchProperty", u"", kFail},
      {nullptr, u"", kInvalidArg},
  };
  // Row order counts: the fourth row binds x and d, and the malformed declarations after it must
  // each fail without replacing those bindings. A null name is told apart from an unknown one,
  // kInvalidArg against kFail.
  for (const auto& p : properties) {
    EXPECT_EQ(doc_->SetProperty(p.name, p.value), p.expected)
        << (p.name ? Utf8(p.name) : "null") << " = " << Utf8(p.value);
  }
  // The failed settings left the good one in force.
  std::vector<std::string> names;
  ASSERT_EQ(Select(u"//x:a/@n", names), kOk);
  EXPECT_EQ(names, (std::vector<std::string>{"n", "n"}));
  // The result carries the document's own prefix, p:a, although the expression says x:a: prefixes
  // are matched through their URIs.
  ASSERT_EQ(Select(u"/d:r/d:b/x:a | /d:r/x:a | //d:c", names), kOk);
  EXPECT_EQ(names, (std::vector<std::string>{"p:a", "p:a", "c"})) << "document order";
  ASSERT_EQ(Select(u"//a", names), kOk);
  EXPECT_TRUE(names.empty()) << "unprefixed names are in no namespace";
}

TEST_F(EngineXPath, MalformedExpressionsFail) {
  // With x declared, //x:a[ can fail only for its open bracket, while q:a still fails for its
  // undeclared prefix.
  ASSERT_EQ(doc_->SetProperty(u"SelectionNamespaces", u"xmlns:x='urn:p'"), kOk);
  std::u16string nested(20000, u'(');
  std::u16string chain = u"1";
  for (int i = 0; i < 20000; ++i) chain += u"+1";
  std::u16string predicates = u"//*";
  for (int i = 0; i < 5000; ++i) predicates += u"[";
  for (const std::u16string& xpath :
       {std::u16string(u"//"), std::u16string(u"//x:a["), std::u16string(u"q:a"),
        std::u16string(u"nosuch()"), std::u16string(u"$var"), std::u16string(u"count(//*)"),
        std::u16string(u"'text'"), nested, chain, predicates}) {
    std::vector<std::string> names;
    EXPECT_TRUE(Failed(Select(xpath.c_str(), names))) << Utf8(xpath.substr(0, 20));
  }
  Ref<NodeList> list;
  EXPECT_EQ(doc_->SelectNodes(nullptr, list), kInvalidArg);
}

std::u16string Repeated(std::u16string_view text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The deepest expressions that compile and evaluate, and longer ones that
// fail at the recursion limit as in libxml2, on a thread with 1 MB of stack:
// the nesting of brackets, arguments and predicates (about 500 levels
// compile), and chains of operators and steps (about 5000 operations
// evaluate; a failure there has no position).
TEST_F(EngineXPath, DeepestExpressionsFitASmallStackAndDeeperOnesFail) {
  // No expression in the table evaluates to a negative number, so -1 can mark the rows that must
  // fail.
  constexpr double kTooDeep = -1;
  // The expected numbers follow from the repeat counts: 499 times "1 + (" around a last 1 gives
  // 500, and 4900 times " + 1" after the first 1 gives 4901. Positions count from 1: the 501st
  // bracket is refused at 501, and with seven characters in "number(" the 501st call starts at 500
  // * 7 + 1 = 3501. Failures while evaluating have position 0.
  const struct {
    const char* what;
    std::u16string xpath;
    double number;      // the value, or kTooDeep
    uint64_t position;  // of the failure
  } cases[] = {
      {"brackets", Repeated(u"(", 499) + u"7" + Repeated(u")", 499), 7, 0},
      {"arguments", Repeated(u"number(", 498) + u"7" + Repeated(u")", 498), 7, 0},
      {"predicates", u"count(/*" + Repeated(u"/self::*[self::*", 497) + Repeated(u"]", 497) + u")", 1, 0},
      {"sums in brackets", Repeated(u"1 + (", 499) + u"1" + Repeated(u")", 499), 500, 0},
      {"sum", u"1" + Repeated(u" + 1", 4900), 4901, 0},
      {"disjunction", Repeated(u"0 or ", 4900) + u"1", 1, 0},
      {"path", u"count(/*" + Repeated(u"/self::*", 4900) + u")", 1, 0},
      {"union", u"count(/*" + Repeated(u" | /*", 4900) + u")", 1, 0},
      {"brackets too deep", Repeated(u"(", 20000) + u"7" + Repeated(u")", 20000), kTooDeep, 501},
      {"arguments too deep", Repeated(u"number(", 501) + u"7" + Repeated(u")", 501), kTooDeep, 3501},
      {"sum too long", u"1" + Repeated(u" + 1", 20000), kTooDeep, 0},
      {"path too long", u"count(/*" + Repeated(u"/self::*", 20000) + u")", kTooDeep, 0},
  };
  for (const auto& c : cases) {
    Status status = kOk;
    XPathValue value;
    XPathFailure failure;
    // The failure is fetched inside the callback because the last failure belongs to the thread
    // that evaluated; asked for after the return, it would be this thread's own.
    ASSERT_TRUE(tvx::test::RunOnStackOf(1 << 20, [&] {
      status = Evaluate(doc_.get(), nullptr, c.xpath.c_str(), nullptr, value);
      failure = LastXPathFailure();
    }));
    if (c.number != kTooDeep) {
      ASSERT_EQ(status, kOk) << c.what << ": " << Utf8(failure.reason);
      // Exact comparison of doubles is fine here, as the expected values are small whole numbers.
      EXPECT_EQ(value.number, c.number) << c.what;
      continue;
    }
    EXPECT_EQ(status, kFail) << c.what;
    EXPECT_EQ(static_cast<uint32_t>(failure.code), kParseErrorBase + 1226) << c.what;
    EXPECT_EQ(Utf8(failure.reason), "Recursion limit exceeded") << c.what;
    EXPECT_EQ(failure.position, c.position) << c.what;
  }
}

TEST_F(EngineXPath, ContextNodesAndNodeKinds) {
  ASSERT_EQ(doc_->SetProperty(u"SelectionNamespaces", u"xmlns:x='urn:p' xmlns:d='urn:d'"), kOk);
  Ref<Node> b = SelectFirst(*Root(*doc_), u"d:b");
  ASSERT_TRUE(b);
  Ref<NodeList> list;
  // Relative paths start at the node they are called on: from b only the inner p:a is a child, so
  // one name comes back and not two.
  ASSERT_EQ(b->SelectNodes(u"x:a", list), kOk);
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"p:a"}));
  Ref<Node> n = SelectFirst(*b, u"x:a/@n");
  ASSERT_TRUE(n);
  Ref<Node> owner = SelectFirst(*n, u"..");
  ASSERT_TRUE(owner);
  EXPECT_EQ(NameOf(*owner), "p:a") << "'..' from an attribute is its element";
  // Namespace nodes have no node object: they are left out.
  ASSERT_EQ(b->SelectNodes(u"namespace::* | .", list), kOk);
  // The axis reaches the default namespace, p and the built-in xml for b, yet the union yields b
  // alone and the call still succeeds.
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"b"}));
  ASSERT_EQ(doc_->SelectNodes(u"/", list), kOk);
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"#document"}));
}

TEST_F(EngineXPath, RepeatedSelectionSeesChanges) {
  ASSERT_EQ(doc_->SetProperty(u"SelectionNamespaces", u"xmlns:d='urn:d'"), kOk);
  std::vector<std::string> names;
  ASSERT_EQ(Select(u"//d:c", names), kOk);
  // The same expression is run twice so that the second run can draw on whatever the first one
  // left cached; the selections below then check that nothing stale is served.
  ASSERT_EQ(Select(u"//d:c", names), kOk);
  EXPECT_EQ(names.size(), 1u);
  // The Ref keeps c alive across its removal, so the raw pointer passed to RemoveChild stays
  // valid.
  Ref<Node> c = SelectFirst(*Root(*doc_), u"d:c"), removed;
  ASSERT_EQ(Root(*doc_)->RemoveChild(c.get(), removed), kOk);
  ASSERT_EQ(Select(u"//d:c", names), kOk);
  EXPECT_TRUE(names.empty());
  // The prefix stays the same and only its URI changes. The b element is still in the document, so
  // an empty result can come only from the new binding.
  ASSERT_EQ(doc_->SetProperty(u"SelectionNamespaces", u"xmlns:d='urn:other'"), kOk);
  ASSERT_EQ(Select(u"//d:b", names), kOk);
  EXPECT_TRUE(names.empty()) << "the namespaces are part of what is cached";
}


// XPath 1.0 places an attribute after its element's start and before the
// element's children: following:: from it takes in the owner's descendants,
// preceding:: leaves out the owner and its ancestors.
TEST(EngineXPathAxes, FollowingAndPrecedingFromAttributes) {
  // In document order the elements are p, cmd, y, z, w, q, with the attributes a and b between cmd
  // and y. From a, following::* is therefore y, z, w, q, whereas ../following::* starts after the
  // whole of cmd and gives q alone.
  Ref<Document> doc = Parse(u"<r><p/><cmd a='1' b='2'><y><z/></y><w/></cmd><q/></r>");
  ASSERT_TRUE(doc);
  Ref<Node> a = SelectFirst(*Root(*doc), u"cmd/@a");
  ASSERT_TRUE(a);
  // Rows vary where the axis stands: first step, later step, inside a predicate, after a bracketed
  // set, in a union. In "following-sibling::* | following" the last word is an element name and no
  // axis, and since an attribute has neither siblings nor children the result is empty.
  const struct {
    bool fromAttribute;  // else from the document
    const char16_t* xpath;
    std::vector<std::string> expected;
  } cases[] = {
      {true, u"following::*", {"y", "z", "w", "q"}},
      {true, u"following::y", {"y"}},
      {true, u"following::*[1]", {"y"}},
      {true, u"following::*[last()]", {"q"}},
      {true, u"following::node()[1]/following-sibling::*", {"w"}},
      {true, u"following :: * [3]", {"w"}},
      {true, u"following::y/following::*", {"w", "q"}},
      {true, u"following::z | preceding::*", {"p", "z"}},
      {true, u"preceding::*", {"p"}},
      {true, u"preceding::*[1]", {"p"}},
      {true, u"../following::*", {"q"}},
      {true, u"following-sibling::* | following", {}},
      {false, u"//@a/following::*", {"y", "z", "w", "q"}},
      {false, u"//@*/following::*[1]", {"y"}},
      {false, u"/r/cmd/@b//following::w", {"w"}},
      {false, u"//@a/following::y/@*/following::*", {}},
      {false, u"//cmd/@a/following::z | //p", {"p", "z"}},
      {false, u"//@a/preceding::*", {"p"}},
      {false, u"//p/following::*[1]", {"cmd"}},
      {false, u"(//@a)/following::w", {"w"}},
      {false, u"/following::* | //@b/following::w", {"w"}},
      {false, u"//@a[following::y]/..", {"cmd"}},
      {false, u"//cmd/@*[following::*[1][self::y]]", {"a", "b"}},
      {false, u"//cmd/attribute::b[count(following::*) = 4]", {"b"}},
      {true, u"self::node()[../@b[following::z]]/..", {"cmd"}},
  };
  for (const auto& c : cases) {
    Ref<NodeList> list;
    const Status s = c.fromAttribute ? a->SelectNodes(c.xpath, list) : doc->SelectNodes(c.xpath, list);
    ASSERT_EQ(s, kOk) << Utf8(c.xpath);
    EXPECT_EQ(Names(*list), c.expected) << Utf8(c.xpath);
  }
  // Other results of expressions with the axis stay as they were.
  Ref<NodeList> list;
  // A number is no node set, so the selection fails although the expression is valid; the next one
  // fails on its syntax.
  EXPECT_TRUE(Failed(a->SelectNodes(u"count(following::*)", list)));
  EXPECT_TRUE(Failed(a->SelectNodes(u"following::*[", list)));
}


// [@name = 'text'] holds for a node whatever its position: the positions of
// the predicates after it count the nodes it kept, in the axis's order.
TEST(EngineXPathPredicates, AttributeEqualityBeforeAndAfterPositions) {
  Ref<Document> doc =
      Parse(u"<r xmlns:p='urn:p'><a k='1'/><b k='2'/><c k='1' p:k='2'/><d k='1'><e k='1'/><f k='11'/></d><g q='1'/></r>");
  ASSERT_TRUE(doc);
  const struct {
    const char16_t* xpath;
    std::vector<std::string> expected;
  } cases[] = {
      {u"/r/*[@k='1']", {"a", "c", "d"}},
      {u"/r/*[@k='1'][2]", {"c"}},
      {u"/r/*[@k='1'][last()]", {"d"}},
      {u"/r/*[2][@k='1']", {}},
      {u"/r/*[3][@k='1']", {"c"}},
      {u"/r/*[@k='1'][@k='1'][2]", {"c"}},
      {u"/r/g/preceding-sibling::*[@k='1'][1]", {"d"}},
      {u"/r/g/preceding-sibling::*[@k='1'][last()]", {"a"}},
      {u"//*[@k='1']", {"a", "c", "d", "e"}},
      {u"//*[@k='1'][1]", {"a", "e"}},
      {u"/r/*/*[@k='1']", {"e"}},
      {u"/r/*[@q='1'] | /r/*[@k='']", {"g"}},
      {u"/r/*[@p:k='2']", {"c"}},
      {u"/r/*/@k[@k='1']", {}},
      {u"/r/d/namespace::*[@k='1']", {}},
      {u"/r/nothing[@k='1']", {}},
  };
  for (const auto& c : cases) {
    Ref<NodeList> list;
    // Only the @p:k row needs this binding; an unprefixed @k means the attribute in no namespace
    // and does not match p:k.
    ASSERT_EQ(doc->SetProperty(u"SelectionNamespaces", u"xmlns:p='urn:p'"), kOk);
    ASSERT_EQ(doc->SelectNodes(c.xpath, list), kOk) << Utf8(c.xpath);
    EXPECT_EQ(Names(*list), c.expected) << Utf8(c.xpath);
  }
}

}  // namespace
}  // namespace tvx::engine::test

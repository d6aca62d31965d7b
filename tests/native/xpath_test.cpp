// The native XPath against the libxml2 engine's: the same documents (the
// native tree copied from the libxml2 engine's load), the same expressions,
// compared in status, failure (code, message, position), result type,
// conversions and nodes. Where XPath 1.0 says otherwise than libxml2, the
// native engine's own expectations are told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "libtarvex/engine/evaluation.h"
#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"
#include "tests/native/libxml2_tree_copy.h"

namespace tvx::engine::native {
namespace {

// The default namespace puts r, b and c in urn:d, so expressions must write d:b to find b. The
// numeric n values 1, 2, 3 and -4 and the separate q:n of 5 serve sums and comparisons. CDATA
// beside text, a comment, a processing instruction and uneven spaces serve the node tests and
// string functions.
constexpr const char16_t* kDocument =
    u"<r xmlns='urn:d' xmlns:p='urn:p' xml:lang='en-GB'>"
    u"<p:a n='1' m='x'>one<![CDATA[ two ]]><!--c1--><?pi data?></p:a>"
    u"<b xml:id='i1' id='b1'><p:a n='2'>2.5</p:a><c n='3'/>text</b>"
    u"<c n='-4' xmlns:q='urn:q'><q:d q:n='5'/>  spaced   out  </c>"
    u"</r>";
// An unprefixed name in an XPath 1.0 node test means no namespace, so the document's default
// namespace needs the prefix d here. The prefix q is bound for whole expressions although the
// document declares it only on its second c.
constexpr const char16_t* kNamespaces = u"xmlns:d='urn:d' xmlns:p='urn:p' xmlns:q='urn:q'";

std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// Seventeen significant digits tell any two different doubles apart, so equal text means equal
// numbers, and a negative zero still shows as "-0". NaN gets a fixed text because printf may write
// it with a sign or in another form.
std::string Number(double n) {
  if (std::isnan(n)) return "NaN";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", n);
  return buffer;
}

// Keeps the list's order, so two engines that select the same nodes in a different order do not
// compare equal. No list gives "none" and an empty list "[]", which keeps a value that is not a
// node set apart from one that selects nothing. An attribute n='2' reads "[2:n=2 ]": type, name,
// text.
std::string DescribeNodes(NodeList* list) {
  std::string out = "[";
  int64_t length = 0;
  if (list == nullptr || list->GetLength(length) != kOk) return "none";
  for (int64_t i = 0; i < length; ++i) {
    Ref<Node> n;
    EXPECT_EQ(list->GetItem(i, n), kOk);
    int32_t type = 0;
    std::u16string name, text;
    n->GetNodeType(type);
    n->GetNodeName(name);
    n->GetText(text);
    out += std::to_string(type) + ":" + Utf8(name) + "=" + Utf8(text) + " ";
  }
  return out + "]";
}

std::string DescribeFailure(Status s, const XPathFailure& f) {
  return "status " + std::to_string(s) + " code " + std::to_string(f.code) + " at " +
         std::to_string(f.position) + " '" + Utf8(f.reason) + "'";
}

// A failed evaluation is described by its failure alone and a successful one by its value alone,
// so whatever the other argument holds cannot upset a comparison. For a success the conversions to
// boolean, number and string are all written, whatever the type of the result, so one string
// checks each of them.
std::string Describe(Status s, const XPathValue& v, const XPathFailure& f) {
  if (s != kOk) return DescribeFailure(s, f);
  return "type " + std::to_string(static_cast<int>(v.type)) + " " + (v.boolean ? "true" : "false") +
         " " + Number(v.number) + " '" + Utf8(v.string) + "' " + DescribeNodes(v.nodes.get());
}

// Each expression evaluated from the document node of both engines'
// documents, without namespaces, gives the same.
void ExpectSameValues(Document& native, Document& reference,
                      std::initializer_list<const char16_t*> xpaths) {
  for (const char16_t* xpath : xpaths) {
    XPathValue n, r;
    // The status is stored before Describe is called: the arguments of a call have no fixed order,
    // so an Evaluate written among them could run after the last failure had been read.
    const Status ns = native::Evaluate(&native, nullptr, xpath, nullptr, n);
    const std::string got = Describe(ns, n, native::LastXPathFailure());
    const Status rs = engine::Evaluate(&reference, nullptr, xpath, nullptr, r);
    EXPECT_EQ(got, Describe(rs, r, engine::LastXPathFailure())) << Utf8(xpath);
  }
}

// Google Test makes a new fixture for each test, so both documents are loaded afresh every time.
// The native one is copied from the reference's tree, which keeps differences between the two
// parsers out of these comparisons. If the load fails, the fatal assertion in SetUp keeps the test
// body from running.
class NativeXPath : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::TreeCopy::Load(kDocument, reference_, native_)); }

  // The default bindings let the cases use d:, p: and q: without naming them each time. The string
  // holds either the value or the failure, so one EXPECT_EQ against Reference covers both
  // outcomes.
  std::string Native(const std::u16string& xpath, const char16_t* ns = kNamespaces) {
    XPathValue v;
    const Status s = native::Evaluate(native_.get(), nullptr, xpath.c_str(), ns, v);
    return Describe(s, v, native::LastXPathFailure());
  }
  std::string Reference(const std::u16string& xpath, const char16_t* ns = kNamespaces) {
    XPathValue v;
    const Status s = engine::Evaluate(reference_.get(), nullptr, xpath.c_str(), ns, v);
    return Describe(s, v, engine::LastXPathFailure());
  }

  Ref<Document> reference_;
  Ref<Document> native_;
};

// No expected values are written down: the reference engine supplies them. An expression that
// fails in both engines therefore passes too, provided that status, code, position and reason
// agree.
TEST_F(NativeXPath, ValuesAsTheLibxml2Engine) {
  const char16_t* const cases[] = {
      // Paths, axes and node tests.
      u"/", u"//d:b", u"/d:r/d:b/p:a", u"//p:a/@n", u"//@*", u"//d:c/@*", u"//q:d/@q:n",
      u"//d:b/..", u"//@n/..", u"//p:a/self::p:a", u"//p:a/self::d:a",
      u"//p:a[1]/following::*", u"//d:c/preceding::*", u"//d:b/preceding-sibling::*",
      u"//d:b/following-sibling::*", u"//q:d/ancestor::*", u"//q:d/ancestor-or-self::*[1]",
      u"//d:b/descendant::node()", u"//d:b/descendant-or-self::*", u"//d:b/child::node()[2]",
      u"//comment()", u"//processing-instruction()", u"//processing-instruction('pi')",
      u"//processing-instruction('x')", u"//text()", u"//text()[2]", u"//node()[self::comment()]",
      u"//p:*", u"//*[local-name() = 'a']", u"/descendant::*[3]", u"//*[2]", u"//@*[2]",
      u"(//@n)[2]", u"//*[position() = last()]", u"(//*)[2]", u"(//*)[last()]", u"//p:a[last()]",
      u"//d:b/*[1]", u"//d:b/p:a/following::*[1]", u"//d:c/preceding::*[1]",
      u"//d:c/preceding::*[last()]", u"//d:c/ancestor::*[1]", u"//d:c | //d:b | //p:a",
      u"(//d:c | //d:b)[1]", u"//*[@n > 2]", u"//*[@n = '1']", u"//*[@q:n = '5']",
      u"//*[@n = '2'][1]", u"//*[@xmlns = 'urn:d']", u"//@*[@n = '1']", u"/d:r[@n = '1']", u"//*[@n != 1]", u"//@n[. < 3]",
      u"//d:b//text()", u"//d:b//p:a[1]", u"//*[not(*)]", u"//*[*][2]", u"//@*[. = 'x']/..",
      u"d:r/d:b", u"*", u"*/*", u"//self::d:c", u"//attribute::*[name() = 'q:n']",
      u"count(//d:c/namespace::*)", u"count(//p:a/namespace::*)", u"//d:c/namespace::q",
      u"name(//d:c/namespace::*[name() = 'q'])", u"string(//d:c/namespace::q)",
      u"count(//node())", u"count(//*)", u"count(//text())", u"count(//@*)",
      u"count(/descendant-or-self::node())", u"count(//d:b/following::node())",
      // Functions.
      u"name(//p:a)", u"local-name(//p:a)", u"namespace-uri(//p:a)", u"name(//@q:n)",
      u"local-name(//@q:n)", u"namespace-uri(//@q:n)", u"name(//processing-instruction())",
      u"name(//comment())", u"name()", u"local-name(//nothing)", u"string(//d:b)",
      u"string()", u"normalize-space(//d:c)", u"string-length(//d:c)", u"string-length()",
      u"sum(//@n)", u"sum(//nothing)", u"number(//p:a[@n = 2])", u"number(' 12 ')",
      u"number('x')", u"number('-.5')", u"number('')", u"number(true())", u"floor(-1.5)",
      u"ceiling(-1.5)", u"round(2.5)", u"round(-2.5)", u"round(-0.2)", u"round(0 div 0)",
      u"substring('12345', 1.5, 2.6)", u"substring('12345', 0, 3)",
      u"substring('12345', 0 div 0, 3)", u"substring('12345', 1, 0 div 0)",
      u"substring('12345', -42, 1 div 0)", u"substring('12345', -1 div 0, 1 div 0)",
      u"substring('12345', 2)", u"substring('\u00e9t\u00e9', 2, 1)",
      u"string-length('\u00e9t\u00e9')", u"substring-before('1999/04/01', '/')",
      u"substring-after('1999/04/01', '/')", u"substring-after('abc', '')",
      u"substring-before('abc', 'x')", u"translate('bar', 'abc', 'ABC')",
      u"translate('--aaa--', 'abc-', 'ABC')", u"translate('\u00e9a', '\u00e9', 'e')",
      u"concat('a', 1, true(), //nothing)", u"starts-with('abc', 'ab')", u"contains('abc', 'bc')",
      u"contains('abc', '')", u"boolean(//d:c)", u"boolean('')", u"boolean(0 div 0)",
      u"not(//nothing)", u"true()", u"false()", u"//p:a[lang('en')]", u"//*[lang('EN-gb')]",
      u"lang('fr')", u"lang('en-')", u"id('i1')", u"id('b1')", u"count(id('i1 i1 nothing'))",
      u"id(//nothing)", u"last()", u"position()", u"count(//*[position() = 2])",
      // Operators and comparisons.
      u"1 + 2 * 3 - 4 div 2", u"7 mod 3", u"-7 mod 3", u"7 mod -3", u"5.5 mod 2", u"5 div 0",
      u"-5 div 0", u"0 div 0", u"--1", u"- - 2", u"-(//@n)", u"1 = 1.0", u"'a' = 'a'",
      u"'a' != 'b'", u"true() = 'x'", u"false() = ''", u"1 = true()", u"0 = false()",
      u"'1' = 1", u"//d:b = 'x'", u"//@n = 2", u"//@n = '2'", u"//@n = //@n", u"//@n != //@n",
      u"//@n < //@n", u"//@n > 4", u"//@n >= 5", u"//@n <= -4", u"2 < //@n", u"//@n = true()",
      u"//nothing = false()", u"//nothing != //nothing", u"//@n < 'x'", u"1 < 2 < 3",
      u"3 > 2 > 1", u"1 <= 1", u"0 div 0 = 0 div 0", u"0 div 0 != 0 div 0", u"'abc' < 'abd'",
      u"true() and false()", u"true() or false()", u"1 and 0", u"'' or 'x'",
      u"false() and z:a", u"true() or z:a", u"string(1 = 1)", u"string(0.5)", u"string(-0.5)",
      u"string(-0)", u"string(123456789)", u"string(1e3)", u"string(100)", u"string(-1 div 0)",
      u"string(0 div 0)", u"string(.5)", u"string(12.0)", u"1.5", u"007",
      u"//*[@n][2]", u"mod mod mod", u"div div div", u"or or or", u"and", u"child::div",
  };
  for (const char16_t* xpath : cases) {
    EXPECT_EQ(Native(xpath), Reference(xpath)) << Utf8(xpath);
  }
}

TEST_F(NativeXPath, FailuresAsTheLibxml2Engine) {
  // The two depths lie on either side of 500 nested parentheses, so the engines must agree on how
  // deep an expression may go and on how they report one that goes too deep.
  std::u16string deep(499, u'(');
  deep += u"1" + std::u16string(499, u')');
  std::u16string tooDeep(501, u'(');
  tooDeep += u"1" + std::u16string(501, u')');
  // A long but flat expression: 6001 operands with no parentheses, which tries the length of an
  // operator chain apart from the nesting tried above.
  std::u16string chain = u"1";
  for (int i = 0; i < 6000; ++i) chain += u"+1";
  // Three hundred predicates opened and never closed, so the nesting here comes from brackets
  // instead of parentheses.
  std::u16string predicates = u"//*";
  for (int i = 0; i < 300; ++i) predicates += u"[";
  // Besides the kind of failure, these check where it is reported: an unclosed string, an unbound
  // prefix and a missing operand each need the same position from both engines. Some entries are
  // near misses that are valid, such as `* * *`, a name test times a name test, and they must be
  // accepted alike. The prefix z is bound nowhere, and `//nothing[@z:n = 'x']` puts it in a
  // predicate that no node reaches.
  const std::u16string cases[] = {
      u"", u" ", u"//", u"//d:b[", u"z:a", u"string(z:a)", u"z:*", u"nosuch()", u"z:f()",
      u"$var", u"$z:var", u"'unclosed", u"\"unclosed", u"1 +", u"count()", u"count(1)",
      u"concat('a')", u"substring('a')", u"sum('a')", u"local-name(1)", u"last(1)", u"(1)[1]",
      u"1 | 2", u"//d:b | 1", u"1/a", u"//d:b/", u"@", u"a::b", u"processing-instruction(1)",
      u"processing-instruction('x'", u"comment(", u"text(", u"node(1)", u"child::",
      u"..[1]", u".[1]", u")", u"1 2", u"//*[", u"//*[]", u"//*[1)", u"a[[", u"'a' and", u"-",
      u"@*/", u"5 * * 2", u"* * *", u"-'a' | 1", u"d:b/", u"//d:b[1]]", u"(1", u"(1))",
      u"count(//*", u"count(1, 2", u"//@", u"/@", u"1 or", u"!", u"!=", u"a!b", u"a=", u"=a", u"#", u"a b",
      u"//*[@z:n = 'x']", u"//nothing[@z:n = 'x']", u"child :: d:b", u"child: :d:b", u"d :b", u"d: b", u"-$x", deep, tooDeep, chain,
      predicates, u"//*[position() = $x]", u"unknown:f(1)", u"f(g(1",
      // Predicates and steps read on after an error, as libxml2 reads them.
      u"5[[)<7<", u"6[*+.[", u"q[[\"n$4|!.+]5[", u"$a8[$[,6<2q", u"a[1][/[2]", u"a//[b]/[5",
  };
  // The message shows at most 40 characters of the expression, since the chain alone has 1 + 2 *
  // 6000 = 12001.
  for (const std::u16string& xpath : cases) {
    EXPECT_EQ(Native(xpath), Reference(xpath)) << Utf8(xpath.substr(0, 40));
  }
}

// Expressions built at random (a fixed seed) from axes, node tests,
// operators and functions, from several context nodes. Left out: what
// libxml2 does against XPath 1.0 (a predicate on a number or boolean, p:*
// on the namespace axis, the digits of a number as a string) and the
// following axis, which the libxml2 engine evaluates in pieces.
class Generated {
 public:
  // Every recursive call passes a smaller depth, so the building ends in leaves or in paths
  // without predicates. Types are mixed freely: `sum('a')` or a union with a number may come out,
  // and then the engines must fail alike.
  std::u16string Expression(int depth) {
    if (depth <= 0) {
      static const char16_t* const leaves[] = {u"1", u"2", u"0.5", u"-1", u"'a'", u"'2.5'", u"''",
                                               u"true()", u"false()", u"position()", u"last()", u"."};
      // The number given to Pick must stay equal to the length of the array it indexes, here 12.
      // The same holds for the 14 operators, the 16 and 7 function names, and the axes, node tests
      // and starts below: an entry added without raising the number is never chosen, and one
      // removed without lowering it lets the index run past the end.
      return Pick(2) != 0 ? Path(0) : leaves[Pick(12)];
    }
    static const char16_t* const operators[] = {u" = ", u" != ", u" < ", u" <= ", u" > ",
                                                u" >= ", u" and ", u" or ", u" + ", u" - ",
                                                u" * ", u" div ", u" mod ", u" | "};
    static const char16_t* const unary[] = {
        u"count", u"sum", u"string", u"number", u"boolean", u"not", u"name", u"local-name",
        u"namespace-uri", u"string-length", u"normalize-space", u"floor", u"ceiling", u"round",
        u"lang", u"id"};
    static const char16_t* const binary[] = {u"concat", u"contains", u"starts-with",
                                             u"substring-before", u"substring-after",
                                             u"substring", u"translate"};
    switch (Pick(7)) {
      case 0: return Expression(depth - 1) + operators[Pick(14)] + Expression(depth - 1);
      case 1: return std::u16string(unary[Pick(16)]) + u"(" + Expression(depth - 1) + u")";
      case 2:
        // The third argument comes in about half of the calls. It suits concat, substring and
        // translate but is one too many for contains or starts-with, while translate without it
        // has one too few, so wrong argument counts are tried as well.
        return std::u16string(binary[Pick(7)]) + u"(" + Expression(depth - 1) + u", " +
               Expression(depth - 1) + (Pick(2) != 0 ? u", 'ab'" : u"") + u")";
      // The parentheses make the predicate count positions over the whole path's result, not over
      // each step's nodes as the predicate that Path adds does.
      case 3: return u"(" + Path(depth - 1) + u")[" + Expression(depth - 1) + u"]";
      case 4: return Path(depth);
      case 5: return u"-" + Expression(depth - 1);
      default: return Expression(depth - 1);
    }
  }

 private:
  // The distribution includes both ends, hence n - 1: Pick(3) gives 0, 1 or 2, and n must be at
  // least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::u16string Step() {
    static const char16_t* const axes[] = {
        u"", u"child::", u"descendant::", u"descendant-or-self::", u"parent::", u"ancestor::",
        u"ancestor-or-self::", u"following-sibling::", u"preceding-sibling::", u"preceding::",
        u"self::", u"attribute::", u"@", u"namespace::"};
    static const char16_t* const tests[] = {u"*", u"node()", u"text()", u"d:b", u"p:a", u"d:c",
                                            u"n", u"q:n", u"comment()", u"q", u"xml",
                                            u"processing-instruction()"};
    // Axes and node tests are paired without regard to sense. `attribute::text()` is valid and
    // selects nothing, which both engines have to find out for themselves.
    return std::u16string(axes[Pick(14)]) + tests[Pick(12)];
  }
  std::u16string Path(int depth) {
    // The empty start stands twice, so about half of the paths are relative and depend on the
    // context node.
    static const char16_t* const starts[] = {u"", u"/", u"//", u""};
    std::u16string s = starts[Pick(4)] + Step();
    // Pick(3) runs once, as the loop starts, so a path has one to three steps. About a third of
    // the separators are `//`, and about a sixth of the added steps are `..`, which is joined bare
    // because it takes no axis or node test.
    for (int i = Pick(3); i > 0; --i) s += (Pick(3) == 0 ? u"//" : u"/") + (Pick(6) == 0 ? u".." : Step());
    // At depth 0 no predicate is added. Without that test Path and Expression could call each
    // other without end.
    if (depth > 0 && Pick(3) == 0) s += u"[" + Expression(depth - 1) + u"]";
    return s;
  }
  // The fixed seed repeats the same expressions from run to run, so a failure can be reproduced.
  // How the distribution maps the generator's numbers to a range is left to the standard library,
  // so another library may build other expressions from the same seed.
  std::mt19937 random_{20261225};
};

TEST_F(NativeXPath, GeneratedExpressionsAsTheLibxml2Engine) {
  // Each of these must select at least one node, because the first one becomes the context. They
  // cover the document node, elements, attributes with and without a prefix, text and a comment.
  const char16_t* const contexts[] = {u"/", u"//d:b", u"(//p:a)[2]", u"//@n", u"//@q:n",
                                      u"//text()[1]", u"//comment()", u"//q:d"};
  // The context is looked up in the document of the engine under test, as a node of one engine
  // cannot serve the other. The value comes back through v beside its description because the loop
  // has to look at types and numbers before it decides whether a difference counts.
  auto evaluate = [](bool native, Document* doc, const char16_t* context, const std::u16string& xpath,
                     XPathValue& v) {
    auto run = native ? &native::Evaluate : &engine::Evaluate;
    XPathValue c;
    EXPECT_EQ(run(doc, nullptr, context, kNamespaces, c), kOk);
    Ref<Node> n;
    EXPECT_EQ(c.nodes->GetItem(0, n), kOk);
    const Status s = run(doc, n.get(), xpath.c_str(), kNamespaces, v);
    return Describe(s, v, native ? native::LastXPathFailure() : engine::LastXPathFailure());
  };
  Generated generated;
  for (int i = 0; i < 4000; ++i) {
    const std::u16string xpath = generated.Expression(3);
    if (xpath.find(u"namespace::p:*") != std::u16string::npos) continue;
    // The contexts take turns by the index, so each of the eight is used for 500 of the 4000
    // expressions, less those skipped.
    const char16_t* context = contexts[static_cast<size_t>(i) % std::size(contexts)];
    XPathValue n, r;
    const std::string native = evaluate(true, native_.get(), context, xpath, n);
    const std::string reference = evaluate(false, reference_.get(), context, xpath, r);
    // libxml2 filters a number or boolean by [1] or [last()] as if it were a node set.
    if (reference.find("Invalid type") == std::string::npos &&
        native.find("Invalid type") != std::string::npos && xpath.find(u")[") != std::u16string::npos) {
      continue;
    }
    // Skips a pair only if type and number agree and nothing but the string differs. NaN is not
    // equal to itself, so results that are NaN are not skipped here and must agree in full. Node
    // sets are left out of the exception: a difference in their string is a difference in the
    // selected nodes.
    if (n.type != XPathValue::Type::kNodeSet && n.type == r.type && n.number == r.number &&
        n.string != r.string) {
      continue;  // a number's digits
    }
    EXPECT_EQ(native, reference) << Utf8(context) << " :: " << Utf8(xpath);
  }
}

// Where libxml2 departs from XPath 1.0, the native engine follows XPath 1.0.
TEST_F(NativeXPath, NumbersAndCallsAsXPathOneSaysIt) {
  // The expected texts have the form Describe writes: type, boolean, number with 17 digits,
  // string, nodes. So 1 div 3 shows 0.33333333333333331 as the number, but the engine's own string
  // is the shorter 0.3333333333333333. Positions count from 1 and may lie just past the end:
  // `true(` has 5 characters and fails at 6, `f(1,` has 4 and fails at 5.
  const struct {
    const char16_t* xpath;
    std::string expected;
  } cases[] = {
      // As many digits as tell the number apart, never an exponent.
      {u"string(1 div 3)", "type 4 true 0.33333333333333331 '0.3333333333333333' none"},
      {u"string(0.1 + 0.2)", "type 4 true 0.30000000000000004 '0.30000000000000004' none"},
      {u"string(1e21)", "type 4 true 1e+21 '1000000000000000000000' none"},
      {u"string(-0.0000001)", "type 4 true -9.9999999999999995e-08 '-0.0000001' none"},
      // A string is a number only as digits with an optional point and '-'.
      {u"number('1e3')", "type 3 false NaN 'NaN' none"},
      {u"number('+1')", "type 3 false NaN 'NaN' none"},
      // A call needs its closing parenthesis.
      {u"true(", "status -2147467259 code -1072896841 at 6 'Invalid expression'"},
      {u"count(", "status -2147467259 code -1072896841 at 7 'Invalid expression'"},
      {u"f(1,", "status -2147467259 code -1072896841 at 5 'Invalid expression'"},
      // Predicates filter node sets only.
      {u"(1 + 1)[1]", "status -2147467259 code -1072896837 at 0 'Invalid type'"},
      {u"(true())[last()]", "status -2147467259 code -1072896837 at 0 'Invalid type'"},
      // Namespace nodes have no namespace URI: p:* names none of them.
      {u"count(//d:c/namespace::p:*)", "type 3 false 0 '0' none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Native(c.xpath), c.expected) << Utf8(c.xpath);
  }
}

// An entity reference left unread and an attribute's text child (made
// once a caller asks for the attribute's children) are never selected.
TEST(NativeUnselectable, EntityReferencesAndAttributeText) {
  Ref<Document> native, reference;
  ASSERT_TRUE(testing::TreeCopy::Load(
      u"<!DOCTYPE r [<!ENTITY e SYSTEM 'unread.xml'>]><r a='v'>t&e;<b/>&e;</r>", reference, native));
  // This pass only asks for the attribute's children, so that the text child exists in both
  // documents before anything is selected. Without it `//@a/node()` below would run on an
  // attribute that had no child yet, and would show nothing about leaving one out.
  for (Document* doc : {native.get(), reference.get()}) {
    XPathValue v;
    ASSERT_EQ((doc == native.get() ? native::Evaluate : engine::Evaluate)(doc, nullptr, u"//@a",
                                                                          nullptr, v),
              kOk);
    Ref<Node> a;
    ASSERT_EQ(v.nodes->GetItem(0, a), kOk);
    Ref<NodeList> children;
    ASSERT_EQ(a->GetChildNodes(children), kOk);
  }
  // From the entity reference itself ("t", "&e;", "b", "&e;"): "." selects
  // nothing, and it counts as a node in positions, as in libxml2.
  std::vector<std::string> fromReference[2];
  // The loop variable also picks the slot of fromReference: 0 holds the libxml2 engine's answers
  // and 1 the native engine's.
  for (int native_ = 0; native_ < 2; ++native_) {
    Document* doc = native_ != 0 ? native.get() : reference.get();
    XPathValue v;
    ASSERT_EQ((native_ != 0 ? native::Evaluate : engine::Evaluate)(doc, nullptr, u"/r", nullptr, v),
              kOk);
    Ref<Node> r, entity;
    Ref<NodeList> children, selected;
    ASSERT_EQ(v.nodes->GetItem(0, r), kOk);
    ASSERT_EQ(r->GetChildNodes(children), kOk);
    // Items count from 0, so 1 is the first entity reference, after the text "t". The type is
    // checked below, because a parser that dropped or merged the reference would otherwise leave
    // the selections starting from some other node.
    ASSERT_EQ(children->GetItem(1, entity), kOk);
    int32_t type = 0;
    ASSERT_EQ(entity->GetNodeType(type), kOk);
    ASSERT_EQ(type, kEntityReferenceNode);
    // In `(. | ../b)[1]` the reference comes before b in document order. The result therefore
    // shows whether an unselectable node still takes up position 1 or leaves it to b.
    for (const char16_t* xpath : {u".", u"self::node() | ..", u"(. | ../b)[1]", u"../node()"}) {
      ASSERT_EQ(entity->SelectNodes(xpath, selected), kOk);
      fromReference[native_].push_back(DescribeNodes(selected.get()));
    }
  }
  EXPECT_EQ(fromReference[1], fromReference[0]);
  // Equality alone would also hold if both engines selected the reference, so the empty result of
  // "." is stated outright.
  EXPECT_EQ(fromReference[1][0], "[]");
  ExpectSameValues(*native, *reference,
                   {u"/r/node()", u"count(/r/node())", u"/r/node()[2]",
                    u"//b/preceding-sibling::node()", u"//b/following::node()", u"string(/r)",
                    u"//@a/node()", u"//@a/descendant-or-self::node()", u"count(//node())",
                    u"//text()"});
}

// A default namespace undeclared (xmlns='') gives no namespace node.
TEST(NativeNamespaceAxis, UndeclaredDefaultNamespaceIsNoNode) {
  Ref<Document> native, reference;
  ASSERT_TRUE(testing::TreeCopy::Load(u"<r xmlns='urn:d' xmlns:p='urn:p'><a xmlns=''/></r>",
                                      reference, native));
  XPathValue v;
  // The paths use `*` because no prefixes are bound here. The inner element inherits xml and p,
  // and its xmlns='' takes away the default namespace it would otherwise get from r, which leaves
  // 2. On r itself all three are in scope.
  ASSERT_EQ(native::Evaluate(native.get(), nullptr, u"count(/*/*/namespace::*)", nullptr, v), kOk);
  EXPECT_EQ(v.number, 2) << "xml and p";
  ASSERT_EQ(native::Evaluate(native.get(), nullptr, u"count(/*/namespace::*)", nullptr, v), kOk);
  EXPECT_EQ(v.number, 3) << "xml, p and the default";
}

// Selections through the DOM from documents each engine parsed itself:
// from the document, an element, an attribute and a namespace declaration.
class NativeSelection : public ::testing::Test {
 protected:
  // Small enough to count by hand. After attribute b come y, z, w and q, four elements, because
  // the following axis of an attribute includes its element's children. The case with
  // `count(following::*) = 4` depends on that, so a change to this text needs the cases checked
  // again.
  static constexpr const char16_t* kXml =
      u"<r xmlns:n='urn:n'><p/><cmd a='1' b='2' n:c='3'><y><z/></y><w/>t</cmd><q/></r>";

  void SetUp() override {
    bool ok = false;
    ASSERT_EQ(Document::Create(reference_), kOk);
    // LoadXML reports through ok as well as through its status, so both are asserted before a test
    // relies on the tree.
    ASSERT_EQ(reference_->LoadXML(kXml, ok), kOk);
    ASSERT_TRUE(ok);
    ASSERT_EQ(CreateDocument(native_), kOk);
    ASSERT_EQ(native_->LoadXML(kXml, ok), kOk);
    ASSERT_TRUE(ok);
  }

  // The node `path` selects from the document node, or from its attribute
  // `item` (declarations first) when item >= 0.
  static Ref<Node> Context(Document& doc, const char16_t* path, int item) {
    // The checks are EXPECT and not ASSERT because the fatal form returns without a value and so
    // cannot be used in a function that returns one.
    Ref<NodeList> list;
    Ref<Node> node;
    EXPECT_EQ(doc.SelectNodes(path, list), kOk);
    EXPECT_EQ(list->GetItem(0, node), kOk);
    if (item < 0) return node;
    Ref<NamedNodeMap> attributes;
    Ref<Node> attribute;
    EXPECT_EQ(node->GetAttributes(attributes), kOk);
    EXPECT_EQ(attributes->GetItem(item, attribute), kOk);
    return attribute;
  }

  static std::string Select(Document& doc, const char16_t* path, int item, const char16_t* xpath) {
    Ref<NodeList> list;
    // The Ref that Context returns lives until the end of this full expression, so the context
    // node is held while the selection runs. A failure is reduced to its status, so reasons and
    // positions are not compared here.
    const Status s = Context(doc, path, item)->SelectNodes(xpath, list);
    return s == kOk ? DescribeNodes(list.get()) : "status " + std::to_string(s);
  }

  Ref<Document> reference_;
  Ref<Document> native_;
};

TEST_F(NativeSelection, FromEveryKindOfContextAsTheLibxml2Engine) {
  const struct {
    const char16_t* path;  // the context, from the document node
    int item;              // its attribute (declarations first), or -1
    const char16_t* xpath;
  } cases[] = {
      {u"/", -1, u"//*"},
      {u"/", -1, u"//node()"},
      {u"/", -1, u"//@*"},
      {u"/", -1, u"//*[2]"},
      {u"/", -1, u"//cmd/@* | //y | /r"},
      {u"/", -1, u"/r/*/following::*"},
      {u"/", -1, u"//z/preceding::node()"},
      {u"/", -1, u"//z/ancestor::*"},
      {u"/", -1, u"//w/preceding-sibling::* | //w/following-sibling::node()"},
      {u"/", -1, u"//@a/following::*"},
      {u"/", -1, u"//@*/following::*[1]"},
      {u"/", -1, u"/r/cmd/@b//following::w"},
      {u"/", -1, u"//cmd/@a/following::z | //p"},
      {u"/", -1, u"//@a/preceding::*"},
      {u"/", -1, u"(//@a)/following::w"},
      {u"/", -1, u"//@a[following::y]/.."},
      {u"/", -1, u"//cmd/@*[following::*[1][self::y]]"},
      {u"/", -1, u"//cmd/attribute::b[count(following::*) = 4]"},
      {u"/", -1, u"//namespace::* | //text()"},
      {u"/", -1, u"count(//*)"},
      {u"/", -1, u"//*["},
      {u"//cmd", -1, u"*"},
      {u"//cmd", -1, u"../*"},
      {u"//cmd", -1, u"@* | *"},
      {u"//cmd", -1, u"attribute::*/child::node()"},
      {u"//cmd", 1, u"following::*"},
      {u"//cmd", 1, u"following::y"},
      {u"//cmd", 1, u"following::*[1]"},
      {u"//cmd", 1, u"following::*[last()]"},
      {u"//cmd", 1, u"following::node()[1]/following-sibling::*"},
      {u"//cmd", 1, u"following :: * [3]"},
      {u"//cmd", 1, u"following::y/following::*"},
      {u"//cmd", 1, u"following::z | preceding::*"},
      {u"//cmd", 1, u"preceding::*"},
      {u"//cmd", 1, u"preceding::*[1]"},
      {u"//cmd", 1, u"../following::*"},
      {u"//cmd", 1, u"following-sibling::* | following"},
      {u"//cmd", 1, u"self::node()[../@b[following::z]]/.."},
      {u"//cmd", 1, u"."},
      {u"//cmd", 1, u"node()"},
      {u"//cmd", 1, u"ancestor::*"},
      {u"/r", 0, u"."},
      {u"/r", 0, u"self::node()"},
      {u"/r", 0, u".."},
      {u"/r", 0, u". | .."},
      {u"/r", 0, u"ancestor-or-self::node()"},
      {u"/r", 0, u"following::*"},
      {u"/r", 0, u"self::*"},
      {u"/r", 0, u"namespace::*"},
      {u"/r", 0, u"../namespace::*"},
      {u"/r", 0, u"../namespace::n | ../*[1]"},
      {u"/r", 0, u"../*/namespace::*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Select(*native_, c.path, c.item, c.xpath), Select(*reference_, c.path, c.item, c.xpath))
        << Utf8(c.path) << " " << c.item << " " << Utf8(c.xpath);
  }
}

// id() finds xml:id attributes and those the document type declares ID.
TEST(NativeIds, DeclaredAndXmlIdsAsTheLibxml2Engine) {
  // Both attributes of b are declared ID, so the second b can be found by y or by w. Its value ' y
  // ' loses the outer spaces because the declared type is not CDATA. The id attributes of c and d
  // have no declaration, so z names nothing and x names the first b, not d. The value 'x w' of ref
  // is split at the space into two IDs.
  const char16_t* xml =
      u"<!DOCTYPE r [<!ATTLIST b id ID #IMPLIED n ID #IMPLIED><!ATTLIST c ref IDREFS #IMPLIED>]>"
      u"<r><b id='x'/><b id=' y ' n='w'/><c id='z' ref='x w' xml:id='v'/><d id='x'/></r>";
  Ref<Document> native, reference;
  bool ok = false;
  ASSERT_EQ(CreateDocument(native), kOk);
  ASSERT_EQ(native->LoadXML(xml, ok), kOk);
  ASSERT_TRUE(ok);
  ASSERT_EQ(Document::Create(reference), kOk);
  ASSERT_EQ(reference->LoadXML(xml, ok), kOk);
  ASSERT_TRUE(ok);
  ExpectSameValues(*native, *reference,
                   {u"id('x')", u"id('y')", u"id('z')", u"id('w v')", u"id(//c/@ref)",
                    u"id('x y z w v')/@id", u"count(id('d'))"});
}

// After edits, nodes that were made or moved have no load order: document
// order comes from a walk of the tree.
TEST_F(NativeSelection, EditedTreesInDocumentOrder) {
  // The edits run in the same order on both documents, and later ones look up what earlier ones
  // changed: y already holds p when it moves into w. The tree ends as r(cmd(w(y(z, p)), t, fresh),
  // q), with the attribute late on q.
  for (Document* doc : {native_.get(), reference_.get()}) {
    Ref<Node> fresh, appended, moved;
    ASSERT_EQ(doc->CreateElement(u"fresh", fresh), kOk);
    ASSERT_EQ(Context(*doc, u"//cmd", -1)->AppendChild(fresh.get(), appended), kOk);
    ASSERT_EQ(Context(*doc, u"//y", -1)->AppendChild(Context(*doc, u"//p", -1).get(), moved), kOk);
    ASSERT_EQ(Context(*doc, u"//q", -1)->SetAttribute(u"late", u"1"), kOk);
    ASSERT_EQ(Context(*doc, u"//w", -1)->AppendChild(Context(*doc, u"//y", -1).get(), moved), kOk);
  }
  // The unions mix edited nodes with untouched ones, where a wrong order would show. In the final
  // tree only y has exactly three element ancestors, r, cmd and w, so the last expression must
  // give r and then y although it names r second.
  for (const char16_t* xpath :
       {u"//*", u"//node()", u"//* | //@*", u"//@* | //fresh | //p", u"//p/following::*",
        u"//p/preceding::*", u"//fresh/preceding::node()", u"//z/ancestor::*", u"(//*)[last()]",
        u"//q/@* | //cmd/@* | //cmd", u"//*[count(ancestor::*) = 3] | /r"}) {
    EXPECT_EQ(Select(*native_, u"/", -1, xpath), Select(*reference_, u"/", -1, xpath)) << Utf8(xpath);
  }
}

}  // namespace
}  // namespace tvx::engine::native

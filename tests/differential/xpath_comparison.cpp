// A few XPath expressions over every document both engines load, each
// result compared by type, its boolean, number and string values, and for
// node sets each node's kind and name in order; and malformed expressions,
// whose failures (code, message, position) must agree.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/differential/comparison_support.h"
#include "tests/differential/known_differences.h"

namespace tvx::differential {
namespace {

using engine::XPathValue;

constexpr char16_t kNamespaces[] = u"xmlns:p='urn:p' xmlns:x='http://www.w3.org/1999/xhtml'";
constexpr int64_t kNodesCompared = 2000;

bool SameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// libxml2 writes a number with 15 significant digits, or in exponent form
// when large or small; XPath 1.0 asks for as many digits as tell the number
// apart from every other, and never an exponent, as the native engine does.
bool SameNumberInOtherDigits(const std::u16string& reference, const std::u16string& native) {
  const std::string a = Shown(reference, 400), b = Shown(native, 400);
  if (a.empty() || b.empty()) return false;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
  if (*endA != 0 || *endB != 0 || b.find_first_of("eE") != std::string::npos) return false;
  return x == y || std::fabs(x - y) <= 1e-14 * std::fabs(y);
}

bool IsMinusSignAlone(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u" \t\r\n");
  const size_t last = text.find_last_not_of(u" \t\r\n");
  return first != std::u16string::npos && first == last && text[first] == u'-';
}

std::string Describe(engine::Node& n) {
  int32_t type = 0;
  std::u16string name;
  n.GetNodeType(type);
  n.GetNodeName(name);
  return std::to_string(type) + " " + Shown(name, 40);
}

void CompareNodeSets(const XPathValue& a, const XPathValue& b, const std::string& where,
                     std::vector<Difference>& out) {
  int64_t countA = -1, countB = -1;
  if (a.nodes) a.nodes->GetLength(countA);
  if (b.nodes) b.nodes->GetLength(countB);
  if (Differs(out, "xpath: node count", countA, countB, where)) return;
  for (int64_t i = 0; i < countA && i < kNodesCompared; ++i) {
    engine::Ref<engine::Node> na, nb;
    a.nodes->GetItem(i, na);
    b.nodes->GetItem(i, nb);
    if (!na || !nb) {
      out.push_back({"xpath: node missing", where + " item " + std::to_string(i)});
      return;
    }
    if (Differs(out, "xpath: node", Describe(*na), Describe(*nb), where + " item " + std::to_string(i))) {
      return;
    }
  }
}

void CompareFailures(const engine::XPathFailure& a, const engine::XPathFailure& b,
                     const std::string& where, std::vector<Difference>& out) {
  Differs(out, "xpath: failure code", a.code, b.code, where);
  Differs(out, "xpath: failure message", a.reason, b.reason, where);
  Differs(out, "xpath: failure position", a.position, b.position, where);
}

std::string Both(const std::string& where, const std::u16string& reference, const std::u16string& native) {
  return where + ": libxml2 " + ToText(reference) + " | native " + ToText(native);
}

// The libxml2 engine's string result of `xpath` with every namespace node
// of an empty URI left out (none when the expression has no namespace
// step or fails so).
std::optional<std::u16string> WithoutUndeclaredDefaults(engine::Document* reference, const std::u16string& xpath) {
  const std::u16string step = u"namespace::*";
  std::u16string changed = xpath;
  const size_t at = changed.find(step);
  if (at == std::u16string::npos) return std::nullopt;
  changed.insert(at + step.size(), u"[string() != '']");
  XPathValue v;
  if (engine::Failed(kReferenceEngine.evaluate(reference, nullptr, changed.c_str(), kNamespaces, v))) {
    return std::nullopt;
  }
  return v.string;
}

// Whether the libxml2 engine treats `xpath` as `xpath` with ")" added: the
// same status and, for a failure, the same failure.
bool ClosedAtTheEnd(engine::Document* reference, const std::u16string& xpath, engine::Status status,
                    const engine::XPathFailure& failure) {
  const std::u16string closed = xpath + u")";
  XPathValue v;
  const engine::Status s = kReferenceEngine.evaluate(reference, nullptr, closed.c_str(), kNamespaces, v);
  if (s != status) return false;
  if (!engine::Failed(s)) return true;
  const engine::XPathFailure& f = kReferenceEngine.lastXPathFailure();
  return f.code == failure.code && f.reason == failure.reason && f.position == failure.position;
}

void CompareOne(engine::Document* reference, engine::Document* native, const std::u16string& xpath,
                std::vector<Difference>& out) {
  const std::string where = Shown(xpath);
  XPathValue a, b;
  const engine::Status sa = kReferenceEngine.evaluate(reference, nullptr, xpath.c_str(), kNamespaces, a);
  const engine::XPathFailure failureA = kReferenceEngine.lastXPathFailure();
  const engine::Status sb = kNativeEngine.evaluate(native, nullptr, xpath.c_str(), kNamespaces, b);
  const engine::XPathFailure failureB = kNativeEngine.lastXPathFailure();
  if (engine::Failed(sb) && failureB.position > xpath.size() &&
      (sa != sb || failureA.reason != failureB.reason) && ClosedAtTheEnd(reference, xpath, sa, failureA)) {
    out.push_back(Accepted(Known::kUnclosedFunctionCall,
                           where + ": libxml2 " + (engine::Failed(sa) ? ToText(failureA.reason) : "a result") +
                               " | native " + ToText(failureB.reason)));
    return;
  }
  if (Differs(out, "xpath: status", sa, sb, where)) return;
  if (engine::Failed(sa)) {
    CompareFailures(failureA, failureB, where, out);
    return;
  }
  if (Differs(out, "xpath: result type", static_cast<int32_t>(a.type), static_cast<int32_t>(b.type),
              where) ||
      Differs(out, "xpath: boolean", a.boolean, b.boolean, where)) {
    return;
  }
  const bool digitsOnly = a.string != b.string && SameNumberInOtherDigits(a.string, b.string);
  if (digitsOnly) {
    out.push_back(Accepted(Known::kNumberDigits, Both(where, a.string, b.string)));
  } else if (a.string != b.string && WithoutUndeclaredDefaults(reference, xpath) == b.string) {
    out.push_back(Accepted(Known::kUndeclaredDefaultNamespace, Both(where, a.string, b.string)));
    return;
  } else if (Differs(out, "xpath: string", a.string, b.string, where)) {
    return;
  }
  // A string's number is read from those digits.
  const bool numberFromDigits = digitsOnly && a.type == XPathValue::Type::kString;
  if (!numberFromDigits && a.number == 0 && std::signbit(a.number) && std::isnan(b.number) &&
      IsMinusSignAlone(a.string)) {
    out.push_back(Accepted(Known::kMinusSignAsNumber, where + ": libxml2 -0 | native NaN"));
    return;
  }
  if (!numberFromDigits && !SameNumber(a.number, b.number)) {
    out.push_back({"xpath: number", where + ": libxml2 " + ToText(a.number) + " | native " + ToText(b.number)});
    return;
  }
  if (a.type == XPathValue::Type::kNodeSet) CompareNodeSets(a, b, where, out);
}

}  // namespace

const std::vector<std::u16string>& ComparedExpressions() {
  static const std::vector<std::u16string> expressions = {
      u"count(//node())",
      u"count(//*)",
      u"count(//@*)",
      u"count(//namespace::*)",
      u"//text()[normalize-space()][last()]",
      u"//comment() | //processing-instruction()",
      u"/*/*[position() mod 2 = 1]/@*",
      // No string value of the root (nor of a node set that starts with it): it
      // costs libxml2 quadratic time under the sanitizers, and the tree
      // comparison has it through GetText.
      u"string((//*)[last()])",
      u"name(/*)",
      u"local-name(/*[1])",
      u"namespace-uri(/*)",
      u"sum(//@*[number(.) = number(.)])",
      u"string(count(//*) div 3)",
      u"string-length(normalize-space(/*/*[1]))",
      u"concat(substring-before(string(/*/*[last()]), ' '), '|', translate(name(//*[last()]), 'abc', 'ABC'))",
      u"boolean(//*[lang('en')])",
      // One context node each: following and preceding walk the document.
      u"(//*[@id])[1]/following-sibling::*[1] | (//*)[last()]/preceding::*[1]",
      u"(//*)[last()]/ancestor-or-self::*[position() < 3]",
      u"count(//p:* | //x:*)",
      u"//*[starts-with(name(), 'x') or contains(@*[1], 'a')][1]",
      u"number(//@*[1]) * 2 - -1",
      u"round(number(string-length(string(/*/*[2])))) div 7 mod 5",
      u"//*[not(*)][1]/@*[1]/..",
  };
  return expressions;
}

const std::vector<std::u16string>& MalformedExpressions() {
  static const std::vector<std::u16string> expressions = {
      u"//*[", u"1 +", u"foo(", u"count()", u"//q:x", u"/a/@", u"$v", u"'open", u"a//",
      u"unknown-function(1)", u"//*[1]]",
  };
  return expressions;
}

void CompareXPath(engine::Document& reference, engine::Document& native, std::vector<Difference>& out) {
  for (const std::u16string& xpath : ComparedExpressions()) CompareOne(&reference, &native, xpath, out);
}

std::vector<Difference> CompareXPathFailure(const std::u16string& expression) {
  std::vector<Difference> out;
  engine::Ref<engine::Document> a, b;
  kReferenceEngine.createDocument(a);
  kNativeEngine.createDocument(b);
  if (!b) return {{"xpath: document", "the native engine made no document"}};
  bool ok = false;
  a->LoadUtf8("<r/>", 4, ok);
  b->LoadUtf8("<r/>", 4, ok);
  CompareOne(a.get(), b.get(), expression, out);
  return out;
}

}  // namespace tvx::differential

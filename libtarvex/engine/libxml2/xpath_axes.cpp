#include "libtarvex/engine/libxml2/xpath_axes.h"

#include <libxml/xpathInternals.h>

#include "libtarvex/engine/libxml2/xml_text.h"
#include "libtarvex/engine/libxml2/xpath_support.h"

#include <memory>
#include <string_view>
#include <vector>

namespace tvx::engine::detail {
namespace {

struct SetDeleter {
  void operator()(xmlNodeSet* s) const noexcept { xmlXPathFreeNodeSet(s); }
};
using ObjectPtr = std::unique_ptr<xmlXPathObject, ObjectDeleter>;

// ---- tokens of XPath 1.0 (section 3.7) ----

enum class Kind { kName, kNameTest, kLiteral, kNumber, kVariable, kOperator, kPunctuation };

struct Token {
  Kind kind;
  size_t begin;
  size_t end;
  std::string_view text;
};

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the token lets a following '*' or name be an operator (3.7).
bool OperatorMayFollow(const std::vector<Token>& tokens) {
  if (tokens.empty()) return false;
  const Token& t = tokens.back();
  if (t.kind == Kind::kOperator) return false;
  if (t.kind != Kind::kPunctuation) return true;
  return t.text == ")" || t.text == "]" || t.text == "." || t.text == "..";
}

// False for text that is no XPath (the compiler then has the last word).
bool Tokenize(std::string_view s, std::vector<Token>& tokens) {
  static constexpr std::string_view kTwo[] = {"..", "::", "//", "!=", "<=", ">="};
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    const size_t begin = i;
    Kind kind = Kind::kPunctuation;
    if (c == '\'' || c == '"') {
      const size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      kind = Kind::kLiteral;
    } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
      kind = Kind::kNumber;
    } else if (c == '$' || IsNameStart(static_cast<unsigned char>(c))) {
      kind = c == '$' ? Kind::kVariable : Kind::kName;
      if (c == '$') ++i;
      while (i < s.size() && IsNameChar(static_cast<unsigned char>(s[i]))) ++i;
      if (i + 1 < s.size() && s[i] == ':' && s[i + 1] != ':') {
        ++i;
        if (s[i] == '*') {
          ++i;
          kind = Kind::kNameTest;
        } else {
          while (i < s.size() && IsNameChar(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      const std::string_view word = s.substr(begin, i - begin);
      if (kind == Kind::kName && OperatorMayFollow(tokens) &&
          (word == "and" || word == "or" || word == "mod" || word == "div")) {
        kind = Kind::kOperator;
      }
    } else {
      i += 1;
      for (std::string_view two : kTwo) {
        if (s.substr(begin, 2) == two) i = begin + 2;
      }
      const std::string_view op = s.substr(begin, i - begin);
      if (op == "*") {
        kind = OperatorMayFollow(tokens) ? Kind::kOperator : Kind::kNameTest;
      } else if (op == "/" || op == "//" || op == "|" || op == "+" || op == "-" || op == "=" ||
                 op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") {
        kind = Kind::kOperator;
      } else if (op.find_first_of("()[].@,:") == std::string_view::npos) {
        return false;
      }
    }
    tokens.push_back(Token{kind, begin, i, s.substr(begin, i - begin)});
  }
  return true;
}

bool Is(const Token& t, std::string_view text) { return t.text == text; }

// True when token i starts a step on the following axis.
bool IsFollowingStep(const std::vector<Token>& t, size_t i) {
  return t[i].kind == Kind::kName && Is(t[i], "following") && i + 1 < t.size() && Is(t[i + 1], "::");
}

// One past the node test of the step whose axis is token i; 0 when malformed.
size_t NodeTestEnd(const std::vector<Token>& t, size_t i) {
  size_t k = i + 2;
  if (k >= t.size()) return 0;
  if (t[k].kind == Kind::kNameTest) return k + 1;
  if (t[k].kind != Kind::kName) return 0;
  if (k + 1 < t.size() && Is(t[k + 1], "(")) {
    for (size_t j = k + 2; j < t.size(); ++j) {
      if (Is(t[j], ")")) return j + 1;
    }
    return 0;
  }
  return k + 1;
}

bool IsAttributeLike(const xmlNode* n) {
  return n->type == XML_ATTRIBUTE_NODE || n->type == XML_NAMESPACE_DECL;
}

// Whether the predicate that opens at token i belongs to a step on the
// attribute or namespace axis (@a[...], attribute::*[...][...]): its context
// node is then always an attribute or a namespace node.
bool PredicateOfAttributeStep(const std::vector<Token>& t, size_t i,
                              const std::vector<size_t>& opening) {
  size_t j = i;
  while (j > 0 && Is(t[j - 1], "]")) j = opening[j - 1];  // earlier predicates
  if (j == 0) return false;
  size_t test = j - 1;  // the node test
  if (Is(t[test], ")")) {
    test = opening[test];
    if (test == 0) return false;
    --test;
  }
  if (t[test].kind != Kind::kName && t[test].kind != Kind::kNameTest) return false;
  if (test >= 1 && Is(t[test - 1], "@")) return true;
  return test >= 2 && Is(t[test - 1], "::") &&
         (Is(t[test - 2], "attribute") || Is(t[test - 2], "namespace"));
}

// Rewrites each following:: step that starts from a context node known to be
// an attribute or namespace node: the evaluation's own (when
// `fromAttribute`) outside predicates, and that of a predicate of an
// attribute step.
std::string FromAttributeContext(const std::string& s, const std::vector<Token>& t,
                                 bool fromAttribute) {
  // For each closing bracket, where it opened.
  std::vector<size_t> opening(t.size(), 0);
  std::string out;
  size_t copied = 0;
  struct Open {
    size_t at;
    bool attributeContext;  // the context node inside is an attribute
  };
  std::vector<Open> open;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool here = open.empty() ? fromAttribute : open.back().attributeContext;
    if (Is(t[i], "(")) open.push_back({i, here});
    if (Is(t[i], "[")) open.push_back({i, PredicateOfAttributeStep(t, i, opening)});
    if ((Is(t[i], ")") || Is(t[i], "]")) && !open.empty()) {
      opening[i] = open.back().at;
      open.pop_back();
    }
    if (!here || !IsFollowingStep(t, i)) continue;
    const bool leading = i == 0 || !(Is(t[i - 1], "/") || Is(t[i - 1], "//"));
    const size_t testEnd = NodeTestEnd(t, i);
    if (!leading || testEnd == 0) continue;
    const std::string_view test(s.data() + t[i + 2].begin, t[testEnd - 1].end - t[i + 2].begin);
    out.append(s, copied, t[i].begin - copied);
    out += "(../descendant::";
    out += test;
    out += "|../following::";
    out += test;
    out += ')';
    copied = t[testEnd - 1].end;
    i = testEnd - 1;
  }
  out.append(s, copied, std::string::npos);
  return out;
}

ObjectPtr Compute(xmlXPathContext* ctx, const std::string& expression);

ObjectPtr Plain(xmlXPathContext* ctx, const std::string& expression,
                const std::vector<Token>& tokens) {
  const std::string text = FromAttributeContext(expression, tokens, IsAttributeLike(ctx->node));
  std::unique_ptr<xmlXPathCompExpr, CompDeleter> comp(
      xmlXPathCtxtCompile(ctx, reinterpret_cast<const xmlChar*>(text.c_str())));
  if (!comp) return nullptr;
  return ObjectPtr(xmlXPathCompiledEval(comp.get(), ctx));
}

ObjectPtr WrapSet(std::unique_ptr<xmlNodeSet, SetDeleter> set) {
  xmlXPathNodeSetSort(set.get());
  ObjectPtr wrapped(xmlXPathWrapNodeSet(set.get()));
  if (!wrapped) throw std::bad_alloc();
  set.release();
  return wrapped;
}

bool Merge(std::unique_ptr<xmlNodeSet, SetDeleter>& into, const xmlXPathObject* part) {
  if (part == nullptr || part->type != XPATH_NODESET) return false;
  if (part->nodesetval == nullptr) return true;
  if (xmlXPathNodeSetMerge(into.get(), part->nodesetval) == nullptr) throw std::bad_alloc();
  return true;
}

// A location path with following:: steps inside it: evaluated up to the
// first such step whose context nodes include an attribute, then the rest
// from each of those nodes. Null result with `handled` false: nothing to do.
ObjectPtr SplitPath(xmlXPathContext* ctx, const std::string& s, const std::vector<Token>& t,
                    size_t first, size_t last, bool& handled) {
  handled = false;
  const size_t begin = t[first].begin;
  const size_t end = t[last - 1].end;
  int depth = 0;
  for (size_t k = first; k < last; ++k) {
    if (Is(t[k], "(") || Is(t[k], "[")) ++depth;
    if (Is(t[k], ")") || Is(t[k], "]")) --depth;
    // "/following::..." starts at the document node: nothing to split.
    if (depth != 0 || k <= first + 1 || !IsFollowingStep(t, k)) continue;
    const bool descendants = Is(t[k - 1], "//");
    if (!descendants && !Is(t[k - 1], "/")) continue;
    ObjectPtr prefix = Compute(ctx, s.substr(begin, t[k - 1].begin - begin));
    if (!prefix || prefix->type != XPATH_NODESET) {
      handled = true;
      return nullptr;
    }
    const xmlNodeSet* nodes = prefix->nodesetval;
    bool attributes = false;
    for (int n = 0; nodes != nullptr && n < nodes->nodeNr; ++n) {
      attributes = attributes || IsAttributeLike(nodes->nodeTab[n]);
    }
    if (!attributes) continue;
    handled = true;
    std::string rest = descendants ? "descendant-or-self::node()/" : "";
    rest.append(s, t[k].begin, end - t[k].begin);
    std::unique_ptr<xmlNodeSet, SetDeleter> all(xmlXPathNodeSetCreate(nullptr));
    if (!all) throw std::bad_alloc();
    xmlNode* const saved = ctx->node;
    for (int n = 0; n < nodes->nodeNr; ++n) {
      ctx->node = nodes->nodeTab[n];
      ObjectPtr part = Compute(ctx, rest);
      if (!Merge(all, part.get())) {
        ctx->node = saved;
        return nullptr;
      }
    }
    ctx->node = saved;
    return WrapSet(std::move(all));
  }
  return nullptr;
}

ObjectPtr Compute(xmlXPathContext* ctx, const std::string& expression) {
  std::vector<Token> tokens;
  if (!Tokenize(expression, tokens) || tokens.empty()) return Plain(ctx, expression, {});
  bool following = false;
  for (size_t i = 0; i < tokens.size(); ++i) following = following || IsFollowingStep(tokens, i);
  if (!following) return Plain(ctx, expression, tokens);

  // The branches of a top-level union; anything but a union of location
  // paths is evaluated as it stands.
  std::vector<std::pair<size_t, size_t>> branches;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& tok = tokens[i];
    if (Is(tok, "(") || Is(tok, "[")) ++depth;
    if (Is(tok, ")") || Is(tok, "]")) --depth;
    if (depth != 0 || tok.kind != Kind::kOperator || Is(tok, "/") || Is(tok, "//")) continue;
    if (!Is(tok, "|") || i == start) return Plain(ctx, expression, tokens);
    branches.emplace_back(start, i);
    start = i + 1;
  }
  if (start == tokens.size()) return Plain(ctx, expression, tokens);
  branches.emplace_back(start, tokens.size());

  std::unique_ptr<xmlNodeSet, SetDeleter> all;
  for (size_t b = 0; b < branches.size(); ++b) {
    bool handled = false;
    ObjectPtr part = SplitPath(ctx, expression, tokens, branches[b].first, branches[b].second,
                               handled);
    if (handled && !part) return nullptr;
    if (!handled) {
      if (branches.size() == 1) return Plain(ctx, expression, tokens);
      const size_t from = tokens[branches[b].first].begin;
      part = Compute(ctx, expression.substr(from, tokens[branches[b].second - 1].end - from));
    }
    if (branches.size() == 1) return part;
    if (!all) {
      all.reset(xmlXPathNodeSetCreate(nullptr));
      if (!all) throw std::bad_alloc();
    }
    if (!Merge(all, part.get())) return nullptr;
  }
  return WrapSet(std::move(all));
}

}  // namespace

xmlXPathObject* EvaluateXPath(xmlXPathContext* ctx, xmlXPathCompExpr* compiled,
                              const std::string& expression) {
  if (!IsXmlChars(expression)) return nullptr;
  if (EvaluatedAsCompiled(expression)) return xmlXPathCompiledEval(compiled, ctx);
  return Compute(ctx, expression).release();
}

}  // namespace tvx::engine::detail

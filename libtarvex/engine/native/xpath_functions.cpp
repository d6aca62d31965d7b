// XPath 1.0's function library, with libxml2's checks: the arguments are
// evaluated first, then the function's arity (kInvalidArity) and the type
// of its node-set arguments (kInvalidType).
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "libtarvex/engine/native/dtd.h"
#include "libtarvex/engine/native/xpath_chars.h"
#include "libtarvex/engine/native/xpath_errors.h"
#include "libtarvex/engine/native/xpath_eval.h"
#include "libtarvex/engine/native/xpath_strings.h"

namespace tvx::engine::native::xpath {
namespace {

// Both bounds are inclusive. The cases of CallWith index args without a check of their own, so
// this has to run before they do.
void Arity(const std::vector<Value>& args, size_t least, size_t most) {
  if (args.size() < least || args.size() > most) throw EvalError{kInvalidArity};
}

// Other types are refused, not converted. The reference points into `v`, which must outlive its
// use.
const NodeSet& Nodes(const Value& v) {
  if (v.type != Value::Type::kNodeSet) throw EvalError{kInvalidType};
  return v.nodes;
}

// The first node of the argument (the context node when there is none), or
// null for an empty set.
const TNode* FirstNode(const std::vector<Value>& args, const TNode* context) {
  // Checked here on behalf of local-name(), namespace-uri() and name(), whose cases in CallWith
  // make no arity check themselves.
  Arity(args, 0, 1);
  if (args.empty()) return context;
  const NodeSet& nodes = Nodes(args[0]);
  return nodes.empty() ? nullptr : nodes.front();
}

std::string LocalName(const TNode* n) {
  if (n == nullptr || n->name() == nullptr) return {};
  // A namespace node is named by the prefix it declares, a processing instruction by its whole
  // name. Kinds such as text fall to the default and have an empty name.
  switch (n->kind) {
    case Kind::kElement:
    case Kind::kAttribute: return std::string(n->name()->local.view());
    case Kind::kNamespace: return std::string(DeclaredPrefix(n));
    case Kind::kProcessingInstruction: return std::string(n->name()->qname.view());
    default: return {};
  }
}

std::string QualifiedName(const TNode* n) {
  if (n != nullptr && n->name() != nullptr &&
      (n->kind == Kind::kElement || n->kind == Kind::kAttribute)) {
    return std::string(n->name()->qname.view());
  }
  // Only elements and attributes can have a prefix to show; the rest, null included, are named as
  // by LocalName.
  return LocalName(n);
}

std::string NamespaceUri(const TNode* n) {
  if (n == nullptr || (n->kind != Kind::kElement && n->kind != Kind::kAttribute)) return {};
  return std::string(n->uri().view());
}

// The string argument `i`, or the context node's string-value when there
// are no arguments.
std::string StringArg(const std::vector<Value>& args, size_t i, const TNode* context) {
  // Only the empty list is handled here, so the caller must have made sure that args[i] exists
  // otherwise.
  return args.empty() ? StringValue(context) : ToString(args[i]);
}

double Round(double x) noexcept {
  if (std::isnan(x) || std::isinf(x)) return x;
  // Multiplying by zero keeps the sign: -0.3 gives -0, where floor(-0.3 + 0.5) would give +0. It
  // also keeps the largest double below 0.5 from being rounded up to 1 by the addition.
  if (x >= -0.5 && x < 0.5) return x * 0.0;  // -0 for [-0.5, -0]
  // Halves go towards positive infinity: 2.5 gives 3, and -2.5 gives floor(-2.0) = -2.
  return std::floor(x + 0.5);
}

}  // namespace

Value Evaluator::Call(const Expr& e, const Context& ctx) {
  std::vector<Value> args;
  args.reserve(e.args.size());
  // Arguments are evaluated before anything is checked about the function, so an error inside one
  // is thrown ahead of an unknown function or a wrong arity.
  for (const int32_t a : e.args) args.push_back(Eval(a, ctx));
  return CallWith(e, args, ctx);
}

// Kept apart from Call, which is on the way down to the arguments: this
// frame is large.
Value Evaluator::CallWith(const Expr& e, const std::vector<Value>& args, const Context& ctx) {
  if (!e.prefix.empty()) {
    // Called for its throw alone: an unbound prefix fails with kNoErrorNumber, a bound one goes on
    // to kUnknownFunction, since no function here has a prefix.
    Uri(e.prefix, kNoErrorNumber);
    throw EvalError{kUnknownFunction};
  }
  const TNode* context = ctx.node;
  switch (e.function) {
    case Function::kUnknown: throw EvalError{kUnknownFunction};
    case Function::kLast:
      Arity(args, 0, 0);
      // Size 0 marks the context that Run sets up for the whole expression; KeepWhere passes
      // positions from 1 and the size of the list it filters.
      if (ctx.size == 0) throw EvalError{kInvalidContextSize};
      return Value::Of(static_cast<double>(ctx.size));
    case Function::kPosition:
      Arity(args, 0, 0);
      if (ctx.position == 0) throw EvalError{kInvalidContextPosition};
      return Value::Of(static_cast<double>(ctx.position));
    case Function::kCount: Arity(args, 1, 1); return Value::Of(static_cast<double>(Nodes(args[0]).size()));
    case Function::kId: Arity(args, 1, 1); return Value::Of(Ids(args[0]));
    case Function::kLocalName: return Value::Of(LocalName(FirstNode(args, context)));
    case Function::kNamespaceUri: return Value::Of(NamespaceUri(FirstNode(args, context)));
    case Function::kName: return Value::Of(QualifiedName(FirstNode(args, context)));
    case Function::kString:
      Arity(args, 0, 1);
      return Value::Of(StringArg(args, 0, context));
    case Function::kConcat: {
      Arity(args, 2, SIZE_MAX);
      std::string s;
      for (const Value& v : args) s += ToString(v);
      return Value::Of(std::move(s));
    }
    case Function::kStartsWith:
      Arity(args, 2, 2);
      return Value::Of(ToString(args[0]).starts_with(ToString(args[1])));
    case Function::kContains:
      Arity(args, 2, 2);
      return Value::Of(ToString(args[0]).find(ToString(args[1])) != std::string::npos);
    case Function::kSubstringBefore: {
      Arity(args, 2, 2);
      const std::string s = ToString(args[0]);
      // An empty search string is found at 0, so substring-before() gives the empty string and
      // substring-after() the whole of its first argument.
      const size_t at = s.find(ToString(args[1]));
      return Value::Of(at == std::string::npos ? std::string() : s.substr(0, at));
    }
    case Function::kSubstringAfter: {
      Arity(args, 2, 2);
      const std::string s = ToString(args[0]);
      const std::string t = ToString(args[1]);
      const size_t at = s.find(t);
      // For 'a=b=c' and '=', the first match is at 1 and substr(2) gives 'b=c'.
      return Value::Of(at == std::string::npos ? std::string() : s.substr(at + t.size()));
    }
    case Function::kSubstring: {
      Arity(args, 2, 3);
      const double start = Round(ToNumber(args[1]));
      // Start and length are rounded apart and then added: 1.5 and 1.5 give 2 + 2 = 4, not
      // Round(3.0) = 3. Without a length the end is infinite.
      const double end = args.size() == 3 ? start + Round(ToNumber(args[2])) : INFINITY;
      return Value::Of(Substring(ToString(args[0]), start, end));
    }
    case Function::kStringLength:
      Arity(args, 0, 1);
      return Value::Of(static_cast<double>(CodePointCount(StringArg(args, 0, context))));
    case Function::kNormalizeSpace:
      Arity(args, 0, 1);
      return Value::Of(NormalizeSpace(StringArg(args, 0, context)));
    case Function::kTranslate:
      Arity(args, 3, 3);
      return Value::Of(Translate(ToString(args[0]), ToString(args[1]), ToString(args[2])));
    case Function::kBoolean: Arity(args, 1, 1); return Value::Of(ToBoolean(args[0]));
    case Function::kNot: Arity(args, 1, 1); return Value::Of(!ToBoolean(args[0]));
    case Function::kTrue: Arity(args, 0, 0); return Value::Of(true);
    case Function::kFalse: Arity(args, 0, 0); return Value::Of(false);
    case Function::kLang: Arity(args, 1, 1); return Value::Of(Lang(ToString(args[0]), context));
    case Function::kNumber:
      Arity(args, 0, 1);
      return Value::Of(args.empty() ? ParseNumber(StringValue(context)) : ToNumber(args[0]));
    case Function::kSum: {
      Arity(args, 1, 1);
      double sum = 0;
      // One node whose text gives NaN makes the whole sum NaN; an empty set sums to 0.
      for (const TNode* n : Nodes(args[0])) sum += ParseNumber(StringValue(n));
      return Value::Of(sum);
    }
    case Function::kFloor: Arity(args, 1, 1); return Value::Of(std::floor(ToNumber(args[0])));
    case Function::kCeiling: Arity(args, 1, 1); return Value::Of(std::ceil(ToNumber(args[0])));
    case Function::kRound: Arity(args, 1, 1); return Value::Of(Round(ToNumber(args[0])));
  }
  throw EvalError{kUnknownFunction};
}

// The elements whose ID (xml:id, or an attribute declared of type ID) is
// one of the white-space separated tokens of the argument (of each node's
// string-value for a node set), in document order.
NodeSet Evaluator::Ids(const Value& of) {
  std::unordered_set<std::string> tokens;
  auto split = [&](const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && IsBlank(s[i])) ++i;
      const size_t begin = i;
      while (i < s.size() && !IsBlank(s[i])) ++i;
      // Trailing blanks leave i equal to begin, and no empty token must enter the set.
      if (i > begin) tokens.insert(s.substr(begin, i - begin));
    }
  };
  if (of.type == Value::Type::kNodeSet) {
    for (const TNode* n : of.nodes) split(StringValue(n));
  } else {
    split(ToString(of));
  }
  NodeSet out;
  if (tokens.empty() || document_ == nullptr) return out;
  // Walks the tree in a loop, parents before children and siblings in order, so the result needs
  // no sorting and deep documents use no extra stack.
  for (const TNode* n = document_; n != nullptr;) {
    if (n->kind == Kind::kElement) {
      for (const TNode* a = n->attributes(); a != nullptr; a = a->next()) {
        if (IsId(n, a) && tokens.count(std::string(a->value().view())) != 0) {
          out.push_back(const_cast<TNode*>(n));
          // One matching ID is enough, and going on could add the same element twice.
          break;
        }
      }
    }
    if (n->first() != nullptr && (n->kind == Kind::kElement || n->kind == Kind::kDocument)) {
      n = n->first();
      continue;
    }
    while (n != nullptr && n->next() == nullptr) n = n->parent();
    // The climb stopped at the nearest node with a next sibling, or at null above the root, which
    // ends the walk. In a(b(c), d), c has no sibling, so it climbs to b and moves on to d.
    if (n != nullptr) n = n->next();
  }
  return out;
}

// Whether the attribute is an ID: xml:id, or declared of type ID.
bool Evaluator::IsId(const TNode* element, const TNode* a) const noexcept {
  if (a->kind != Kind::kAttribute || a->name() == nullptr) return false;
  // xml:id is known by its namespace URI and needs no declaration in the DTD.
  if (a->uri().view() == kXmlNamespace && a->name()->local.view() == "id") return true;
  // A DTD declares attributes by the names as written, prefix included, hence the qualified names.
  return IsIdAttribute(dtd_, element->name()->qname.view(), a->name()->qname.view());
}

// Whether the xml:lang in scope of `node` is `lang` or a sub-language of it,
// letters compared without case.
bool Evaluator::Lang(const std::string& lang, const TNode* node) const {
  // The nearest element with an xml:lang decides, starting at `node` itself. A mismatch there
  // returns false without looking at outer elements.
  for (const TNode* e = node; e != nullptr; e = e->parent()) {
    if (e->kind != Kind::kElement) continue;
    for (const TNode* a = e->attributes(); a != nullptr; a = a->next()) {
      if (a->kind != Kind::kAttribute || a->name() == nullptr || a->uri().view() != kXmlNamespace ||
          a->name()->local.view() != "lang") {
        continue;
      }
      const std::string_view value = a->value().view();
      // The loop below indexes value up to lang's length, so a shorter value has to be ruled out
      // first.
      if (value.size() < lang.size()) return false;
      for (size_t i = 0; i < lang.size(); ++i) {
        if (AsciiUpper(value[i]) != AsciiUpper(lang[i])) return false;
      }
      // With lang 'en', both 'en' and 'en-US' match, but 'eng' does not, as 'g' follows the common
      // part.
      return value.size() == lang.size() || value[lang.size()] == '-';
    }
  }
  return false;
}

}  // namespace tvx::engine::native::xpath

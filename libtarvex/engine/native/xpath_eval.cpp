#include "libtarvex/engine/native/xpath_eval.h"

#include <algorithm>
#include <cmath>

#include "libtarvex/engine/native/xpath_compare.h"
#include "libtarvex/engine/native/xpath_errors.h"

namespace tvx::engine::native::xpath {
namespace {

bool IsReverse(Axis axis) noexcept {
  return axis == Axis::kAncestor || axis == Axis::kAncestorOrSelf || axis == Axis::kPreceding ||
         axis == Axis::kPrecedingSibling;
}

// Leaves the evaluation depth as it was on every way out.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) {
    if (++depth_ > kMaxDepth) {
      --depth_;
      throw EvalError{kRecursionLimit};
    }
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

// The context of the whole expression has no position or size: last()
// and position() outside a predicate fail, as in libxml2.
Value Evaluator::Run(TNode* context) {
  context_ = context;
  return Eval(compiled_.root, Context{context, 0, 0});
}

std::string_view Evaluator::Uri(const std::string& prefix, int32_t error) const {
  if (prefix == "xml") return kXmlNamespace;
  for (const auto& [p, uri] : bindings_) {
    if (p == prefix) return uri;
  }
  throw EvalError{error};
}

NodeSet Evaluator::NodeSetOf(int32_t index, const Context& ctx) {
  Value v = Eval(index, ctx);
  if (v.type != Value::Type::kNodeSet) throw EvalError{kInvalidType};
  return std::move(v.nodes);
}

// Eval keeps its own frame small (each kind of operation has its own
// function), so that the deepest nesting allowed fits the stack.
Value Evaluator::Eval(int32_t index, const Context& ctx) {
  DepthGuard guard(depth_);
  const Expr& e = compiled_.exprs[static_cast<size_t>(index)];
  switch (e.op) {
    case Op::kNumber: return Value::Of(e.number);
    case Op::kLiteral: return Value::Of(e.text);
    case Op::kVariable: Variable(e); break;
    case Op::kCall: return Call(e, ctx);
    case Op::kRoot: return Value::Of(NodeSet{document_});
    case Op::kContext: return Value::Of(NodeSet{ctx.node});
    case Op::kStep: return Value::Of(EvalStep(e, ctx));
    case Op::kFilter: return EvalFilter(e, ctx);
    case Op::kUnion: return EvalUnion(e, ctx);
    case Op::kNegate: return Value::Of(ToNumber(Eval(e.left, ctx)) * e.number);
    case Op::kOr:
    case Op::kAnd: return Value::Of(EvalLogical(e, ctx));
    default: return EvalBinary(e, ctx);
  }
  return Value{};
}

void Evaluator::Variable(const Expr& e) const {
  // No variables are bound: a prefix must still be bound to be asked for.
  if (!e.prefix.empty()) Uri(e.prefix, kNoErrorNumber);
  throw EvalError{kUndefinedVariable};
}

Value Evaluator::EvalFilter(const Expr& e, const Context& ctx) {
  NodeSet nodes = NodeSetOf(e.left, ctx);
  Filter(e.args, nodes);
  return Value::Of(std::move(nodes));
}

Value Evaluator::EvalUnion(const Expr& e, const Context& ctx) {
  Value a = Eval(e.left, ctx);
  Value b = Eval(e.right, ctx);
  if (a.type != Value::Type::kNodeSet || b.type != Value::Type::kNodeSet) {
    throw EvalError{kInvalidType};
  }
  if (a.nodes.empty()) return b;
  if (b.nodes.empty()) return a;
  return Value::Of(order_.Merge(a.nodes, b.nodes));
}

bool Evaluator::EvalLogical(const Expr& e, const Context& ctx) {
  const bool left = ToBoolean(Eval(e.left, ctx));
  if (e.op == Op::kOr ? left : !left) return left;
  return ToBoolean(Eval(e.right, ctx));
}

Value Evaluator::EvalBinary(const Expr& e, const Context& ctx) {
  const Value a = Eval(e.left, ctx);
  const Value b = Eval(e.right, ctx);
  switch (e.op) {
    case Op::kAdd: return Value::Of(ToNumber(a) + ToNumber(b));
    case Op::kSubtract: return Value::Of(ToNumber(a) - ToNumber(b));
    case Op::kMultiply: return Value::Of(ToNumber(a) * ToNumber(b));
    case Op::kDivide: return Value::Of(ToNumber(a) / ToNumber(b));
    case Op::kModulo: return Value::Of(std::fmod(ToNumber(a), ToNumber(b)));
    default: return Value::Of(Compare(e.op, a, b));
  }
}

NodeSet Evaluator::EvalStep(const Expr& e, const Context& ctx) {
  // A step from the context node or the root, the usual input, makes no
  // node set of one first.
  const Op from = compiled_.exprs[static_cast<size_t>(e.left)].op;
  TNode* const one = from == Op::kContext ? ctx.node : from == Op::kRoot ? document_ : nullptr;
  NodeSet many;
  if (one == nullptr) many = NodeSetOf(e.left, ctx);
  const size_t count = one != nullptr ? 1 : many.size();
  std::string_view uri;
  if ((e.test == Test::kName || e.test == Test::kPrefixAll) && !e.prefix.empty()) {
    uri = Uri(e.prefix, kUndefinedPrefix);
  }
  NodeSet out;
  if (count == 1 && e.args.empty()) {
    Collect(e, uri, one != nullptr ? one : many.front(), out);
    if (IsReverse(e.axis)) std::reverse(out.begin(), out.end());
    return out;
  }
  NodeSet found;
  for (size_t i = 0; i < count; ++i) {
    found.clear();
    Collect(e, uri, one != nullptr ? one : many[i], found);
    Filter(e.args, found);
    out.insert(out.end(), found.begin(), found.end());
  }
  if (count == 1 && IsReverse(e.axis)) {
    std::reverse(out.begin(), out.end());
  } else if (count > 1) {
    order_.Sort(out);
  }
  return out;
}

// The attribute step of a predicate @name = 'text' (the attribute named
// from the context node, compared with a literal), else null.
const Expr* Evaluator::AttributeOfTest(const Expr& predicate) const noexcept {
  if (predicate.op != Op::kEqual) return nullptr;
  const Expr& step = compiled_.exprs[static_cast<size_t>(predicate.left)];
  const Expr& literal = compiled_.exprs[static_cast<size_t>(predicate.right)];
  if (literal.op != Op::kLiteral || step.op != Op::kStep || step.axis != Axis::kAttribute ||
      step.test != Test::kName || !step.args.empty()) {
    return nullptr;
  }
  return compiled_.exprs[static_cast<size_t>(step.left)].op == Op::kContext ? &step : nullptr;
}

void Evaluator::Filter(const std::vector<int32_t>& predicates, NodeSet& nodes) {
  for (const int32_t p : predicates) {
    if (nodes.empty()) return;
    const Expr& pe = compiled_.exprs[static_cast<size_t>(p)];
    NodeSet kept;
    const size_t size = nodes.size();
    const Expr* attribute = AttributeOfTest(pe);
    if (pe.op == Op::kNumber) {
      // [n]: the n-th node, without evaluating n for each.
      if (pe.number >= 1 && pe.number <= static_cast<double>(size) &&
          pe.number == std::floor(pe.number)) {
        kept.push_back(nodes[static_cast<size_t>(pe.number) - 1]);
      }
    } else if (attribute != nullptr) {
      // [@name = 'text']: each node's attributes looked at in place.
      const std::string_view uri = attribute->prefix.empty() ? std::string_view()
                                                             : Uri(attribute->prefix, kUndefinedPrefix);
      const std::string_view text = compiled_.exprs[static_cast<size_t>(pe.right)].text;
      for (TNode* n : nodes) {
        if (n->kind != Kind::kElement) continue;
        for (const TNode* a = n->attributes(); a != nullptr; a = a->next()) {
          if (Passes(*attribute, uri, a) && a->value().view() == text) {
            kept.push_back(n);
            break;
          }
        }
      }
    } else {
      for (size_t i = 0; i < size; ++i) {
        const Value v = Eval(p, Context{nodes[i], i + 1, size});
        const bool keep = v.type == Value::Type::kNumber
                              ? v.number == static_cast<double>(i + 1)
                              : ToBoolean(v);
        if (keep) kept.push_back(nodes[i]);
      }
    }
    nodes.swap(kept);
  }
}

}  // namespace tvx::engine::native::xpath

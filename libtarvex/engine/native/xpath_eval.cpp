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

thread_local std::vector<int32_t> t_chains;

}  // namespace

Evaluator::Evaluator(const Compiled& compiled, const XPathBindings& bindings, const XPathScope& scope)
    : compiled_(compiled),
      bindings_(bindings),
      document_(scope.document),
      dtd_(scope.dtd),
      chains_(t_chains) {}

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

bool Evaluator::ChainsOnLeft(const Expr& e) const noexcept {
  switch (e.op) {
    case Op::kNegate:
    case Op::kNumber:
    case Op::kLiteral:
    case Op::kVariable:
    case Op::kCall:
    case Op::kRoot:
    case Op::kContext:
    case Op::kFilter: return false;
    case Op::kStep: {
      const Op from = compiled_.exprs[static_cast<size_t>(e.left)].op;
      return from != Op::kContext && from != Op::kRoot;
    }
    default: return true;
  }
}

// The frames on the way down stay small (each kind of operation has its
// own function), so that the deepest nesting allowed fits the stack.
Value Evaluator::Eval(int32_t index, const Context& ctx) {
  const Expr& e = compiled_.exprs[static_cast<size_t>(index)];
  if (ChainsOnLeft(e)) return EvalChain(index, ctx);
  DepthGuard guard(depth_);
  return EvalLeaf(e, ctx);
}

// The chain's operations from the top down are noted first, each one level
// deeper than the one above, as recursion would take them; then its first
// operand is evaluated, and each operation applied upwards at its level.
Value Evaluator::EvalChain(int32_t index, const Context& ctx) {
  // Leaves the chains and the depth as they were on every way out.
  struct Mark {
    Evaluator& self;
    size_t chains;
    int depth;
    ~Mark() {
      self.chains_.resize(chains);
      self.depth_ = depth;
    }
  } mark{*this, chains_.size(), depth_};
  const Expr* e = &compiled_.exprs[static_cast<size_t>(index)];
  while (ChainsOnLeft(*e)) {
    if (depth_ >= kMaxDepth) throw EvalError{kRecursionLimit};
    ++depth_;
    chains_.push_back(index);
    index = e->left;
    e = &compiled_.exprs[static_cast<size_t>(index)];
  }
  Value value = Eval(index, ctx);
  for (size_t i = chains_.size(); i-- > mark.chains;) {
    depth_ = mark.depth + static_cast<int>(i - mark.chains) + 1;
    EvalLink(compiled_.exprs[static_cast<size_t>(chains_[i])], value, ctx);
  }
  return value;
}

// No temporaries here: this frame is on the way down.
Value Evaluator::EvalLeaf(const Expr& e, const Context& ctx) {
  switch (e.op) {
    case Op::kCall: return Call(e, ctx);
    case Op::kStep: return EvalFirstStep(e, ctx);
    case Op::kFilter: return EvalFilter(e, ctx);
    case Op::kNegate: return EvalNegate(e, ctx);
    default: return EvalConstant(e, ctx);
  }
}

Value Evaluator::EvalConstant(const Expr& e, const Context& ctx) {
  switch (e.op) {
    case Op::kNumber: return Value::Of(e.number);
    case Op::kLiteral: return Value::Of(e.text);
    case Op::kVariable: Variable(e); break;
    case Op::kRoot: return Value::Of(NodeSet{document_});
    case Op::kContext: return Value::Of(NodeSet{ctx.node});
    default: break;
  }
  return Value{};
}

Value Evaluator::EvalFirstStep(const Expr& e, const Context& ctx) {
  Value value;
  const bool fromContext = compiled_.exprs[static_cast<size_t>(e.left)].op == Op::kContext;
  EvalStep(e, fromContext ? ctx.node : document_, nullptr, value.nodes);
  return value;
}

Value Evaluator::EvalNegate(const Expr& e, const Context& ctx) {
  return Value::Of(ToNumber(Eval(e.left, ctx)) * e.number);
}

// No temporaries here either: each kind sets the value in its own frame.
void Evaluator::EvalLink(const Expr& e, Value& value, const Context& ctx) {
  switch (e.op) {
    case Op::kStep: EvalNextStep(e, value); break;
    case Op::kUnion: EvalUnion(e, value, ctx); break;
    case Op::kOr:
    case Op::kAnd: EvalLogical(e, value, ctx); break;
    default: EvalBinary(e, value, ctx); break;
  }
}

void Evaluator::EvalNextStep(const Expr& e, Value& value) {
  if (value.type != Value::Type::kNodeSet) throw EvalError{kInvalidType};
  const NodeSet input = std::move(value.nodes);
  value.nodes.clear();
  EvalStep(e, nullptr, &input, value.nodes);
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

void Evaluator::EvalUnion(const Expr& e, Value& a, const Context& ctx) {
  Value b = Eval(e.right, ctx);
  if (a.type != Value::Type::kNodeSet || b.type != Value::Type::kNodeSet) {
    throw EvalError{kInvalidType};
  }
  if (a.nodes.empty()) {
    a = std::move(b);
  } else if (!b.nodes.empty()) {
    a.nodes = order_.Merge(a.nodes, b.nodes);
  }
}

void Evaluator::EvalLogical(const Expr& e, Value& a, const Context& ctx) {
  const bool left = ToBoolean(a);
  const bool value = (e.op == Op::kOr ? left : !left) ? left : ToBoolean(Eval(e.right, ctx));
  a = Value::Of(value);
}

void Evaluator::EvalBinary(const Expr& e, Value& a, const Context& ctx) {
  const Value b = Eval(e.right, ctx);
  a = Combined(e.op, a, b);
}

Value Evaluator::Combined(Op op, const Value& a, const Value& b) {
  switch (op) {
    case Op::kAdd: return Value::Of(ToNumber(a) + ToNumber(b));
    case Op::kSubtract: return Value::Of(ToNumber(a) - ToNumber(b));
    case Op::kMultiply: return Value::Of(ToNumber(a) * ToNumber(b));
    case Op::kDivide: return Value::Of(ToNumber(a) / ToNumber(b));
    case Op::kModulo: return Value::Of(std::fmod(ToNumber(a), ToNumber(b)));
    default: return Value::Of(Compare(op, a, b));
  }
}

void Evaluator::EvalStep(const Expr& e, TNode* one, const NodeSet* many, NodeSet& out) {
  const size_t count = one != nullptr ? 1 : many->size();
  std::string_view uri;
  if ((e.test == Test::kName || e.test == Test::kPrefixAll) && !e.prefix.empty()) {
    uri = Uri(e.prefix, kUndefinedPrefix);
  }
  // A leading [@name = 'text'] is tested as the nodes are collected, rather
  // than on a list of them all afterwards.
  AttributeTest test{};
  const AttributeTest* keep = LeadingAttributeTest(e, test) != nullptr ? &test : nullptr;
  const size_t rest = keep != nullptr ? 1 : 0;  // the predicates left to filter by
  if (count == 1 && e.args.size() == rest) {
    Collect(e, uri, one != nullptr ? one : many->front(), out, keep);
    if (IsReverse(e.axis)) std::reverse(out.begin(), out.end());
    return;
  }
  NodeSet found;
  for (size_t i = 0; i < count; ++i) {
    found.clear();
    Collect(e, uri, one != nullptr ? one : (*many)[i], found, keep);
    Filter(e.args, found, rest);
    out.insert(out.end(), found.begin(), found.end());
  }
  if (count == 1 && IsReverse(e.axis)) {
    std::reverse(out.begin(), out.end());
  } else if (count > 1) {
    order_.Sort(out);
  }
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

const Expr* Evaluator::LeadingAttributeTest(const Expr& step, AttributeTest& test) const noexcept {
  // The namespace axis makes its nodes as it collects them: left to Filter.
  if (step.args.empty() || step.axis == Axis::kNamespace) return nullptr;
  const Expr& predicate = compiled_.exprs[static_cast<size_t>(step.args.front())];
  const Expr* attribute = AttributeOfTest(predicate);
  // A prefix is looked up only once there are nodes to test (an unbound one
  // fails the evaluation then): such a predicate is left to Filter.
  if (attribute == nullptr || !attribute->prefix.empty()) return nullptr;
  test = AttributeTest{attribute, compiled_.exprs[static_cast<size_t>(predicate.right)].text};
  return attribute;
}

// Each kind of predicate has its own function: this frame is on the way
// down to the predicates' expressions. The predicates from `from` on.
void Evaluator::Filter(const std::vector<int32_t>& predicates, NodeSet& nodes, size_t from) {
  for (size_t i = from; i < predicates.size(); ++i) {
    const int32_t p = predicates[i];
    if (nodes.empty()) return;
    const Expr& pe = compiled_.exprs[static_cast<size_t>(p)];
    if (pe.op == Op::kNumber) {
      KeepNth(pe.number, nodes);
    } else if (const Expr* attribute = AttributeOfTest(pe)) {
      KeepWithAttribute(*attribute, compiled_.exprs[static_cast<size_t>(pe.right)].text, nodes);
    } else {
      KeepWhere(p, nodes);
    }
  }
}

// [n]: the n-th node, without evaluating n for each.
void Evaluator::KeepNth(double n, NodeSet& nodes) {
  if (n >= 1 && n <= static_cast<double>(nodes.size()) && n == std::floor(n)) {
    TNode* const kept = nodes[static_cast<size_t>(n) - 1];
    nodes.assign(1, kept);
  } else {
    nodes.clear();
  }
}

// [@name = 'text']: each node's attributes looked at in place (the value
// first: it tells most of them apart by its length alone).
void Evaluator::KeepWithAttribute(const Expr& attribute, std::string_view text, NodeSet& nodes) {
  const std::string_view uri =
      attribute.prefix.empty() ? std::string_view() : Uri(attribute.prefix, kUndefinedPrefix);
  const AttributeTest test{&attribute, text};
  NodeSet kept;
  for (TNode* n : nodes) {
    if (HasAttribute(test, uri, n)) kept.push_back(n);
  }
  nodes.swap(kept);
}

// The nodes for which the predicate `p` holds: a number is a position.
void Evaluator::KeepWhere(int32_t p, NodeSet& nodes) {
  NodeSet kept;
  const size_t size = nodes.size();
  for (size_t i = 0; i < size; ++i) {
    const Value v = Eval(p, Context{nodes[i], i + 1, size});
    const bool keep = v.type == Value::Type::kNumber ? v.number == static_cast<double>(i + 1)
                                                      : ToBoolean(v);
    if (keep) kept.push_back(nodes[i]);
  }
  nodes.swap(kept);
}

}  // namespace tvx::engine::native::xpath

// The evaluator of compiled expressions over the native tree.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libtarvex/engine/native/xpath.h"
#include "libtarvex/engine/native/xpath_ast.h"
#include "libtarvex/engine/native/xpath_order.h"
#include "libtarvex/engine/native/xpath_value.h"

namespace tvx::engine::native::xpath {

// Thrown by the evaluation: libxml2's error number, or kNoErrorNumber for a
// failure that libxml2 tells with no error of its own (a function or
// variable whose prefix is bound to nothing).
struct EvalError {
  int32_t error;
};
inline constexpr int32_t kNoErrorNumber = -1;

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

class Evaluator {
 public:
  Evaluator(const Compiled& compiled, const XPathBindings& bindings, const XPathScope& scope);
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // Throws EvalError and std::bad_alloc.
  Value Run(TNode* context);
  // Whether the namespace axis made nodes of its own, which no result holds.
  bool MadeNamespaceNodes() const noexcept { return !namespaceNodes_.empty(); }

 private:
  struct Context {
    TNode* node;
    size_t position;
    size_t size;
  };

  // Evaluates the operation at `index`. A chain of operations on their
  // left operand's value (a + b + c, a | b | c, a/b/c), which the text
  // does not bound, is walked in a loop (EvalChain); the recursion left
  // follows the nesting of brackets, predicates and arguments, which the
  // compiler bounds. Each operation counts one level of depth either way,
  // as in libxml2, whose limit (kMaxDepth) fails the evaluation.
  Value Eval(int32_t index, const Context& ctx);
  bool ChainsOnLeft(const Expr& e) const noexcept;
  [[gnu::noinline]] Value EvalChain(int32_t index, const Context& ctx);
  // An operation that does not chain on its left operand.
  [[gnu::noinline]] Value EvalLeaf(const Expr& e, const Context& ctx);
  [[gnu::noinline]] Value EvalConstant(const Expr& e, const Context& ctx);
  [[gnu::noinline]] Value EvalNegate(const Expr& e, const Context& ctx);
  [[gnu::noinline]] Value EvalFirstStep(const Expr& e, const Context& ctx);
  // An operation that does, applied to `value`, its left operand's value.
  [[gnu::noinline]] void EvalLink(const Expr& e, Value& value, const Context& ctx);
  [[gnu::noinline]] void EvalNextStep(const Expr& e, Value& value);
  [[gnu::noinline]] void EvalBinary(const Expr& e, Value& a, const Context& ctx);
  // An arithmetic operation or comparison of two values.
  [[gnu::noinline]] static Value Combined(Op op, const Value& a, const Value& b);
  [[gnu::noinline]] Value EvalFilter(const Expr& e, const Context& ctx);
  [[gnu::noinline]] void EvalUnion(const Expr& e, Value& a, const Context& ctx);
  [[gnu::noinline]] void EvalLogical(const Expr& e, Value& a, const Context& ctx);
  [[noreturn]] void Variable(const Expr& e) const;
  // The step from the node `one` (the context node or the root), or else
  // from the node set `many`, into `out`.
  [[gnu::noinline]] void EvalStep(const Expr& e, TNode* one, const NodeSet* many, NodeSet& out);
  NodeSet NodeSetOf(int32_t index, const Context& ctx);

  // A predicate [@name = 'text'] on a name without prefix: it holds for a
  // node or not whatever the node's position, so it can be tested as the
  // nodes are collected.
  struct AttributeTest {
    const Expr* attribute;  // the attribute step
    std::string_view text;
  };
  // The first of the step's predicates as such a test, else null.
  const Expr* LeadingAttributeTest(const Expr& step, AttributeTest& test) const noexcept;
  bool HasAttribute(const AttributeTest& test, std::string_view uri, const TNode* node) const noexcept;

  // The nodes of the step's axis from `node` that pass its test (and
  // `keep`, unless null), in the axis's order.
  void Collect(const Expr& step, std::string_view uri, TNode* node, NodeSet& out,
               const AttributeTest* keep = nullptr);
  void CollectNamespaces(const Expr& step, TNode* element, NodeSet& out);
  TNode* NamespaceNode(TNode* element, const TNode* declaration, uint16_t place);
  bool Passes(const Expr& step, std::string_view uri, const TNode* node) const noexcept;
  // Keeps the nodes (in axis order) that every predicate holds for.
  void Filter(const std::vector<int32_t>& predicates, NodeSet& nodes, size_t from = 0);
  void KeepNth(double n, NodeSet& nodes);
  void KeepWithAttribute(const Expr& attribute, std::string_view text, NodeSet& nodes);
  [[gnu::noinline]] void KeepWhere(int32_t predicate, NodeSet& nodes);
  const Expr* AttributeOfTest(const Expr& predicate) const noexcept;

  // Evaluates the arguments, then applies the function (CallWith).
  [[gnu::noinline]] Value Call(const Expr& e, const Context& ctx);
  [[gnu::noinline]] Value CallWith(const Expr& e, const std::vector<Value>& args, const Context& ctx);
  NodeSet Ids(const Value& of);
  bool IsId(const TNode* element, const TNode* attribute) const noexcept;
  bool Lang(const std::string& lang, const TNode* node) const;

  // The URI that `prefix` stands for; throws for a prefix bound to nothing
  // (`error`, libxml2's number for the case).
  std::string_view Uri(const std::string& prefix, int32_t error) const;

  const Compiled& compiled_;
  const XPathBindings& bindings_;
  TNode* document_;
  const DocumentType* dtd_;
  TNode* context_ = nullptr;  // of the whole expression
  DocumentOrder order_;
  int depth_ = 0;
  // The chains being walked by EvalChain, each one's operations from the
  // top down, one after another as the walks nest: the calling thread's
  // (its room is kept from one evaluation to the next).
  std::vector<int32_t>& chains_;
  // The namespace nodes made for the namespace axis, by element and
  // declaration (null: the xml namespace).
  std::deque<TNode> namespaceNodes_;
  std::map<std::pair<const TNode*, const TNode*>, TNode*> namespaceIndex_;
  // The last name record whose local name a name test's step matched
  // (Passes): the tree does not change while an expression is evaluated.
  struct MatchedName {
    const Expr* step = nullptr;
    const Name* name = nullptr;
  };
  mutable MatchedName matched_;
};

}  // namespace tvx::engine::native::xpath

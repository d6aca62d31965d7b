// The evaluator of compiled expressions over the native tree.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>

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
  Evaluator(const Compiled& compiled, const XPathBindings& bindings, const XPathScope& scope)
      : compiled_(compiled), bindings_(bindings), document_(scope.document), dtd_(scope.dtd) {}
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

  Value Eval(int32_t index, const Context& ctx);
  [[gnu::noinline]] Value EvalBinary(const Expr& e, const Context& ctx);
  [[gnu::noinline]] Value EvalFilter(const Expr& e, const Context& ctx);
  [[gnu::noinline]] Value EvalUnion(const Expr& e, const Context& ctx);
  [[gnu::noinline]] bool EvalLogical(const Expr& e, const Context& ctx);
  [[noreturn]] void Variable(const Expr& e) const;
  [[gnu::noinline]] NodeSet EvalStep(const Expr& e, const Context& ctx);
  NodeSet NodeSetOf(int32_t index, const Context& ctx);

  // The nodes of the step's axis from `node` that pass its test, in the
  // axis's order.
  void Collect(const Expr& step, std::string_view uri, TNode* node, NodeSet& out);
  void CollectNamespaces(const Expr& step, TNode* element, NodeSet& out);
  TNode* NamespaceNode(TNode* element, const TNode* declaration, uint16_t place);
  bool Passes(const Expr& step, std::string_view uri, const TNode* node) const noexcept;
  // Keeps the nodes (in axis order) that every predicate holds for.
  void Filter(const std::vector<int32_t>& predicates, NodeSet& nodes);
  const Expr* AttributeOfTest(const Expr& predicate) const noexcept;

  [[gnu::noinline]] Value Call(const Expr& e, const Context& ctx);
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
  // The namespace nodes made for the namespace axis, by element and
  // declaration (null: the xml namespace).
  std::deque<TNode> namespaceNodes_;
  std::map<std::pair<const TNode*, const TNode*>, TNode*> namespaceIndex_;
};

}  // namespace tvx::engine::native::xpath

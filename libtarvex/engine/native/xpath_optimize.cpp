#include "libtarvex/engine/native/xpath_optimize.h"

#include <vector>

namespace tvx::engine::native::xpath {
namespace {

bool IsNumberFunction(Function f) {
  switch (f) {
    case Function::kLast:
    case Function::kPosition:
    case Function::kCount:
    case Function::kStringLength:
    case Function::kNumber:
    case Function::kSum:
    case Function::kFloor:
    case Function::kCeiling:
    case Function::kRound:
    case Function::kUnknown: return true;
    default: return false;
  }
}

// Whether the predicate's value may be a number (a position test) or its
// evaluation may ask for the position or size of its context.
bool MayUsePosition(const Compiled& c, int32_t index) {
  const Expr& top = c.exprs[static_cast<size_t>(index)];
  switch (top.op) {
    case Op::kNumber:
    case Op::kVariable:
    case Op::kAdd:
    case Op::kSubtract:
    case Op::kMultiply:
    case Op::kDivide:
    case Op::kModulo:
    case Op::kNegate: return true;
    case Op::kCall:
      if (IsNumberFunction(top.function) || !top.prefix.empty()) return true;
      break;
    default: break;
  }
  // position() or last() anywhere below, outside a step's own predicates
  // (which have contexts of their own): looked for everywhere, to be safe.
  std::vector<int32_t> pending{index};
  while (!pending.empty()) {
    const Expr& e = c.exprs[static_cast<size_t>(pending.back())];
    pending.pop_back();
    if (e.op == Op::kCall && (e.function == Function::kPosition || e.function == Function::kLast)) {
      return true;
    }
    if (e.left >= 0) pending.push_back(e.left);
    if (e.right >= 0) pending.push_back(e.right);
    for (const int32_t a : e.args) pending.push_back(a);
  }
  return false;
}

}  // namespace

void Optimize(Compiled& c) {
  for (Expr& e : c.exprs) {
    if (e.op != Op::kStep || e.axis != Axis::kChild || e.left < 0) continue;
    const Expr& input = c.exprs[static_cast<size_t>(e.left)];
    if (input.op != Op::kStep || input.axis != Axis::kDescendantOrSelf ||
        input.test != Test::kNode || !input.args.empty()) {
      continue;
    }
    bool positional = false;
    for (const int32_t p : e.args) positional = positional || MayUsePosition(c, p);
    if (positional) continue;
    e.axis = Axis::kDescendant;
    e.left = input.left;
  }
}

}  // namespace tvx::engine::native::xpath

/*
 * Decides a comparison by the types of its operands. Two node sets go to SetWithSet; a set and a
 * plain value go to SetWithValue, with the operation mirrored when the set stands on the right.
 * Both look for a node or pair that satisfies the operation, except that a boolean is compared
 * with the set as a whole. Two plain values are brought to a common type in Compare itself.
 */
#include "libtarvex/engine/native/xpath_compare.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace tvx::engine::native::xpath {
namespace {

// A NaN operand makes each comparison false but kNotEqual, which it makes true.
bool Numbers(Op op, double a, double b) noexcept {
  switch (op) {
    case Op::kEqual: return a == b;
    case Op::kNotEqual: return a != b;
    case Op::kLess: return a < b;
    case Op::kLessEqual: return a <= b;
    case Op::kGreater: return a > b;
    case Op::kGreaterEqual: return a >= b;
    default: return false;
  }
}

bool IsEquality(Op op) noexcept { return op == Op::kEqual || op == Op::kNotEqual; }

// The comparison with the operands swapped: a op b == b Swapped(op) a.
Op Swapped(Op op) noexcept {
  switch (op) {
    case Op::kLess: return Op::kGreater;
    case Op::kLessEqual: return Op::kGreaterEqual;
    case Op::kGreater: return Op::kLess;
    case Op::kGreaterEqual: return Op::kLessEqual;
    default: return op;
  }
}

std::vector<std::string> Strings(const NodeSet& nodes) {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (const TNode* n : nodes) out.push_back(StringValue(n));
  return out;
}

// Node set `set` op `other` (not a node set).
bool SetWithValue(Op op, const NodeSet& set, const Value& other) {
  switch (other.type) {
    case Value::Type::kBoolean:
      // The set counts as one boolean, so an empty set can match here: compared for equality with
      // false it gives 0 == 0. Against a number or string an empty set yields false, even for !=.
      return Numbers(op, set.empty() ? 0 : 1, other.boolean ? 1 : 0);
    case Value::Type::kNumber:
      for (const TNode* n : set) {
        if (Numbers(op, ParseNumber(StringValue(n)), other.number)) return true;
      }
      return false;
    case Value::Type::kString:
      if (IsEquality(op)) {
        for (const TNode* n : set) {
          // Takes an equal string for = and a differing one for !=. Nodes 'a' and 'b' satisfy both
          // = 'a' and != 'a'.
          if ((StringValue(n) == other.string) == (op == Op::kEqual)) return true;
        }
        return false;
      } else {
        const double b = ParseNumber(other.string);
        for (const TNode* n : set) {
          if (Numbers(op, ParseNumber(StringValue(n)), b)) return true;
        }
        return false;
      }
    case Value::Type::kNodeSet:
      break;
  }
  return false;
}

// The least and greatest number of the nodes' string-values, NaN aside.
struct Range {
  bool any = false;
  double least = 0;
  double greatest = 0;
};
Range RangeOf(const NodeSet& nodes) {
  Range r;
  for (const TNode* n : nodes) {
    const double x = ParseNumber(StringValue(n));
    if (std::isnan(x)) continue;
    if (!r.any || x < r.least) r.least = x;
    if (!r.any || x > r.greatest) r.greatest = x;
    r.any = true;
  }
  return r;
}

bool SetWithSet(Op op, const NodeSet& a, const NodeSet& b) {
  // No pair exists, so even != is false; a.front() below also relies on this.
  if (a.empty() || b.empty()) return false;
  if (op == Op::kEqual) {
    const std::vector<std::string> as = Strings(a);
    std::unordered_set<std::string> values(as.begin(), as.end());
    for (const TNode* n : b) {
      if (values.count(StringValue(n)) != 0) return true;
    }
    return false;
  }
  if (op == Op::kNotEqual) {
    // Some pair differs unless every string of both sets is one and the same.
    const std::string first = StringValue(a.front());
    // One node of a that differs from first is enough: no string of b can equal both, and b is not
    // empty.
    for (const TNode* n : a) {
      if (StringValue(n) != first) return true;
    }
    for (const TNode* n : b) {
      if (StringValue(n) != first) return true;
    }
    return false;
  }
  // Some x of a and y of b with x < y exactly when the least x is below
  // the greatest y (NaN compares with nothing): linear, not quadratic.
  const Range ra = RangeOf(a);
  const Range rb = RangeOf(b);
  if (!ra.any || !rb.any) return false;
  switch (op) {
    // With a = {5, 9} and b = {1, 6}, 5 < 6 makes a < b true, while 9 > 1 makes a > b true as
    // well.
    case Op::kLess: return ra.least < rb.greatest;
    case Op::kLessEqual: return ra.least <= rb.greatest;
    case Op::kGreater: return ra.greatest > rb.least;
    case Op::kGreaterEqual: return ra.greatest >= rb.least;
    default: return false;
  }
}

}  // namespace

bool Compare(Op op, const Value& left, const Value& right) {
  const bool ls = left.type == Value::Type::kNodeSet;
  const bool rs = right.type == Value::Type::kNodeSet;
  if (ls && rs) return SetWithSet(op, left.nodes, right.nodes);
  if (ls) return SetWithValue(op, left.nodes, right);
  // 3 < set is asked as set > 3.
  if (rs) return SetWithValue(Swapped(op), right.nodes, left);
  if (IsEquality(op)) {
    const bool equal = [&] {
      // A boolean on either side takes precedence over a number, and a number over a string. Only
      // two strings reach the last return.
      if (left.type == Value::Type::kBoolean || right.type == Value::Type::kBoolean) {
        return ToBoolean(left) == ToBoolean(right);
      }
      if (left.type == Value::Type::kNumber || right.type == Value::Type::kNumber) {
        return ToNumber(left) == ToNumber(right);
      }
      return left.string == right.string;
    }();
    return equal == (op == Op::kEqual);
  }
  return Numbers(op, ToNumber(left), ToNumber(right));
}

}  // namespace tvx::engine::native::xpath

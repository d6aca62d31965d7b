// The compiled form of an XPath expression: a tree of operations held in one
// vector, each naming its operands by index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::engine::native::xpath {

enum class Axis : uint8_t {
  kAncestor,
  kAncestorOrSelf,
  kAttribute,
  kChild,
  kDescendant,
  kDescendantOrSelf,
  kFollowing,
  kFollowingSibling,
  kNamespace,
  kParent,
  kPreceding,
  kPrecedingSibling,
  kSelf,
};

enum class Test : uint8_t {
  kAll,        // *
  kPrefixAll,  // p:*
  kName,       // name or p:name
  kNode,       // node()
  kText,       // text()
  kComment,    // comment()
  kPI,         // processing-instruction()
  kPINamed,    // processing-instruction('target')
};

enum class Function : uint8_t {
  kUnknown,
  kLast,
  kPosition,
  kCount,
  kId,
  kLocalName,
  kNamespaceUri,
  kName,
  kString,
  kConcat,
  kStartsWith,
  kContains,
  kSubstringBefore,
  kSubstringAfter,
  kSubstring,
  kStringLength,
  kNormalizeSpace,
  kTranslate,
  kBoolean,
  kNot,
  kTrue,
  kFalse,
  kLang,
  kNumber,
  kSum,
  kFloor,
  kCeiling,
  kRound,
};

enum class Op : uint8_t {
  kOr,
  kAnd,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kModulo,
  kNegate,  // number(left) times `number` (-1, or 1 for an even count of '-')
  kUnion,
  kNumber,    // number
  kLiteral,   // text
  kVariable,  // prefix, text
  kCall,      // function (prefix, text), args
  kRoot,      // the root of the context node's tree
  kContext,   // the context node: where a relative path starts
  kStep,      // from the node set of `left`: axis, test (prefix, text), args = predicates
  kFilter,    // `left` filtered by args = predicates
};

struct Expr {
  Op op = Op::kContext;
  Axis axis = Axis::kChild;
  Test test = Test::kAll;
  Function function = Function::kUnknown;
  int32_t left = -1;
  int32_t right = -1;
  std::vector<int32_t> args;
  double number = 0;
  std::string text;
  std::string prefix;
};

struct Compiled {
  std::vector<Expr> exprs;
  int32_t root = -1;
};

}  // namespace tvx::engine::native::xpath

// XPath error numbers and messages as libxml2 gives them (its XPath error
// number + 1200 is the error code; kParseErrorBase is added for callers).
#pragma once

#include <cstdint>

namespace tvx::engine::native::xpath {

enum Error : int32_t {
  kOk = 0,
  kNumberError = 1,
  kUnfinishedLiteral = 2,
  kStartLiteral = 3,
  kVariableRef = 4,
  kUndefinedVariable = 5,
  kInvalidPredicate = 6,
  kExprError = 7,
  kUnclosed = 8,
  kUnknownFunction = 9,
  kInvalidOperand = 10,
  kInvalidType = 11,
  kInvalidArity = 12,
  kInvalidContextSize = 13,
  kInvalidContextPosition = 14,
  kMemoryError = 15,
  kUndefinedPrefix = 19,
  kRecursionLimit = 26,
};

// libxml2's message for the error.
const char* ErrorMessage(int32_t error) noexcept;

// The error code of an error: libxml2's error number.
inline int32_t ErrorNumber(int32_t error) noexcept { return 1200 + error; }

// The deepest nesting of expressions that compile, and of operations that
// evaluate (libxml2's recursion limit).
inline constexpr int kMaxDepth = 5000;

}  // namespace tvx::engine::native::xpath

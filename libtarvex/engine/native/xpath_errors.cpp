/*
 * Maps an XPath error number to its fixed message text, with a fallback for numbers outside the
 * table.
 */
#include "libtarvex/engine/native/xpath_errors.h"

namespace tvx::engine::native::xpath {

const char* ErrorMessage(int32_t error) noexcept {
  // The index is the error number, so the order must follow enum Error: kUndefinedPrefix is 19 and
  // picks "Undefined namespace prefix". Entries without an enumerator hold the later ones in
  // place.
  static const char* const kMessages[] = {
      "Ok",
      "Number encoding",
      "Unfinished literal",
      "Start of literal",
      "Expected $ for variable reference",
      "Undefined variable",
      "Invalid predicate",
      "Invalid expression",
      "Missing closing curly brace",
      "Unregistered function",
      "Invalid operand",
      "Invalid type",
      "Invalid number of arguments",
      "Invalid context size",
      "Invalid context position",
      "Memory allocation error",
      "Syntax error",
      "Resource error",
      "Sub resource error",
      "Undefined namespace prefix",
      "Encoding error",
      "Char out of XML range",
      "Invalid or incomplete context",
      "Stack usage error",
      "Forbidden variable",
      "Operation limit exceeded",
      "Recursion limit exceeded",
  };
  constexpr int32_t n = static_cast<int32_t>(sizeof(kMessages) / sizeof(kMessages[0]));
  // Negative numbers, kNoErrorNumber among them, get the fallback too.
  return error >= 0 && error < n ? kMessages[error] : "?? Unknown error ??";
}

}  // namespace tvx::engine::native::xpath

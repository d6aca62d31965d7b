// Where the engines are known to differ because libxml2 (or the libxml2
// engine over it) is at fault and the native engine does not copy the
// fault: each entry names the kind of input, what libxml2 does and why that
// is wrong. A comparison that meets one of them records it as accepted
// under the entry's name; every other difference fails the checks.
#pragma once

#include <string>

#include "tests/differential/engine_comparison.h"

namespace tvx::differential {

enum class Known {
  kNumberDigits,
  kEmptyAttributeText,
  kUndeclaredDefaultNamespace,
  kUnclosedFunctionCall,
  kConversionBytesPastEnd,
  kSaxValidityFault,
  kNotationOrder,
  kMinusSignAsNumber,
};

struct KnownDifference {
  const char* name;     // the category it is counted under
  const char* input;    // the kind of input
  const char* libxml2;  // what libxml2 or the libxml2 engine does
  const char* why;      // why that is wrong
};

const KnownDifference& Describe(Known which);

// An accepted difference of that kind, with both sides in `detail`.
Difference Accepted(Known which, std::string detail);

}  // namespace tvx::differential

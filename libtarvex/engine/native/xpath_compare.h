// XPath 1.0's comparisons (=, !=, <, <=, >, >=) of values of any types.
#pragma once

#include "libtarvex/engine/native/xpath_ast.h"
#include "libtarvex/engine/native/xpath_value.h"

namespace tvx::engine::native::xpath {

// `op` is one of the six comparison operations.
bool Compare(Op op, const Value& left, const Value& right);

}  // namespace tvx::engine::native::xpath

// The XPath 1.0 compiler: UTF-8 text to the compiled form. It reads the text
// as libxml2 does, so that a malformed expression fails with libxml2's error
// number and at libxml2's byte offset.
#pragma once

#include <cstddef>
#include <string_view>

#include "libtarvex/engine/native/xpath_ast.h"

namespace tvx::engine::native::xpath {

struct CompileFailure {
  int32_t error = 0;       // the last error raised (its number gives the code)
  int32_t firstError = 0;  // the first one (its message is told)
  size_t offset = 0;       // byte offset of the last error
};

// False with `failure` set when the text is no expression. Throws
// std::bad_alloc.
bool Compile(std::string_view text, Compiled& out, CompileFailure& failure);

}  // namespace tvx::engine::native::xpath

// UTF-8 of the tree to the UTF-16 that callers get, into a string they
// hold (its storage reused).
#pragma once

#include <string>
#include <string_view>

namespace tvx::engine::native {

// Throws std::bad_alloc.
void AssignUtf16(std::u16string& out, std::string_view utf8);

}  // namespace tvx::engine::native

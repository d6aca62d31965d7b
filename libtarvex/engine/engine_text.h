// UTF conversion at the engine boundary, shared by both engines: callers
// give UTF-16, the trees hold UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tvx::engine::text {

// Null gives "". An unpaired surrogate keeps its own three bytes (not
// U+FFFD), so that the character checks refuse it and two texts that differ
// there stay different. Throws std::bad_alloc.
std::string ToUtf8(const char16_t* text);
// Throws std::bad_alloc.
std::u16string ToU16(std::string_view utf8);

}  // namespace tvx::engine::text

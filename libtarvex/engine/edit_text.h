// The character check of edits, shared by both engines: text that callers
// hand to an edit, converted to UTF-8 by text::ToUtf8 (engine_text.h), must
// hold only what an XML document may.
#pragma once

#include <string_view>

namespace tvx::engine::text {

// True when every character is an XML 1.0 Char (the text is UTF-8, as
// ToUtf8 makes it: unpaired surrogates keep their own three bytes, which
// are refused here).
bool IsXmlChars(std::string_view utf8) noexcept;

}  // namespace tvx::engine::text

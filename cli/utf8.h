// UTF-8 <-> UTF-16 for the tool: arguments and files come in as UTF-8, the
// library speaks UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// Strict: nullopt for malformed UTF-8 (bad sequences, overlongs, surrogates).
std::optional<zyrkaltarvex::String> FromUtf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(const zyrkaltarvex::String& text);

}  // namespace tarvex_tool

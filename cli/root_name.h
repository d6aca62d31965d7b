// The root element's name read from the bytes before they are parsed, so that
// plain XML with another root is never offered to the image divider (which
// would log a failure for it).
#pragma once

#include <optional>
#include <string_view>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// The name in the first start tag after the prolog (a UTF-8 byte-order mark,
// the declaration, comments, processing instructions, a document type
// declaration and white space), or none when the bytes do not show it plainly
// (another encoding, a prolog cut off, a document type declaration whose
// internal subset holds a "]" or ">" in a literal).
std::optional<std::string_view> RootElementName(const zyrkaltarvex::Bytes& data);

}  // namespace tarvex_tool

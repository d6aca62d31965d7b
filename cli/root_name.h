// The prolog read from the bytes without parsing them: the root element's
// name, so that plain XML with another root is never offered to the image
// divider (which would log a failure for it), and whether a document type
// declaration comes first.
#pragma once

#include <optional>
#include <string_view>

#include <zyrkaltarvex.hpp>

namespace tarvex_tool {

// root: the name in the first start tag after the prolog (a UTF-8 byte-order mark,
// the declaration, comments, processing instructions, a document type
// declaration and white space), or none when the bytes do not show it plainly
// (another encoding, a prolog cut off, a document type declaration whose
// internal subset holds a "]" or ">" in a literal).
struct Prolog {
  std::optional<std::string_view> root;
  bool documentType = false;  // a document type declaration was passed
};
Prolog ScanProlog(const zyrkaltarvex::Bytes& data);

}  // namespace tarvex_tool

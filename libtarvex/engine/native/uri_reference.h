// Whether a namespace name is a URI reference, with the acceptance of
// libxml2's URI parser (xmlParseURI, after RFC 3986): the libxml2 engine
// refuses other namespace names in edits, so the native engine refuses the
// same ones.
#pragma once

#include <string_view>

namespace tvx::engine::native {

// A URI (scheme ":" hier-part ["?" query] ["#" fragment]) or a relative
// reference, in ASCII: a byte beyond ASCII, a space or a stray '%' makes
// the text none. The empty text is a (relative) reference.
bool IsUriReference(std::string_view text) noexcept;

}  // namespace tvx::engine::native

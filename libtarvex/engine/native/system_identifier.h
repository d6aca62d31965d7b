// How libxml2 takes an entity's system identifier: as a URI reference
// (RFC 3986), one with a fragment (refused), or no URI at all (the entity
// then stays undeclared when it is a parameter entity; no error).
#pragma once

#include <string_view>

namespace tvx::engine::native {

enum class SystemIdentifierCheck { kUri, kFragment, kNoUri };

SystemIdentifierCheck CheckSystemIdentifier(std::string_view id) noexcept;

}  // namespace tvx::engine::native

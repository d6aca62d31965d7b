// The logger's level filter: a string of letters, 'e' errors (101), 'w'
// warnings (100), 'i' information (105), in either case.
#pragma once

#include <cstdint>

namespace tvx::logger {

// True when `letters` lets records of `level` through. An empty string
// behaves like the default "e".
bool LevelAllowed(const char16_t* letters, uint16_t level) noexcept;

}  // namespace tvx::logger

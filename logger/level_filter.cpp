/*
 * Maps a numeric level to its letter and searches the configured string for it; an unknown level
 * is refused before the string is looked at.
 */
#include "logger/level_filter.h"

namespace tvx::logger {

bool LevelAllowed(const char16_t* letters, uint16_t level) noexcept {
  char16_t wanted;
  switch (level) {
    case 101: wanted = u'e'; break;
    case 100: wanted = u'w'; break;
    case 105: wanted = u'i'; break;
    default: return false;
  }
  if (!letters || !*letters) return wanted == u'e';
  for (; *letters; ++letters) {
    // Folds A to Z only: 'E' is 69, and 69 + 32 is 101, 'e'.
    char16_t c = *letters >= u'A' && *letters <= u'Z' ? *letters + 32 : *letters;
    if (c == wanted) return true;
  }
  return false;
}

}  // namespace tvx::logger

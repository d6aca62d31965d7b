/*
 * Runs libxml2's global initialization once per process; concurrent callers wait until it is done.
 */
#include "libtarvex/engine/xml_init.h"

#include <libxml/parser.h>

#include <mutex>

namespace tvx::engine {

void EnsureLibxmlInitialized() noexcept {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace tvx::engine

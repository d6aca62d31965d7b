#include "libtarvex/engine/libxml2/xml_init.h"

#include <libxml/parser.h>

#include <mutex>

#include "libtarvex/engine/libxml2/depth_limit.h"

namespace tvx::engine {

void EnsureLibxmlInitialized() noexcept {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    detail::RaiseParserDepthLimit();  // before any parse
  });
}

}  // namespace tvx::engine

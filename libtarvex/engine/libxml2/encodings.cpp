// Which encodings the serialization can write.
#include <libxml/encoding.h>

#include "libtarvex/engine/engine.h"
#include "libtarvex/engine/libxml2/xml_init.h"
#include "libtarvex/engine/libxml2/xml_text.h"

namespace tvx::engine {

bool HasEncodingConverter(const char16_t* name) noexcept {
  if (name == nullptr) return false;
  try {
    EnsureLibxmlInitialized();
    const std::string encoding = detail::ToUtf8(name);
    const xmlChar* e = detail::X(encoding);
    // Both spellings of UTF-8 count in either letter case and need no lookup.
    if (xmlStrcasecmp(e, BAD_CAST "UTF-8") == 0 || xmlStrcasecmp(e, BAD_CAST "UTF8") == 0) {
      return true;
    }
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoding.c_str());
    if (handler == nullptr) return false;
    // The lookup only answers the question, so a handler it allocated is released at once.
    xmlCharEncCloseFunc(handler);
    return true;
  } catch (...) {
    // Running out of memory gives the same answer as an unknown name.
    return false;
  }
}

}  // namespace tvx::engine

// DocImpl::SetProperty: the selection language and namespaces.
#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/selection_namespaces.h"

namespace tvx::engine::native {

Status DocImpl::SetProperty(const char16_t* name, const char16_t* value) noexcept {
  try {
    // IsNCName is handed over as the test for prefixes, and the call works on this document's own
    // selectionNs_ and selectionGeneration_. The catch keeps exceptions inside the noexcept
    // method.
    return SetSelectionProperty(name, value, [](const std::string& prefix) { return IsNCName(prefix); },
                                selectionNs_, selectionGeneration_);
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native

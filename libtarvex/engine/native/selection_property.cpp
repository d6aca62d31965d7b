// DocImpl::SetProperty: the selection language and namespaces.
#include <string_view>

#include "libtarvex/engine/native/dom.h"
#include "libtarvex/engine/native/names.h"
#include "libtarvex/engine/selection_namespaces.h"

namespace tvx::engine::native {

Status DocImpl::SetProperty(const char16_t* name, const char16_t* value) noexcept {
  if (name == nullptr) return kInvalidArg;
  try {
    const std::u16string_view property(name);
    if (property == u"SelectionLanguage") {
      return value != nullptr && std::u16string_view(value) == u"XPath" ? kOk : kFail;
    }
    if (property == u"SelectionNamespaces") {
      std::vector<std::pair<std::string, std::string>> parsed;
      if (!ParseSelectionNamespaces(value, parsed,
                                    [](const std::string& prefix) { return IsNCName(prefix); })) {
        return kFail;
      }
      selectionNs_ = std::move(parsed);
      ++selectionGeneration_;
      return kOk;
    }
    return kFail;
  } catch (...) {
    return kOutOfMemory;
  }
}

}  // namespace tvx::engine::native

// DocImpl::SetProperty: the selection language and namespaces.
#include <string_view>

#include "libtarvex/engine/native/dom.h"

namespace tvx::engine::native {

Status DocImpl::SetProperty(const char16_t* name, const char16_t* value) noexcept {
  if (name == nullptr) return kInvalidArg;
  const std::u16string_view property(name);
  if (property == u"SelectionLanguage") {
    return value != nullptr && std::u16string_view(value) == u"XPath" ? kOk : kFail;
  }
  return kFail;
}

}  // namespace tvx::engine::native

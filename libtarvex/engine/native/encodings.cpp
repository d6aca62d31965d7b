// Placeholder until the native encodings land: UTF-8 only.
#include "libtarvex/engine/native/native_engine.h"

namespace tvx::engine::native {

bool HasEncodingConverter(const char16_t* name) noexcept {
  const std::u16string_view n(name != nullptr ? name : u"");
  return n == u"UTF-8" || n == u"utf-8";
}

}  // namespace tvx::engine::native

// Which encodings the serialization can write.
#include "libtarvex/engine/native/converter.h"
#include "libtarvex/engine/native/native_engine.h"
#include "platform/utf.h"

namespace tvx::engine::native {

bool HasEncodingConverter(const char16_t* name) noexcept {
  if (name == nullptr) return false;
  try {
    const std::string encoding = platform::Utf16ToUtf8(name);
    // UTF-8 is accepted by name, without opening a converter. For other names, one that can be
    // opened is the proof.
    return IsUtf8Name(encoding) || Converter::Open(encoding) != nullptr;
  } catch (...) {
    // A name that cannot be converted counts as unsupported.
    return false;
  }
}

}  // namespace tvx::engine::native

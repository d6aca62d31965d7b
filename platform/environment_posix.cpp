#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/native_text.h"
#include "platform/utf.h"

namespace tvx::platform {
namespace {

const char* RawValue(const char16_t* name) noexcept {
  char native[256];
  if (!name || !*name || !ToNative(name, native, sizeof native)) return nullptr;
  return std::getenv(native);
}

}  // namespace

bool GetEnvironmentValue(const char16_t* name, std::u16string& value) noexcept {
  try {
    value.clear();
    const char* raw = RawValue(name);
    if (!raw) return false;
    value = Utf8ToUtf16(std::string_view(raw));
    return true;
  } catch (...) {
    value.clear();
    return false;
  }
}

long GetEnvironmentValue(const char16_t* name, char16_t* out, size_t capacity) noexcept {
  if (out && capacity) out[0] = 0;
  const char* raw = RawValue(name);
  if (!raw) return -1;
  if (!out || !FromNative(raw, out, capacity)) {
    if (out && capacity) out[0] = 0;
    return -2;
  }
  size_t n = 0;
  while (out[n]) ++n;
  return static_cast<long>(n);
}

const char* GetEnvironmentRaw(const char* asciiName) noexcept {
  return asciiName ? std::getenv(asciiName) : nullptr;
}

bool GetTempDirectory(char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  return FromNative(dir, out, capacity);
}

}  // namespace tvx::platform

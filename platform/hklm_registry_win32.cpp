/*
 * Reads values from the real registry with a size query followed by the read. Since there is no
 * file to watch, the identity and path functions give fixed answers that keep callers from
 * caching.
 */
#include <windows.h>

#include <vector>

#include "platform/hklm_registry.h"
#include "platform/win32_text.h"

namespace tvx::platform {
namespace {

const char16_t* TypeName(DWORD type) noexcept {
  switch (type) {
    case REG_SZ: return u"REG_SZ";
    case REG_EXPAND_SZ: return u"REG_EXPAND_SZ";
    case REG_MULTI_SZ: return u"REG_MULTI_SZ";
    case REG_DWORD: return u"REG_DWORD";
    case REG_QWORD: return u"REG_QWORD";
    case REG_BINARY: return u"REG_BINARY";
    // Any type not listed above is also reported as REG_NONE.
    default: return u"REG_NONE";
  }
}

bool IsText(DWORD type) noexcept {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Closes the key on every way out, exceptions included. It must not be copied, or the handle would
// be closed twice.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) ::RegCloseKey(h);
  }
};

}  // namespace

bool ReadHklmValue(const char16_t* keyPath, const char16_t* name, RegistryValue& value) noexcept {
  try {
    value = RegistryValue();
    if (!keyPath || !name) return false;
    Key key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(keyPath), 0, KEY_QUERY_VALUE, &key.h) !=
        ERROR_SUCCESS)
      return false;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key.h, Wide(name), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    // The spare unit keeps the buffer non-empty for a value of size 0. `size` does not count it,
    // so a value that grew in between fails the second query instead of overrunning.
    std::vector<BYTE> bytes(size + sizeof(wchar_t));
    if (::RegQueryValueExW(key.h, Wide(name), nullptr, &type, bytes.data(), &size) !=
        ERROR_SUCCESS)
      return false;
    value.type = TypeName(type);
    // Other types still succeed, with their type name and empty data.
    if (IsText(type)) {
      // The stored text may or may not end with its NUL.
      const auto* units = reinterpret_cast<const char16_t*>(bytes.data());
      // `size` is in bytes: "ab" with its NUL is 6 bytes, so 3 units, cut to 2. A REG_MULTI_SZ
      // loses its closing NULs but keeps those between its strings.
      size_t count = size / sizeof(char16_t);
      while (count > 0 && units[count - 1] == 0) --count;
      value.data.assign(units, count);
    }
    return true;
  } catch (...) {
    value = RegistryValue();
    return false;
  }
}

bool GetHklmIdentity(FileIdentity& id) noexcept {
  // The registry is no file whose changes could be seen cheaply: tell the
  // caller never to trust a cached value.
  id = FileIdentity();
  id.exists = true;
  // Two of these identities compare equal under SameAs, so this flag alone tells the caller to
  // read again.
  id.recent = true;
  return true;
}

bool GetHklmFilePath(char16_t* out, size_t capacity) noexcept {
  if (out && capacity) out[0] = 0;
  return false;
}

}  // namespace tvx::platform

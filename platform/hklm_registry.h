// The HKEY_LOCAL_MACHINE lookup. On Linux the hive is an INI-style file, one
// section per key path, values written name=TYPE:text (REG_SZ:..., ...); it
// lies at /etc/zyrkal/hklm.ini, or where $ZYRKAL_HKLM_FILE names.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_identity.h"

namespace tvx::platform {

struct RegistryValue {
  std::u16string type;  // "REG_SZ", "REG_EXPAND_SZ", ...
  std::u16string data;
};

// Reads value `name` of key `keyPath` (case-insensitive, '/' and '\' alike).
// False when the hive, the key or the value is missing or malformed.
bool ReadHklmValue(const char16_t* keyPath, const char16_t* name, RegistryValue& value) noexcept;
// Identity of the hive file, so that a cache can tell when it changed.
bool GetHklmIdentity(FileIdentity& id) noexcept;
// The hive file's path into `out` (capacity units), for watching it. False
// where the hive is no file (Windows) or the path does not fit.
bool GetHklmFilePath(char16_t* out, size_t capacity) noexcept;

}  // namespace tvx::platform

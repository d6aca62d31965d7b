// Environment variables and the temporary directory.
#pragma once

#include <cstddef>
#include <string>

namespace tvx::platform {

// The value of `name`; false when the variable is not set.
bool GetEnvironmentValue(const char16_t* name, std::u16string& value) noexcept;
// The same into a fixed buffer: answers the value's length in units, or -1
// when not set, or -2 when it does not fit (then `out` is empty).
long GetEnvironmentValue(const char16_t* name, char16_t* out, size_t capacity) noexcept;
// The variable's raw bytes as the system keeps them, or null when not set:
// only for telling cheaply whether the value changed since the last look.
const char* GetEnvironmentRaw(const char* asciiName) noexcept;

// The temporary directory: $TMPDIR when set and not empty. Otherwise, on
// Linux, the user's own directory /tmp/zyrkal-<euid>, created 0700 when
// missing and used only while it is a directory (not a link) of this user
// with no group or other access; on Windows GetTempPathW's per-user folder.
// False when it does not fit or the user's directory is not usable.
bool GetTempDirectory(char16_t* out, size_t capacity) noexcept;
#ifndef _WIN32
// The user's own directory `base`/zyrkal-<euid> by the rules above: false
// when it cannot be made or is not this user's alone.
bool GetUserDirectoryUnder(const char* base, char16_t* out, size_t capacity) noexcept;
#endif

}  // namespace tvx::platform

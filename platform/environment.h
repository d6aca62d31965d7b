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

// The temporary directory: $TMPDIR when set and not empty, else "/tmp".
// False when it does not fit.
bool GetTempDirectory(char16_t* out, size_t capacity) noexcept;

}  // namespace tvx::platform

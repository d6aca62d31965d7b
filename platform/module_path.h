// Paths of the running code: the executable and the module holding an address.
#pragma once

#include <cstddef>

namespace tvx::platform {

// Full path of the process executable into `out` (capacity units, NUL
// included). False when it cannot be had or does not fit.
bool GetExecutablePath(char16_t* out, size_t capacity) noexcept;

// Full path of the loaded module (shared library or executable) that
// contains `address`: a shared library by the name the process loaded it
// (symbolic links not resolved; a relative name joined to the working
// folder, so call it while the library is being loaded), the executable as
// GetExecutablePath gives it. False when unknown or it does not fit.
bool GetModulePathOf(const void* address, char16_t* out, size_t capacity) noexcept;

}  // namespace tvx::platform

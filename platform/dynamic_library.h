// Loading a shared library at run time.
#pragma once

namespace tvx::platform {

// The logger library's file name on this system.
#ifdef _WIN32
inline constexpr char16_t kLoggerLibraryFileName[] = u"zyrkalLogger.dll";
#else
inline constexpr char16_t kLoggerLibraryFileName[] = u"libzyrkalLogger.so";
#endif

// Loads the library at `path` with every symbol bound now, its symbols kept
// local. Null on failure.
void* LoadDynamicLibrary(const char16_t* path) noexcept;
// The address of `name` in a loaded library, or null.
void* FindLibrarySymbol(void* library, const char* name) noexcept;
// Drops one load of the library; null is ignored.
void UnloadDynamicLibrary(void* library) noexcept;

}  // namespace tvx::platform

// Windows wide text is UTF-16 in wchar_t, the same 16-bit unit as the
// library's char16_t: the Windows platform files pass paths through as they are.
#pragma once

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

namespace tvx::platform {

inline const wchar_t* Wide(const char16_t* text) noexcept {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* Wide(char16_t* text) noexcept { return reinterpret_cast<wchar_t*>(text); }
inline const char16_t* Utf16(const wchar_t* text) noexcept {
  return reinterpret_cast<const char16_t*>(text);
}

}  // namespace tvx::platform
#endif

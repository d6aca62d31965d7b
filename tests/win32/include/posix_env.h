// Force-included into the Windows test builds: the few POSIX calls that the
// shared tests use to set up files and the environment, over the Windows API.
// The library itself reads the environment with GetEnvironmentVariableW, so
// both the system's block and the C runtime's copy are kept in step.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace tvx_win_test {

inline std::wstring Widen(const char* text) {
  if (!text) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  return out;
}

}  // namespace tvx_win_test

inline int setenv(const char* name, const char* value, int overwrite) {
  const std::wstring n = tvx_win_test::Widen(name), v = tvx_win_test::Widen(value);
  if (!overwrite && ::GetEnvironmentVariableW(n.c_str(), nullptr, 0) != 0) return 0;
  if (!::SetEnvironmentVariableW(n.c_str(), v.c_str())) return -1;
  if (!v.empty()) ::_wputenv_s(n.c_str(), v.c_str());
  return 0;
}

inline int unsetenv(const char* name) {
  const std::wstring n = tvx_win_test::Widen(name);
  ::SetEnvironmentVariableW(n.c_str(), nullptr);
  ::_wputenv_s(n.c_str(), L"");
  return 0;
}

// Replaces the trailing XXXXXX and makes the folder; null when none could be made.
inline char* mkdtemp(char* pattern) {
  const size_t len = strlen(pattern);
  if (len < 6) return nullptr;
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    unsigned v = (::GetTickCount() * 2654435761u) ^ (::GetCurrentProcessId() << 8) ^ attempt;
    for (size_t i = len - 6; i < len; ++i, v /= 36) pattern[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    if (::_wmkdir(tvx_win_test::Widen(pattern).c_str()) == 0) return pattern;
  }
  return nullptr;
}
#endif

/*
 * Reads environment variables and the temporary folder through the wide Win32 calls.
 * GetEnvironmentRaw builds on the string form of GetEnvironmentValue, while the fixed-buffer form
 * asks the system itself. A variable can change between the size query and the read, so both forms
 * check the second answer too.
 */
#include <windows.h>

#include <string>

#include "platform/environment.h"
#include "platform/path_ops.h"
#include "platform/utf.h"
#include "platform/win32_text.h"

namespace tvx::platform {

bool GetEnvironmentValue(const char16_t* name, std::u16string& value) noexcept {
  try {
    value.clear();
    if (!name || !*name) return false;
    // The size asked for includes the NUL; it may grow between the calls.
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      DWORD need = ::GetEnvironmentVariableW(Wide(name), nullptr, 0);
      if (need == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        return true;  // set and empty
      }
      value.assign(need, u'\0');
      DWORD got = ::GetEnvironmentVariableW(Wide(name), Wide(value.data()), need);
      // A successful read counts without the NUL and so stays below `need`; a value that has grown
      // answers its larger size, and the loop starts over.
      if (got < need) {
        value.resize(got);
        return true;
      }
    }
  } catch (...) {
    value.clear();
    return false;
  }
}

// Answers the length without the NUL, -1 for a variable that is not set, or -2 for a value that
// does not fit.
long GetEnvironmentValue(const char16_t* name, char16_t* out, size_t capacity) noexcept {
  if (out && capacity) out[0] = 0;
  if (!name || !*name) return -1;
  wchar_t probe[1];
  ::SetLastError(ERROR_SUCCESS);
  DWORD need = ::GetEnvironmentVariableW(Wide(name), probe, 1);
  if (need == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return -1;
  if (need == 0) return 0;
  // `need` includes the NUL: "abc" needs 4, fits a capacity of 4 and is then answered as 3.
  if (!out || capacity > MAXDWORD || need > capacity) return -2;
  DWORD got = ::GetEnvironmentVariableW(Wide(name), Wide(out), static_cast<DWORD>(capacity));
  if (got >= capacity) {
    out[0] = 0;
    return -2;
  }
  return static_cast<long>(got);
}

const char* GetEnvironmentRaw(const char* asciiName) noexcept {
  // The system keeps the environment as UTF-16: answer a per-thread UTF-8
  // copy, which the caller only compares with an earlier one.
  try {
    if (!asciiName) return nullptr;
    std::u16string name(asciiName, asciiName + std::char_traits<char>::length(asciiName));
    std::u16string value;
    if (!GetEnvironmentValue(name.c_str(), value)) return nullptr;
    thread_local std::string raw;
    raw = Utf16ToUtf8(value);
    // The pointer holds only until this thread's next call, whatever name that call asks for.
    return raw.c_str();
  } catch (...) {
    return nullptr;
  }
}

bool GetTempDirectory(char16_t* out, size_t capacity) noexcept {
  if (!out || capacity == 0) return false;
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  // Too small a buffer is answered with the size needed, which is above MAX_PATH.
  if (n == 0 || n > MAX_PATH) {
    out[0] = 0;
    return false;
  }
  return CopyText(out, capacity, Utf16(buffer));
}

}  // namespace tvx::platform

// The library's one log call. Every failure, notice and trace goes through
// WriteLog, which formats a UTF-16 message (at most 1024 units; a longer one is
// dropped whole) and hands the record to the logger library. Logging never
// changes the result of the operation that logs.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tvx::log {

inline constexpr uint16_t LOG_WARNING = 100;
inline constexpr uint16_t LOG_ERROR = 101;
inline constexpr uint16_t LOG_INFO = 105;

// One formatter argument. Integers keep their full width here; the conversion
// decides how many bits it prints (%u and %d print the low 32 bits).
struct LogArg {
  enum class Kind : uint8_t { Signed, Unsigned, Pointer, String } kind;
  union {
    int64_t i;
    uint64_t u;
    const void* p;
    const char16_t* s;
  };
  template <class T>
  static LogArg From(T v) {
    LogArg a{};
    if constexpr (std::is_same_v<std::decay_t<T>, const char16_t*> ||
                  std::is_same_v<std::decay_t<T>, char16_t*>) {
      a.kind = Kind::String;
      a.s = v;
    } else if constexpr (std::is_null_pointer_v<T>) {
      a.kind = Kind::Pointer;
      a.p = nullptr;
    } else if constexpr (std::is_pointer_v<T>) {
      a.kind = Kind::Pointer;
      a.p = reinterpret_cast<const void*>(v);
    } else if constexpr (std::is_enum_v<T>) {
      a.kind = Kind::Signed;
      a.i = static_cast<int64_t>(v);
    } else if constexpr (std::is_signed_v<T>) {
      a.kind = Kind::Signed;
      a.i = v;
    } else {
      a.kind = Kind::Unsigned;
      a.u = v;
    }
    return a;
  }
};

// Formats and dispatches one record. `file` is the source unit name
// ("tarvex/tarvex", "libtarvex/tarvex_domdoc", ...), not a build path.
void WriteLogV(const char* file, uint32_t line, uint16_t level, int32_t code,
               const char16_t* format, const LogArg* args, uint32_t argCount) noexcept;

template <class... A>
inline void WriteLog(const char* file, uint32_t line, uint16_t level, int32_t code,
                     const char16_t* format, A... args) noexcept {
  if constexpr (sizeof...(A) == 0) {
    WriteLogV(file, line, level, code, format, nullptr, 0);
  } else {
    const LogArg list[] = {LogArg::From(args)...};
    WriteLogV(file, line, level, code, format, list, sizeof...(A));
  }
}

}  // namespace tvx::log

// Each source file defines TVX_LOG_UNIT (its unit name) before using TVX_LOG.
#define TVX_LOG(level, code, format, ...)                                              \
  ::tvx::log::WriteLog(TVX_LOG_UNIT, __LINE__, (level), static_cast<int32_t>(code), \
                       u"" format __VA_OPT__(, ) __VA_ARGS__)

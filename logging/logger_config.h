// The configuration record handed to the logger's "alWrite" with every
// record. Its layout is fixed and shared with the logger library: 4-byte
// packing, so the callback pointer and the 64-bit size start at offsets that
// are not multiples of 8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::log {

using GetEnvFieldCallbackFn = int32_t (*)(char16_t* buffer, uint64_t capacity);

inline constexpr size_t kPathUnits = 260;
inline constexpr size_t kAppIdUnits = 128;
inline constexpr size_t kSeparatorUnits = 3;
inline constexpr size_t kLevelUnits = 64;

#pragma pack(push, 4)
struct LoggerConfig {
  char16_t path[kPathUnits];
  char16_t AppId[kAppIdUnits];
  char16_t FieldSep[kSeparatorUnits];
  char16_t RecordSep[kSeparatorUnits];
  GetEnvFieldCallbackFn GetEnvFieldCallback;
  char16_t level[kLevelUnits];
  uint64_t maxsize;
  uint32_t rotation;
};
#pragma pack(pop)

static_assert(sizeof(LoggerConfig) == 936);
static_assert(alignof(LoggerConfig) == 4);
static_assert(offsetof(LoggerConfig, path) == 0);
static_assert(offsetof(LoggerConfig, AppId) == 520);
static_assert(offsetof(LoggerConfig, FieldSep) == 776);
static_assert(offsetof(LoggerConfig, RecordSep) == 782);
static_assert(offsetof(LoggerConfig, GetEnvFieldCallback) == 788);
static_assert(offsetof(LoggerConfig, level) == 796);
static_assert(offsetof(LoggerConfig, maxsize) == 924);
static_assert(offsetof(LoggerConfig, rotation) == 932);

inline constexpr uint64_t kDefaultMaxSize = 26214400;  // 25 MiB
inline constexpr uint32_t kDefaultRotation = 2;

// The logger's entry point.
using AlWriteFn = int32_t (*)(const char* file, uint32_t line, const LoggerConfig* config,
                              const char16_t* component, const char16_t* module, int32_t code,
                              uint16_t level, const char16_t* message);

// An entry point of the default logger that other loggers need not offer:
// the caller of "alWrite" tells that it watches `logPath` (a LoggerConfig
// path: the file and the folder holding it) for changes, and calls again
// after each change it sees, before the next record; null: it no longer
// watches. The logger then needs no check of its own per record.
inline constexpr char kLogWatchedEntryPoint[] = "alLogWatched";
using AlLogWatchedFn = void (*)(const char16_t* logPath);

}  // namespace tvx::log

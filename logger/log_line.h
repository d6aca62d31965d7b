// One record as one UTF-8 line: time (UTC, milliseconds), process id, thread
// id, AppId, component, module, file:line, level, code in hex, message.
// Text fields are escaped so that a field can hold neither a line break nor
// a separator: no record can forge another, and tools can split the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::logger {

struct LineFields {
  int64_t timeMs = 0;  // milliseconds since 1970, UTC
  uint32_t pid = 0, tid = 0;
  const char16_t* appId = nullptr;
  const char16_t* component = nullptr;
  const char16_t* module = nullptr;
  const char* file = nullptr;
  uint32_t line = 0;
  uint16_t level = 0;
  int32_t code = 0;
  const char16_t* message = nullptr;
  const char16_t* fieldSep = nullptr;   // empty, null or refused: a tab
  const char16_t* recordSep = nullptr;  // empty, null or refused: a newline
};

// The separators a line uses. One that is empty, or holds a unit that a line
// shows unescaped (an ASCII letter or digit, '\', '-', ':', '.', or a
// surrogate), is refused for its default (a tab, a newline); should the two
// then share a unit, both defaults are used. So every record stays one line
// that splits into its ten fields whatever a message holds.
void ChooseSeparators(const char16_t* fieldSep, const char16_t* recordSep,
                      const char16_t*& fieldOut, const char16_t*& recordOut) noexcept;

// Worst case: every unit of a 1024-unit message escaped as \uXXXX, plus the
// other fields.
inline constexpr size_t kLineBufferBytes = 16384;

// Writes the line, record separator included, into `out`; answers its
// length, or 0 when it does not fit.
size_t BuildLogLine(const LineFields& fields, char* out, size_t capacity) noexcept;

// The level's name in the line: ERROR, WARNING, INFO, or the number.
const char* LevelName(uint16_t level) noexcept;

}  // namespace tvx::logger

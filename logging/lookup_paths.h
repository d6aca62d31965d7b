// The paths that one lookup of the logger depended on: the files it read or
// looked for and the folders it tested, so that they can be watched.
#pragma once

#include <string_view>

#include "logging/logger_config.h"
#include "platform/path_ops.h"

namespace tvx::log {

struct LookupPaths {
  static constexpr int kMax = 6;
  char16_t path[kMax][kPathUnits];
  int count = 0;
  bool complete = true;  // false when a path did not fit or there were too many

  void Add(const char16_t* p) noexcept {
    if (!p || !*p) return;
    for (int i = 0; i < count; ++i)
      if (std::u16string_view(path[i]) == p) return;
    if (count == kMax || !platform::CopyText(path[count], kPathUnits, p)) {
      complete = false;
      return;
    }
    ++count;
  }
};

}  // namespace tvx::log

// The log call: format into a fixed stack buffer, then dispatch. The library's
// own file name is taken here, when the library is loaded, because this object
// file is always linked in wherever the log call is used; on Windows the
// DLL's entry point sets it at process attach instead.
#include <cstring>

#include "logging/dispatch.h"
#include "logging/log.h"
#include "logging/log_format.h"
#include "logging/logger_config.h"
#include "platform/module_path.h"
#include "platform/path_ops.h"

namespace tvx::log {
namespace {

char16_t g_moduleFileName[kPathUnits];

#ifndef _WIN32
__attribute__((constructor)) void RecordModuleFileName() noexcept {
  platform::GetThisModuleFileName(reinterpret_cast<const void*>(&RecordModuleFileName),
                                  g_moduleFileName, kPathUnits);
}
#endif

}  // namespace

const char16_t* ModuleFileName() noexcept { return g_moduleFileName; }

void SetModuleFileName(const char16_t* path) noexcept {
  if (!path || !platform::CopyText(g_moduleFileName, kPathUnits, platform::PathFindFileName(path)))
    g_moduleFileName[0] = 0;
}

void WriteLogV(const char* file, uint32_t line, uint16_t level, int32_t code,
               const char16_t* format, const LogArg* args, uint32_t argCount) noexcept {
  char16_t message[kMessageBufferUnits] = {};
  if (FormatLogMessage(message, kMessageBufferUnits, format, args, argCount) < 0) return;
  message[kMaxMessageUnits] = 0;
  DispatchLogRecord(file ? file : "", line, level, code, message);
}

}  // namespace tvx::log

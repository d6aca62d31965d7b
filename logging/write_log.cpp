// The log call: format into a fixed stack buffer, then dispatch. The library's
// own path (as the process loaded it) and file name are taken here, when the
// library is loaded, because this object file is always linked in wherever
// the log call is used; on Windows the DLL's entry point sets them at process
// attach instead.
#include <cstring>

#include "logging/dispatch.h"
#include "logging/log.h"
#include "logging/log_format.h"
#include "logging/logger_config.h"
#include "platform/module_path.h"
#include "platform/native_text.h"
#include "platform/path_ops.h"

namespace tvx::log {
namespace {

char16_t g_moduleFileName[kPathUnits];
char16_t g_modulePath[kPathUnits];

#ifndef _WIN32
__attribute__((constructor)) void RecordModulePath() noexcept {
  char16_t path[platform::kNativeBufferBytes];
  const bool known = platform::GetModulePathOf(reinterpret_cast<const void*>(&RecordModulePath),
                                               path, platform::kNativeBufferBytes);
  SetModuleFileName(known ? path : nullptr);
}
#endif

}  // namespace

const char16_t* ModuleFileName() noexcept { return g_moduleFileName; }
const char16_t* ModulePath() noexcept { return g_modulePath; }

void SetModuleFileName(const char16_t* path) noexcept {
  if (!path || !platform::CopyText(g_moduleFileName, kPathUnits, platform::PathFindFileName(path)))
    g_moduleFileName[0] = 0;
  if (!path || !platform::CopyText(g_modulePath, kPathUnits, path)) g_modulePath[0] = 0;
}

void WriteLogV(const char* file, uint32_t line, uint16_t level, int32_t code,
               const char16_t* format, const LogArg* args, uint32_t argCount) noexcept {
  char16_t message[kMessageBufferUnits] = {};
  if (FormatLogMessage(message, kMessageBufferUnits, format, args, argCount) < 0) return;
  message[kMaxMessageUnits] = 0;
  DispatchLogRecord(file ? file : "", line, level, code, message);
}

}  // namespace tvx::log

// First cut: defaults only, logger next to the executable.
#include <cstring>

#include "logging/dispatch.h"
#include "logging/logger_config.h"
#include "platform/dynamic_library.h"
#include "platform/module_path.h"

namespace tvx::log {

void DispatchLogRecord(const char* file, uint32_t line, uint16_t level, int32_t code,
                       const char16_t* message) noexcept {
  LoggerConfig config{};
  const char16_t tmp[] = u"/tmp/obrix_kt_diziravo_comlib.log";
  std::memcpy(config.path, tmp, sizeof tmp);
  config.level[0] = u'e';
  config.maxsize = kDefaultMaxSize;
  config.rotation = kDefaultRotation;
  char16_t exe[kPathUnits + 64];
  if (!platform::GetExecutablePath(exe, kPathUnits)) return;
  char16_t* slash = nullptr;
  for (char16_t* p = exe; *p; ++p)
    if (*p == u'/') slash = p;
  if (!slash) return;
  const char16_t name[] = u"/libzyrkalLogger.so";
  std::memcpy(slash, name, sizeof name);
  void* lib = platform::LoadDynamicLibrary(exe);
  if (!lib) return;
  if (auto fn = reinterpret_cast<AlWriteFn>(platform::FindLibrarySymbol(lib, "alWrite")))
    fn(file, line, &config, u"comlib", ModuleFileName(), code, level, message);
  platform::UnloadDynamicLibrary(lib);
}

}  // namespace tvx::log

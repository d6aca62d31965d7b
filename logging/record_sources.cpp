#include "logging/record_sources.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "logging/dispatch.h"
#include "logging/logger_location.h"
#include "logging/logging_settings.h"
#include "platform/dynamic_library.h"
#include "platform/environment.h"
#include "platform/file_identity.h"
#include "platform/module_path.h"
#include "platform/path_ops.h"

namespace tvx::log {
namespace {

ExecutableFacts ReadExecutableFacts() noexcept {
  ExecutableFacts facts;
  // Beside this library as the process loaded it: the folder of a link such
  // as libzyrkaltarvex.so.1, not that of the file it leads to.
  const char16_t* module = ModulePath();
  facts.moduleKnown = module[0] && platform::CopyText(facts.moduleIniPath, kPathUnits, module) &&
                      platform::PathRemoveFileSpec(facts.moduleIniPath) &&
                      platform::PathAppend(facts.moduleIniPath, kPathUnits, kIniFileName);
  char16_t exe[kPathUnits];
  if (!platform::GetExecutablePath(exe, kPathUnits)) return facts;
  if (!GetPathNextToModule(nullptr, kIniFileName, facts.iniPath, kPathUnits) ||
      !GetPathNextToModule(nullptr, kLoggerFileName, facts.loggerPath, kPathUnits))
    return facts;
  if (!platform::CopyText(facts.name, kPathUnits - 1, platform::PathFindFileName(exe)))
    return facts;
  platform::PathRemoveExtension(facts.name);
  facts.known = true;
  return facts;
}

struct EnvironmentCache {
  std::mutex mutex;
  bool present = false;
  std::string raw;
  EnvironmentFields fields;
};

struct LoggerCache {
  std::mutex mutex;
  char16_t path[kPathUnits] = {};
  platform::FileIdentity id;
  std::shared_ptr<const LoadedLogger> logger;
};

// Process-lifetime caches, never destroyed: records may still be written
// while the process exits.
EnvironmentCache& TheEnvironmentCache() noexcept {
  static EnvironmentCache* cache = new EnvironmentCache();
  return *cache;
}
LoggerCache& TheLoggerCache() noexcept {
  static LoggerCache* cache = new LoggerCache();
  return *cache;
}

// Loads and unloads of a logger one at a time, so that a logger loaded anew
// (possibly where the one before it lay) visibly follows the unload of the
// one before, its static objects' destruction included: the loader
// serializes them too, but the sanitizer of threads does not see it.
std::mutex& LoaderMutex() noexcept {
  static std::mutex* mutex = new std::mutex();  // never destroyed, see the caches
  return *mutex;
}

std::shared_ptr<const LoadedLogger> Load(const char16_t* path) {
  auto loaded = std::make_shared<LoadedLogger>();
  {
    std::lock_guard<std::mutex> lock(LoaderMutex());
    loaded->library = platform::LoadDynamicLibrary(path);
  }
  if (!loaded->library) return nullptr;
  loaded->alWrite = reinterpret_cast<AlWriteFn>(platform::FindLibrarySymbol(loaded->library, "alWrite"));
  if (!loaded->alWrite) return nullptr;  // unloaded by the destructor
  loaded->logWatched = reinterpret_cast<AlLogWatchedFn>(
      platform::FindLibrarySymbol(loaded->library, kLogWatchedEntryPoint));
  return loaded;
}

}  // namespace

LoadedLogger::~LoadedLogger() {
  if (library == nullptr) return;
  try {
    std::lock_guard<std::mutex> lock(LoaderMutex());
    platform::UnloadDynamicLibrary(library);
  } catch (...) {
    platform::UnloadDynamicLibrary(library);  // the loader keeps them apart anyway
  }
}

const ExecutableFacts& GetExecutableFacts() noexcept {
  static const ExecutableFacts facts = ReadExecutableFacts();
  return facts;
}

EnvironmentFields GetEnvironmentFields() noexcept {
  EnvironmentCache& cache = TheEnvironmentCache();
  try {
    std::lock_guard<std::mutex> lock(cache.mutex);
    const char* raw = platform::GetEnvironmentRaw(kLoggingVariableAscii);
    bool present = raw != nullptr;
    if (cache.fields && present == cache.present && (!present || cache.raw == raw))
      return cache.fields;
    auto fields = std::make_shared<std::vector<std::u16string>>();
    ReadLoggingEnvironment(*fields);
    cache.present = present;
    cache.raw = present ? raw : "";
    cache.fields = fields;
    return fields;
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<const LoadedLogger> GetLoadedLogger(const char16_t* path) noexcept {
  platform::FileIdentity id;
  if (!path || !platform::GetFileIdentity(path, id) || !id.exists || id.isDirectory)
    return nullptr;
  LoggerCache& cache = TheLoggerCache();
  try {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.id.SameAs(id) && cache.path[0] && std::u16string_view(cache.path) == path)
      return cache.logger;
    // Let go of the previous logger first: the loader would otherwise hand
    // back the one already loaded under the same name.
    cache.logger.reset();
    cache.path[0] = 0;
    std::shared_ptr<const LoadedLogger> logger = Load(path);
    platform::CopyText(cache.path, kPathUnits, path);
    cache.id = id;
    cache.logger = logger;
    return logger;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace tvx::log

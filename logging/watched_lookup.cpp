#include "logging/watched_lookup.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/logger_location.h"
#include "logging/lookup_paths.h"
#include "platform/change_watch.h"
#include "platform/environment.h"
#include "platform/file_identity.h"
#include "platform/path_ops.h"

namespace tvx::log {
namespace {

constexpr char kHiveVariable[] = "ZYRKAL_HKLM_FILE";

struct WatchedLookup {
  std::mutex mutex;
  platform::ChangeWatch watch;
  bool iniKnown = false;
  bool iniOk = false;
  IniCache::Handle ini;
  bool loggerKnown = false;
  std::shared_ptr<const LoadedLogger> logger;
  bool hiveSet = false;  // the hive variable as the logger's answer saw it
  std::string hive;
  // The log path watched last, the watch's generation then, and how often
  // a log path began to be watched (the logger was told the count).
  char16_t watchedLog[kPathUnits] = {};
  uint64_t logGeneration = UINT64_MAX;
  uint64_t logWatches = 0;

  // Drops what a change may have made wrong.
  void TakeInChanges() {
    if (!watch.Unchanged()) iniKnown = loggerKnown = false;
    const char* hiveNow = platform::GetEnvironmentRaw(kHiveVariable);
    if (loggerKnown && (hiveSet != (hiveNow != nullptr) || (hiveNow && hive != hiveNow)))
      loggerKnown = false;
  }

  // Watches the log at `logPath` (its file's name and mode, not its writes)
  // and tells `logger` whenever that watch begins anew (first, and after
  // every change, which forgets every path) or cannot be had.
  void TellLogWatch(const LoadedLogger& logger, const char16_t* logPath) noexcept {
    if (!logger.logWatched || !logPath) return;
    bool watched = logGeneration == watch.Generation() && std::u16string_view(watchedLog) == logPath;
    if (!watched && watch.Watch(logPath, platform::WatchFor::kName) &&
        platform::CopyText(watchedLog, kPathUnits, logPath)) {
      watched = true;
      logGeneration = watch.Generation();
      ++logWatches;
    }
    const uint64_t state = watched ? logWatches : 0;
    if (logger.toldWatch == state) return;
    logger.logWatched(watched ? logPath : nullptr);
    logger.toldWatch = state;
  }

  // True when every path was watched before the lookup that used them
  // began; otherwise watches them for the next attempt and answers false.
  // `stop` is set when they cannot be watched: then each record looks again.
  bool Covered(const LookupPaths& paths, bool& stop) noexcept {
    bool covered = paths.complete;
    for (int i = 0; i < paths.count; ++i) covered = covered && watch.Watches(paths.path[i]);
    if (covered) return true;
    stop = !paths.complete;
    for (int i = 0; i < paths.count && !stop; ++i) stop = !watch.Watch(paths.path[i]);
    // A failed watch forgets every path, those of the other answer too.
    if (stop) iniKnown = loggerKnown = false;
    return false;
  }
};

WatchedLookup& TheLookup() noexcept {
  static WatchedLookup* lookup = new WatchedLookup();  // never destroyed, see IniCache
  return *lookup;
}

bool ReadExecutableIni(IniCache::Handle& ini) noexcept {
  const ExecutableFacts& exe = GetExecutableFacts();
  platform::FileIdentity id;
  if (!platform::GetFileIdentity(exe.iniPath, id)) return false;
  ini = IniCache::Instance().Get(exe.iniPath, id);
  return true;
}

std::shared_ptr<const LoadedLogger> FindLogger(LookupPaths& paths) noexcept {
  char16_t path[kPathUnits];
  if (!LocateLoggerLibrary(path, &paths)) return nullptr;
  paths.Add(path);
  std::shared_ptr<const LoadedLogger> logger = GetLoadedLogger(path);
  if (!logger) ForgetLoggerLocation();  // the place may have changed under the kept answer
  return logger;
}

// A lookup is repeated once after its paths are first watched: a change
// between the lookup and the watch would otherwise go unseen.
constexpr int kAttempts = 3;

}  // namespace

bool GetExecutableIni(IniCache::Handle& ini) noexcept {
  WatchedLookup& w = TheLookup();
  try {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.TakeInChanges();
    if (!w.iniKnown) {
      w.ini.reset();
      for (int attempt = 0; attempt < kAttempts; ++attempt) {
        w.iniOk = ReadExecutableIni(w.ini);
        LookupPaths paths;
        paths.Add(GetExecutableFacts().iniPath);
        bool stop = false;
        if (w.Covered(paths, stop)) {
          w.iniKnown = true;
          break;
        }
        if (stop) break;
      }
    }
    ini = w.ini;
    return w.iniOk;
  } catch (...) {
    return ReadExecutableIni(ini);
  }
}

std::shared_ptr<const LoadedLogger> GetLogger(const char16_t* logPath) noexcept {
  WatchedLookup& w = TheLookup();
  try {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.loggerKnown) {
      if (w.logger) w.TellLogWatch(*w.logger, logPath);
      return w.logger;
    }
    const char* hive = platform::GetEnvironmentRaw(kHiveVariable);
    w.hiveSet = hive != nullptr;
    w.hive = hive ? hive : "";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      // Let go of a replaced logger before loading: the loader would hand
      // back the one still loaded under the same name.
      w.logger.reset();
      LookupPaths paths;
      w.logger = FindLogger(paths);
      bool stop = false;
      if (w.Covered(paths, stop)) {
        w.loggerKnown = true;
        break;
      }
      if (stop) break;
    }
    if (w.logger) w.TellLogWatch(*w.logger, logPath);
    return w.logger;
  } catch (...) {
    LookupPaths paths;
    std::shared_ptr<const LoadedLogger> logger = FindLogger(paths);
    // Whatever it was told may no longer stand: it checks for itself.
    if (logger && logger->logWatched) logger->logWatched(nullptr);
    return logger;
  }
}

}  // namespace tvx::log


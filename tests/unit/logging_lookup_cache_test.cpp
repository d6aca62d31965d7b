// The logger's lookup is kept between records, yet every record must go
// where a fresh lookup would send it. A table of changes to the files and
// folders the lookup reads (razerer.ini, the folder it names, the logger
// file, the hive file, the variables), each followed by one record whose
// destination is checked: the capture logger, the default logger (a line in
// a file), or lost. The table runs in a copy of this executable in a private
// folder (the copy's razerer.ini and logger govern only the copy), once with
// change notification and once without it (each record looking again).
// The loader keeps a library loaded under every name it was opened by while
// it stays loaded (the capture logger is linked in), so no name leads from
// the capture logger to another later. The default logger and the library
// without alWrite are unloaded when the lookup lets them go: a file
// replacing one under the same name is loaded anew.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "logging/log.h"
#include "platform/change_watch.h"
#include "tests/support/capture.h"
#include "tests/unit/isolated_run.h"

#define TVX_LOG_UNIT "tests/lookup_cache"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kNoWatchVariable[] = "TVX_TEST_NO_CHANGE_WATCH";
constexpr char kDefaultLoggerVariable[] = "TVX_TEST_DEFAULT_LOGGER";

constexpr char kNoAlWriteVariable[] = "TVX_TEST_NO_ALWRITE_LOGGER";

fs::path FromVariable(const char* name) {
  const char* path = std::getenv(name);
  return path ? fs::path(path) : fs::path();
}
// The default logger of the build tree, as the parent found it beside itself.
fs::path DefaultLogger() { return FromVariable(kDefaultLoggerVariable); }
// A library named like the logger without "alWrite": unloaded at once.
fs::path NoAlWriteLogger() { return FromVariable(kNoAlWriteVariable); }

enum class Goes { kLost, kCapture, kFile };

const char* Name(Goes g) {
  return g == Goes::kLost ? "lost" : g == Goes::kCapture ? "capture logger" : "default logger";
}

// The copy's world: its own folder (razerer.ini beside it) and a scratch
// folder with the loggers, the hive and the log files.
class World {
 public:
  World() : exeDir_(SelfPath().parent_path()), s_(exeDir_ / "s") {
    fs::remove_all(s_);
    fs::remove(Ini());
    fs::remove(ExeLogger());
    fs::create_directories(s_ / "base");
    fs::create_directories(s_ / "c");
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&tvxcap_count), &info);
    capture_ = fs::absolute(info.dli_fname);
    Link(capture_, s_ / "c" / kLogger);
    Link(DefaultLogger(), s_ / "base" / kLogger);
    ::setenv("TMPDIR", s_.c_str(), 1);
    ::setenv("ZYRKAL_HKLM_FILE", Hive().c_str(), 1);
    ::unsetenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING");
  }

  static constexpr char kLogger[] = "libzyrkalLogger.so";
  const fs::path& S() const { return s_; }
  fs::path Ini() const { return exeDir_ / "razerer.ini"; }
  fs::path ExeLogger() const { return exeDir_ / kLogger; }
  fs::path Hive() const { return s_ / "hklm.ini"; }
  fs::path Capture() const { return capture_; }
  std::string LogLine() const { return "[logging]\npath=" + (s_ / "log.txt").string() + "\n"; }

  static void Link(const fs::path& target, const fs::path& at) { fs::create_symlink(target, at); }
  // Made beside and renamed over, as deploy tools do.
  static void Replace(const fs::path& at, const std::function<void(const fs::path&)>& make) {
    const fs::path temp = at.string() + ".new";
    make(temp);
    fs::rename(temp, at);
  }
  static void Write(const fs::path& at, const std::string& text) {
    std::ofstream(at, std::ios::binary | std::ios::trunc) << text;
  }

  // Writes one record and tells where it went.
  Goes LogOne() {
    ClearRecords();
    const size_t before = Lines();
    log::WriteLog("tarvex/tarvex", 7, log::LOG_ERROR, 1, u"probe");
    const bool captured = !TakeRecords().empty();
    const bool filed = Lines() > before;
    if (captured && filed) ADD_FAILURE() << "one record went to two loggers";
    return captured ? Goes::kCapture : filed ? Goes::kFile : Goes::kLost;
  }

  // Lines in the default logger's files.
  size_t Lines() const {
    size_t n = 0;
    for (const char* name : {"log.txt", "obrix_kt_diziravo_comlib.log"}) {
      std::ifstream in(s_ / name);
      for (std::string line; std::getline(in, line);) ++n;
    }
    return n;
  }

 private:
  fs::path exeDir_, s_, capture_;
};

struct Step {
  const char* change;
  std::function<void(World&)> make;
  Goes expected;
};

std::vector<Step> Steps() {
  using W = World;
  auto iniNaming = [](const W& w, const std::string& library) {
    return w.LogLine() + "[library]\nzyrkalLogger.dll=" + (w.S() / library).string() + "\n";
  };
  auto hiveIni = [](const W& w) {
    return w.LogLine() + "[zyrkalLogger.dll]\nkey=SOFTWARE\\Zyrkal\\Logger\nname=Location\n"
                         "[library]\nzyrkalLogger.dll=/nonexistent/dir\n";
  };
  auto hiveNaming = [](const W& w, const std::string& folder) {
    return "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_SZ:" + (w.S() / folder).string() + "\n";
  };
  return {
      {"nothing anywhere", [](W&) {}, Goes::kLost},
      {"the default logger appears beside the executable",
       [](W& w) { W::Link(DefaultLogger(), w.ExeLogger()); }, Goes::kFile},
      // The same name, another file: loaded anew, not the logger of before.
      {"that logger replaced by a library without alWrite",
       [](W& w) { W::Replace(w.ExeLogger(), [](const fs::path& p) { W::Link(NoAlWriteLogger(), p); }); },
       Goes::kLost},
      {"the default logger put back",
       [](W& w) { W::Replace(w.ExeLogger(), [](const fs::path& p) { W::Link(DefaultLogger(), p); }); },
       Goes::kFile},
      {"razerer.ini created, naming a folder not made yet",
       [=](W& w) { W::Write(w.Ini(), iniNaming(w, "base/loc")); }, Goes::kFile},
      // The folder a fresh lookup finds from now on, though the logger
      // before it still loads.
      {"that folder created, empty", [](W& w) { fs::create_directory(w.S() / "base/loc"); },
       Goes::kLost},
      {"a library without alWrite put in it",
       [](W& w) { W::Link(NoAlWriteLogger(), w.S() / "base/loc" / W::kLogger); }, Goes::kLost},
      {"that library replaced by a logger",
       [](W& w) {
         W::Replace(w.S() / "base/loc" / W::kLogger, [&](const fs::path& p) { W::Link(w.Capture(), p); });
       },
       Goes::kCapture},
      {"the logger deleted", [](W& w) { fs::remove(w.S() / "base/loc" / W::kLogger); }, Goes::kLost},
      {"the folder removed", [](W& w) { fs::remove(w.S() / "base/loc"); }, Goes::kFile},
      {"a folder renamed into place",
       [](W& w) {
         fs::create_directory(w.S() / "made");
         W::Link(w.Capture(), w.S() / "made" / W::kLogger);
         fs::rename(w.S() / "made", w.S() / "base/loc");
       },
       Goes::kCapture},
      {"razerer.ini rewritten in place, same size",
       [=](W& w) { W::Write(w.Ini(), iniNaming(w, "base/lod")); }, Goes::kFile},
      {"a folder on the path replaced by a link",
       [](W& w) {
         fs::create_directories(w.S() / "x/lod");
         W::Link(w.Capture(), w.S() / "x/lod" / W::kLogger);
         fs::rename(w.S() / "base", w.S() / "old");
         W::Link(w.S() / "x", w.S() / "base");
       },
       Goes::kCapture},
      {"the variable filters this program out",
       [](W&) { ::setenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING", "1,,someone_else", 1); }, Goes::kLost},
      {"the variable removed", [](W&) { ::unsetenv("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING"); },
       Goes::kCapture},
      {"razerer.ini renamed away", [](W& w) { fs::rename(w.Ini(), w.Ini().string() + ".off"); },
       Goes::kFile},
      {"razerer.ini renamed back", [](W& w) { fs::rename(w.Ini().string() + ".off", w.Ini()); },
       Goes::kCapture},
      {"razerer.ini names the hive, which is missing",
       [=](W& w) { W::Replace(w.Ini(), [&](const fs::path& p) { W::Write(p, hiveIni(w)); }); },
       Goes::kLost},
      {"the hive file created", [=](W& w) { W::Write(w.Hive(), hiveNaming(w, "old")); }, Goes::kFile},
      {"the hive rewritten in place", [=](W& w) { W::Write(w.Hive(), hiveNaming(w, "c/x")); },
       Goes::kCapture},
      {"the hive variable names another file",
       [](W& w) { ::setenv("ZYRKAL_HKLM_FILE", (w.S() / "other.ini").c_str(), 1); }, Goes::kLost},
      {"the hive variable back", [](W& w) { ::setenv("ZYRKAL_HKLM_FILE", w.Hive().c_str(), 1); },
       Goes::kCapture},
      {"the hive deleted", [](W& w) { fs::remove(w.Hive()); }, Goes::kLost},
      {"changed after a flood of unrelated changes (the queue overflows)",
       [=](W& w) {
         const std::string noise = (w.S() / "noise").string();
         for (int i = 0; i < 9000; ++i) {
           ::close(::open(noise.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
           ::unlink(noise.c_str());
         }
         W::Write(w.Hive(), hiveNaming(w, "old"));
       },
       Goes::kFile},
      {"changed before a forked child wrote a record",
       [=](W& w) {
         W::Write(w.Hive(), hiveNaming(w, "c"));
         const pid_t child = ::fork();
         if (child == 0) {
           log::WriteLog("tarvex/tarvex", 8, log::LOG_ERROR, 1, u"child");
           ::_exit(TakeRecords().size() == 1 ? 0 : 1);
         }
         int status = 0;
         ::waitpid(child, &status, 0);
         EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's record";
       },
       Goes::kCapture},
  };
}

TEST(LookupCacheWorkload, EveryChangeIsSeenByTheNextRecord) {
  if (!InIsolatedCopy()) GTEST_SKIP() << "runs inside LookupCache";
  if (std::getenv(kNoWatchVariable)) platform::TurnChangeWatchOffForTesting(true);
  World w;
  Goes before = Goes::kLost;
  for (const Step& step : Steps()) {
    SCOPED_TRACE(step.change);
    // Files changed in the last moments are read anew anyway: let the
    // earlier steps settle and a record take the settled answer, so that
    // only a kept answer can serve the record after the change.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(Name(w.LogOne()), std::string(Name(before))) << "before the change";
    step.make(w);
    EXPECT_EQ(Name(w.LogOne()), std::string(Name(step.expected)));
    EXPECT_EQ(Name(w.LogOne()), std::string(Name(step.expected))) << "once more";
    before = step.expected;
  }
}

// The default logger's open log, watched by the dispatch for the logger: a
// change to it or to its folder is seen by the next record, which goes to a
// file at the path as a fresh open would find it (a log given a second name
// is not written).
TEST(LookupCacheWorkload, ChangesToTheLogAreSeenByTheNextRecord) {
  if (!InIsolatedCopy()) GTEST_SKIP() << "runs inside LookupCache";
  if (std::getenv(kNoWatchVariable)) platform::TurnChangeWatchOffForTesting(true);
  World w;
  const fs::path logs = w.S() / "a" / "logs";
  const fs::path log = logs / "log.txt";
  fs::create_directories(logs);
  World::Link(DefaultLogger(), w.ExeLogger());
  World::Write(w.Ini(), "[logging]\npath=" + log.string() + "\n");
  const auto lines = [&] {
    std::ifstream in(log);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  const auto made = [&](const fs::path& folder) { fs::create_directories(folder); };
  const struct {
    const char* change;
    std::function<void()> make;
    bool written;  // the next record, to a new file at the path
  } cases[] = {
      {"removed", [&] { fs::remove(log); }, true},
      {"renamed away", [&] { fs::rename(log, log.string() + ".away"); }, true},
      {"replaced by another file",
       [&] { World::Replace(log, [](const fs::path& p) { World::Write(p, ""); }); }, true},
      {"its folder renamed away and made anew",
       [&] {
         fs::rename(logs, w.S() / "logs.old");
         made(logs);
       },
       true},
      {"its folder replaced by a link to another",
       [&] {
         fs::rename(logs, w.S() / "logs.older");
         made(w.S() / "elsewhere");
         World::Link(w.S() / "elsewhere", logs);
       },
       true},
      {"given a second name", [&] { fs::create_hard_link(log, log.string() + ".second"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const size_t before = lines();
    w.LogOne();
    ASSERT_EQ(lines(), before + 1) << "before the change";
    c.make();
    w.LogOne();
    EXPECT_EQ(lines(), c.written ? 1 : before + 1);
  }
}

// Threads write records while razerer.ini keeps switching between two
// loggers: every record reaches one of them, none is lost or doubled.
TEST(LookupCacheWorkload, ThreadsLogWhileTheIniChanges) {
  if (!InIsolatedCopy()) GTEST_SKIP() << "runs inside LookupCache";
  if (std::getenv(kNoWatchVariable)) platform::TurnChangeWatchOffForTesting(true);
  World w;
  const std::string toCapture = "[library]\nzyrkalLogger.dll=" + (w.S() / "c").string() + "\n";
  const std::string toFile = w.LogLine() + "[library]\nzyrkalLogger.dll=" + (w.S() / "base").string() + "\n";
  constexpr int kThreads = 4, kPerThread = 400;
  std::atomic<bool> done{false};
  World::Write(w.Ini(), toFile);
  std::thread changer([&] {
    for (int i = 0; !done.load(); ++i) {
      World::Replace(w.Ini(), [&](const fs::path& p) { World::Write(p, i % 2 ? toCapture : toFile); });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kPerThread; ++i) log::WriteLog("tarvex/tarvex", 9, log::LOG_ERROR, 1, u"t");
    });
  for (auto& th : threads) th.join();
  done = true;
  changer.join();
  EXPECT_EQ(TakeRecords().size() + w.Lines(), size_t{kThreads} * kPerThread);
}

class LookupCache : public ::testing::TestWithParam<bool> {};

TEST_P(LookupCache, AnswersAreThoseOfAFreshLookup) {
  if (InIsolatedCopy()) GTEST_SKIP() << "the copy runs only the workload";
  TempFolder folder;
  std::vector<std::string> env = {
      std::string(kDefaultLoggerVariable) + "=" + DefaultLoggerPath().string(),
      std::string(kNoAlWriteVariable) + "=" +
          (SelfPath().parent_path() / "no-alwrite" / "libzyrkalLogger.so").string()};
  if (!GetParam()) env.push_back(std::string(kNoWatchVariable) + "=1");
  EXPECT_EQ(RunIsolatedCopy(folder.path(), "", "LookupCacheWorkload.*", env), 0);
}

INSTANTIATE_TEST_SUITE_P(Notification, LookupCache, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Watched" : "CheckedEveryRecord";
                         });

}  // namespace
}  // namespace tvx::test

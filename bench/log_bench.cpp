// Cost of one log record through the default logger with nothing changed,
// against a write(2) of the same line: the target is at most 10 times.
// Run from the build tree: the logger is taken from <build>/logger.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "logging/log.h"
#include "logging/log_format.h"
#include "platform/module_path.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;

// Puts a razerer.ini beside this executable that sends records to the
// default logger of the build tree and a log file in the temporary directory.
class BenchSetup {
 public:
  BenchSetup() {
    char16_t exe[4096];
    if (!tvx::platform::GetExecutablePath(exe, 4096)) return;
    fs::path dir = fs::path(tvx::platform::Utf16ToUtf8(exe)).parent_path();
    fs::path logger = dir.parent_path() / "logger";
    if (!fs::exists(logger / "libzyrkalLogger.so")) return;
    ini_ = dir / "razerer.ini";
    log_ = fs::temp_directory_path() / ("tvx_log_bench_" + std::to_string(::getpid()) + ".log");
    std::ofstream(ini_) << "[logging]\npath=" << log_.string() << "\nmaxsize=2000000000\n"
                        << "[library]\nzyrkalLogger.dll=" << logger.string() << "\n";
    ready_ = true;
  }
  ~BenchSetup() {
    std::error_code ec;
    if (!ini_.empty()) fs::remove(ini_, ec);
    if (!log_.empty()) fs::remove(log_, ec);
  }
  bool ready() const { return ready_; }
  const fs::path& log() const { return log_; }

 private:
  fs::path ini_, log_;
  bool ready_ = false;
};

BenchSetup& Setup() {
  static BenchSetup setup;
  return setup;
}

// A line as the logger writes it for the record below.
const std::string kLine =
    "2024-05-01T12:34:56.789Z\t12345\t12345\t\tcomlib\tlibzyrkaltarvex.so\t"
    "tarvex/tarvex:120\tERROR\t0x80004005\tBad parameter. pByteDeta[0x0000000000000000] "
    "pOutData[0x00007FFC1234ABCD]\n";

void BM_Write2OfTheSameLine(benchmark::State& state) {
  std::string path = (fs::temp_directory_path() / ("tvx_write2_" + std::to_string(::getpid()))).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    state.SkipWithError("cannot open a file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, kLine.data(), kLine.size()));
  ::close(fd);
  ::unlink(path.c_str());
}
BENCHMARK(BM_Write2OfTheSameLine);

void BM_RecordThroughDefaultLogger(benchmark::State& state) {
  if (!Setup().ready()) {
    state.SkipWithError("the default logger is not built next to bench/");
    return;
  }
  const void* p = reinterpret_cast<const void*>(uintptr_t{0x7FFC1234ABCD});
  for (auto _ : state)
    tvx::log::WriteLog("tarvex/tarvex", 120, tvx::log::LOG_ERROR, int32_t(0x80004005),
                       u"Bad parameter. pByteDeta[0x%p] pOutData[0x%p]", nullptr, p);
  if (fs::file_size(Setup().log()) == 0) state.SkipWithError("no record was written");
}
BENCHMARK(BM_RecordThroughDefaultLogger);

void BM_FormatOnly(benchmark::State& state) {
  const tvx::log::LogArg args[] = {tvx::log::LogArg::From(nullptr),
                                   tvx::log::LogArg::From(reinterpret_cast<void*>(0x1234))};
  char16_t out[tvx::log::kMessageBufferUnits];
  for (auto _ : state)
    benchmark::DoNotOptimize(tvx::log::FormatLogMessage(
        out, tvx::log::kMessageBufferUnits, u"Bad parameter. pByteDeta[0x%p] pOutData[0x%p]", args, 2));
}
BENCHMARK(BM_FormatOnly);

}  // namespace

BENCHMARK_MAIN();

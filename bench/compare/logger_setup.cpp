#include "bench/compare/logger_setup.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace bench {
namespace fs = std::filesystem;

LoggerSetup::LoggerSetup() {
  const fs::path logger = fs::path(TVX_BENCH_LOGGER_DIR) / "libzyrkalLogger.so";
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !fs::exists(logger)) return;
  ini_ = (exe.parent_path() / "razerer.ini").string();
  log_ = (fs::temp_directory_path() / ("tvx_compare_" + std::to_string(::getpid()) + ".log")).string();
  std::ofstream(ini_) << "[logging]\npath=" << log_ << "\n[library]\nzyrkalLogger.dll="
                      << logger.parent_path().string() << "\n";
  // A file changed in the last moments is read anew for every record: let
  // the change settle so that records see the INI as a deployment does.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  ready_ = true;
}

LoggerSetup::~LoggerSetup() {
  std::error_code ec;
  if (!ini_.empty()) fs::remove(ini_, ec);
  if (!log_.empty()) {
    fs::remove(log_, ec);
    for (int i = 1; i <= 2; ++i) fs::remove(log_ + "." + std::to_string(i), ec);
  }
}

size_t LoggerSetup::LinesWritten() const {
  std::ifstream in(log_);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

}  // namespace bench

// The default logger for the run: a razerer.ini beside the executable that
// names the logger of the build tree and a log file in the temporary
// directory, with nothing else changed (level "e", errors only).
#pragma once

#include <string>

namespace bench {

class LoggerSetup {
 public:
  LoggerSetup();
  ~LoggerSetup();
  LoggerSetup(const LoggerSetup&) = delete;
  LoggerSetup& operator=(const LoggerSetup&) = delete;
  bool Ready() const { return ready_; }
  const std::string& LogPath() const { return log_; }
  // Lines in the log file so far.
  size_t LinesWritten() const;

 private:
  std::string ini_, log_;
  bool ready_ = false;
};

}  // namespace bench

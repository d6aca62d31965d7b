// Running this test executable again as a copy in a private folder, so that a
// razerer.ini (and a logger) placed beside the copy govern its log records
// without touching the tests that share <build>/tests. The copy runs the
// tests named by a filter with a marker variable set, and its exit status
// tells whether they passed.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace tvx::test {

// Set in the copy: the tests that only the copy runs look for it.
inline constexpr char kIsolatedVariable[] = "TVX_ISOLATED_RUN";

inline bool InIsolatedCopy() { return std::getenv(kIsolatedVariable) != nullptr; }

// A folder of its own, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx-isolated-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

// The default logger built beside the tests: <build>/logger/libzyrkalLogger.so.
inline std::filesystem::path DefaultLoggerPath() {
  return std::filesystem::weakly_canonical(SelfPath().parent_path() / ".." / "logger" /
                                           "libzyrkalLogger.so");
}

// Copies this executable into `folder`, writes `ini` as razerer.ini beside it
// (none when empty) and runs the tests matching `filter` there. The logging
// variable is removed from the copy's environment; `extraEnv` entries
// ("NAME=value") are added. Answers the exit status (128 + signal when killed).
inline int RunIsolatedCopy(const std::filesystem::path& folder, const std::string& ini,
                           const std::string& filter,
                           const std::vector<std::string>& extraEnv = {}) {
  const std::filesystem::path copy = folder / SelfPath().filename();
  std::error_code ec;
  std::filesystem::copy_file(SelfPath(), copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return -1;
  if (!ini.empty()) std::ofstream(folder / "razerer.ini", std::ios::binary) << ini;
  std::string program = copy.string();
  std::string filterArg = "--gtest_filter=" + filter;
  char* argv[] = {program.data(), filterArg.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("OBRIX_KT_DIZIRAVO_COMLIB_LOGGING=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back(std::string(kIsolatedVariable) + "=1");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tvx::test

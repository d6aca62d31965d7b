// The library finds its razerer.ini, and names itself in records, by the
// name the process loaded it under: through a link such as
// libzyrkaltarvex.so.1 in a folder of its own, the INI beside the link
// counts and the module field is the link's name, not that of the file the
// link leads to. A probe program loads the library by that name (absolute,
// and relative to its working folder) and writes one record; the INI beside
// the link names the default logger, which writes into a private $TMPDIR.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/isolated_run.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

int RunProbe(const fs::path& probe, const std::string& name, const fs::path& cwd,
             const fs::path& tmp) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string program = probe.string(), arg = name, tmpVar = "TMPDIR=" + tmp.string();
  char* argv[] = {program.data(), arg.data(), nullptr};
  char* envp[] = {tmpVar.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

TEST(LoadedName, IniBesideTheLinkAndTheLinksNameInRecords) {
  const struct {
    const char* how;
    std::string name;  // as passed to dlopen, from the folder's root
  } cases[] = {{"absolute name", ""}, {"relative name", "lib/libzyrkaltarvex.so.1"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.how);
    TempFolder folder;
    const fs::path lib = folder.path() / "lib", bin = folder.path() / "bin", tmp = folder.path() / "tmp";
    fs::create_directories(lib);
    fs::create_directories(bin);
    fs::create_directories(tmp);
    fs::create_symlink(TVX_LIBRARY_PATH, lib / "libzyrkaltarvex.so.1");
    std::ofstream(lib / "razerer.ini") << "[library]\nzyrkalLogger.dll="
                                       << DefaultLoggerPath().parent_path().string() << "\n";
    const fs::path probe = bin / "probe";
    fs::copy_file(TVX_DLOPEN_PROBE, probe);
    const std::string name = k.name.empty() ? (lib / "libzyrkaltarvex.so.1").string() : k.name;
    ASSERT_EQ(RunProbe(probe, name, folder.path(), tmp), 0);
    std::ifstream log(tmp / "obrix_kt_diziravo_comlib.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line)) << "no record arrived through the INI beside the link";
    const std::vector<std::string> fields = Fields(line);
    ASSERT_GE(fields.size(), 10u) << line;
    EXPECT_EQ(fields[5], "libzyrkaltarvex.so.1");
  }
}

}  // namespace
}  // namespace tvx::test

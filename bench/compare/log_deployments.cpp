#include "bench/compare/log_deployments.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/compare/stats.h"
#include "zyrkaltarvex.h"

namespace bench {
double NowNs();

namespace {

namespace fs = std::filesystem;

enum class Where { kNowhere, kBesideExecutable, kBesideLibrary, kNamedByIni, kNamedByHive };

struct DeploymentCase {
  Where where;
  const char* name;
};

constexpr DeploymentCase kCases[] = {
    {Where::kNowhere, "no razerer.ini, no logger"},
    {Where::kBesideExecutable, "logger beside the executable"},
    {Where::kBesideLibrary, "logger beside the library (its razerer.ini)"},
    {Where::kNamedByIni, "logger named by razerer.ini"},
    {Where::kNamedByHive, "logger named by the hive file"},
};

fs::path ExecutableDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

fs::path LibraryDir() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&GetFirstChild), &info) == 0 || !info.dli_fname) return {};
  return fs::absolute(info.dli_fname).parent_path();
}

// The files of one deployment, removed again by the destructor. Records go
// to the default log file in a private $TMPDIR.
class Deployment {
 public:
  explicit Deployment(Where where) {
    const fs::path logger = fs::path(TVX_BENCH_LOGGER_DIR) / "libzyrkalLogger.so";
    tmp_ = fs::temp_directory_path() / ("tvx_w5_" + std::to_string(::getpid()));
    fs::create_directories(tmp_);
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::setenv("ZYRKAL_HKLM_FILE", (tmp_ / "hklm.ini").c_str(), 1);
    const fs::path exeIni = ExecutableDir() / "razerer.ini";
    switch (where) {
      case Where::kNowhere:
        break;
      case Where::kBesideExecutable:
        Copy(logger, ExecutableDir() / logger.filename());
        break;
      case Where::kBesideLibrary:
        Copy(logger, LibraryDir() / logger.filename());
        Write(LibraryDir() / "razerer.ini", "[logging]\n");
        break;
      case Where::kNamedByIni:
        Write(exeIni, "[library]\nzyrkalLogger.dll=" + logger.parent_path().string() + "\n");
        break;
      case Where::kNamedByHive:
        Write(exeIni, "[zyrkalLogger.dll]\nkey=SOFTWARE\\Zyrkal\\Logger\nname=Location\n");
        Write(tmp_ / "hklm.ini",
              "[SOFTWARE\\Zyrkal\\Logger]\nLocation=REG_SZ:" + logger.parent_path().string() + "\n");
        break;
    }
    // Let the files settle, as in a deployment (a file changed in the last
    // moments may be read anew for every record).
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  ~Deployment() {
    std::error_code ec;
    for (const fs::path& p : made_) fs::remove(p, ec);
    fs::remove_all(tmp_, ec);
    ::unsetenv("TMPDIR");
    ::unsetenv("ZYRKAL_HKLM_FILE");
  }
  Deployment(const Deployment&) = delete;
  Deployment& operator=(const Deployment&) = delete;

  size_t LinesWritten() const {
    std::ifstream in(tmp_ / "obrix_kt_diziravo_comlib.log");
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

 private:
  void Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    made_.push_back(to);
  }
  void Write(const fs::path& to, const std::string& text) {
    std::ofstream(to, std::ios::binary) << text;
    made_.push_back(to);
  }

  fs::path tmp_;
  std::vector<fs::path> made_;
};

template <class F>
double PerCall(int calls, F&& f) {
  const double t0 = NowNs();
  for (int i = 0; i < calls; ++i) f();
  return (NowNs() - t0) / calls;
}

std::string Fixed(double v, int digits) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

}  // namespace

bool RunLogDeployments(int batches) {
  constexpr int kCalls = 200;
  static const std::string kLine = std::string(199, 'x') + "\n";
  const std::string floorPath = "/tmp/tvx_w5_floor_" + std::to_string(::getpid());
  const int fd = ::open(floorPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  std::printf("\nW5 by deployment: GetFirstChild(NULL), one error record, against write(2) of a 200-byte line\n\n");
  std::printf("| deployment | write(2) ns | record ns | x floor | target | met | records written |\n");
  std::printf("|---|---:|---:|---:|---:|---|---:|\n");
  for (const DeploymentCase& k : kCases) {
    Samples floor, record;
    size_t written = 0;
    {
      Deployment d(k.where);
      for (int b = 0; b < batches; ++b) {
        floor.Add(PerCall(kCalls, [&] { return ::write(fd, kLine.data(), kLine.size()); }));
        record.Add(PerCall(kCalls, [] {
          uint32_t code = 0;
          return GetFirstChild(nullptr, &code);
        }));
      }
      written = d.LinesWritten();
    }
    const size_t expected = k.where == Where::kNowhere ? 0 : size_t(batches) * kCalls;
    if (written != expected) ok = false;
    const double ratio = record.Median() / floor.Median();
    std::printf("| %s | %s | %s | %s | <= 3 | %s | %zu of %zu |\n", k.name, Fixed(floor.Median(), 0).c_str(),
                Fixed(record.Median(), 0).c_str(), Fixed(ratio, 2).c_str(), ratio <= 3 ? "yes" : "NO",
                written, expected);
  }
  ::close(fd);
  ::unlink(floorPath.c_str());
  return ok;
}

}  // namespace bench

/*
 * Measures what one error record costs depending on where the library finds its logger. For each
 * case a Deployment puts files and environment variables in place, Measure times failing calls in
 * turn with plain writes and counts the log lines, and Cell turns the figures into table text. The
 * files go beside the running executable and library and the environment is that of the whole
 * process, so deployments must follow one another and not overlap. A case counts only if the log
 * holds the expected number of lines.
 */
#include "bench/compare/log_deployments.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    {Where::kBesideExecutable, "beside the executable"},
    {Where::kBesideLibrary, "beside the library (its razerer.ini)"},
    {Where::kNamedByIni, "named by razerer.ini"},
    {Where::kNamedByHive, "named by the hive file"},
};

fs::path ExecutableDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Asks the dynamic loader which file holds GetFirstChild, so the folder is that of the library
// really in use. The path is empty if the loader cannot tell.
fs::path LibraryDir() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&GetFirstChild), &info) == 0 || !info.dli_fname) return {};
  return fs::absolute(info.dli_fname).parent_path();
}

// The files of one deployment of `logger`, removed again by the destructor.
// Records go to the default log file in a private $TMPDIR.
class Deployment {
 public:
  // Both variables are set for every case, so records and the hive lookup stay within the private
  // folder. For cases other than the hive one, the hive file they name does not exist.
  Deployment(Where where, const fs::path& logger) {
    static int made = 0;  // a folder of its own each time: loggers keep their file open
    tmp_ = fs::temp_directory_path() / ("tvx_w5_" + std::to_string(::getpid()) + "_" + std::to_string(++made));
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
        // The logger stays where it was built and only its folder is named, unlike in the two
        // cases above, which copy it.
        Write(exeIni, "[library]\nzyrkalLogger.dll=" + logger.parent_path().string() + "\n");
        break;
      case Where::kNamedByHive:
        // This takes two steps: the ini file beside the executable names a key and a value, and
        // the hive file written next supplies the folder under that key.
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
    // The error_code overloads keep a file that is already gone from throwing out of the
    // destructor.
    std::error_code ec;
    for (const fs::path& p : made_) fs::remove(p, ec);
    fs::remove_all(tmp_, ec);
    ::unsetenv("TMPDIR");
    ::unsetenv("ZYRKAL_HKLM_FILE");
  }
  Deployment(const Deployment&) = delete;
  Deployment& operator=(const Deployment&) = delete;

  // A log file that was not created reads as 0 lines, which is the expected result without a
  // logger.
  size_t LinesWritten() const {
    std::ifstream in(tmp_ / "obrix_kt_diziravo_comlib.log");
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

 private:
  void Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A failed copy raises no error here; it shows up later as a wrong number of log lines.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    made_.push_back(to);
  }
  void Write(const fs::path& to, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the constructor's pause begins.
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

// Median ns per call of write(2) and of one error record, in interleaved
// batches; `written` receives the lines the log file got.
struct Figures {
  Samples floor, record;
  size_t written = 0;
};

Figures Measure(Where where, const fs::path& logger, int fd, int batches) {
  constexpr int kCalls = 200;
  static const std::string kLine = std::string(199, 'x') + "\n";
  Figures f;
  // Lives until the function returns, so the log is still there when its lines are counted below.
  Deployment d(where, logger);
  for (int b = 0; b < batches; ++b) {
    f.floor.Add(PerCall(kCalls, [&] { return ::write(fd, kLine.data(), kLine.size()); }));
    f.record.Add(PerCall(kCalls, [] {
      uint32_t code = 0;
      return GetFirstChild(nullptr, &code);
    }));
  }
  f.written = d.LinesWritten();
  // With 15 batches of 200 calls, 3000 lines are expected, or 0 without a logger. Any other number
  // is replaced by SIZE_MAX, the mark for lost records that Cell and RunLogDeployments test for.
  if (f.written != (where == Where::kNowhere ? 0 : size_t(batches) * kCalls)) f.written = SIZE_MAX;
  return f;
}

// "floor | record | ratio | met" of one measurement.
std::string Cell(const Figures& f, bool& met) {
  const std::string floor = Fixed(f.floor.Median(), 0) + " | ";
  if (f.written == SIZE_MAX) {
    met = false;
    return floor + "records lost | - | NO";
  }
  const double ratio = f.record.Median() / f.floor.Median();
  met = met && ratio <= 3;
  return floor + Fixed(f.record.Median(), 0) + " | " + Fixed(ratio, 2) + " | " + (ratio <= 3 ? "yes" : "NO");
}

}  // namespace

bool RunLogDeployments(int batches) {
  const std::string floorPath = "/tmp/tvx_w5_floor_" + std::to_string(::getpid());
  const int fd = ::open(floorPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const fs::path defaultLogger = fs::path(TVX_BENCH_LOGGER_DIR) / "libzyrkalLogger.so";
  const fs::path trivialLogger = TVX_BENCH_TRIVIAL_LOGGER;
  bool ok = true;
  std::printf("\nW5 by deployment: GetFirstChild(NULL), one error record, against write(2) of a "
              "200-byte line (target <= 3 x)\n\n");
  std::printf("| logger | write(2) ns | default logger ns | x floor | met | write(2) ns | trivial logger ns | x floor | met |\n");
  std::printf("|---|---:|---:|---:|---|---:|---:|---:|---|\n");
  // The trivial logger first: the loader would hand out a logger that
  // cannot be unloaded again for every name it was opened by.
  std::vector<std::string> trivialCells;
  for (const DeploymentCase& k : kCases) {
    bool met = true;
    // Without a logger the choice of logger makes no difference, so this case is measured once, in
    // the second loop. The dashes fill its four columns.
    trivialCells.push_back(k.where == Where::kNowhere
                               ? "- | - | - |"
                               : Cell(Measure(k.where, trivialLogger, fd, batches), met));
    ok = ok && met;
  }
  for (size_t i = 0; i < std::size(kCases); ++i) {
    bool met = true;
    const Figures real = Measure(kCases[i].where, defaultLogger, fd, batches);
    const std::string realCell = Cell(real, met);
    // For the default logger a missed ratio is shown in the table but does not fail the run,
    // except in the case without a logger; lost records do. For the trivial logger either one
    // fails it.
    if (real.written == SIZE_MAX || (kCases[i].where == Where::kNowhere && !met)) ok = false;
    std::printf("| %s | %s | %s |\n", kCases[i].name, realCell.c_str(), trivialCells[i].c_str());
  }
  std::printf("\n(the trivial logger appends a fixed line with one write(2); no logger: the record is lost)\n");
  ::close(fd);
  ::unlink(floorPath.c_str());
  return ok;
}

}  // namespace bench

#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli.h"

namespace tarvex_tool {
namespace {

std::string Reason() { return std::strerror(errno); }

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Owns a file descriptor.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const noexcept { return fd_; }
  int close() noexcept {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// The permissions a new file gets (0666 less the umask), or the existing
// target's, so that replacing a file keeps its mode.
mode_t TargetMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The file that writing to `path` should replace: the target of a symbolic
// link (followed link by link, relative targets against the link's folder),
// so that the link stays a link.
std::string FinalTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return path;
    std::string next(target.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = std::move(next);
  }
  Fail(kExitFailed, "cannot write " + path + ": too many levels of symbolic links");
}

}  // namespace

zyrkaltarvex::Bytes ReadInput(const std::string& path) {
  const bool standardInput = path == "-";
  Fd fd(standardInput ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(kExitBadInput, "cannot open " + path + ": " + Reason());
  zyrkaltarvex::Bytes data;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(kExitBadInput, "cannot read " + (standardInput ? std::string("standard input") : path) + ": " + Reason());
    }
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

void WriteOutput(const std::string& named, const zyrkaltarvex::Bytes& data) {
  if (named == "-") {
    if (!WriteAll(STDOUT_FILENO, data.data(), data.size()))
      Fail(kExitFailed, "cannot write standard output: " + Reason());
    return;
  }
  const std::string path = FinalTarget(named);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a FIFO is written to, never replaced.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0 || !WriteAll(fd.get(), data.data(), data.size()) || fd.close() != 0)
      Fail(kExitFailed, "cannot write " + path + ": " + Reason());
    return;
  }
  std::string temp = path + ".tmp-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) Fail(kExitFailed, "cannot create a file beside " + path + ": " + Reason());
  temp.assign(name.data());
  const bool written = ::fchmod(fd.get(), TargetMode(path)) == 0 && WriteAll(fd.get(), data.data(), data.size()) &&
                       ::fsync(fd.get()) == 0;
  const int savedErrno = errno;
  if (fd.close() != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = written ? Reason() : std::strerror(savedErrno);
    ::unlink(temp.c_str());
    Fail(kExitFailed, "cannot write " + path + ": " + reason);
  }
}

void WriteOutput(const std::string& path, const std::string& text) {
  WriteOutput(path, zyrkaltarvex::Bytes(text.begin(), text.end()));
}

TempFile::TempFile(const zyrkaltarvex::Bytes& contents, const char* suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tarvex-XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd fd(::mkostemps(name.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC));
  if (fd.get() < 0) Fail(kExitFailed, "cannot create a temporary file: " + Reason());
  path_.assign(name.data());
  if (!WriteAll(fd.get(), contents.data(), contents.size()) || fd.close() != 0) {
    const std::string reason = Reason();
    ::unlink(path_.c_str());
    Fail(kExitFailed, "cannot write a temporary file: " + reason);
  }
}

TempFile::~TempFile() { ::unlink(path_.c_str()); }

}  // namespace tarvex_tool

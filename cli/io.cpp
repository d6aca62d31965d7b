#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli.h"
#include "platform/files.h"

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

}  // namespace

zyrkaltarvex::Bytes ReadInput(const std::string& path) {
  const bool standardInput = path == "-";
  const std::string label = standardInput ? std::string("standard input") : path;
  Fd fd(standardInput ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(kExitBadInput, "cannot open " + path + ": " + Reason());
  // Nothing larger than the library reads (a combined image of 4 GiB): a
  // regular file is measured first, a stream stops one byte past the limit.
  constexpr uint64_t kLimit = uint64_t{4} << 30;
  auto tooLarge = [&] { Fail(kExitBadInput, label + ": too large (the library reads less than 4 GiB)"); };
  zyrkaltarvex::Bytes data;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) >= kLimit) tooLarge();
    data.reserve(static_cast<size_t>(st.st_size));
  }
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(kExitBadInput, "cannot read " + label + ": " + Reason());
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) >= kLimit) tooLarge();
    data.insert(data.end(), chunk, chunk + n);
  }
  return data;
}

void WriteOutput(const std::string& path, const zyrkaltarvex::Bytes& data) {
  if (path == "-") {
    if (!WriteAll(STDOUT_FILENO, data.data(), data.size()))
      Fail(kExitFailed, "cannot write standard output: " + Reason());
    return;
  }
  // The library's own save rules: the file keeps its owner, mode and links,
  // a symbolic link stays, and a failure leaves the previous file whole.
  if (const int error = tvx::platform::WriteNativeFile(path.c_str(), data.data(), data.size());
      error != 0)
    Fail(kExitFailed, "cannot write " + path + ": " + std::strerror(error));
}

void WriteOutput(const std::string& path, const std::string& text) {
  WriteOutput(path, zyrkaltarvex::Bytes(text.begin(), text.end()));
}

}  // namespace tarvex_tool

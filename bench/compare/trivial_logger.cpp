// A trivial logger for W5: alWrite appends one fixed 200-byte line with one
// write(2) to $TMPDIR/obrix_kt_diziravo_comlib.log (opened again when $TMPDIR
// changes). In place of the default logger it shows what the dispatch costs
// around one write. One thread at a time, as the benchmark calls it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" __attribute__((visibility("default"))) int32_t alWrite(const char*, uint32_t, const void*,
                                                                   const char16_t*, const char16_t*,
                                                                   int32_t, uint16_t, const char16_t*) {
  static const std::string line = std::string(199, 'x') + "\n";
  static std::string folder;
  static int fd = -1;
  const char* tmp = ::getenv("TMPDIR");
  if (fd < 0 || folder != (tmp ? tmp : "")) {
    if (fd >= 0) ::close(fd);
    folder = tmp ? tmp : "";
    const std::string path = (folder.empty() ? "/tmp" : folder) + "/obrix_kt_diziravo_comlib.log";
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }
  return fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

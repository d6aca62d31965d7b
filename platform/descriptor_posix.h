// Owns a POSIX file descriptor: closed on every path out of its scope.
#pragma once

#include <unistd.h>

namespace tvx::platform {

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  // Closes now; close()'s result, 0 when nothing was open.
  int Close() noexcept {
    const int rc = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return rc;
  }
};

}  // namespace tvx::platform

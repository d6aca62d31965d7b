#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/process_info.h"

namespace tvx::platform {

uint32_t CurrentProcessId() noexcept { return static_cast<uint32_t>(::getpid()); }

uint32_t CurrentThreadId() noexcept {
  thread_local uint32_t tid = static_cast<uint32_t>(::syscall(SYS_gettid));
  return tid;
}

int64_t NowUtcMilliseconds() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace tvx::platform

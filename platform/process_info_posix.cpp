#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/process_info.h"

namespace tvx::platform {
namespace {

// Both ids are asked for every log line; each is a system call. They are
// kept, and forgotten in the child of a fork (whose only thread is the one
// that forked), so that the child logs its own ids.
std::atomic<uint32_t> g_pid{0};
thread_local uint32_t t_tid = 0;

void ForgetIdsInChild() noexcept {
  g_pid.store(0, std::memory_order_relaxed);
  t_tid = 0;
}

[[maybe_unused]] const bool g_forkHandler = [] {
  ::pthread_atfork(nullptr, nullptr, ForgetIdsInChild);
  return true;
}();

}  // namespace

uint32_t CurrentProcessId() noexcept {
  uint32_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<uint32_t>(::getpid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

uint32_t CurrentThreadId() noexcept {
  if (t_tid == 0) t_tid = static_cast<uint32_t>(::syscall(SYS_gettid));
  return t_tid;
}

int64_t NowUtcMilliseconds() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace tvx::platform

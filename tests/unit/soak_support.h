// Support of the soak tests: resident memory from /proc/self/status, the
// edit count (TVX_SOAK_EDITS, so that the full run is one command away), and
// a memory trace that tells whether resident memory stayed flat after the
// warm-up.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// A short allocator quarantine, so that memory freed by the code under test
// is reused within the run instead of being held back for a long time.
#if defined(__SANITIZE_ADDRESS__)
#define TVX_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVX_SOAK_ASAN 1
#endif
#endif
#ifdef TVX_SOAK_ASAN
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "quarantine_size_mb=8:thread_local_quarantine_size_kb=64";
}
#endif

namespace tvx::test {

// Resident set size in KiB, or 0 when it cannot be read.
inline uint64_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The number of edits to make: TVX_SOAK_EDITS when set, else `ciDefault`.
inline uint64_t SoakEdits(uint64_t ciDefault) {
  const char* v = std::getenv("TVX_SOAK_EDITS");
  if (v && *v) {
    const uint64_t n = std::strtoull(v, nullptr, 10);
    if (n > 0) return n;
  }
  return ciDefault;
}

// Resident memory sampled at checkpoints. The warm-up (by default the first
// half of the run, while allocator pools and the sanitizer's quarantine fill
// up) may grow freely; after it the growth must stay within a fixed bound.
class MemoryTrace {
 public:
  MemoryTrace(uint64_t total, uint32_t checkpoints = 20, uint64_t warmup = 0)
      : total_(total), every_(total / checkpoints), warmup_(warmup ? warmup : total / 2) {
    if (every_ == 0) every_ = 1;
  }
  // Call after each edit with the number of edits done so far.
  void Tick(uint64_t done) {
    if (done % every_ == 0 || done == total_) samples_.push_back({done, ResidentKiB()});
  }
  // KiB gained between the end of the warm-up (its last sample, else the
  // first sample) and the highest later sample.
  uint64_t GrowthAfterWarmupKiB() const {
    uint64_t peak = 0;
    for (size_t i = WarmIndex() + 1; i < samples_.size(); ++i) peak = std::max(peak, samples_[i].kib);
    return peak > WarmKiB() ? peak - WarmKiB() : 0;
  }
  uint64_t WarmKiB() const { return samples_.empty() ? 0 : samples_[WarmIndex()].kib; }
  uint64_t LastKiB() const { return samples_.empty() ? 0 : samples_.back().kib; }
  std::string Describe() const {
    std::string out;
    for (const auto& s : samples_) out += std::to_string(s.done) + ":" + std::to_string(s.kib) + " ";
    return out;
  }
  // Prints the figures (for docs/reliability.md) and records them in the XML report.
  void Report(const char* what) const {
    std::printf("[soak] %s: %llu edits, RSS after warm-up %llu KiB, at end %llu KiB, growth %llu KiB\n",
                what, static_cast<unsigned long long>(total_),
                static_cast<unsigned long long>(WarmKiB()), static_cast<unsigned long long>(LastKiB()),
                static_cast<unsigned long long>(GrowthAfterWarmupKiB()));
    ::testing::Test::RecordProperty("edits", std::to_string(total_));
    ::testing::Test::RecordProperty("growth_kib", std::to_string(GrowthAfterWarmupKiB()));
  }

 private:
  struct Sample {
    uint64_t done, kib;
  };
  size_t WarmIndex() const {
    size_t warm = 0;
    for (size_t i = 0; i < samples_.size(); ++i)
      if (samples_[i].done <= warmup_) warm = i;
    return warm;
  }
  uint64_t total_, every_, warmup_;
  std::vector<Sample> samples_;
};

// Flat after warm-up: a leak of a few bytes per edit over the run exceeds it.
inline constexpr uint64_t kFlatToleranceKiB = 6 * 1024;

// Under valgrind resident memory grows with valgrind's own bookkeeping, so
// the memory bounds say nothing there; valgrind checks the leaks itself.
inline bool UnderValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload");
}

}  // namespace tvx::test

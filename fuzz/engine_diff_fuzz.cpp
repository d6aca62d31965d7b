// Both engines on the same bytes (tests/differential/engine_comparison.h):
// a difference in verdict, error, tree, serialization, XPath results or SAX
// events is a finding, unless it is one of the known deviations
// (tests/differential/known_differences.h), which the comparison marks
// accepted. With TVX_FUZZ_DIFFERENCES=ignore only crashes,
// leaks and sanitizer reports are (the smoke run's setting while the
// native engine is incomplete).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tests/differential/engine_comparison.h"

namespace {

bool DifferencesAreFindings() {
  static const bool findings = [] {
    const char* setting = std::getenv("TVX_FUZZ_DIFFERENCES");
    return setting == nullptr || std::strcmp(setting, "ignore") != 0;
  }();
  return findings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto differences =
      tvx::differential::CompareEngines(std::string_view(reinterpret_cast<const char*>(data), size));
  const bool differs = std::any_of(differences.begin(), differences.end(),
                                   [](const tvx::differential::Difference& d) { return !d.accepted; });
  if (differs && DifferencesAreFindings()) {
    for (const auto& d : differences) {
      std::fprintf(stderr, "%s%s: %s\n", d.category.c_str(), d.accepted ? " (accepted)" : "", d.detail.c_str());
    }
    std::abort();
  }
  return 0;
}

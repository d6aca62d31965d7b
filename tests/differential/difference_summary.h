// Differences of many inputs, counted by category, with a few examples each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/differential/engine_comparison.h"

namespace tvx::differential {

class DifferenceSummary {
 public:
  void Add(const std::string& input, const std::vector<Difference>& differences);
  uint64_t inputs() const { return inputs_; }
  // Inputs with a difference that is not an accepted deviation.
  uint64_t differingInputs() const { return differing_; }
  // One line per category: its count and up to `examples` inputs with details.
  std::string Text(size_t examples) const;

 private:
  struct Category {
    bool accepted = false;
    uint64_t count = 0;
    std::vector<std::string> examples;
  };
  std::map<std::string, Category> categories_;
  uint64_t inputs_ = 0;
  uint64_t differing_ = 0;
};

}  // namespace tvx::differential

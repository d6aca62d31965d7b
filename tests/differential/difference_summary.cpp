/*
 * Tallies differences by category over many inputs and words the result. Add is called once per
 * input, even one without differences, since it also counts the inputs; Text can be called at any
 * point.
 */
#include "tests/differential/difference_summary.h"

namespace tvx::differential {

namespace {
constexpr size_t kExamplesKept = 20;
}

void DifferenceSummary::Add(const std::string& input, const std::vector<Difference>& differences) {
  ++inputs_;
  bool differs = false;
  for (const Difference& d : differences) {
    // One unaccepted difference makes the input count as differing; accepted ones are only listed.
    differs = differs || !d.accepted;
    Category& c = categories_[d.category];
    c.accepted = d.accepted;
    ++c.count;
    // Text can therefore show at most 20 examples, whatever it is asked for, while count goes on
    // rising.
    if (c.examples.size() < kExamplesKept) c.examples.push_back(input + ": " + d.detail);
  }
  if (differs) ++differing_;
}

std::string DifferenceSummary::Text(size_t examples) const {
  std::string text = std::to_string(differing_) + " of " + std::to_string(inputs_) +
                     " inputs differ\n";
  for (const auto& [name, c] : categories_) {
    text += "  " + std::to_string(c.count) + "  " + name + (c.accepted ? "  (accepted)" : "") + "\n";
    for (size_t i = 0; i < c.examples.size() && i < examples; ++i) text += "      " + c.examples[i] + "\n";
  }
  return text;
}

}  // namespace tvx::differential

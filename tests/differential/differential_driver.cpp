// Compares both engines on the files named on the command line or, one a
// line, on standard input, and prints the differences by category (with
// EXAMPLES, default 5, inputs each); with --each, every difference as it is
// found. Exit status 1 when any input differs.
//
//   differential_driver [--each] [--examples N] [FILE...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tests/differential/comparison_inputs.h"
#include "tests/differential/difference_summary.h"
#include "tests/differential/engine_comparison.h"

int main(int argc, char** argv) {
  using namespace tvx::differential;
  bool each = false;
  size_t examples = 5;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--each") == 0) {
      each = true;
    } else if (std::strcmp(argv[i], "--examples") == 0 && i + 1 < argc) {
      examples = std::strtoul(argv[++i], nullptr, 10);
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty()) paths.push_back(line);
    }
  }
  DifferenceSummary summary;
  for (const std::string& path : paths) {
    const std::vector<Difference> found = CompareEngines(ReadFile(path));
    if (each) {
      for (const Difference& d : found) std::printf("%s\t%s\t%s\n", path.c_str(), d.category.c_str(), d.detail.c_str());
    }
    summary.Add(path, found);
  }
  std::fputs(summary.Text(examples).c_str(), stdout);
  return summary.differingInputs() == 0 ? 0 : 1;
}

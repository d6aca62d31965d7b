// Samples of one figure and their median.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

class Samples {
 public:
  void Add(double v) { values_.push_back(v); }
  bool Empty() const { return values_.empty(); }
  // Sorts a copy, so values_ keeps its order. An even count averages the middle two: 4, 1, 3, 2
  // gives 2.5; no samples give 0.
  double Median() const {
    if (values_.empty()) return 0;
    std::vector<double> v = values_;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

 private:
  std::vector<double> values_;
};

}  // namespace bench

#pragma once
// Medians of repeated measurements: ratios between two measured things are taken from their medians,
// so one slow repetition (a page-cache miss, another process on the machine) moves neither side.

#include <algorithm>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench

// Helpers shared by the benchmark programs: milliseconds between two clock
// readings, the median of a series, and opening the picture a benchmark
// works on as the document does.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "doc/pava_doc.h"

namespace pava::bench {

inline double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Opens and converts the picture; says so on stderr when it cannot be opened.
inline bool OpenPicture(CPavaDoc& doc, const char* path) {
  doc.OpenPicture(path);
  if (doc.HasPicture()) return true;
  std::fprintf(stderr, "%s: cannot be opened\n", path);
  return false;
}

}  // namespace pava::bench

#pragma once
// Figures of this process from /proc/self/status, for the benchmarks that measure memory:
// "VmRSS" (resident now) and "VmHWM" (resident at its highest, reset by writing 5 to
// /proc/self/clear_refs).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

/// The field's value in kB; 0 when the field is not there.
inline long statusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return 0;
}

}  // namespace bench

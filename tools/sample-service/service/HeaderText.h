#pragma once
// Reading the values of request header lines: the blanks around them and the numbers in them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sample {

/// `s` without the spaces and tabs around it.
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// A decimal number of at most 18 digits (so it fits however it is added to); nullopt otherwise.
inline std::optional<uint64_t> smallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

}  // namespace sample

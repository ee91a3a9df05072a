#pragma once
// One pair of containers being compared, inside the comparison of the graphs that hold it.
// Collections may hold themselves and share parts (an unarchived graph can): a pair met again
// while open counts as equal there, and a pair already decided is not compared again during
// the same outermost comparison, so that equality costs time linear in the pairs it meets.
#include <optional>

#include "platform/foundation/Types.h"

namespace fd::detail {

class ContainerComparison {
 public:
  ContainerComparison(const Object& a, const Object& b);
  ~ContainerComparison();
  ContainerComparison(const ContainerComparison&) = delete;
  ContainerComparison& operator=(const ContainerComparison&) = delete;

  /// The answer when this pair is decided already or open further up; otherwise the caller
  /// compares the elements and reports with `finish`.
  std::optional<bool> known() const { return known_; }
  /// Records the answer for the pair and returns it.
  bool finish(bool equal);

 private:
  std::optional<bool> known_;
  bool finished_ = false;
};

}  // namespace fd::detail

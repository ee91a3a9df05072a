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

/// While one lives on this thread, comparisons run in a session of its own that keeps what it
/// decided from one outermost comparison to the next: for a reader comparing the members of
/// containers it makes, whose finished parts no longer change, so that a pair met by many
/// comparisons is compared once.
class KeptComparisons {
 public:
  KeptComparisons();
  ~KeptComparisons();
  KeptComparisons(const KeptComparisons&) = delete;
  KeptComparisons& operator=(const KeptComparisons&) = delete;
  /// From now on decides nothing for later comparisons, and drops what it kept: for when the
  /// parts compared can still change.
  void forget();

 private:
  void* session_;
};

}  // namespace fd::detail

#pragma once
// Comparing containers whose graphs may hold themselves and share parts (an unarchived graph
// can): a pair met again while open counts as equal there, and a pair already decided is not
// compared again during the same outermost comparison, so that equality costs time linear in
// the pairs it meets.
#include "platform/foundation/Types.h"

namespace fd::detail {

/// Whether two arrays, two sets or two dictionaries are equal, nested containers compared as
/// they are met. The walk keeps its own stack, so that two loops compared pair by pair (which
/// can take as many pairs as the product of their lengths) need no more stack than two lists.
bool equalContainers(const Object& a, const Object& b);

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
  /// Drops what it decided so far and goes on keeping: for when code outside the reader may
  /// have changed parts already compared.
  void refresh();

 private:
  void* session_;
};

}  // namespace fd::detail

#pragma once
// Letting go of what a container holds without running down a long nest of containers: while
// one container's elements are let go on this thread, elements of others that would go with
// them wait in a list, which the first one works through in a loop. A chain of a million
// arrays (as a reader can make) goes on a few frames of stack.
#include <vector>

#include "platform/foundation/Types.h"

namespace fd::detail {

/// Empties `elements`, letting go of each.
void releaseElements(std::vector<Id>& elements) noexcept;

}  // namespace fd::detail

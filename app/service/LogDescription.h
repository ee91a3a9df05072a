#pragma once
// What the client logs of a server's answer. Answers reach the log, and describing a huge one
// would hold up the thread that logs it (the main thread, for every answer) for as long as the
// text takes to build: an answer is described only when its text is small.
#include <cstddef>

#include "platform/foundation/Types.h"

namespace app {

/// About the text a log entry keeps, with room for quoting.
inline constexpr size_t kLogDescriptionBudget = 16 << 10;

/// The object's description when its strings and elements come to at most `budget`
/// characters, found without reading past that; otherwise a line naming its class and saying
/// it is larger. "(null)" for null.
fd::String describeForLog(const rt::Id& object, size_t budget = kLogDescriptionBudget);

}  // namespace app

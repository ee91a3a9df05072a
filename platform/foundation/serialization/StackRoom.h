#pragma once
// Room on the stack for work that recurses through code it does not own (a class's own coding,
// one object inside another): the work runs on this thread's stack while plenty is left, and
// otherwise on a fresh stack switched to on the same thread, so that thread-local state and the
// main thread stay what they are. A stack is taken page by page as it is used and given back
// when the work returns.
#include <functional>

namespace fd::detail {

/// Runs `work` with at least a few hundred kilobytes of stack below it; what it throws is
/// thrown on from here.
void withStackRoom(const std::function<void()>& work);
/// The same for `work(context)`: nothing is made to call it, for work that nests deep.
void withStackRoom(void (*work)(void*), void* context);
/// Whether work may run here, on this stack, as withStackRoom would run it: a caller that nests
/// deep calls its work itself then, so that the call costs no frame of its own.
bool hasStackRoom();

}  // namespace fd::detail

#pragma once
// The display's NumLock as the X server keeps it: set as a press of the lock key (or a tool that
// locks it) leaves it, and read back from the server, so that keypad keys can be typed with it on
// and off. Built on its own: the display library's header defines names the views use.
#include <optional>

namespace testsupport {

/// Whether NumLock is on for the display in DISPLAY; nothing when the server cannot be asked or
/// its keyboard has no NumLock.
std::optional<bool> numLockOn();
/// Locks or unlocks NumLock; true once the server says it is as asked.
bool setNumLock(bool on);

}  // namespace testsupport

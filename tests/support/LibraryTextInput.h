#pragma once
// Tests that push the window library's text-input events themselves want the keys left to that
// library's own text input, as the host leaves them only with fcitx chosen and no fcitx5 to
// reach (where one runs, the host connects to it and reads the keys itself).
#include "tests/support/SoundSetup.h"  // ScopedEnvironment

namespace testsupport {

inline void useLibraryTextInput(ScopedEnvironment& env) {
  env.set("SDL_IM_MODULE", "fcitx");
  // A desktop's own session bus may have fcitx5 on it.
  env.set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

}  // namespace testsupport

#include "tests/tools/text-lab/KeyboardLocks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace testsupport {

namespace {

/// A connection of its own to the display, closed with it.
class Connection {
 public:
  Connection() : display_(XOpenDisplay(nullptr)) {}
  ~Connection() {
    if (display_) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* display() const { return display_; }
  /// The real modifier NumLock is bound to in the keyboard's map (0: none).
  unsigned int numLockMask() const { return display_ ? XkbKeysymToModifiers(display_, XK_Num_Lock) : 0; }
  std::optional<bool> locked(unsigned int mask) const {
    XkbStateRec state;
    if (!display_ || !mask || XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return (state.locked_mods & mask) != 0;
  }

 private:
  Display* display_;
};

}  // namespace

std::optional<bool> numLockOn() {
  Connection x;
  return x.locked(x.numLockMask());
}

bool setNumLock(bool on) {
  Connection x;
  const unsigned int mask = x.numLockMask();
  if (!x.display() || !mask) return false;
  if (!XkbLockModifiers(x.display(), XkbUseCoreKbd, mask, on ? mask : 0)) return false;
  XSync(x.display(), False);
  return x.locked(mask) == on;
}

}  // namespace testsupport

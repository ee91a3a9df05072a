#include "platform/ui/host/HostModifiers.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/ui/host/InputMethodLateKeys.h"

namespace ui {

namespace {

/// One modifier as the server and SDL name it.
struct Modifier {
  unsigned int serverMask;
  SDL_Keymod either;  // SDL's left and right keys
  SDL_Keymod left;    // the one SDL tells the input method
};

constexpr Modifier kModifiers[] = {
    {ShiftMask, KMOD_SHIFT, KMOD_LSHIFT},
    {ControlMask, KMOD_CTRL, KMOD_LCTRL},
    {Mod1Mask, KMOD_ALT, KMOD_LALT},
    {LockMask, KMOD_CAPS, KMOD_CAPS},
};

/// Called for each event the window system sends, before SDL handles it; the copy SDL would
/// queue for the application is dropped.
int SDLCALL followKeyState(void*, SDL_Event* event) {
  timeInputMethodKeys(event);
  if (event->type != SDL_SYSWMEVENT) return 1;
  const SDL_SysWMmsg* message = event->syswm.msg;
  if (!message || message->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& x = message->msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return 0;
  // The state is the one before this key: a modifier's own press or release is SDL's to count.
  int held = SDL_GetModState();
  for (const Modifier& m : kModifiers) {
    if (!(x.xkey.state & m.serverMask)) held &= ~m.either;
    else held |= m.left;
  }
  SDL_SetModState(static_cast<SDL_Keymod>(held));
  return 0;
}

}  // namespace

void followServerModifiers(bool on) {
  SDL_EventState(SDL_SYSWMEVENT, on ? SDL_ENABLE : SDL_DISABLE);
  SDL_SetEventFilter(on ? followKeyState : nullptr, nullptr);
}

}  // namespace ui

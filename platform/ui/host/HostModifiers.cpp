#include "platform/ui/host/HostModifiers.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/ui/host/InputMethodLateKeys.h"
#include "platform/ui/host/TypedKeyQueue.h"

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

/// Called for each event SDL queues (the window system's own before SDL handles them); the copy
/// of a window-system event SDL would queue for the application is dropped.
int SDLCALL followKeyState(void* keys, SDL_Event* event) {
  timeInputMethodKeys(event);
  const SDL_SysWMmsg* message = event->type == SDL_SYSWMEVENT ? event->syswm.msg : nullptr;
  if (message && message->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = message->msg.x11.event;
    if (x.type == KeyPress || x.type == KeyRelease) {
      // The state is the one before this key: a modifier's own press or release is SDL's to count.
      int held = SDL_GetModState();
      for (const Modifier& m : kModifiers) {
        if (!(x.xkey.state & m.serverMask)) held &= ~m.either;
        else held |= m.left;
      }
      // NumLock too, as it was locked when the key was pressed (a tool locks it around each
      // keypad key it sends): the keyboard's map says which modifier it is.
      if (const unsigned int numLock = XkbKeysymToModifiers(x.xkey.display, XK_Num_Lock))
        held = (x.xkey.state & numLock) ? held | KMOD_NUM : held & ~KMOD_NUM;
      SDL_SetModState(static_cast<SDL_Keymod>(held));
    }
  }
  if (keys && !static_cast<TypedKeyQueue*>(keys)->filter(event)) return 0;
  // A key's window-system event may have become its place among the typed keys.
  return event->type == SDL_SYSWMEVENT ? 0 : 1;
}

}  // namespace

void followServerModifiers(bool on, TypedKeyQueue* keys) {
  SDL_EventState(SDL_SYSWMEVENT, on ? SDL_ENABLE : SDL_DISABLE);
  SDL_SetEventFilter(on ? followKeyState : nullptr, on ? keys : nullptr);
}

}  // namespace ui

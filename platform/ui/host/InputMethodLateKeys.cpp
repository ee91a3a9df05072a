#include "platform/ui/host/InputMethodLateKeys.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <mutex>

namespace ui {

namespace {

using Clock = std::chrono::steady_clock;

// The window library gives the input method 300 ms; a key delivered this long after it came
// may have been given up on (or the process did not run meanwhile: holding it is then safe).
constexpr auto kAnswerWait = std::chrono::milliseconds(290);

/// The key being handed to the input method. SDL has one event filter for the process, and so
/// one of these.
struct KeyTiming {
  std::mutex mutex;
  Clock::time_point pressed{};
  bool open = false;  // a press came and SDL has not delivered it (nor may it)
  bool late = false;  // the key just delivered was late: its text is too
};

KeyTiming& timing() {
  static KeyTiming shared;
  return shared;
}

uint32_t registeredTypes() {
  static const uint32_t first = SDL_RegisterEvents(2);
  return first;
}

}  // namespace

uint32_t lateKeyDownEvent() { return registeredTypes(); }
uint32_t lateTextEvent() { return registeredTypes() + 1; }

void timeInputMethodKeys(SDL_Event* event) {
  KeyTiming& t = timing();
  std::lock_guard lock(t.mutex);
  switch (event->type) {
    case SDL_SYSWMEVENT: {
      const SDL_SysWMmsg* message = event->syswm.msg;
      if (!message || message->subsystem != SDL_SYSWM_X11) return;
      int type = message->msg.x11.event.type;
      if (type == KeyPress) {
        t.pressed = Clock::now();
        t.open = true;
      } else if (type == KeyRelease) {
        t.open = false;
      }
      return;
    }
    case SDL_KEYDOWN:
      t.late = t.open && SDL_IsTextInputActive() && Clock::now() - t.pressed >= kAnswerWait && registeredTypes() != ~0u;
      t.open = false;
      if (t.late) event->type = lateKeyDownEvent();
      return;
    case SDL_TEXTINPUT:
      // A key's text comes right after the key; text with no key before it is the input
      // method's own.
      if (t.late) event->type = lateTextEvent();
      t.late = false;
      return;
    default:
      t.late = false;
      return;
  }
}

}  // namespace ui

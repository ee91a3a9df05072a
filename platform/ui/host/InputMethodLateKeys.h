#pragma once
// Keys the desktop input method did not answer in time. The window library hands each key to
// the input method and waits a fixed 300 ms for its answer; past that it takes the key as not
// the input method's and delivers it, although the input method has the key and may still
// compose it (on a busy machine its engine can take that long): the letter would reach the text
// and the composition both. Such keys are delivered under event types of their own, so that
// the host holds them until the input method shows what it made of them.
#include <cstdint>

union SDL_Event;

namespace ui {

/// The type a key press the input method did not answer in time is delivered with instead of
/// SDL_KEYDOWN (its payload is the key event's).
uint32_t lateKeyDownEvent();
/// The type the text of such a key is delivered with instead of SDL_TEXTINPUT (its payload is
/// the text event's).
uint32_t lateTextEvent();

/// Called by the host's event filter with every event SDL queues, on the thread that reads the
/// window's connection: the window system's key presses (as SDL_SYSWMEVENT, which comes before
/// SDL hands the key to the input method) and what SDL delivers for each; retypes a late key's
/// events.
void timeInputMethodKeys(SDL_Event* event);

}  // namespace ui

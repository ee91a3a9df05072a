#pragma once
// The modifier keys held, as the window system tells them with each key. SDL keeps its own
// record of the held modifiers from the key presses and releases it delivers, and tells the
// input method that record with every key it hands it; a release the input method takes (as
// ibus takes Ctrl's while it composes) is never delivered, and the modifier would stay held in
// that record for every later key: each letter would reach the input method as a Ctrl
// shortcut. Apart from the host so that the window system's headers stay out of it.

namespace ui {

class TypedKeyQueue;

/// While on, each key the window system sends first sets SDL's held modifiers (Shift, Ctrl,
/// Alt, Caps Lock, NumLock) to the ones the server says were held with it, before SDL hands the
/// key to the input method or delivers it, and keys the input method did not answer in time are
/// told apart (see InputMethodLateKeys.h); `keys`, when given, takes the window's keys in the
/// order typed (see TypedKeyQueue.h). Uses SDL's event filter; SDL discards the events waiting
/// when it is set, so it is turned on before the window opens and off once it has closed.
void followServerModifiers(bool on, TypedKeyQueue* keys = nullptr);

}  // namespace ui

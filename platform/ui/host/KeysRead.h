#pragma once
// The key events of one window as they are read from its connection to the X server, before
// the window library hands them to the X input method it opens for itself: that input method
// composes dead keys and compose sequences and swallows the keys it composes (the window
// library then passes on no event of the window system for them, only the composed text, and
// that only while its own text input is on). The host takes its keys from the window system's
// events; those swallowed are found here, in the order typed, each before the next key event
// that does reach the host. Only the window's own events on its own connection are seen.
// The thread that reads the window's connection only.
#include <deque>
#include <memory>
#include <vector>

#include <X11/Xlib.h>

namespace ui {

class KeysRead {
 public:
  /// Follows the key events of `window` read on `display` until destroyed (one follower for a
  /// display at a time); null when another follows it already.
  static std::unique_ptr<KeysRead> follow(Display* display, Window window);
  ~KeysRead();
  KeysRead(const KeysRead&) = delete;
  KeysRead& operator=(const KeysRead&) = delete;

  /// `handed` reached the host: the key events read before it that did not (swallowed), oldest
  /// first. An event not read here (one the input method made, of key code 0) answers none.
  std::vector<XKeyEvent> swallowedBefore(const XKeyEvent& handed);
  /// Once every event read has been handed on: the key events read that were not.
  std::vector<XKeyEvent> swallowed();

  /// Called as each key event is read.
  void read(const XKeyEvent& e);

 private:
  KeysRead(Display* display, Window window) : display_(display), window_(window) {}

  Display* display_;
  Window window_;
  std::deque<XKeyEvent> read_;  // read and not yet handed on, oldest first
};

}  // namespace ui

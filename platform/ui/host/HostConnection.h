#pragma once
// The window system's connection behind an SDL window, apart from the host so that the window
// system's headers (whose macros clash with the platform's names) stay out of it.
#include <SDL2/SDL_events.h>

#include <atomic>

struct SDL_Window;

namespace ui {

/// The descriptor of the connection to the X server that `window` lives on; -1 for other
/// window systems.
int windowConnectionDescriptor(SDL_Window* window);

/// Turns what ends a window from outside into a quit (SDL_QUIT), so that the program leaves
/// through its orderly end: another client destroying the window, and the connection breaking
/// (the client killed, the server gone), after which every call on it fails quietly. An X
/// error is logged, where Xlib would end the process. Made once the window is open, ended
/// before the video system quits; does nothing for other window systems.
class ConnectionGuard {
 public:
  explicit ConnectionGuard(SDL_Window* window);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  /// The connection to the window system broke.
  bool lost() const { return lost_; }
  /// The window is gone: another client destroyed it (as far as read so far), or the
  /// connection broke.
  bool windowGone() const { return destroyed_ || lost_; }
  /// Takes the window off the screen and waits, at most `seconds`, until the video system has
  /// read that it is hidden, so that destroying it waits for nothing (destroying a window the
  /// video system believes shown waits for the server to say it is hidden, with no bound).
  /// True when the window may be destroyed; false when it is gone or the answer did not come.
  bool hide(SDL_Window* window, double seconds);

 private:
  static int filter(void* guard, SDL_Event* event);
  static void broke(void* guard);

  void* display_ = nullptr;
  unsigned long window_ = 0;
  SDL_EventFilter previousFilter_ = nullptr;
  void* previousFilterData_ = nullptr;
  uint8_t previousWindowSystemEvents_ = SDL_DISABLE;
  std::atomic<bool> lost_{false};
  bool destroyed_ = false;
};

}  // namespace ui

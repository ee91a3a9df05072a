#pragma once
// The window host: shows the screen's frames in an SDL window (the screen scaled to the
// window) and turns the mouse into one touch and the wheel into drags. While the first
// responder takes text, the desktop's text input is on: typed and committed text, input-method
// compositions (their candidates placed at the caret) and editing keys go to it; when the
// responder ends a composition on its own, the input method is reset; keys reach the text in the
// order typed however late the input method answers them (see TypedKeyQueue.h). While our own
// connection to the input method is lost or not had yet, keys are typed as plain keys until the
// input method publishes its address (again; see InputMethodReturn.h), or one that was slow to
// answer answers again; dead keys and compose sequences are composed either way. F6 shakes the
// device.
// The general pasteboard's plain text follows the desktop clipboard while open. The application
// is inactive while the window has no keyboard focus. The window's own connection to the X
// server is read as soon as it has something (while the main run loop sleeps a thread waits on
// it, and on our own connection to the input method, and wakes the loop), so that keys
// are looked up while their mapping is still the one they were pressed with. All the events
// waiting when it reads are applied, in order, before one layout and one frame. What a turn of
// the loop changed is shown before the loop sleeps; a window with nothing new sleeps until an
// event, a timer or a source is due. Another client destroying the window, or the connection
// breaking, ends the run as a close.
#include <SDL2/SDL_events.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/host/Host.h"
#include "platform/ui/host/HostConnection.h"
#include "platform/ui/host/InputMethodReturn.h"
#include "platform/ui/host/TypedKeyQueue.h"
#include "platform/foundation/threads/RunLoopObserver.h"
#include "platform/foundation/threads/RunLoopSource.h"
#include "platform/ui/input/Touch.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace ui {

class WindowHost : public Host {
 public:
  using Host::Host;
  ~WindowHost() override;

  /// Opens a window of the screen's size in points times `zoom`; false with `error` when no
  /// display can be had.
  bool open(const std::string& title, double zoom, std::string* error);
  /// Takes the window down, waiting on the X server for nothing without a bound: a window that
  /// is gone, or that the server does not hide within half a second, is left as it is (with
  /// the video system) for the process's end.
  void close();
  bool isOpen() const { return window_ != nullptr; }

  /// Handles pending window events and shows a new frame if anything changed; false once the
  /// window was asked to close.
  bool pump();
  /// Pumps and runs the main loop until the window closes or `seconds` (real) pass; answers
  /// the number of frames shown.
  uint64_t run(double seconds = INFINITY);
  /// Ends `run` at its next turn, as closing the window does.
  void quit() { quit_ = true; }
  /// Pixel of the window's last shown frame at window pixel (x, y) as 0xAARRGGBB.
  uint32_t windowPixel(int x, int y) const;
  uint64_t framesShown() const { return shown_; }
  /// While open: the connection to the window system broke (which also ends `run`).
  bool connectionLost() const { return guard_ && guard_->lost(); }

 private:
  void present();
  /// Before the main loop sleeps: shows what changed, reads the connection and arms the watch.
  void beforeSleep();
  void attachToRunLoop();
  gfx::Point toPoints(int x, int y) const;
  /// Starts or stops the desktop's text input with the first responder and (unless told not
  /// to, which saves a layout) keeps the candidate window at the caret.
  void followTextInput(bool placeCandidates = true);
  /// Makes the input method drop its composition: the responder ended it.
  void resetInputMethod();
  void keyDown(int keycode, uint16_t modifiers);
  /// A typed key at its turn: acts unless the input method took it.
  void typedKey(const SDL_Event& e);
  /// A shortcut the input method left while it composes: it acts on the text beside the
  /// composition.
  void shortcutBesideComposition(const SDL_Keysym& key);
  /// A key that acts as an editing key or shortcut (not as text).
  void actingKey(const SDL_Keysym& key);
  /// Whether a shortcut that just acted inside a sequence or composition ends it (the input
  /// method is reset), as it does in a GTK view with the desktop's input method.
  bool shortcutEndsSequence(const SDL_Keysym& key) const;
  /// Whether keys go to the input method through our own connection (else they are typed as
  /// plain keys, or go through the window library's text input: see typePlainKeys).
  bool ownInputMethod() const { return typed_ && typed_->connected(); }
  /// Keeps text input going with or without our own connection: plain keys while ours is lost,
  /// and ours again when the input method comes (back).
  void followInputMethod();
  /// Text input without our own connection: plain keys typed (and composed) by the queue (the
  /// window library's own client would wait on ibus for each key were it gone, and its X input
  /// method composes by rules of its own), else the library's text input (fcitx).
  void typePlainKeys();
  /// Our own connection, in place of plain keys, when it can be had.
  void connectInputMethodAgain();
  /// Reads what the window system sent into SDL's queue (keys are looked up then).
  void readConnection();
  /// Moves the events in SDL's queue to the end of ours, in order.
  void takeQueuedEvents();
  void handleEvent(const SDL_Event& e);
  /// Keys the input method did not answer in time wait until what it shows tells whether it
  /// took them (a composition or commit: they are dropped, being in it) or not (a later key
  /// answered in time with nothing composed: they act, before that key), or for a few seconds.
  void holdLateKey(const SDL_Event& e);
  /// Before `e` is handled: whether `e`, and the events read with it, settle the held keys.
  void settleLateKeys(const SDL_Event& e);
  void releaseLateKeys();
  void dropLateKeys();
  /// An input method's composition: UTF-8 text with SDL's selection in characters.
  void compose(const char* utf8, int start, int length);
  /// Types text; the input method's composition, when it goes on composing (through our own
  /// connection), is shown after it.
  void typeBesideComposition(const std::string& utf8);
  /// Whether the front event, text the input method committed, waits for what else the key that
  /// made it made: were it typed first, a composition it keeps would show again for a frame,
  /// or the text and a composition it ends both.
  bool commitWaits() const;
  /// Whether the events read so far (up to the first key the input method has not answered)
  /// change or end the composition.
  bool compositionComes() const;
  void focusChanged(bool focused);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  double zoom_ = 1;
  uint64_t shown_ = 0;
  bool quit_ = false;
  bool tracking_ = false;
  Ref<Touch> touch_;
  Ref<Window> touchWindow_;
  bool textInput_ = false;
  gfx::Rect imeRect_;
  bool resignedWithFocus_ = false;
  // Events taken from SDL and not yet handled, oldest first: a typed key waits at the front
  // until the input method has answered it, and what comes after it waits too.
  std::deque<SDL_Event> events_;
  std::unique_ptr<TypedKeyQueue> typed_;
  std::vector<SDL_Event> lateKeys_;  // held, oldest first (with their usual types)
  double lateKeysSince_ = 0;        // real uptime the oldest was held at
  bool afterKey_ = false;           // the last event handled was a key press: text now is its
  // The text was last changed (or the selection moved) by a plain key's own character, not by
  // an editing key, a shortcut or text the input method composed; and whether it was so when
  // the sequence or composition under way began (select all then ends it).
  bool typedLast_ = false, sequenceAfterTyping_ = false;
  // The composition the input method last gave (empty: none or ended), and SDL's selection in
  // it. The input method may commit text and go on composing without saying so again (a
  // punctuation mark during a phrase): the composition stays shown until it changes or ends it.
  std::string composition_;
  int compositionStart_ = 0, compositionLength_ = -1;
  // Wakes the main run loop when the window's connection has something to read.
  class ConnectionWatch;
  std::shared_ptr<ConnectionWatch> watch_;  // shared: the class is complete only in the source
  Ref<fd::RunLoopSource> connectionSource_;
  // Another client destroying the window, or the connection breaking, ends the run.
  std::unique_ptr<ConnectionGuard> guard_;
  Ref<fd::RunLoopObserver> sleepObserver_;
  // While text is edited without our own connection: wakes the loop when the input method
  // publishes an address again.
  std::unique_ptr<InputMethodReturn> inputMethodReturn_;
  bool watchingForReturn_ = false;  // the watch was set up (or could not be) since it was lost
  bool pumping_ = false, presenting_ = false;
  // Runs of the main loop under way (as its observers are told), and the depth of the host's own.
  int runDepth_ = 0, hostRunDepth_ = 0;
  bool hostRun_ = false;
};

}  // namespace ui

#pragma once
// Keys typed into the window, kept in the order typed until the desktop's input method has
// answered them. While our own connection to the input method is up, every key the window
// system sends the window becomes a place in the window host's queue of events (read, and
// looked up, as it arrives), is handed to the input method only once everything before it has
// been handled or handed over, and acts (as a key, and as its text) only if the input method
// did not take it. What the input method sends (commits, compositions, keys it hands back) is
// placed in the queue before the first key it has not answered yet: it sends what a key made
// before its answer to that key. So a key the input method lets pass is typed after everything
// it committed for the keys before, however late each answer comes, and keys the window
// handles itself (shortcuts, arrows, Return) wait their turn too. An input method that answers
// nothing for several seconds is given up on: its keys act as typed, and its connection is
// kept aside until it has answered what it was sent, then used again. Keys the window library's
// X input method swallows (it composes dead keys) are placed too, from what was read of them
// (see KeysRead.h), and every key that acts goes through the desktop's composing at its turn
// (see KeyComposer.h), so dead keys type alike with ibus or without. While no connection is up
// (ibus never ran, ended or was given up on), keys go on taking places and act as typed at once,
// composed here: the window library's own ibus client, which waits on every key for an input
// method that may have gone, is never handed them, nor does its own X input method compose them
// by rules of its own. With fcitx chosen (as the window library chooses it), our connection
// is to fcitx5, which composes dead keys and compose sequences itself: the keys it leaves act
// whole. Where fcitx5 does not run, fcitx chosen is left to the library. Main thread only: the
// thread that opened the window and reads its connection.
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

struct SDL_Window;

namespace ui {

class InputMethodConnection;
class KeyComposer;
class KeysRead;

class TypedKeyQueue {
 public:
  /// A key whose turn has come.
  struct Key {
    bool taken = false;      // the input method took it: it does nothing more
    bool release = false;    // a key's release (it does nothing here either way)
    bool hasKey = false;     // the window library's own key event for it, as `key`
    SDL_Keysym key{};
    std::string text;        // what it types while text is being edited
    // A shortcut the input method left while a dead key or compose sequence is under way here:
    // it acts, and the sequence goes on unless the shortcut ends it.
    bool besideSequence = false;
    bool composed = false;  // `text` is what a sequence composed, not the key's own character
  };

  TypedKeyQueue();
  ~TypedKeyQueue();
  TypedKeyQueue(const TypedKeyQueue&) = delete;
  TypedKeyQueue& operator=(const TypedKeyQueue&) = delete;

  /// The window whose keys are taken (nothing before); null to stop.
  void attach(SDL_Window* window);
  /// Connects to the desktop's input method if it is not connected; answers whether it is.
  bool connect();
  bool connected() const;
  /// Whether keys are taken and typed here while no connection is up (unless fcitx is chosen),
  /// rather than by the window library's text input.
  bool typesWithoutConnection() const { return withoutConnection_; }
  /// Whether the input method now publishes an address other than the one last connected to
  /// (or tried): it started again since.
  bool publishedAnew() const;
  /// Drops the connection: keys not answered act as typed.
  void disconnect();
  /// Whether our own connection came up by itself since asked last (fcitx5 started, or answered
  /// at last): it takes the keys from now on.
  bool cameUp() { return std::exchange(cameUp_, false); }

  /// Called by the event filter with every event SDL queues: while connected, until the
  /// connection is given up on, and while typing without one, a key the window system sends the
  /// window is turned into a place in the queue (true: keep the event), and the library's own key
  /// event that follows it is folded into that place (false: drop it).
  bool filter(SDL_Event* event);
  /// Called once the window's connection has been read (every event read handed on): the keys
  /// the window library's X input method swallowed since the last key handed on take their
  /// places, at the end of SDL's queue.
  void placeSwallowedKeys();
  /// Whether `e` is a key's place in the queue.
  bool isKey(const SDL_Event& e) const;

  /// Hands the input method the keys at the front of `events` that it may have now (all up to
  /// the first event that is not a key); `editing` tells whether text is being edited (keys
  /// go to the input method only then).
  void handOver(const std::deque<SDL_Event>& events, bool editing);
  /// Whether the front event may be handled now: it is no key, or the input method answered.
  bool ready(const SDL_Event& e) const;
  /// Whether `e` is a key handed to the input method and not answered yet.
  bool awaitsAnswer(const SDL_Event& e) const;
  /// Takes the key at its turn.
  Key take(const SDL_Event& e);
  /// Reads what the input method sent and puts it into `events` where it belongs; gives up on an
  /// input method that has not answered for too long.
  void read(std::deque<SDL_Event>& events);
  /// Real uptime at which the oldest unanswered key is given up on; 0 when none waits.
  double deadline() const;
  /// Whether a dead key or compose sequence is under way here.
  bool composing() const;

  /// The socket to watch while connected (-1 otherwise), and whether read messages wait.
  int descriptor() const;
  bool hasBuffered() const;

  void focusIn();
  void focusOut();
  void reset();
  /// The caret, in window pixels: where the input method puts its candidates.
  void setCaret(int x, int y, int width, int height);

 private:
  struct Place;
  bool connectFcitx();
  Place* find(const SDL_Event& e);
  const Place* find(const SDL_Event& e) const;
  /// Keys not answered act as typed; the connection is dropped, or (`mayAnswerAgain`: it is
  /// only slow) kept aside until it has answered what it was sent.
  void giveUp(const char* why, bool mayAnswerAgain = false);
  /// Reads the connection kept aside, and takes it up again once it has answered every key.
  void readStalled();
  /// Reads the session bus while fcitx5 is waited for, and takes its connection up once made.
  void readOpening();
  /// A place for a key event of the window (an XKeyEvent), looked up now.
  SDL_Event place(const void* keyEvent);
  void insert(std::deque<SDL_Event>& events, const SDL_Event& e) const;

  void* display_ = nullptr;
  unsigned long window_ = 0;
  uint32_t windowId_ = 0;  // the window library's number for the window
  std::unique_ptr<InputMethodConnection> connection_;
  // The connection given up on for answering too slowly: read (what it sends dropped) until it
  // has answered every key it was sent, then used again.
  std::unique_ptr<InputMethodConnection> stalled_;
  // With fcitx chosen and no connection up: the session bus, waiting for fcitx5 to start or to
  // make our input context, however long it takes; it becomes the connection then.
  std::unique_ptr<InputMethodConnection> opening_;
  bool cameUp_ = false;
  std::unique_ptr<KeysRead> keysRead_;
  std::unique_ptr<KeyComposer> composer_;
  std::string address_;  // the bus address last connected to (or tried)
  bool withoutConnection_ = false;
  bool fcitxMissed_ = false;  // told once that fcitx5 could not be had
  std::unordered_map<int32_t, std::unique_ptr<Place>> places_;
  std::map<uint64_t, int32_t> sent_;  // keys the input method has not answered: its number, the place
  int waiting_ = 0;                   // places not handed over yet
  double lastHeard_ = 0;              // real uptime the input method last sent something
  int32_t nextPlace_ = 1;
  int32_t lookedUp_ = 0;  // the place made for the key just read, until the library's own event
  uint32_t placeType_;
  unsigned long thread_ = 0;  // the thread that reads the window's connection
};

}  // namespace ui

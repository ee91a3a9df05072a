#pragma once
// A connection of our own to the desktop's input method, with one input context: ibus, on its
// private bus, or fcitx5, on the session bus (its own protocol there). Keys are sent without
// waiting for the answers; what the input method sends back (its answers to keys, commits,
// compositions, keys it hands back) is read in the order it was sent, so that the host can
// place each thing where it belongs among the keys typed.
// The input method sends what a key made (a commit, a composition) before its answer to that
// key. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace ui {

class InputMethodConnection {
 public:
  /// One thing the input method sent, in the order sent.
  struct Message {
    enum class Kind {
      Answer,        // to key `key`: `handled` when the input method took it
      Commit,        // `text` typed
      Composition,   // `text` composed; `start`/`length` in characters (`length` < 0: a caret)
      KeyHandedBack  // a key the input method passes on: `keysym` with `state`
    };
    Kind kind = Kind::Answer;
    uint64_t key = 0;
    bool handled = false;
    std::string text;
    int start = 0, length = -1;
    uint32_t keysym = 0, state = 0;
  };

  enum class Protocol {
    Ibus,  // dead keys it leaves are composed by its client
    Fcitx  // composes dead keys and compose sequences itself, and hands back every key it does not use
  };

  /// Connects to ibus at `busAddress` and makes an input context; null with `error` when it
  /// cannot be had within a second or two.
  static std::unique_ptr<InputMethodConnection> open(const std::string& busAddress, std::string* error);
  /// Connects to the session bus at `busAddress` and waits there, without blocking, for fcitx5:
  /// the input context is asked for as soon as fcitx5 owns its name (now or whenever it starts,
  /// never by having the bus start it), and made whenever it answers, however late; asked again
  /// of the next instance if that one leaves first. `read` takes its answers; `opened` tells
  /// when keys may go to it. Null with `error` when the bus cannot be had.
  static std::unique_ptr<InputMethodConnection> awaitFcitx(const std::string& busAddress, std::string* error);
  ~InputMethodConnection();
  InputMethodConnection(const InputMethodConnection&) = delete;
  InputMethodConnection& operator=(const InputMethodConnection&) = delete;

  Protocol protocol() const { return protocol_; }
  /// Whether the keys it leaves are left whole: it composes dead keys and compose sequences
  /// itself, and what it left of one is no part of a sequence for the client to compose.
  bool composesItself() const { return protocol_ == Protocol::Fcitx; }

  /// Whether the input context is made (keys may be sent).
  bool opened() const { return !context_.empty(); }
  /// The socket to watch for what comes.
  int descriptor() const;
  /// False once the connection has broken or was given up on.
  bool connected() const;
  /// Whether messages already read wait to be taken (a wait on the socket would not show them).
  bool hasBuffered() const;

  void focusIn();
  void focusOut();
  /// Drops the composition under way.
  void reset();
  /// Where the candidates go: the caret, in screen pixels.
  void setCursorLocation(int x, int y, int width, int height);
  /// Sends a key (an X keysym, keycode and modifier state; `release` for a key's release;
  /// `time`, the window system's time of the key); answers the number its answer will carry, 0
  /// when it could not be sent.
  uint64_t sendKey(uint32_t keysym, uint32_t keycode, uint32_t state, bool release, uint32_t time = 0);
  /// Sends a call the input method answers only after everything it sends for what it was sent
  /// before (it handles calls in order); answers the number its answer will carry (an Answer,
  /// `handled` false), 0 when it could not be sent.
  uint64_t sendPing();
  /// Whether a key sent has not been answered yet.
  bool awaitsAnswers() const { return !unanswered_.empty(); }
  /// What the input method sent since asked last, in order.
  std::vector<Message> read();

 private:
  explicit InputMethodConnection(Protocol protocol) : protocol_(protocol) {}
  /// A private connection to the bus at `busAddress`, greeted; false with `error`.
  bool connectBus(const std::string& busAddress, std::string* error);
  bool openIbusContext(std::string* error);
  /// While fcitx5's input context is not made: asks who owns its name, or asks that owner for
  /// an input context; takes the answers and the owner's changes.
  void askFcitxOwner();
  void askFcitxContext(const std::string& owner);
  void takeWhileOpening(DBusMessage* message);
  /// A call of the input context's.
  DBusMessage* contextCall(const char* method) const;
  void call(const char* method, bool expectReply = false);
  void takeIbusSignal(DBusMessage* message);
  void takeFcitxSignal(DBusMessage* message);
  void send(DBusMessage* message);
  void addMatch(const std::string& rule);
  void take(DBusMessage* message);

  Protocol protocol_;
  DBusConnection* connection_ = nullptr;
  std::string service_;  // where calls go: the input method's name on its bus
  std::string context_;  // the input context's object path
  bool gone_ = false;    // the input method left a bus that stays (the session bus)
  // While fcitx5's input context is not made: the calls awaiting an answer (0: none).
  uint32_t ownerCall_ = 0, contextCall_ = 0;
  std::vector<Message> received_;
  // Keys sent and not answered: the message serial each went with, and its number.
  std::deque<std::pair<uint32_t, uint64_t>> unanswered_;
  uint64_t nextKey_ = 1;
  // The composition last sent, and whether the input method hides it.
  Message shown_;
  bool hidden_ = false;
};

}  // namespace ui

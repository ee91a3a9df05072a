#pragma once
// Dead keys and compose sequences, as the desktop composes them: the keys typed in order, as
// X keysyms, go through the compose table of the user's locale (and their own ~/.XCompose or
// XCOMPOSEFILE); a key that starts or goes on with a sequence types nothing, and the key that
// ends one types what it composed. A key that does not go on with a sequence ends it as a
// desktop text view ends it: after dead keys alone, their own characters are typed (´ for the
// acute) and then the key's, and an editing key (Return, an arrow, Escape) is spent on it; a
// dead key that does not go on with dead keys is held with them; a key held with Ctrl or Alt
// does nothing and leaves the sequence as it is; BackSpace takes back the sequence's last key;
// a compose sequence is lost with the key that breaks it. Keys outside any sequence are
// untouched. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace ui {

class KeyComposer {
 public:
  /// What a key does to the sequence under way.
  enum class Result {
    Untouched,  // no sequence: the key acts as it is
    Swallowed,  // part of a sequence (or spent on ending one): it does nothing
    Composed    // it ended a sequence: `text` is typed instead of it, and it does nothing else
  };
  KeyComposer();
  ~KeyComposer();
  KeyComposer(const KeyComposer&) = delete;
  KeyComposer& operator=(const KeyComposer&) = delete;

  /// Whether a compose table could be had (without one every key is untouched).
  bool ready() const { return state_ != nullptr; }
  /// A key press in the order typed (`shortcut`: held with Ctrl or Alt); `text` is set when it
  /// composed.
  Result feed(uint32_t keysym, std::string* text, bool shortcut = false);
  /// Drops a sequence under way (the text it went to lost the focus, or was edited otherwise).
  void reset();
  /// Whether a sequence is under way.
  bool composing() const { return !keys_.empty(); }

 private:
  /// Feeds the table the sequence's keys again (after one was taken back).
  void replay();
  /// The characters the sequence's own keys stand for.
  std::string ownCharacters() const;
  bool deadKeysOnly() const;

  xkb_context* context_ = nullptr;
  xkb_compose_table* table_ = nullptr;
  xkb_compose_state* state_ = nullptr;
  std::vector<uint32_t> keys_;  // the sequence under way
  bool beyondTable_ = false;    // dead keys held together that no sequence of the table starts with
};

}  // namespace ui

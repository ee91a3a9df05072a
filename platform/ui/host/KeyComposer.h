#pragma once
// Dead keys and compose sequences, as the desktop composes them: the keys typed in order, as
// X keysyms, go through the compose table of the user's locale (and their own ~/.XCompose or
// XCOMPOSEFILE); a key that starts or goes on with a sequence types nothing, the key that ends
// one types what it composed, and a key that breaks one types nothing either. Keys outside any
// sequence are untouched. Main thread only.
#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace ui {

class KeyComposer {
 public:
  /// What a key does to the sequence under way.
  enum class Result {
    Untouched,  // no sequence: the key acts as it is
    Swallowed,  // part of a sequence (or broke one): it types nothing
    Composed    // it ended a sequence: `text` is typed instead of it
  };
  KeyComposer();
  ~KeyComposer();
  KeyComposer(const KeyComposer&) = delete;
  KeyComposer& operator=(const KeyComposer&) = delete;

  /// Whether a compose table could be had (without one every key is untouched).
  bool ready() const { return state_ != nullptr; }
  /// A key press in the order typed; `text` is set when it composed.
  Result feed(uint32_t keysym, std::string* text);
  /// Drops a sequence under way (the text it went to lost the focus, or was edited otherwise).
  void reset();
  /// Whether a sequence is under way.
  bool composing() const;

 private:
  xkb_context* context_ = nullptr;
  xkb_compose_table* table_ = nullptr;
  xkb_compose_state* state_ = nullptr;
};

}  // namespace ui

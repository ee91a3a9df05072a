#include "platform/ui/host/KeyComposer.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace ui {

namespace {

/// The locale whose table the user composes with, read as the C library reads it.
const char* composeLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "C";
}

/// A dead key's own character, as typed on its own: the spacing form of its accent.
char32_t deadKeyCharacter(uint32_t keysym) {
  switch (keysym) {
    case XKB_KEY_dead_grave: return U'`';
    case XKB_KEY_dead_acute: return U'\u00B4';
    case XKB_KEY_dead_circumflex: return U'^';
    case XKB_KEY_dead_tilde: return U'~';
    case XKB_KEY_dead_macron: return U'\u00AF';
    case XKB_KEY_dead_breve: return U'\u02D8';
    case XKB_KEY_dead_abovedot: return U'\u02D9';
    case XKB_KEY_dead_diaeresis: return U'\u00A8';
    case XKB_KEY_dead_abovering: return U'\u02DA';
    case XKB_KEY_dead_doubleacute: return U'\u02DD';
    case XKB_KEY_dead_caron: return U'\u02C7';
    case XKB_KEY_dead_cedilla: return U'\u00B8';
    case XKB_KEY_dead_ogonek: return U'\u02DB';
    case XKB_KEY_dead_iota: return U'\u037A';
    case XKB_KEY_dead_voiced_sound: return U'\u309B';
    case XKB_KEY_dead_semivoiced_sound: return U'\u309C';
    case XKB_KEY_dead_belowdot: return U'\u0323';
    case XKB_KEY_dead_hook: return U'\u0309';
    case XKB_KEY_dead_horn: return U'\u031B';
    case XKB_KEY_dead_stroke: return U'/';
    case XKB_KEY_dead_abovecomma: return U'\u0313';
    case XKB_KEY_dead_abovereversedcomma: return U'\u0314';
    case XKB_KEY_dead_doublegrave: return U'\u030F';
    case XKB_KEY_dead_belowring: return U'\u02F3';
    case XKB_KEY_dead_belowmacron: return U'\u02CD';
    case XKB_KEY_dead_belowcircumflex: return U'\uA788';
    case XKB_KEY_dead_belowtilde: return U'\u02F7';
    case XKB_KEY_dead_belowbreve: return U'\u032E';
    case XKB_KEY_dead_belowdiaeresis: return U'\u0324';
    case XKB_KEY_dead_invertedbreve: return U'\u0311';
    case XKB_KEY_dead_belowcomma: return U'\u0326';
    case XKB_KEY_dead_currency: return U'\u00A4';
    case XKB_KEY_dead_greek: return U'\u00B5';
    default: return 0;
  }
}

bool isDeadKey(uint32_t keysym) { return keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek; }

void appendUtf8(std::string& out, char32_t c) {
  char utf8[8] = {};
  if (c && xkb_keysym_to_utf8(xkb_utf32_to_keysym(c), utf8, sizeof utf8) > 1) out += utf8;
}

/// The character a key types on its own; empty for editing keys and other keys with none.
std::string keyCharacter(uint32_t keysym) {
  if (isDeadKey(keysym)) {
    std::string out;
    appendUtf8(out, deadKeyCharacter(keysym));
    return out;
  }
  char utf8[8] = {};
  if (xkb_keysym_to_utf8(keysym, utf8, sizeof utf8) <= 1) return {};
  if (static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7f) return {};
  return utf8;
}

/// Whether the user composes by a table of their own (XCOMPOSEFILE, or ~/.XCompose).
bool ownComposeFile() {
  if (const char* file = std::getenv("XCOMPOSEFILE"); file && *file) return true;
  const char* home = std::getenv("HOME");
  return home && *home && access((std::string(home) + "/.XCompose").c_str(), F_OK) == 0;
}

/// The locale's table and the sequences desktop text views type beyond it: an accent's own
/// character with a space (some locales' tables dropped them). The locale's own come last and
/// win where both name a sequence.
constexpr const char kDesktopSequences[] = R"(<Multi_key> <apostrophe> <space> : "'" apostrophe
<Multi_key> <space> <apostrophe> : "'" apostrophe
<Multi_key> <grave> <space> : "`" grave
<Multi_key> <space> <grave> : "`" grave
<Multi_key> <asciicircum> <space> : "^" asciicircum
<Multi_key> <space> <asciicircum> : "^" asciicircum
<Multi_key> <asciitilde> <space> : "~" asciitilde
<Multi_key> <space> <asciitilde> : "~" asciitilde
include "%L"
)";

}  // namespace

KeyComposer::KeyComposer() {
  context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  if (!context_) return;
  if (!ownComposeFile())
    table_ = xkb_compose_table_new_from_buffer(context_, kDesktopSequences, sizeof kDesktopSequences - 1, composeLocale(),
                                               XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (!table_) table_ = xkb_compose_table_new_from_locale(context_, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  // A locale without a table of its own (or one misspelt) composes as the plain C locale does.
  if (!table_) table_ = xkb_compose_table_new_from_locale(context_, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (table_) state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

KeyComposer::~KeyComposer() {
  xkb_compose_state_unref(state_);
  xkb_compose_table_unref(table_);
  xkb_context_unref(context_);
}

bool KeyComposer::deadKeysOnly() const { return std::all_of(keys_.begin(), keys_.end(), isDeadKey); }

std::string KeyComposer::ownCharacters() const {
  std::string out;
  for (uint32_t key : keys_) out += keyCharacter(key);
  return out;
}

void KeyComposer::replay() {
  xkb_compose_state_reset(state_);
  beyondTable_ = false;
  for (uint32_t key : keys_) {
    xkb_compose_state_feed(state_, key);
    if (xkb_compose_state_get_status(state_) != XKB_COMPOSE_COMPOSING) {
      // Dead keys held together past what the table starts with.
      xkb_compose_state_reset(state_);
      beyondTable_ = true;
      return;
    }
  }
}

KeyComposer::Result KeyComposer::feed(uint32_t keysym, std::string* text, bool shortcut) {
  if (!state_ || keysym == XKB_KEY_NoSymbol) return Result::Untouched;
  if (!composing()) {
    // A shortcut never starts a sequence.
    if (shortcut) return Result::Untouched;
    if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return Result::Untouched;
    switch (xkb_compose_state_get_status(state_)) {
      case XKB_COMPOSE_COMPOSING: keys_.push_back(keysym); return Result::Swallowed;
      case XKB_COMPOSE_COMPOSED: break;  // a sequence of one key
      default: xkb_compose_state_reset(state_); return Result::Untouched;
    }
  } else {
    // A shortcut during a sequence does nothing and leaves it as it is.
    if (shortcut) return Result::Swallowed;
    if (keysym == XKB_KEY_BackSpace) {
      keys_.pop_back();
      replay();
      return Result::Swallowed;
    }
    if (beyondTable_) {
      // Only modifiers (Shift for a capital) and more dead keys go on with dead keys held together.
      if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) {
        xkb_compose_state_reset(state_);
        return Result::Swallowed;
      }
      xkb_compose_state_reset(state_);
      if (isDeadKey(keysym)) {
        keys_.push_back(keysym);
        return Result::Swallowed;
      }
    } else {
      // Modifiers (Shift for a capital) leave a sequence as it is.
      if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return Result::Swallowed;
      switch (xkb_compose_state_get_status(state_)) {
        case XKB_COMPOSE_COMPOSING: keys_.push_back(keysym); return Result::Swallowed;
        case XKB_COMPOSE_COMPOSED: break;
        default:
          xkb_compose_state_reset(state_);
          if (deadKeysOnly() && isDeadKey(keysym)) {
            keys_.push_back(keysym);
            beyondTable_ = true;
            return Result::Swallowed;
          }
          break;
      }
    }
    if (xkb_compose_state_get_status(state_) != XKB_COMPOSE_COMPOSED) {
      // The key does not go on with the sequence: after dead keys alone their own characters are
      // typed, then the key's own (an editing key is spent on it); a compose sequence is lost with
      // the key.
      std::string ended;
      if (deadKeysOnly()) ended = ownCharacters() + keyCharacter(keysym);
      reset();
      if (ended.empty()) return Result::Swallowed;
      if (text) *text = ended;
      return Result::Composed;
    }
  }
  char utf8[64] = {};
  const int length = xkb_compose_state_get_utf8(state_, utf8, sizeof utf8);
  // A sequence that names only a keysym types that keysym's character.
  if (length <= 0) {
    const xkb_keysym_t composed = xkb_compose_state_get_one_sym(state_);
    if (composed != XKB_KEY_NoSymbol) xkb_keysym_to_utf8(composed, utf8, sizeof utf8);
  }
  reset();
  if (text) *text = utf8;
  return Result::Composed;
}

void KeyComposer::reset() {
  if (state_) xkb_compose_state_reset(state_);
  keys_.clear();
  beyondTable_ = false;
}

}  // namespace ui

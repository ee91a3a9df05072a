#include "platform/ui/host/KeyComposer.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace ui {

namespace {

/// The locale whose table the user composes with, read as the C library reads it.
const char* composeLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "C";
}

}  // namespace

KeyComposer::KeyComposer() {
  context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
  if (!context_) return;
  table_ = xkb_compose_table_new_from_locale(context_, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  // A locale without a table of its own (or one misspelt) composes as the plain C locale does.
  if (!table_) table_ = xkb_compose_table_new_from_locale(context_, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (table_) state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

KeyComposer::~KeyComposer() {
  xkb_compose_state_unref(state_);
  xkb_compose_table_unref(table_);
  xkb_context_unref(context_);
}

KeyComposer::Result KeyComposer::feed(uint32_t keysym, std::string* text) {
  if (!state_ || keysym == XKB_KEY_NoSymbol) return Result::Untouched;
  const bool under = composing();
  // Modifiers (Shift for a capital after a dead key) leave a sequence as it is.
  if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED)
    return under ? Result::Swallowed : Result::Untouched;
  switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_NOTHING: return Result::Untouched;
    case XKB_COMPOSE_COMPOSING: return Result::Swallowed;
    case XKB_COMPOSE_CANCELLED:
      xkb_compose_state_reset(state_);
      return Result::Swallowed;
    case XKB_COMPOSE_COMPOSED: {
      char utf8[64] = {};
      const int length = xkb_compose_state_get_utf8(state_, utf8, sizeof utf8);
      // A sequence that names only a keysym types that keysym's character.
      if (length <= 0) {
        const xkb_keysym_t composed = xkb_compose_state_get_one_sym(state_);
        if (composed != XKB_KEY_NoSymbol) xkb_keysym_to_utf8(composed, utf8, sizeof utf8);
      }
      xkb_compose_state_reset(state_);
      if (text) *text = utf8;
      return Result::Composed;
    }
  }
  return Result::Untouched;
}

void KeyComposer::reset() {
  if (state_) xkb_compose_state_reset(state_);
}

bool KeyComposer::composing() const {
  return state_ && xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING;
}

}  // namespace ui

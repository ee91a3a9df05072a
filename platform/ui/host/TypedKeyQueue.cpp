#include "platform/ui/host/TypedKeyQueue.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/ui/host/InputMethodBus.h"
#include "platform/ui/host/InputMethodConnection.h"
#include "platform/ui/host/KeyComposer.h"
#include "platform/ui/host/KeysRead.h"

namespace ui {

namespace {

// An input method that has sent nothing for this long while a key waits for its answer is
// taken to have stopped: a busy machine's engine answers within a second or two.
constexpr double kGiveUpSeconds = 5;

/// The text a key types, as the window library would make it: none for control characters.
std::string textOf(const char* bytes, int count, KeySym keysym) {
  std::string text;
  if (count > 0) {
    if (static_cast<unsigned char>(bytes[0]) < 0x20 || bytes[0] == 0x7f) return text;
    // The lookup's bytes are Latin-1.
    for (int i = 0; i < count; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return text;
  }
  // Beyond Latin-1 (other scripts' keys, characters a tool bound to a spare key).
  char utf8[8] = {};
  if (keysym == NoSymbol || xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof utf8) <= 1) return text;
  if (static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7f) return text;
  return utf8;
}

uint16_t modifiersOf(uint32_t state) {
  uint16_t mod = 0;
  if (state & ShiftMask) mod |= KMOD_LSHIFT;
  if (state & ControlMask) mod |= KMOD_LCTRL;
  if (state & Mod1Mask) mod |= KMOD_LALT;
  return mod;
}

/// The editing and function keys an input method may hand back, as the window library names them.
SDL_Keycode editingKey(uint32_t keysym) {
  switch (keysym) {
    case XK_BackSpace: return SDLK_BACKSPACE;
    case XK_Tab: return SDLK_TAB;
    case XK_Return:
    case XK_KP_Enter: return SDLK_RETURN;
    case XK_Escape: return SDLK_ESCAPE;
    case XK_Delete: return SDLK_DELETE;
    case XK_Insert: return SDLK_INSERT;
    case XK_Home: return SDLK_HOME;
    case XK_End: return SDLK_END;
    case XK_Left: return SDLK_LEFT;
    case XK_Right: return SDLK_RIGHT;
    case XK_Up: return SDLK_UP;
    case XK_Down: return SDLK_DOWN;
    case XK_Page_Up: return SDLK_PAGEUP;
    case XK_Page_Down: return SDLK_PAGEDOWN;
    // The keypad without NumLock.
    case XK_KP_Insert: return SDLK_INSERT;
    case XK_KP_Delete: return SDLK_DELETE;
    case XK_KP_Home: return SDLK_HOME;
    case XK_KP_End: return SDLK_END;
    case XK_KP_Left: return SDLK_LEFT;
    case XK_KP_Right: return SDLK_RIGHT;
    case XK_KP_Up: return SDLK_UP;
    case XK_KP_Down: return SDLK_DOWN;
    case XK_KP_Page_Up: return SDLK_PAGEUP;
    case XK_KP_Page_Down: return SDLK_PAGEDOWN;
    default: break;
  }
  // fcitx5 hands back every key it does not use, function keys too.
  if (keysym >= XK_F1 && keysym <= XK_F12) return SDLK_F1 + static_cast<SDL_Keycode>(keysym - XK_F1);
  return SDLK_UNKNOWN;
}

/// A key of the keypad that NumLock turns into a digit (the window library names it by its
/// digit whatever NumLock says; KP_Begin, the middle key, does nothing).
bool keypadWithoutNumLock(uint32_t keysym) {
  return (keysym >= XK_KP_Home && keysym <= XK_KP_Begin) || keysym == XK_KP_Insert || keysym == XK_KP_Delete;
}

/// fcitx chosen, as the window library chooses it: ours connects to fcitx5 where it runs, and
/// leaves the keys to the library's own client where it does not.
bool fcitxChosen() {
  const char* module = std::getenv("SDL_IM_MODULE");
  const char* modifiers = std::getenv("XMODIFIERS");
  return (module && std::strcmp(module, "fcitx") == 0) || (!module && modifiers && std::strstr(modifiers, "@im=fcitx"));
}

}  // namespace

/// A key's place in the queue.
struct TypedKeyQueue::Place {
  enum class Phase { Waiting, Sent, Answered };
  Phase phase = Phase::Waiting;
  uint32_t keysym = 0, keycode = 0, state = 0, time = 0;
  uint64_t sentAs = 0;  // the input method's number for it, once sent
  // Left by an input method that composes by itself: no part of a sequence composed here.
  bool leftWhole = false;
  // A shortcut sent to the input method: the keys after it wait until it has acted, since it may
  // end a sequence under way (the input method is reset before it sees them).
  bool holdsBack = false;
  // Answers still to come before it counts as answered: its own, and (from an input method that
  // hands back the keys it does not use, after answering them) one to a call sent right after
  // it, which comes after everything the key made.
  int answersDue = 0;
  uint64_t afterAs = 0;  // that call's number
  Key key;
};

TypedKeyQueue::TypedKeyQueue() : placeType_(SDL_RegisterEvents(1)) {}
TypedKeyQueue::~TypedKeyQueue() = default;

void TypedKeyQueue::attach(SDL_Window* window) {
  keysRead_.reset();
  display_ = nullptr;
  window_ = 0;
  windowId_ = 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  display_ = info.info.x11.display;
  window_ = info.info.x11.window;
  windowId_ = SDL_GetWindowID(window);
  thread_ = SDL_ThreadID();
  // Keys are taken here whenever our own connection is not up, fcitx chosen aside (until ours
  // is up): the window library's own ibus client (connected as its video system started, if
  // ibus had published an address by then) would wait, for each key, on a bus that may have
  // gone; and without any input method, its X input method would compose dead keys by rules of
  // its own.
  withoutConnection_ = !fcitxChosen() && placeType_ != ~0u;
  keysRead_ = KeysRead::follow(static_cast<Display*>(display_), window_);
  if (!composer_) composer_ = std::make_unique<KeyComposer>();
}

bool TypedKeyQueue::connect() {
  if (connected()) return true;
  if (!display_ || placeType_ == ~0u) return false;
  connection_.reset();
  if (fcitxChosen()) return connectFcitx();
  const std::string address = inputMethodBusAddress();
  if (address.empty()) return false;
  // One that stopped answering is waited for (a new connection would wait on it too), unless it
  // started again elsewhere.
  if (stalled_ && stalled_->connected() && address == address_) return false;
  stalled_.reset();
  address_ = address;
  withoutConnection_ = true;
  std::string error;
  connection_ = InputMethodConnection::open(address, &error);
  if (!connection_) fd::NSLog("input method: cannot connect (%s); keys are typed as they are", error.c_str());
  return connection_ != nullptr;
}

bool TypedKeyQueue::connectFcitx() {
  // fcitx5 serves its clients on the session bus. Until it makes our input context there, keys
  // stay with the window library's own client (unless ours was up before: then they are typed
  // here); the bus is watched meanwhile, and ours takes over as soon as fcitx5 answers.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return false;
  if (stalled_ && stalled_->connected()) return false;
  stalled_.reset();
  if (!opening_ || !opening_->connected()) {
    std::string error;
    opening_ = InputMethodConnection::awaitFcitx(bus, &error);
    if (!opening_ && !std::exchange(fcitxMissed_, true))
      fd::NSLog("input method: cannot watch for fcitx5 (%s)", error.c_str());
  }
  readOpening();
  cameUp_ = false;  // the caller takes it up itself
  return connected();
}

bool TypedKeyQueue::connected() const { return connection_ && connection_->connected(); }

bool TypedKeyQueue::publishedAnew() const {
  const std::string address = inputMethodBusAddress();
  return !address.empty() && address != address_;
}

void TypedKeyQueue::disconnect() {
  giveUp(nullptr);
  stalled_.reset();
  opening_.reset();
}

int TypedKeyQueue::descriptor() const {
  if (connected()) return connection_->descriptor();
  if (stalled_ && stalled_->connected()) return stalled_->descriptor();
  return opening_ && opening_->connected() ? opening_->descriptor() : -1;
}
bool TypedKeyQueue::hasBuffered() const {
  return (connection_ && connection_->hasBuffered()) || (stalled_ && stalled_->hasBuffered()) ||
         (opening_ && opening_->hasBuffered());
}

bool TypedKeyQueue::isKey(const SDL_Event& e) const { return e.type == placeType_ && placeType_ != ~0u; }

TypedKeyQueue::Place* TypedKeyQueue::find(const SDL_Event& e) {
  auto it = isKey(e) ? places_.find(e.user.code) : places_.end();
  return it == places_.end() ? nullptr : it->second.get();
}

const TypedKeyQueue::Place* TypedKeyQueue::find(const SDL_Event& e) const {
  auto it = isKey(e) ? places_.find(e.user.code) : places_.end();
  return it == places_.end() ? nullptr : it->second.get();
}

bool TypedKeyQueue::filter(SDL_Event* event) {
  // Keys are read on the thread that reads the window's connection; events other threads push
  // pass untouched.
  if (SDL_ThreadID() != thread_) return true;
  const int32_t lookedUp = std::exchange(lookedUp_, 0);
  if (event->type == SDL_KEYDOWN && lookedUp) {
    // The library's own event for the key just read: its part of the place.
    if (auto it = places_.find(lookedUp); it != places_.end()) {
      it->second->key.hasKey = true;
      it->second->key.key = event->key.keysym;
    }
    return false;
  }
  // Until the connection is given up on, not only while it is up (a key read after it broke
  // and before the loss is handled would otherwise come without its text), while it is waited
  // for to answer again, and whenever keys are typed without one.
  const bool taking = connection_ || stalled_ || withoutConnection_;
  // The library's key event for a key its X input method swallowed, with no event of the window
  // system before it: the key is placed from what was read of it. Key events the application
  // pushes itself (for no window) pass.
  if (event->type == SDL_KEYDOWN && taking && event->key.windowID == windowId_) return false;
  if (event->type != SDL_SYSWMEVENT) return true;
  const SDL_SysWMmsg* message = event->syswm.msg;
  if (!message || message->subsystem != SDL_SYSWM_X11) return true;
  const XEvent& x = message->msg.x11.event;
  if ((x.type != KeyPress && x.type != KeyRelease) || x.xkey.window != window_) return true;
  // A key of code 0 is the library's X input method handing on what it composed (dead keys):
  // no key the input method could take, and composed here from the keys themselves.
  if (x.xkey.keycode == 0) return true;
  // The keys typed before it that the library's X input method swallowed come first.
  std::vector<XKeyEvent> swallowed;
  if (keysRead_) swallowed = keysRead_->swallowedBefore(x.xkey);
  if (!taking) return true;
  for (const XKeyEvent& k : swallowed) {
    SDL_Event placed = place(&k);
    SDL_PeepEvents(&placed, 1, SDL_ADDEVENT, 0, 0);
  }
  *event = place(&x.xkey);
  if (x.type == KeyPress) lookedUp_ = event->user.code;
  return true;
}

SDL_Event TypedKeyQueue::place(const void* keyEvent) {
  const XKeyEvent& k = *static_cast<const XKeyEvent*>(keyEvent);
  // Looked up now, while the keyboard's mapping is the one it was pressed with.
  XKeyEvent copy = k;
  char bytes[32];
  KeySym keysym = NoSymbol;
  const int count = XLookupString(&copy, bytes, sizeof bytes, &keysym, nullptr);
  auto place = std::make_unique<Place>();
  place->keysym = static_cast<uint32_t>(keysym);
  place->keycode = k.keycode;
  place->state = k.state;
  place->time = static_cast<uint32_t>(k.time);
  place->key.release = k.type == KeyRelease;
  if (!place->key.release) place->key.text = textOf(bytes, count, keysym);
  const int32_t id = nextPlace_;
  nextPlace_ = nextPlace_ == INT32_MAX ? 1 : nextPlace_ + 1;
  places_[id] = std::move(place);
  ++waiting_;
  SDL_Event placed{};
  placed.type = placeType_;
  placed.user.code = id;
  return placed;
}

void TypedKeyQueue::placeSwallowedKeys() {
  if (!keysRead_) return;
  // Every event read has been handed on: the keys left were swallowed after the last key that
  // was, and nothing typed after them has come yet.
  std::vector<XKeyEvent> swallowed = keysRead_->swallowed();
  if (!(connection_ || stalled_ || withoutConnection_)) return;
  for (const XKeyEvent& k : swallowed) {
    SDL_Event placed = place(&k);
    SDL_PeepEvents(&placed, 1, SDL_ADDEVENT, 0, 0);
  }
}

void TypedKeyQueue::handOver(const std::deque<SDL_Event>& events, bool editing) {
  for (const SDL_Event& e : events) {
    if (waiting_ == 0) return;
    // What follows an event not yet handled waits for it (a tap may end a composition).
    if (!isKey(e)) return;
    Place* place = find(e);
    if (place && place->holdsBack) return;
    if (!place || place->phase != Place::Phase::Waiting) continue;
    --waiting_;
    if (editing && connected()) {
      // The input method counts keys from 8 below the window system.
      place->sentAs =
          connection_->sendKey(place->keysym, place->keycode - 8, place->state, place->key.release, place->time);
      if (place->sentAs) {
        place->phase = Place::Phase::Sent;
        place->answersDue = 1;
        if (sent_.empty()) lastHeard_ = dispatch::realUptime();
        sent_[place->sentAs] = e.user.code;
        if (!place->key.release && (place->state & ControlMask)) {
          place->holdsBack = true;
          if (connection_->composesItself()) {
            if ((place->afterAs = connection_->sendPing())) {
              ++place->answersDue;
              sent_[place->afterAs] = e.user.code;
            }
          }
          return;
        }
        continue;
      }
    }
    place->phase = Place::Phase::Answered;
  }
}

bool TypedKeyQueue::ready(const SDL_Event& e) const {
  const Place* place = find(e);
  return !isKey(e) || !place || place->phase == Place::Phase::Answered;
}

bool TypedKeyQueue::awaitsAnswer(const SDL_Event& e) const {
  const Place* place = find(e);
  return place && place->phase == Place::Phase::Sent;
}

TypedKeyQueue::Key TypedKeyQueue::take(const SDL_Event& e) {
  auto it = isKey(e) ? places_.find(e.user.code) : places_.end();
  if (it == places_.end()) {
    Key gone;
    gone.taken = true;
    return gone;
  }
  const Place& place = *it->second;
  Key key = std::move(it->second->key);
  // Keys the input method leaves (or keys typed without one) are composed as the desktop
  // composes them, in the order typed. A shortcut the input method left acts while a sequence
  // goes on, as in its text view (typed without one, it is spent on the sequence).
  const bool shortcut = place.state & (ControlMask | Mod1Mask);
  bool acts = !key.taken && !key.release;
  if (place.leftWhole) {
    // Left whole by an input method that composes by itself.
  } else if (acts && composer_ && shortcut && place.sentAs && composer_->composing()) {
    key.besideSequence = true;
  } else if (acts && composer_) {
    std::string composed;
    switch (composer_->feed(place.keysym, &composed, shortcut)) {
      case KeyComposer::Result::Untouched: break;
      case KeyComposer::Result::Swallowed:
        key.text.clear();
        key.hasKey = false;
        acts = false;
        break;
      case KeyComposer::Result::Composed:
        key.text = composed;
        key.composed = true;
        key.hasKey = false;
        acts = false;
        break;
    }
  }
  // A character held with Alt is no text (a menu's mnemonic elsewhere): it types nothing.
  if (acts && (place.state & Mod1Mask)) key.text.clear();
  // A keypad key is what its keysym says, looked up with the state it came with: without NumLock
  // the editing key it stands for, with NumLock its digit, which only its text types. The window
  // library names it by its digit either way.
  if (acts && key.hasKey && keypadWithoutNumLock(place.keysym)) key.key.sym = editingKey(place.keysym);
  // A key the window library's X input method swallowed (it composes by itself, whatever is
  // composed here) comes without the library's key event: it acts from its keysym.
  if (acts && !key.hasKey) {
    const SDL_Keycode editing = editingKey(place.keysym);
    const std::string plain = textOf(nullptr, 0, place.keysym);
    if (editing != SDLK_UNKNOWN || ((place.state & ControlMask) && plain.size() == 1)) {
      key.hasKey = true;
      key.key.sym = editing != SDLK_UNKNOWN ? editing : std::tolower(static_cast<unsigned char>(plain[0]));
      key.key.mod = modifiersOf(place.state);
    }
  }
  if (place.sentAs) sent_.erase(place.sentAs);
  if (place.afterAs) sent_.erase(place.afterAs);
  places_.erase(it);
  return key;
}

void TypedKeyQueue::insert(std::deque<SDL_Event>& events, const SDL_Event& e) const {
  // Before the first key the input method has not answered: it sends what a key made before
  // its answer to that key.
  auto at = std::find_if(events.begin(), events.end(), [&](const SDL_Event& queued) { return !ready(queued); });
  events.insert(at, e);
}

void TypedKeyQueue::read(std::deque<SDL_Event>& events) {
  if (stalled_ && !connection_) readStalled();
  if (opening_ && !connection_) readOpening();
  if (!connection_) return;
  auto messages = connection_->read();
  if (!messages.empty()) lastHeard_ = dispatch::realUptime();
  for (auto& m : messages) {
    using Kind = InputMethodConnection::Message::Kind;
    switch (m.kind) {
      case Kind::Answer: {
        auto it = sent_.find(m.key);
        if (it == sent_.end()) break;
        if (auto place = places_.find(it->second); place != places_.end()) {
          Place& p = *place->second;
          if (m.key == p.sentAs) {
            p.key.taken = m.handled;
            p.leftWhole = connection_->composesItself();
          }
          if (--p.answersDue <= 0) p.phase = Place::Phase::Answered;
        }
        break;
      }
      case Kind::Commit: {
        // In pieces a text event holds, whole characters each.
        for (size_t from = 0; from < m.text.size();) {
          SDL_Event e{};
          e.type = SDL_TEXTINPUT;
          size_t end = std::min(m.text.size(), from + sizeof(e.text.text) - 1);
          while (end < m.text.size() && end > from && (static_cast<unsigned char>(m.text[end]) & 0xC0) == 0x80) --end;
          if (end == from) break;
          std::copy(m.text.begin() + static_cast<std::ptrdiff_t>(from), m.text.begin() + static_cast<std::ptrdiff_t>(end), e.text.text);
          insert(events, e);
          from = end;
        }
        break;
      }
      case Kind::Composition: {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING_EXT;
        e.editExt.text = SDL_strdup(m.text.c_str());
        e.editExt.start = m.start;
        e.editExt.length = m.length;
        insert(events, e);
        break;
      }
      case Kind::KeyHandedBack: {
        SDL_Event e{};
        const SDL_Keycode editing = editingKey(m.keysym);
        std::string text = textOf(nullptr, 0, m.keysym);
        if (editing != SDLK_UNKNOWN || ((m.state & ControlMask) && text.size() == 1)) {
          e.type = SDL_KEYDOWN;
          e.key.state = SDL_PRESSED;
          e.key.keysym.sym = editing != SDLK_UNKNOWN ? editing : std::tolower(static_cast<unsigned char>(text[0]));
          e.key.keysym.mod = modifiersOf(m.state);
        } else if (!text.empty() && text.size() < sizeof(e.text.text) && !(m.state & Mod1Mask)) {
          // A key's own character, as the window library delivers one (for the window).
          e.type = SDL_TEXTINPUT;
          e.text.windowID = windowId_;
          std::copy(text.begin(), text.end(), e.text.text);
        } else {
          break;
        }
        insert(events, e);
        break;
      }
    }
  }
  if (!connection_->connected()) {
    giveUp("the input method's connection closed");
    // fcitx5 ended: the next one is waited for on the bus it served.
    if (fcitxChosen() && display_) connectFcitx();
  } else if (double due = deadline(); due > 0 && dispatch::realUptime() >= due) {
    giveUp("the input method stopped answering", true);
  }
}

void TypedKeyQueue::readOpening() {
  if (!opening_) return;
  (void)opening_->read();  // nothing is sent to it before its context is made
  if (!opening_->connected()) {
    opening_.reset();
    return;
  }
  if (!opening_->opened()) return;
  connection_ = std::move(opening_);
  // Keys are taken here from now on, and typed here again should it end.
  withoutConnection_ = true;
  cameUp_ = true;
  lastHeard_ = dispatch::realUptime();
  fd::NSLog("input method: fcitx5 made our input context; keys go to it");
}

void TypedKeyQueue::readStalled() {
  // What it made of keys that were typed as they were is dropped.
  (void)stalled_->read();
  if (!stalled_->connected()) {
    stalled_.reset();
    return;
  }
  if (stalled_->awaitsAnswers()) return;
  // It has answered every key it had: keys go to it again, the composition it made of the keys
  // given up on dropped first (it sends what a key made before its answer, so all of that was
  // read above).
  connection_ = std::move(stalled_);
  connection_->reset();
  lastHeard_ = dispatch::realUptime();
  fd::NSLog("input method: answers again; keys go to it");
}

bool TypedKeyQueue::composing() const { return composer_ && composer_->composing(); }

double TypedKeyQueue::deadline() const {
  if (sent_.empty()) return 0;
  return lastHeard_ + kGiveUpSeconds;
}

void TypedKeyQueue::giveUp(const char* why, bool mayAnswerAgain) {
  if (why) fd::NSLog("input method: %s; %d keys act as typed", why, int(sent_.size()));
  for (auto& [id, place] : places_) {
    place->phase = Place::Phase::Answered;
    // A number of this connection's: the next one counts afresh.
    place->sentAs = place->afterAs = 0;
    place->answersDue = 0;
    place->holdsBack = false;
  }
  sent_.clear();
  waiting_ = 0;
  // Slow, not gone: watched until it has answered what it was sent.
  if (mayAnswerAgain && connection_ && connection_->connected()) stalled_ = std::move(connection_);
  connection_.reset();
}

void TypedKeyQueue::focusIn() {
  if (connected()) connection_->focusIn();
}
void TypedKeyQueue::focusOut() {
  if (composer_) composer_->reset();
  if (connected()) connection_->focusOut();
}
void TypedKeyQueue::reset() {
  if (composer_) composer_->reset();
  if (connected()) connection_->reset();
}

void TypedKeyQueue::setCaret(int x, int y, int width, int height) {
  if (!connected() || !display_) return;
  auto* display = static_cast<Display*>(display_);
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window_, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
  connection_->setCursorLocation(rootX + x, rootY + y, width, height);
}

}  // namespace ui

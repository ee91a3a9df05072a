#include "platform/ui/host/HostWindow.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KD_HOST_LEAK_CHECKS 1
#endif

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopObserver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/HostConnection.h"
#include "platform/ui/host/HostModifiers.h"
#include "platform/ui/host/InputMethodBus.h"
#include "platform/ui/host/InputMethodLateKeys.h"
#include "platform/ui/input/TouchInput.h"
#include "platform/ui/input/text/TextInput.h"
#include "platform/ui/input/pasteboard/Pasteboard.h"

namespace ui {

namespace {

/// The desktop clipboard through SDL: plain text only.
class SdlClipboard : public DesktopClipboard {
 public:
  std::optional<rt::String> text() override {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* t = SDL_GetClipboardText();
    if (!t) return std::nullopt;
    std::optional<rt::String> s = rt::String::fromUTF8(t, std::strlen(t));
    SDL_free(t);
    if (s && s->isEmpty()) return std::nullopt;
    return s;
  }
  void setText(const rt::String& text) override { SDL_SetClipboardText(text.utf8().c_str()); }
};

/// What an event holds beyond itself (a whole composition's text).
void freeEvent(SDL_Event& e) {
  if (e.type == SDL_TEXTEDITING_EXT) {
    SDL_free(e.editExt.text);
    e.editExt.text = nullptr;
  }
}

/// SDL counts a composition's cursor in characters; text input counts UTF-16 units.
uint64_t utf16Offset(const rt::String& s, int64_t codePoints) {
  uint64_t units = 0;
  std::u32string cps = s.toUTF32();
  for (int64_t i = 0; i < codePoints && i < static_cast<int64_t>(cps.size()); ++i) units += cps[size_t(i)] > 0xFFFF ? 2 : 1;
  return units;
}

/// The longest wait for the server to take the window off the screen as it closes.
constexpr double kHideSeconds = 0.5;

/// How long keys the input method did not answer in time are held when nothing it shows tells
/// whether it took them; then they act as delivered.
constexpr double kLateKeySeconds = 3;

bool composes(const SDL_Event& e) {
  if (e.type == SDL_TEXTEDITING) return e.edit.text[0] != 0;
  if (e.type == SDL_TEXTEDITING_EXT) return e.editExt.text && e.editExt.text[0] != 0;
  return false;
}

/// A keypad key as the window library names it (by its digit, whatever NumLock says): without
/// NumLock, the editing key it stands for; the middle key (5) does nothing. Only for the
/// library's own key events: a key read here is named by its keysym (see TypedKeyQueue.cpp).
int keypadEditingKey(int keycode) {
  switch (keycode) {
    case SDLK_KP_7: return SDLK_HOME;
    case SDLK_KP_8: return SDLK_UP;
    case SDLK_KP_9: return SDLK_PAGEUP;
    case SDLK_KP_4: return SDLK_LEFT;
    case SDLK_KP_6: return SDLK_RIGHT;
    case SDLK_KP_1: return SDLK_END;
    case SDLK_KP_2: return SDLK_DOWN;
    case SDLK_KP_3: return SDLK_PAGEDOWN;
    case SDLK_KP_0: return SDLK_INSERT;
    case SDLK_KP_PERIOD: return SDLK_DELETE;
    default: return keycode;
  }
}

/// The focused input's text length and selection: a key that changes none of them (a copy)
/// left the text as it was.
std::array<int64_t, 3> textShape() {
  auto* input = KeyboardInput::focusedTextInput();
  if (!input) return {-1, -1, -1};
  const auto begin = input->beginningOfDocument();
  const auto selected = input->selectedTextRange();
  return {input->offsetFromPosition(begin, input->endOfDocument()),
          selected ? input->offsetFromPosition(begin, selected->start()) : -1,
          selected ? input->offsetFromPosition(begin, selected->end()) : -1};
}

}  // namespace

/// A thread that wakes the main run loop (through a source) when the window's connection, or
/// our own connection to the input method or the watch for its return, has bytes to read. It is
/// armed only while the main thread sleeps in its run loop: replies to the main thread's own
/// requests, which that thread reads itself, then never wake anyone, and bytes nobody has read
/// yet are never polled again. It only looks at the descriptors: the connections are read on
/// the main thread.
class WindowHost::ConnectionWatch {
 public:
  ConnectionWatch(int descriptor, Ref<fd::RunLoopSource> source) : fd_(descriptor), source_(std::move(source)) {
    if (pipe2(interrupt_, O_CLOEXEC | O_NONBLOCK) != 0) interrupt_[0] = interrupt_[1] = -1;
    thread_ = std::thread([this] { watch(); });
  }
  ~ConnectionWatch() {
    {
      std::lock_guard lk(mutex_);
      quit_ = true;
    }
    cv_.notify_one();
    interrupt();
    thread_.join();
    for (int f : interrupt_)
      if (f >= 0) ::close(f);
  }
  /// The main thread is about to sleep, having read everything there was: wake it when the
  /// connection or one of `extra` has more.
  void arm(const std::vector<int>& extra) {
    bool changed;
    {
      std::lock_guard lk(mutex_);
      changed = extra != extra_;
      extra_ = extra;
      armed_ = true;
      // A poll already under way goes on unless it watches other descriptors.
      if (!(changed && polling_)) changed = false;
    }
    cv_.notify_one();
    if (changed) interrupt();
  }
  /// The main thread is awake and reads what comes itself.
  void disarm() {
    std::lock_guard lk(mutex_);
    armed_ = false;
  }

 private:
  void interrupt() {
    if (interrupt_[1] < 0) return;
    char c = 0;
    (void)!write(interrupt_[1], &c, 1);
  }
  void watch() {
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::unique_lock lk(mutex_);
        cv_.wait(lk, [&] { return armed_ || quit_; });
        if (quit_) return;
        polling_ = true;
        fds.assign(1, {fd_, POLLIN, 0});
        for (int f : extra_) fds.push_back({f, POLLIN, 0});
      }
      fds.push_back({interrupt_[0], POLLIN, 0});
      // Without the interrupting pipe a changed set of descriptors is taken up within 100 ms.
      int n = poll(fds.data(), interrupt_[0] >= 0 ? fds.size() : fds.size() - 1, interrupt_[0] >= 0 ? -1 : 100);
      if (n < 0 && errno != EINTR) return;
      if (fds.back().revents) {
        char drain[64];
        while (read(interrupt_[0], drain, sizeof drain) > 0) {
        }
      }
      if (fds[0].revents & POLLNVAL) return;
      bool ready = n > 0 && fds[0].revents;
      std::vector<int> lost;
      for (size_t i = 1; i + 1 < fds.size(); ++i) {
        if (fds[i].revents & (POLLNVAL | POLLERR | POLLHUP)) lost.push_back(fds[i].fd);
        else if (fds[i].revents) ready = true;
      }
      bool wake = false;
      {
        std::lock_guard lk(mutex_);
        polling_ = false;
        if (!lost.empty()) {
          // Watched no more: a closed or broken socket would stay readable for good.
          std::erase_if(extra_, [&](int f) { return std::find(lost.begin(), lost.end(), f) != lost.end(); });
          wake = armed_;
        }
        if (ready && armed_) wake = true;
        // What is there stays until the main thread reads it: wait until armed again.
        if (wake || ready) armed_ = false;
      }
      if (wake) source_->signal();
    }
  }

  int fd_;
  Ref<fd::RunLoopSource> source_;
  int interrupt_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> extra_;
  bool armed_ = false, polling_ = false, quit_ = false;
  std::thread thread_;
};

WindowHost::~WindowHost() { close(); }

bool WindowHost::open(const std::string& title, double zoom, std::string* error) {
  if (window_) return true;
  zoom_ = zoom > 0 ? zoom : 1;
  // Let quitting release the system-bus library's memory too (the host owns the process).
  SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
  // A composition comes whole in one event however long it is, not cut into pieces of 31 bytes
  // that each look like the whole.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  // Frames are drawn here and shown through the window's own framebuffer: left to itself the
  // video system would try a GPU texture behind the software renderer, and to get one it
  // destroys the window it has just shown and makes another (a flash, and a new window id).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef KD_HOST_LEAK_CHECKS
  // The display and system-bus libraries keep process-lifetime allocations we cannot free.
  __lsan::ScopedDisabler thirdPartyAllocations;
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("cannot start the video system: ") + SDL_GetError();
    return false;
  }
  // Keys reach the input method with the modifiers the server says are held, whatever keys
  // the input method kept from SDL; while our own connection to it is up, they are kept in the
  // order typed until it has answered them.
  typed_ = std::make_unique<TypedKeyQueue>();
  followServerModifiers(true, typed_.get());
  gfx::Size size = screen()->bounds().size;
  int w = static_cast<int>(std::lround(size.width * zoom_)), h = static_cast<int>(std::lround(size.height * zoom_));
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(compositor().pixelWidth()), static_cast<int>(compositor().pixelHeight()));
  }
  if (!texture_) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    if (!window_) followServerModifiers(false);  // closing turns it off only with a window
    close();
    return false;
  }
  guard_ = std::make_unique<ConnectionGuard>(window_);
  typed_->attach(window_);
  quit_ = false;
  textInput_ = false;
  SDL_StopTextInput();  // on until a responder takes text
  keyboardInput().setInputMethodReset([this] { resetInputMethod(); });
  if (int descriptor = windowConnectionDescriptor(window_); descriptor >= 0) {
    // Read in every mode the loop runs in while the window is open, nested runs included.
    connectionSource_ = fd::RunLoopSource::create(0, [this] { readConnection(); });
    watch_ = std::make_shared<ConnectionWatch>(descriptor, connectionSource_);
  }
  // Last before the loop sleeps, after every other observer's changes (the transactions').
  sleepObserver_ = fd::RunLoopObserver::create(
      fd::RunLoopEntry | fd::RunLoopBeforeWaiting | fd::RunLoopAfterWaiting | fd::RunLoopExit, true,
      std::numeric_limits<int64_t>::max(), [this](fd::RunLoopObserver&, uint32_t activity) {
        switch (activity) {
          case fd::RunLoopEntry: ++runDepth_; break;
          case fd::RunLoopExit: --runDepth_; break;
          case fd::RunLoopBeforeWaiting: beforeSleep(); break;
          default:
            if (watch_) watch_->disarm();
            break;
        }
      });
  attachToRunLoop();
  Pasteboard::setDesktopClipboard(std::make_shared<SdlClipboard>());
  present();
  return true;
}

void WindowHost::close() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) {
    Pasteboard::setDesktopClipboard(nullptr);
    keyboardInput().setInputMethodReset(nullptr);
    for (auto& e : events_) freeEvent(e);
    events_.clear();
    lateKeys_.clear();
    if (typed_) {
      typed_->disconnect();
      // Before the video system closes the connection the keys are read from.
      typed_->attach(nullptr);
    }
    watch_.reset();
    if (sleepObserver_) {
      sleepObserver_->invalidate();
      sleepObserver_ = nullptr;
    }
    inputMethodReturn_.reset();
    if (connectionSource_) {
      fd::RunLoop::mainRunLoop()->removeSource(connectionSource_, rt::String(fd::NSRunLoopCommonModes));
      connectionSource_->invalidate();
      connectionSource_ = nullptr;
    }
    if (textInput_) SDL_StopTextInput();
    textInput_ = false;
    // What the server sent so far is read first: a window another client has just destroyed
    // is known to be gone before it is taken down.
    if (guard_ && !guard_->lost()) SDL_PumpEvents();
    // A destroyed window may still be marked shown (its state, deleted with it, reads as
    // shown), and destroying a window marked shown waits for the server to say it is hidden:
    // for a window that is gone, or a server that stopped answering, that wait never ends.
    if (!guard_ || guard_->hide(window_, kHideSeconds)) {
      SDL_DestroyWindow(window_);
      guard_.reset();
      followServerModifiers(false);
      // Quitting whole also closes the system-bus connection the video system opened.
      SDL_Quit();
    } else {
      // The video system is left as it is, for the process's end.
      guard_.reset();
      followServerModifiers(false);
    }
  }
  typed_.reset();
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

gfx::Point WindowHost::toPoints(int x, int y) const { return {x / zoom_, y / zoom_}; }

void WindowHost::attachToRunLoop() {
  // Again on every run: a test's reset of the main loop drops what was added to it.
  auto loop = fd::RunLoop::mainRunLoop();
  if (connectionSource_) loop->addSource(connectionSource_, rt::String(fd::NSRunLoopCommonModes));
  if (sleepObserver_) loop->addObserver(sleepObserver_, rt::String(fd::NSRunLoopCommonModes));
}

void WindowHost::beforeSleep() {
  if (!window_) return;
  // Whatever this turn changed (a timer's frame, a block's) is shown before the loop sleeps, not
  // when the next event happens to come; within the handling of events the pump shows it.
  if (!pumping_) present();
  // Showing talks to the server, whose answers can bring events along: everything is read now,
  // so that the watch below need only wait for what comes next.
  readConnection();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || (typed_ && typed_->hasBuffered())) {
    connectionSource_ ? connectionSource_->signal() : fd::RunLoop::mainRunLoop()->wakeUp();
    return;
  }
  auto loop = fd::RunLoop::mainRunLoop();
  // A run of the host's that is in a mode no longer asked for returns, to run in the new one.
  if (hostRun_ && runDepth_ == hostRunDepth_ && !(loop->currentMode() == loop->runMode())) loop->stop();
  if (!watch_) return;
  std::vector<int> extra;
  // Our own connection to the input method, while up: answers to keys come whenever.
  if (int own = typed_ ? typed_->descriptor() : -1; own >= 0) extra.push_back(own);
  if (inputMethodReturn_) extra.push_back(inputMethodReturn_->descriptor());
  watch_->arm(extra);
}

void WindowHost::present() {
  if (!texture_ || presenting_) return;
  presenting_ = true;
  bool drew = renderFrame();
  presenting_ = false;
  if (!drew && shown_ > 0) return;
  // Cairo's premultiplied native ARGB is what the texture takes.
  SDL_UpdateTexture(texture_, nullptr, compositor().pixels(), static_cast<int>(compositor().bytesPerRow()));
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  ++shown_;
}

bool WindowHost::pump() {
  if (!window_) return false;
  const bool outerPump = std::exchange(pumping_, true);
  readConnection();
  takeQueuedEvents();
  if (typed_) {
    typed_->read(events_);
    followInputMethod();
  }
  if (!lateKeys_.empty() && dispatch::realUptime() >= lateKeysSince_ + kLateKeySeconds) {
    keyboardInput().beginBatch();
    releaseLateKeys();
    keyboardInput().endBatch();
  }
  // Keys go to the input method as their turn nears; a key it has not answered holds up what
  // comes after it.
  auto next = [&] {
    if (typed_) typed_->handOver(events_, textInput_);
    return !events_.empty() && (!typed_ || typed_->ready(events_.front())) && !commitWaits();
  };
  if (next()) {
    // Everything that waits is applied before one layout and one frame, in order, each key and
    // text as if alone.
    keyboardInput().beginBatch();
    do {
      SDL_Event e = events_.front();
      events_.pop_front();
      handleEvent(e);
      freeEvent(e);
      followTextInput(false);
    } while (next());
    keyboardInput().endBatch();
  }
  followTextInput();
  present();
  pumping_ = outerPump;
  return !quit_;
}

bool WindowHost::compositionComes() const {
  for (const SDL_Event& e : events_) {
    if (typed_ && !typed_->ready(e)) return false;
    if (e.type == SDL_TEXTEDITING || e.type == SDL_TEXTEDITING_EXT) return true;
  }
  return false;
}

bool WindowHost::commitWaits() const {
  // Our own connection only: the input method sends what a key made before its answer to that
  // key, so once the key is answered everything the commit came with has been read. A key not
  // handed over yet made nothing (it waits for the commit to be handled); one never answered
  // is given up on, which answers it.
  if (composition_.empty() || !ownInputMethod() || events_.empty() || events_.front().type != SDL_TEXTINPUT) return false;
  for (auto it = events_.begin() + 1; it != events_.end(); ++it) {
    if (!typed_->ready(*it)) return typed_->awaitsAnswer(*it);
    if (it->type == SDL_TEXTEDITING || it->type == SDL_TEXTEDITING_EXT) return false;
  }
  return false;
}

void WindowHost::typeBesideComposition(const std::string& utf8) {
  // Typing replaces the marked text; the composition goes on unless the input method says more.
  // Only ibus, through our own connection, is known to say when a composition changes or ends
  // after a commit; what the window library delivers is taken as it was: a commit ends the
  // composition.
  typeText(rt::String(std::string_view(utf8)));
  if (!ownInputMethod() || composition_.empty() || compositionComes()) return;
  std::string kept = composition_;
  compose(kept.c_str(), compositionStart_, compositionLength_);
}

void WindowHost::compose(const char* utf8, int start, int length) {
  composition_ = utf8;
  compositionStart_ = start;
  compositionLength_ = length;
  rt::String text{std::string_view(utf8)};
  // SDL counts in characters; a length below zero (as whole compositions come) selects nothing.
  uint64_t at = utf16Offset(text, start);
  uint64_t to = length > 0 ? utf16Offset(text, int64_t(start) + length) : at;
  keyboardInput().compose(text, {at, to > at ? to - at : 0});
}

void WindowHost::takeQueuedEvents() {
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) events_.push_back(e);
}

void WindowHost::holdLateKey(const SDL_Event& e) {
  SDL_Event held = e;
  held.type = e.type == lateTextEvent() ? SDL_TEXTINPUT : SDL_KEYDOWN;
  if (lateKeys_.empty()) lateKeysSince_ = dispatch::realUptime();
  lateKeys_.push_back(held);
}

void WindowHost::settleLateKeys(const SDL_Event& e) {
  if (lateKeys_.empty()) return;
  const bool keyText = e.type == SDL_TEXTINPUT && afterKey_;
  if (composes(e) || (e.type == SDL_TEXTINPUT && !keyText)) {
    // The input method composed or committed since: it took them.
    dropLateKeys();
  } else if (e.type == SDL_KEYDOWN || keyText) {
    // A later key was answered in time, so the input method has caught up with the late ones,
    // and what it made of them came before that answer: it is among the events read with it.
    if (std::any_of(events_.begin(), events_.end(), composes)) dropLateKeys();
    else releaseLateKeys();
  }
}

void WindowHost::dropLateKeys() {
  fd::NSLog("input method: %d events of keys it answered late were its own", int(lateKeys_.size()));
  lateKeys_.clear();
}

void WindowHost::releaseLateKeys() {
  fd::NSLog("input method: %d events of keys it answered late act as delivered", int(lateKeys_.size()));
  auto held = std::exchange(lateKeys_, {});
  for (const auto& k : held) handleEvent(k);
}

void WindowHost::typedKey(const SDL_Event& e) {
  const bool composing = typed_->composing();
  TypedKeyQueue::Key key = typed_->take(e);
  if (!composing && typed_->composing()) sequenceAfterTyping_ = typedLast_;
  if (key.taken || key.release) return;
  if (key.hasKey && (key.key.mod & KMOD_CTRL) && ownInputMethod() && !composition_.empty()) shortcutBesideComposition(key.key);
  else if (key.hasKey) actingKey(key.key);
  // A shortcut the input method left during a sequence composed here: the sequence goes on
  // unless the shortcut ends it, and then the input method is reset with it.
  if (key.besideSequence && shortcutEndsSequence(key.key)) typed_->reset();
  // Text typed while nothing takes it goes nowhere, as with the library's own text input.
  if (!key.text.empty() && textInput_) {
    typeBesideComposition(key.text);
    if (!key.composed) typedLast_ = true;
  }
}

void WindowHost::shortcutBesideComposition(const SDL_Keysym& key) {
  // The composition is the input method's, not the text's: the shortcut acts on the text beside
  // it (a paste goes in at the caret), and it goes on being shown there unless the shortcut
  // ends it: then the input method is reset, and what it composed is dropped.
  const std::string kept = std::exchange(composition_, {});
  const int start = compositionStart_, length = compositionLength_;
  keyboardInput().compose(rt::String(), {0, 0});
  actingKey(key);
  if (shortcutEndsSequence(key)) {
    typed_->reset();
    return;
  }
  compose(kept.c_str(), start, length);
}

void WindowHost::actingKey(const SDL_Keysym& key) {
  const auto before = textShape();
  keyDown(key.sym, key.mod);
  if (textShape() != before) typedLast_ = false;
}

bool WindowHost::shortcutEndsSequence(const SDL_Keysym& key) const {
  switch (key.sym) {
    // It moved the caret (by word, to an end; extending the selection or not) or deleted from it.
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_BACKSPACE:
    case SDLK_DELETE: return true;
    default: break;
  }
  // One that leaves text selected (select all) ends a sequence begun right after a typed
  // character, and leaves one begun after an editing key or a paste going on. Others (a copy, a
  // paste, a cut) leave it going on.
  auto* input = KeyboardInput::focusedTextInput();
  auto selected = input ? input->selectedTextRange() : nullptr;
  if (!selected) return true;
  return !selected->isEmpty() && sequenceAfterTyping_;
}

void WindowHost::followInputMethod() {
  if (typed_->cameUp() && textInput_ && ownInputMethod()) {
    // Ours came up by itself (fcitx5 started, or answered at last): it takes the keys read from
    // now on, and the library's text input stops (the text events it has queued taken first).
    fd::NSLog("input method: connected");
    takeQueuedEvents();
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    typed_->focusIn();
    imeRect_ = gfx::RectZero;  // the candidates placed again
  }
  if (!textInput_ || ownInputMethod()) {
    // One that answers again after it stopped a while: the candidates are placed again.
    if (watchingForReturn_ && ownInputMethod()) imeRect_ = gfx::RectZero;
    inputMethodReturn_.reset();
    watchingForReturn_ = false;
    return;
  }
  // Our connection was lost (or given up on, or never had) while text is edited.
  typePlainKeys();
  // The input method started (again: a restart puts it on a new bus): ours takes over.
  if (!std::exchange(watchingForReturn_, true)) {
    // What it was composing, it can no longer change or end: it stays as shown, typed, before
    // the keys that wait (which are typed as they are from now on).
    if (!composition_.empty()) typeText(rt::String(std::string_view(std::exchange(composition_, {}))));
    inputMethodReturn_ = InputMethodReturn::watch(inputMethodAddressFile());
    // One that came back before the watch began (a restart as quick as our noticing the loss).
    if (typed_->publishedAnew()) connectInputMethodAgain();
  } else if (inputMethodReturn_ && inputMethodReturn_->written()) {
    connectInputMethodAgain();
  }
}

void WindowHost::typePlainKeys() {
  if (!typed_ || !typed_->typesWithoutConnection()) {
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    return;
  }
  // The queue types them: the library's text input, were it on, would type each key twice.
  if (SDL_IsTextInputActive()) {
    takeQueuedEvents();
    SDL_StopTextInput();
  }
}

void WindowHost::connectInputMethodAgain() {
  // Stopping the library's text input drops the text events it still has queued: they are
  // taken first, to be handled in their turn; keys read from now on wait for our input method.
  takeQueuedEvents();
  if (!typed_->connect()) return typePlainKeys();
  fd::NSLog("input method: connected again");
  inputMethodReturn_.reset();
  if (SDL_IsTextInputActive()) SDL_StopTextInput();
  typed_->focusIn();
  imeRect_ = gfx::RectZero;  // the candidates placed again
}

void WindowHost::handleEvent(const SDL_Event& e) {
  if (typed_ && typed_->isKey(e)) return typedKey(e);
  if (e.type == lateKeyDownEvent() || e.type == lateTextEvent()) return holdLateKey(e);
  settleLateKeys(e);
  afterKey_ = e.type == SDL_KEYDOWN;
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != SDL_GetWindowID(window_)) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) shown_ = 0;  // show the frame again
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focusChanged(false);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focusChanged(true);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && !tracking_) {
        touchWindow_ = windowAt(toPoints(e.button.x, e.button.y));
        if (touchWindow_) {
          tracking_ = true;
          touch_ = TouchInput(touchWindow_).down(
              touchWindow_->convertPointFromWindow(toPoints(e.button.x, e.button.y), nullptr));
        }
      }
      break;
    case SDL_MOUSEMOTION:
      if (tracking_ && touchWindow_)
        TouchInput(touchWindow_).move(touch_, touchWindow_->convertPointFromWindow(toPoints(e.motion.x, e.motion.y), nullptr));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && tracking_ && touchWindow_) {
        TouchInput(touchWindow_).move(touch_, touchWindow_->convertPointFromWindow(toPoints(e.button.x, e.button.y), nullptr));
        TouchInput(touchWindow_).up(touch_);
        tracking_ = false;
        touch_ = nullptr;
        touchWindow_ = nullptr;
      }
      break;
    case SDL_MOUSEWHEEL: {
      if (tracking_) break;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      gfx::Point from = toPoints(x, y);
      gfx::Point to{from.x - e.wheel.x * 40.0, from.y + e.wheel.y * 40.0};
      drag(from, to, 0.1);
      break;
    }
    case SDL_TEXTINPUT:
      typeBesideComposition(e.text.text);
      // A key's own character (the input method's commits come for no window).
      if (e.text.windowID != 0) typedLast_ = true;
      break;
    case SDL_TEXTEDITING:
      if (composition_.empty() && e.edit.text[0]) sequenceAfterTyping_ = typedLast_;
      compose(e.edit.text, e.edit.start, e.edit.length);
      break;
    case SDL_TEXTEDITING_EXT:
      if (composition_.empty() && composes(e)) sequenceAfterTyping_ = typedLast_;
      compose(e.editExt.text ? e.editExt.text : "", e.editExt.start, e.editExt.length);
      break;
    case SDL_KEYDOWN: {
      // The library's NumLock is the one the key came with (see HostModifiers.h): without it, a
      // keypad key edits, and with it types its digit, which its text event brings.
      SDL_Keysym key = e.key.keysym;
      if (!(key.mod & KMOD_NUM)) key.sym = keypadEditingKey(key.sym);
      // A shortcut the input method hands back while it composes (fcitx5 leaves a paste after a
      // dead key) acts beside its composition, as one it leaves does.
      if ((key.mod & KMOD_CTRL) && ownInputMethod() && !composition_.empty()) shortcutBesideComposition(key);
      else actingKey(key);
      break;
    }
    default: break;
  }
}

void WindowHost::keyDown(int keycode, uint16_t modifiers) {
  KeyPress k;
  if (modifiers & KMOD_SHIFT) k.modifiers |= KeyModifierShift;
  if (modifiers & KMOD_CTRL) k.modifiers |= KeyModifierControl;
  if (modifiers & KMOD_ALT) k.modifiers |= KeyModifierAlternate;
  switch (keycode) {
    case SDLK_LEFT: k.key = Key::Left; break;
    case SDLK_RIGHT: k.key = Key::Right; break;
    case SDLK_UP: k.key = Key::Up; break;
    case SDLK_DOWN: k.key = Key::Down; break;
    case SDLK_HOME: k.key = Key::Home; break;
    case SDLK_END: k.key = Key::End; break;
    case SDLK_PAGEUP: k.key = Key::PageUp; break;
    case SDLK_PAGEDOWN: k.key = Key::PageDown; break;
    case SDLK_BACKSPACE: k.key = Key::Backspace; break;
    case SDLK_DELETE: k.key = Key::Delete; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: k.key = Key::Return; break;
    case SDLK_TAB: k.key = Key::Tab; break;
    case SDLK_ESCAPE: k.key = Key::Escape; break;
    case SDLK_INSERT: k.key = Key::Insert; break;
    case SDLK_F6: k.key = Key::Shake; break;
    default:
      // Characters come as text; with Ctrl they are shortcuts.
      if (!(k.modifiers & KeyModifierControl) || keycode <= 0 || keycode >= 0x80) return;
      k.key = Key::Character;
      k.character = static_cast<char32_t>(keycode);
      break;
  }
  pressKey(k);
}

void WindowHost::readConnection() {
  if (!window_) return;
  // SDL reads every event the server sent, in order (keyboard-mapping changes among the key
  // presses), and looks each key up as it reads it: the sooner after the press, the surer the
  // mapping is still the one it was pressed with.
  SDL_PumpEvents();
  if (typed_) typed_->placeSwallowedKeys();
}

void WindowHost::focusChanged(bool focused) {
  if (ownInputMethod() && textInput_) focused ? typed_->focusIn() : typed_->focusOut();
  auto app = Application::sharedApplication();
  if (!focused && app->applicationState() == ApplicationState::Active) {
    resignedWithFocus_ = true;
    app->resignActive();
  } else if (focused && resignedWithFocus_) {
    resignedWithFocus_ = false;
    app->becomeActive();
  }
}

void WindowHost::resetInputMethod() {
  composition_.clear();
  if (!textInput_) return;
  imeRect_ = gfx::RectZero;  // placed again
  if (ownInputMethod()) {
    // Keys typed after what ended the composition are handed over once it has been handled
    // (unless it was a key itself, as keys are handed over ahead of their turn): the input
    // method resets before it sees them.
    typed_->reset();
    return;
  }
  // Plain keys typed here: no input method composes.
  if (!SDL_IsTextInputActive()) return;
  // Stopping text input makes the input method drop its composition, and SDL drops the text
  // events still queued with it: they are taken first, to be handled in their turn.
  takeQueuedEvents();
  SDL_StopTextInput();
  SDL_StartTextInput();
}

void WindowHost::followTextInput(bool placeCandidates) {
  keyboardInput().followFocus();
  bool wants = KeyboardInput::focusedTextInput() != nullptr;
  if (wants != textInput_) {
    textInput_ = wants;
    composition_.clear();
    if (wants) {
      // Our own connection to the input method when it can be had (found again each time text
      // input starts), else plain keys: ours, or the library's for fcitx.
      if (typed_ && typed_->connect()) typed_->focusIn();
      else typePlainKeys();
    } else {
      if (ownInputMethod()) typed_->focusOut();
      if (SDL_IsTextInputActive()) {
        takeQueuedEvents();  // text already typed goes to the next responder that takes it
        SDL_StopTextInput();
      }
    }
    imeRect_ = gfx::RectZero;
  }
  if (!textInput_ || !placeCandidates) return;
  auto caret = keyboardInput().caretRectOnScreen();
  if (!caret || *caret == imeRect_) return;
  imeRect_ = *caret;
  SDL_Rect r{static_cast<int>(std::lround(caret->origin.x * zoom_)), static_cast<int>(std::lround(caret->origin.y * zoom_)),
             std::max(1, static_cast<int>(std::lround(caret->size.width * zoom_))),
             std::max(1, static_cast<int>(std::lround(caret->size.height * zoom_)))};
  if (ownInputMethod()) typed_->setCaret(r.x, r.y, r.w, r.h);
  else if (SDL_IsTextInputActive()) SDL_SetTextInputRect(&r);
}

uint64_t WindowHost::run(double seconds) {
  double end = dispatch::realUptime() + seconds;
  uint64_t before = shown_;
  auto loop = fd::RunLoop::mainRunLoop();
  attachToRunLoop();
  const bool outerRun = std::exchange(hostRun_, true);
  const int outerDepth = std::exchange(hostRunDepth_, runDepth_ + 1);
  while (pump() && dispatch::realUptime() < end) {
    // The loop sleeps until the connection (or the input method's bus) has something or a
    // source, timer or block is due; what a turn changed is shown before it sleeps again. It
    // returns when events were read, to handle them all before one frame, or when the mode
    // asked for changed (tracking while the content is dragged).
    // Other window systems (no connection watched) are asked every frame.
    double wait = std::max(end - dispatch::realUptime(), 0.0);
    if (!lateKeys_.empty()) wait = std::clamp(lateKeysSince_ + kLateKeySeconds - dispatch::realUptime(), 0.0, wait);
    if (double due = typed_ ? typed_->deadline() : 0; due > 0) wait = std::clamp(due - dispatch::realUptime(), 0.0, wait);
    loop->runInMode(loop->runMode(), watch_ ? wait : std::min(wait, 1.0 / 60), true);
  }
  hostRun_ = outerRun;
  hostRunDepth_ = outerDepth;
  return shown_ - before;
}

uint32_t WindowHost::windowPixel(int x, int y) const {
  if (!renderer_) return 0;
  uint32_t pixel = 0;
  SDL_Rect r{x, y, 1, 1};
  if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return 0;
  return pixel;
}

}  // namespace ui

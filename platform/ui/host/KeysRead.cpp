#include "platform/ui/host/KeysRead.h"

#include <X11/Xlibint.h>

#include <algorithm>
#include <mutex>

#include "platform/foundation/Log.h"

namespace ui {

namespace {

// A window is typed into at human speed: more keys than this read and never handed on means
// they are not coming (events of a window the library no longer reads); the oldest go.
constexpr size_t kMostKept = 512;

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

/// Xlib calls a display's converters with the display alone: the follower of each display, and
/// the converters it took over, are found here. Guarded: followers come and go on the main
/// thread while any thread may read a connection.
struct Followers {
  std::mutex mutex;
  struct Entry {
    Display* display;
    KeysRead* follower;
    WireToEvent previous[2];  // KeyPress, KeyRelease
  };
  std::vector<Entry> entries;
};

Followers& followers() {
  static Followers shared;
  return shared;
}

Bool keyRead(Display* display, XEvent* event, xEvent* wire) {
  WireToEvent previous = nullptr;
  KeysRead* follower = nullptr;
  {
    Followers& all = followers();
    std::lock_guard lock(all.mutex);
    const int index = (wire->u.u.type & 0x7f) == KeyRelease ? 1 : 0;
    for (auto& entry : all.entries) {
      if (entry.display != display) continue;
      previous = entry.previous[index];
      follower = entry.follower;
    }
  }
  // Xlib's own converter while a follower is being set up or taken down.
  if (!previous) previous = _XWireToEvent;
  const Bool keep = previous(display, event, wire);
  if (keep && follower && (event->type == KeyPress || event->type == KeyRelease)) follower->read(event->xkey);
  return keep;
}

bool same(const XKeyEvent& a, const XKeyEvent& b) {
  return a.type == b.type && a.serial == b.serial && a.time == b.time && a.keycode == b.keycode && a.state == b.state &&
         a.window == b.window;
}

}  // namespace

std::unique_ptr<KeysRead> KeysRead::follow(Display* display, Window window) {
  if (!display) return nullptr;
  Followers& all = followers();
  std::unique_ptr<KeysRead> self(new KeysRead(display, window));
  {
    std::lock_guard lock(all.mutex);
    for (const auto& entry : all.entries)
      if (entry.display == display) return nullptr;
    all.entries.push_back({display, nullptr, {nullptr, nullptr}});
  }
  // Set with the display's lock, which the converters run under: ours is not held meanwhile.
  WireToEvent press = XESetWireToEvent(display, KeyPress, keyRead);
  WireToEvent release = XESetWireToEvent(display, KeyRelease, keyRead);
  std::lock_guard lock(all.mutex);
  for (auto& entry : all.entries) {
    if (entry.display != display) continue;
    entry.follower = self.get();
    entry.previous[0] = press;
    entry.previous[1] = release;
  }
  return self;
}

KeysRead::~KeysRead() {
  Followers& all = followers();
  WireToEvent previous[2] = {nullptr, nullptr};
  {
    std::lock_guard lock(all.mutex);
    for (auto& entry : all.entries) {
      if (entry.follower != this) continue;
      entry.follower = nullptr;
      previous[0] = entry.previous[0];
      previous[1] = entry.previous[1];
    }
  }
  if (previous[0]) XESetWireToEvent(display_, KeyPress, previous[0]);
  if (previous[1]) XESetWireToEvent(display_, KeyRelease, previous[1]);
  std::lock_guard lock(all.mutex);
  std::erase_if(all.entries, [&](const Followers::Entry& entry) { return entry.display == display_; });
}

void KeysRead::read(const XKeyEvent& e) {
  if (e.window != window_ || e.keycode == 0) return;
  if (read_.size() >= kMostKept) {
    fd::NSLog("keys read: %zu key events never handed on; the oldest is dropped", read_.size());
    read_.pop_front();
  }
  read_.push_back(e);
}

std::vector<XKeyEvent> KeysRead::swallowedBefore(const XKeyEvent& handed) {
  std::vector<XKeyEvent> before;
  for (auto it = read_.begin(); it != read_.end(); ++it) {
    if (!same(*it, handed)) continue;
    before.assign(read_.begin(), it);
    read_.erase(read_.begin(), it + 1);
    break;
  }
  return before;
}

std::vector<XKeyEvent> KeysRead::swallowed() {
  std::vector<XKeyEvent> all(read_.begin(), read_.end());
  read_.clear();
  return all;
}

}  // namespace ui

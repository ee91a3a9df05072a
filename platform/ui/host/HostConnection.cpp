#include "platform/ui/host/HostConnection.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

#include "platform/foundation/Log.h"

namespace ui {

namespace {

Display* displayOf(SDL_Window* window, Window* id = nullptr) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (id) *id = info.info.x11.window;
  return info.info.x11.display;
}

// Xlib's handlers are the process's, not a connection's. Its default ones end the process
// from inside whatever call met the error, while media threads still run: these log and
// return, and a broken connection is then left to its own exit handler.
int logError(Display*, XErrorEvent* e) {
  fd::NSLog("X error %d on request %d.%d (resource 0x%lx)", int(e->error_code), int(e->request_code),
            int(e->minor_code), static_cast<unsigned long>(e->resourceid));
  return 0;
}

int logBrokenConnection(Display* display) {
  fd::NSLog("the connection to the X server %s broke", DisplayString(display));
  return 0;
}

void quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace

int windowConnectionDescriptor(SDL_Window* window) {
  Display* display = displayOf(window);
  return display ? ConnectionNumber(display) : -1;
}

ConnectionGuard::ConnectionGuard(SDL_Window* window) {
  Window id = 0;
  Display* display = displayOf(window, &id);
  if (!display) return;
  display_ = display;
  window_ = id;
  XSetErrorHandler(logError);
  XSetIOErrorHandler(logBrokenConnection);
  // Returning from here leaves the connection marked broken: later calls on it return at once.
  XSetIOErrorExitHandler(display, [](Display*, void* guard) { broke(guard); }, this);
  // The window system's own events show the window's destruction; they go no further.
  SDL_GetEventFilter(&previousFilter_, &previousFilterData_);
  SDL_SetEventFilter(filter, this);
  previousWindowSystemEvents_ = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

ConnectionGuard::~ConnectionGuard() {
  if (!display_) return;
  auto* display = static_cast<Display*>(display_);
  // Errors of requests made so far (taking down a window another client has destroyed) come
  // here, not to the handler the video system puts back as it quits.
  if (!lost_) XSync(display, False);
  SDL_EventState(SDL_SYSWMEVENT, previousWindowSystemEvents_);
  SDL_SetEventFilter(previousFilter_, previousFilterData_);
  // The connection may still break while the window is taken down: quietly.
  XSetIOErrorExitHandler(display, [](Display*, void*) {}, nullptr);
}

void ConnectionGuard::broke(void* guard) {
  auto* self = static_cast<ConnectionGuard*>(guard);
  if (self->lost_.exchange(true)) return;
  quit();
}

bool ConnectionGuard::hide(SDL_Window* window, double seconds) {
  if (!display_) return true;
  if (windowGone()) return false;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) return true;
  auto* display = static_cast<Display*>(display_);
  // Withdrawn, as the video system would: the window manager lets it go too.
  XWithdrawWindow(display, window_, DefaultScreen(display));
  XFlush(display);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The video system reads the unmapping (and anything before it) and marks the window hidden.
  while (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) {
    if (windowGone()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      fd::NSLog("the X server did not hide the window within %.1f s", seconds);
      return false;
    }
    if (XEventsQueued(display, QueuedAlready) == 0) {
      pollfd in{ConnectionNumber(display), POLLIN, 0};
      poll(&in, 1, static_cast<int>(left.count()));
    }
    SDL_PumpEvents();
  }
  return true;
}

int ConnectionGuard::filter(void* guard, SDL_Event* event) {
  auto* self = static_cast<ConnectionGuard*>(guard);
  if (event->type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* msg = event->syswm.msg;
    if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify &&
        msg->msg.x11.event.xdestroywindow.window == self->window_) {
      fd::NSLog("the window was destroyed by another client");
      self->destroyed_ = true;
      quit();
    }
  }
  // The filter already in place (the host's, following the held modifiers) sees every event too;
  // the window system's own events go no further than the filters.
  int keep = self->previousFilter_ ? self->previousFilter_(self->previousFilterData_, event) : 1;
  return event->type == SDL_SYSWMEVENT ? 0 : keep;
}

}  // namespace ui

#include "platform/ui/host/InputMethodReturn.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace ui {

std::unique_ptr<InputMethodReturn> InputMethodReturn::watch(const std::string& addressFile) {
  const size_t slash = addressFile.rfind('/');
  if (slash == std::string::npos || slash + 1 == addressFile.size()) return nullptr;
  const std::string folder = slash == 0 ? "/" : addressFile.substr(0, slash);
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  // Written in place, or written beside and renamed over it.
  if (inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InputMethodReturn>(new InputMethodReturn(fd, addressFile.substr(slash + 1)));
}

InputMethodReturn::~InputMethodReturn() { ::close(fd_); }

bool InputMethodReturn::written() {
  bool ours = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.len > 0 && at + static_cast<ssize_t>(sizeof(inotify_event) + event.len) <= n &&
          std::strncmp(name, name_.c_str(), event.len) == 0 && strnlen(name, event.len) == name_.size())
        ours = true;
      // A full queue loses events: the file may have been written among them.
      if (event.mask & IN_Q_OVERFLOW) ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return ours;
}

}  // namespace ui

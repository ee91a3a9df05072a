#include "platform/ui/host/InputMethodReturn.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ui {

namespace {

// In the file's own folder: the file written in place, or written beside and renamed over it.
// In a folder above it: the next folder down made, or moved into place. Either: the folder
// itself removed or moved away, after which the nearest folder left is watched instead.
constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kAboveEvents = IN_CREATE | IN_MOVED_TO | kSelfGone;
constexpr uint32_t kFolderEvents = kAboveEvents | IN_CLOSE_WRITE;

// Folders made one inside another faster than we follow are found by looking; a path made and
// removed over and over stops the descent after this many steps, until its next event.
constexpr int kMostSteps = 64;

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

}  // namespace

std::unique_ptr<InputMethodReturn> InputMethodReturn::watch(const std::string& addressFile) {
  if (addressFile.empty() || addressFile.back() == '/') return nullptr;
  std::error_code error;
  std::string file = std::filesystem::absolute(addressFile, error).lexically_normal().string();
  if (error || file.empty() || file.back() == '/') return nullptr;
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<InputMethodReturn> self(new InputMethodReturn(fd, std::move(file)));
  // A file already there when the watch begins is not news: the caller has read it.
  self->watchDeepest();
  if (self->watch_ < 0) return nullptr;
  return self;
}

InputMethodReturn::~InputMethodReturn() { ::close(fd_); }

std::string InputMethodReturn::nextOnPath() const {
  const size_t from = folder_ == "/" ? 1 : folder_.size() + 1;
  return file_.substr(0, file_.find('/', from));
}

bool InputMethodReturn::watchDeepest() {
  const std::string home = parentOf(file_);
  for (int step = 0; step < kMostSteps; ++step) {
    std::string folder = home;
    while (folder != "/" && !isFolder(folder)) folder = parentOf(folder);
    if (folder != folder_ || watch_ < 0) {
      if (watch_ >= 0) inotify_rm_watch(fd_, watch_);
      folder_ = folder;
      watch_ = inotify_add_watch(fd_, folder_.c_str(), folder_ == home ? kFolderEvents : kAboveEvents);
      if (watch_ < 0) return false;
    }
    if (folder_ == home) return access(file_.c_str(), F_OK) == 0;
    // Made before the watch was in place: nothing will tell of it.
    if (!isFolder(nextOnPath())) return false;
  }
  return false;
}

bool InputMethodReturn::written() {
  bool told = false;
  // Each move of the watch is read after too: a folder made in the new one meanwhile, and the
  // end of the watch given up, which would leave the descriptor readable.
  for (int step = 0; step < kMostSteps; ++step) {
    const bool inItsFolder = folder_ == parentOf(file_);
    const std::string next = nextOnPath();
    const std::string name = next.substr(next.rfind('/') + 1);
    bool moved = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* named = buffer + at + sizeof(inotify_event);
        const bool whole = at + static_cast<ssize_t>(sizeof(inotify_event) + event.len) <= n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if (event.mask & IN_Q_OVERFLOW) {
          // A full queue loses events: the file may have been written among them, or the path
          // made further down.
          told = told || inItsFolder;
          moved = true;
          continue;
        }
        // Events of a watch given up (the folder followed down from) are old news.
        if (event.wd != watch_) continue;
        if (event.mask & (kSelfGone | IN_IGNORED)) {
          moved = true;
          continue;
        }
        if (whole && event.len > 0 && strnlen(named, event.len) == name.size() &&
            std::strncmp(named, name.c_str(), name.size()) == 0) {
          if (inItsFolder) told = true;
          else moved = true;
        }
      }
    }
    if (!moved) break;
    // Watched again from the deepest folder there is: gone (the folder removed) or further down
    // (the next one made). The watch of a folder moved away would still follow it.
    if (watch_ >= 0) inotify_rm_watch(fd_, watch_);
    watch_ = -1;
    told = watchDeepest() || told;
  }
  return told;
}

}  // namespace ui

#pragma once
// Watches for the desktop's input method to come (back) once our connection to it is lost or
// could not be had: the input method writes its address file anew each time it starts (a
// restart moves it to a new bus), so the folder of that file is watched, and its descriptor
// becomes readable when the file is written. Where that folder does not exist yet (the input
// method never ran for this user), the nearest folder on its path that does is watched, and the
// watch follows the path down as the folders are made. Main thread only.
#include <memory>
#include <string>

namespace ui {

class InputMethodReturn {
 public:
  /// Watches for `addressFile` to be written; null when it cannot be watched (no file is
  /// named, or no folder on its path can be).
  static std::unique_ptr<InputMethodReturn> watch(const std::string& addressFile);
  ~InputMethodReturn();
  InputMethodReturn(const InputMethodReturn&) = delete;
  InputMethodReturn& operator=(const InputMethodReturn&) = delete;

  /// Readable when something happened in the folder watched.
  int descriptor() const { return fd_; }
  /// Whether the address file was written, moved into place or made since asked last (takes
  /// what the folder told, so that the descriptor is not readable for it again). A watch that
  /// follows the path down answers true when it reaches a folder where the file already is.
  bool written();

 private:
  InputMethodReturn(int fd, std::string file) : fd_(fd), file_(std::move(file)) {}
  /// Watches the deepest folder on the file's path that exists (following it down through
  /// folders made meanwhile); answers whether the file is there once its own folder is reached.
  bool watchDeepest();
  /// The folder on the file's path below the one watched (the file itself at the end).
  std::string nextOnPath() const;

  int fd_;
  std::string file_;
  std::string folder_;  // the folder watched: the file's own, or one above it
  int watch_ = -1;
};

}  // namespace ui

#pragma once
// Watches for the desktop's input method to come back once our connection to it is lost or
// could not be had: the input method writes its address file anew each time it starts (a
// restart moves it to a new bus), so the folder of that file is watched, and its descriptor
// becomes readable when the file is written. Main thread only.
#include <memory>
#include <string>

namespace ui {

class InputMethodReturn {
 public:
  /// Watches the folder of `addressFile`; null when it cannot be watched (no file is named, or
  /// its folder is missing).
  static std::unique_ptr<InputMethodReturn> watch(const std::string& addressFile);
  ~InputMethodReturn();
  InputMethodReturn(const InputMethodReturn&) = delete;
  InputMethodReturn& operator=(const InputMethodReturn&) = delete;

  /// Readable when something happened in the folder.
  int descriptor() const { return fd_; }
  /// Whether the address file was written, moved into place or made since asked last (takes
  /// what the folder told, so that the descriptor is not readable for it again).
  bool written();

 private:
  InputMethodReturn(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  std::string name_;  // the file's name within the folder
};

}  // namespace ui

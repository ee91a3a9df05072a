#pragma once
// A GTK 3 text view in a window of its own on the test's display, typed into beside the lab's
// window: what it types for keys, with the input method the test set up, is what a desktop
// user expects the lab to type. Its text is written to a file whenever it changes (the marked
// text an input method shows is not part of it); SIGUSR1 empties it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace testsupport {

class GtkTextViewBeside {
 public:
  static constexpr const char* kScript = R"(import os, signal, sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, GLib
out = sys.argv[2]
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(360, 160)
view = Gtk.TextView()
window.add(view)
text = view.get_buffer()
def save(*_):
    start, end = text.get_bounds()
    with open(out + '.new', 'w', encoding='utf-8') as f:
        f.write(text.get_text(start, end, True))
    os.replace(out + '.new', out)
def clear():
    text.set_text('')
    save()
    return GLib.SOURCE_CONTINUE
text.connect('changed', save)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, clear)
window.connect('destroy', Gtk.main_quit)
window.show_all()
save()
Gtk.main()
)";

  /// Whether the view can be had here (python3's GTK 3 bindings).
  static bool installed() {
    return std::system("/usr/bin/python3 -c \"import gi; gi.require_version('Gtk', '3.0')\" > /dev/null 2>&1") == 0;
  }

  /// Starts the view titled `title`, GTK's input-method module chosen by `imModule` (as
  /// GTK_IM_MODULE chooses it).
  GtkTextViewBeside(const std::string& title, const std::string& imModule) : title_(title) {
    folder_ = std::filesystem::temp_directory_path() / ("kd-gtk-view-" + std::to_string(getpid()) + "-" + title);
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "view.py") << kScript;
    const std::string line = "GTK_IM_MODULE=" + imModule + " exec /usr/bin/python3 '" + (folder_ / "view.py").string() +
                             "' '" + title + "' '" + (folder_ / "text").string() + "' > /dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = 0;
  }
  ~GtkTextViewBeside() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  GtkTextViewBeside(const GtkTextViewBeside&) = delete;
  GtkTextViewBeside& operator=(const GtkTextViewBeside&) = delete;

  const std::string& title() const { return title_; }
  /// Whether it runs and has written its text once.
  bool running() const { return pid_ && kill(pid_, 0) == 0 && std::filesystem::exists(folder_ / "text"); }
  /// Its text as last written.
  std::string text() const {
    std::ifstream in(folder_ / "text");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  /// Empties it (the view does it as its loop next turns).
  void clear() const {
    if (pid_) kill(pid_, SIGUSR1);
  }

 private:
  std::string title_;
  std::filesystem::path folder_;
  pid_t pid_ = 0;
};

}  // namespace testsupport

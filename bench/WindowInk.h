#pragma once
// What the window benchmarks that type into programs under Xvfb share: a desktop of their own
// (display, home and session bus), reading how much ink a window shows from the X server (a
// typed letter adds ink), xdotool, ibus started with an engine, a GTK text view as the
// baseline, and the median and longest of the times measured.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildProgram.h"
#include "tests/support/XvfbDisplay.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
inline void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The GTK view: a text view with a steady cursor, as tall and wide as the text lab's window.
inline constexpr const char* kGtkView = R"(import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk
Gtk.Settings.get_default().set_property('gtk-cursor-blink', False)
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(375, 667)
view = Gtk.TextView()
view.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
window.add(view)
window.connect('destroy', Gtk.main_quit)
window.show_all()
view.grab_focus()
Gtk.main()
)";

inline int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

/// The dark pixels of a window as the X server has it now; -1 when it cannot be read.
inline long inkOf(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return -1;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return -1;
  long ink = 0;
  const bool direct = image->bits_per_pixel == 32;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p =
          direct ? reinterpret_cast<const uint32_t*>(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line)[x]
                 : XGetPixel(image, x, y);
      // Text is near black; the text lab's caret is tinted, and GTK's stays still.
      if (((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110) ++ink;
    }
  XDestroyImage(image);
  return ink;
}

inline bool xdotool(const std::string& args, double seconds = 20) {
  ChildProgram tool("exec xdotool " + args + " > /dev/null 2>&1");
  return tool.wait(seconds) && tool.succeeded();
}

/// Waits until the window shows `more` dark pixels beyond `before`; the seconds it took from
/// `from`, or -1.
inline double inkArrives(Display* display, Window window, long before, long more, Clock::time_point from, double limit) {
  while (since(from) < limit) {
    if (inkOf(display, window) >= before + more) return since(from);
    pause(0.0005);
  }
  return -1;
}

/// ibus with `engine`, started on this display and session bus.
inline std::unique_ptr<ChildProgram> startInputMethod(const std::string& engine = "libpinyin") {
  auto daemon = std::make_unique<ChildProgram>("exec ibus-daemon --panel=disable --emoji-extension=disable > /dev/null 2>&1");
  const auto start = Clock::now();
  while (since(start) < 30) {
    // Setting answers failure even when it worked: the engine in use tells.
    (void)!std::system(("ibus engine " + engine + " > /dev/null 2>&1").c_str());
    if (std::system(("ibus engine 2>/dev/null | grep -qxF " + engine).c_str()) == 0) return daemon;
    pause(0.2);
  }
  return nullptr;
}

struct Figures {
  std::vector<double> seconds;
  int lost = 0;
  void add(const std::vector<double>& times) {
    for (double t : times) {
      if (t < 0) ++lost;
      else seconds.push_back(t);
    }
  }
  double median() const {
    if (seconds.empty()) return -1;
    std::vector<double> s = seconds;
    std::nth_element(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2), s.end());
    return s[s.size() / 2];
  }
  double most() const { return seconds.empty() ? -1 : *std::max_element(seconds.begin(), seconds.end()); }
};

inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

/// A program with a text view to type into: this build's or a baseline's text lab, or GTK's.
struct Subject {
  std::string name;
  std::string command;  // starts its window
  std::string title;
  bool textLab;
};

/// A desktop of the benchmark's own: an Xvfb display, a home folder (where ibus writes its
/// address) and a session bus, with none of the caller's input-method settings; gone with it.
class TypingDesktop {
 public:
  /// `name` names the home folder; `programs` are those the benchmark runs besides Xvfb.
  TypingDesktop(const std::string& name, std::initializer_list<const char*> programs) {
    for (const char* program : programs)
      if (std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) != 0) {
        error_ = std::string(program) + " is not installed";
        return;
      }
    display_ = std::make_unique<testsupport::XvfbDisplay>();
    if (!display_->started()) {
      error_ = "no Xvfb";
      return;
    }
    home_ = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!mkdtemp(home_.data())) {
      error_ = "no home folder";
      home_.clear();
      return;
    }
    setenv("HOME", home_.c_str(), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "IBUS_ADDRESS", "XMODIFIERS",
                                 "GTK_IM_MODULE", "SDL_IM_MODULE"})
      unsetenv(variable);
    bus_ = std::make_unique<ChildProgram>("exec dbus-daemon --session --nofork --print-address=1 2> /dev/null", true);
    const std::string address = bus_->readLine(20);
    if (address.empty()) {
      error_ = "no session bus";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    std::ofstream(home_ + "/gtk-view.py") << kGtkView;
  }
  ~TypingDesktop() {
    bus_.reset();
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  TypingDesktop(const TypingDesktop&) = delete;
  TypingDesktop& operator=(const TypingDesktop&) = delete;

  /// Why the desktop is not there; empty when it is.
  const std::string& error() const { return error_; }
  /// The windows typed into by turns: this build's text lab (`textLab`), another build's when
  /// `baseline` names one, and the GTK view titled `gtkTitle`.
  std::vector<Subject> subjects(const std::string& textLab, const std::string& baseline, const std::string& gtkTitle) const {
    std::vector<Subject> all = {{"this build", "exec " + textLab + " --keyboard none > /dev/null 2>&1", "Text lab", true}};
    if (!baseline.empty()) all.push_back({"baseline", "exec '" + baseline + "' --keyboard none > /dev/null 2>&1", "Text lab", true});
    all.push_back({"GTK text view", "exec /usr/bin/python3 " + home_ + "/gtk-view.py " + gtkTitle + " > /dev/null 2>&1",
                   gtkTitle, false});
    return all;
  }

 private:
  std::string error_;
  std::unique_ptr<testsupport::XvfbDisplay> display_;
  std::string home_;
  std::unique_ptr<ChildProgram> bus_;
};

/// The window of `subject` (its program already started) once it shows, its editor tapped for
/// the text lab, focused, and typing: a digit typed shows. 0, having said why, when it does not.
inline Window readyToType(Display* display, const Subject& subject) {
  ChildProgram search("exec xdotool search --sync --onlyvisible --name '^" + subject.title + "$'", true);
  const Window window = std::strtoul(search.readLine(30).c_str(), nullptr, 10);
  if (!window) {
    std::fprintf(stderr, "%s: no window\n", subject.name.c_str());
    return 0;
  }
  const std::string id = std::to_string(window);
  pause(1);
  if (subject.textLab) {
    // The editor's tab, then its text.
    xdotool("mousemove --window " + id + " 281 642 click 1");
    pause(0.5);
    xdotool("mousemove --window " + id + " 187 300 click 1");
    pause(0.5);
  }
  xdotool("windowfocus --sync " + id);
  pause(0.5);
  // A digit, which every engine lets pass.
  const long before = inkOf(display, window);
  xdotool("key 1");
  if (inkArrives(display, window, before, 2, Clock::now(), 20) < 0) {
    std::fprintf(stderr, "%s: the window does not type\n", subject.name.c_str());
    return 0;
  }
  return window;
}

}  // namespace bench

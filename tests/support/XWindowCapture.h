#pragma once
// Another program's window as a test sees it on the X server: found by the program's process
// id, its pixels read whole (to compare what the window shows at two moments) or one at a
// time, and whether a window manager runs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

/// A window's pixels as 0xRRGGBB, rows top first.
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  bool operator==(const WindowPicture& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
  /// Pixels of which a channel differs from `o`'s by more than `tolerance` (all of them when the
  /// sizes differ).
  size_t differingFrom(const WindowPicture& o, int tolerance) const {
    if (width != o.width || height != o.height) return std::max(pixels.size(), o.pixels.size());
    size_t n = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixels[i] >> shift) & 0xff) - static_cast<int>((o.pixels[i] >> shift) & 0xff)) >
            tolerance) {
          ++n;
          break;
        }
    return n;
  }
};

class XWindowCapture {
 public:
  XWindowCapture() : display_(XOpenDisplay(nullptr)) {
    // A request on a window that is not mapped yet, or already gone, fails with an X error,
    // which Xlib's default handler answers by ending the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XWindowCapture() {
    if (display_) XCloseDisplay(display_);
  }
  XWindowCapture(const XWindowCapture&) = delete;
  XWindowCapture& operator=(const XWindowCapture&) = delete;

  bool opened() const { return display_ != nullptr; }
  /// Lets go of the server (before it is ended: a broken connection ends the test program).
  void close() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

  /// The top-level window whose _NET_WM_PID is `pid`, or 0.
  Window windowOf(pid_t pid) { return display_ ? search(DefaultRootWindow(display_), pid) : 0; }

  /// A window manager has taken the screen (it names its check window on the root).
  bool managed() {
    if (!display_) return false;
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &after, &data) == Success &&
                 data && count == 1;
    if (data) XFree(data);
    return found;
  }

  /// 0xRRGGBB of the window's pixel at (x, y), or -1 when it cannot be read.
  int64_t pixel(Window w, int x, int y) {
    XWindowAttributes a{};
    if (!display_ || !XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return -1;
    XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    int64_t p = static_cast<int64_t>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    return p;
  }

  /// What the window shows now; empty while it is not mapped.
  WindowPicture capture(Window w) {
    WindowPicture picture;
    XWindowAttributes a{};
    if (!display_ || !XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return picture;
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
    if (!image) return picture;
    picture.width = a.width;
    picture.height = a.height;
    picture.pixels.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
    return picture;
  }

 private:
  Window search(Window w, pid_t pid) {
    Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
    if (pidAtom != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
              Success &&
          data) {
        bool match = count == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        if (match) return w;
      }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n && !found; ++i) found = search(children[i], pid);
      if (children) XFree(children);
    }
    return found;
  }

  Display* display_;
};

}  // namespace testsupport

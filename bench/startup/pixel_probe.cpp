// The start-up benchmark's probe from outside the measured process: a separate X client that watches the
// display for the first top-level window and writes the monotonic clock, in nanoseconds, to the file it is
// given: "ready <ns>" once it watches (the program is started only then), "mapped <ns>" when that window
// is mapped, and "painted <ns>" when the window first shows pixels other than those the screen showed
// there before — the moment the first frame is on the screen, whatever the program did inside to get it
// there. It ends after "painted", or after 30 s without.
//
//   bench_pixel_probe <file>
//
// The server reports each drawing on the window (the damage extension); the time of a report is kept, and
// the drawn area is read back and compared with the screen as it was when the probe started, so a drawing
// that changes nothing is no frame. Reading happens only after a report, so it never delays one.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

namespace {

long long nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageFree>;

Image read(Display* display, Drawable drawable, int x, int y, int width, int height) {
  return Image(XGetImage(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap));
}

// A window that went away while it was read answers with an error: the read comes back empty.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "the display has no damage extension\n");
    return 1;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  auto note = [out](const char* what, long long at) {
    std::fprintf(out, "%s %lld\n", what, at);
    std::fflush(out);
  };
  XSetErrorHandler(ignoreErrors);
  const Window root = DefaultRootWindow(display);
  XWindowAttributes screen;
  XGetWindowAttributes(display, root, &screen);
  // What the screen shows before the program draws: a window's first frame is what differs from it.
  const Image before = read(display, root, 0, 0, screen.width, screen.height);
  if (!before) {
    std::fprintf(stderr, "the screen cannot be read\n");
    return 1;
  }
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  note("ready", nowNanoseconds());

  // Each new top-level window is watched from its creation, so no drawing after its mapping goes unseen.
  std::map<Window, Damage> created;
  Window watched = 0;
  int left = 0, top = 0;
  const long long giveUp = nowNanoseconds() + 30'000'000'000LL;
  while (nowNanoseconds() < giveUp) {
    if (XPending(display) == 0) {
      pollfd wait{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      poll(&wait, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    const long long at = nowNanoseconds();
    if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
      created[event.xcreatewindow.window] = XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
    } else if (event.type == MapNotify && watched == 0 && created.count(event.xmap.window)) {
      Window child = 0;
      if (!XTranslateCoordinates(display, event.xmap.window, root, 0, 0, &left, &top, &child)) continue;
      watched = event.xmap.window;
      note("mapped", at);
    } else if (event.type == damageEvent + XDamageNotify) {
      const auto& damaged = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (damaged.drawable != watched || watched == 0) continue;
      const XRectangle& area = damaged.area;
      const Image now = read(display, watched, area.x, area.y, area.width, area.height);
      if (!now) {
        std::fprintf(stderr, "the window went away before its first frame\n");
        return 1;
      }
      for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
          const int sx = left + area.x + x, sy = top + area.y + y;
          const bool onScreen = sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height;
          if (onScreen && XGetPixel(now.get(), x, y) != XGetPixel(before.get(), sx, sy)) {
            note("painted", at);
            return 0;
          }
        }
      }
    }
  }
  std::fprintf(stderr, "no frame within 30 s\n");
  return 1;
}

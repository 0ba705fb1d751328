#include "support/x_pointer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace support {

namespace {
Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
}  // namespace

void xMoveTo(int x, int y) {
  XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
  XSync(display(), False);
}

void xButton(int button, bool press) {
  XTestFakeButtonEvent(display(), unsigned(button), press ? True : False, CurrentTime);
  XSync(display(), False);
}

void xType(const std::string& text) {
  for (const char c : text) {
    const char name[2] = {c, 0};
    const KeyCode code = XKeysymToKeycode(display(), XStringToKeysym(name));
    if (code == 0) continue;
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XSync(display(), False);
  }
}

}  // namespace support

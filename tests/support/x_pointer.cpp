/*
 * Starts a separate Xvfb process for the test and fakes pointer and key events on the display GDK
 * has open. The server's process id is kept for the whole process, so that a repeated start does
 * nothing and an exit handler can stop the server. The input functions use GDK's default display,
 * so GTK must have opened it before they are called, and each one waits until the server has
 * processed its requests.
 */
#include "support/x_pointer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace support {

namespace {
Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
GPid privateServer = 0;

void stopPrivateServer() {
  if (privateServer == 0) return;
  kill(privateServer, SIGTERM);
  // Reaps the server, which is possible because it was spawned with G_SPAWN_DO_NOT_REAP_CHILD.
  waitpid(privateServer, nullptr, 0);
}
}  // namespace

bool usePrivateXServer() {
  if (privateServer != 0) return true;
  // The server writes the display number it took to the descriptor -displayfd names: its stdout here.
  const char* argv[] = {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
  int out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                // One fork, so that the server's parent is this process and a crashed test takes its
                                // server with it.
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr,
                                &privateServer, nullptr, &out, nullptr, &error)) {
    g_warning("cannot start Xvfb: %s", error->message);
    g_clear_error(&error);
    return false;
  }
  std::atexit(stopPrivateServer);
  std::string number;
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') number += c;
  close(out);
  if (number.empty()) return false;
  // If the server wrote "5" and a newline, DISPLAY becomes ":5", replacing any inherited value.
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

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
    // A character with no key on the server's keyboard map is skipped; no modifier is ever
    // pressed.
    if (code == 0) continue;
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XSync(display(), False);
  }
}

}  // namespace support

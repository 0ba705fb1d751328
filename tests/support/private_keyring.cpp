/*
 * Gives a test its own secret storage by pointing the XDG folders at a fresh temporary directory
 * and running a separate dbus-daemon and gnome-keyring-daemon. The bus starts first and its
 * address goes into the environment, where the keyring daemon picks it up. A step that fails
 * leaves its text in problem_, which is all ready() looks at.
 */
#include "support/private_keyring.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace testsupport {

PrivateKeyringHome::PrivateKeyringHome() {
  gchar* dir = g_dir_make_tmp("tavrin-keyring-XXXXXX", nullptr);
  path_ = dir;
  g_free(dir);
  g_setenv("XDG_DATA_HOME", path_.c_str(), TRUE);
  g_setenv("XDG_RUNTIME_DIR", path_.c_str(), TRUE);
}

PrivateKeyringHome::~PrivateKeyringHome() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

PrivateKeyring::PrivateKeyring() {
  startBus();
  if (ready()) startKeyring();
}

PrivateKeyring::~PrivateKeyring() {
  // After a failed fork busPid_ is -1, and kill with -1 would signal every process it may reach.
  if (busPid_ > 0) {
    kill(busPid_, SIGTERM);
    waitpid(busPid_, nullptr, 0);
  }
}

void PrivateKeyring::startBus() {
  int fds[2];
  if (pipe(fds) != 0) {
    problem_ = "no pipe for the bus address";
    return;
  }
  busPid_ = fork();
  if (busPid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives its test, even one killed for its time
    close(fds[0]);
    const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", printAddress.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Only the child may hold the write end now: if execlp fails, its exit closes the pipe and the
  // read below ends with an empty address instead of blocking.
  close(fds[1]);
  std::string address;
  char c = 0;
  while (busPid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  if (address.empty()) {
    problem_ = "dbus-daemon did not start";
    return;
  }
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
}

// Creates the login keyring with the fixed password, unlocked. The daemon keeps running in the
// background; its output goes nowhere, so nothing waits for it to close.
void PrivateKeyring::startKeyring() {
  const char* command[] = {
      "/bin/sh", "-c", "printf tavrin-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1",
      nullptr};
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(command), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                    &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    problem_ = "gnome-keyring-daemon did not start";
  }
}

}  // namespace testsupport

#pragma once
// A D-Bus session bus of the test's own with an unlocked login keyring on it (password "tavrin-test"),
// for tests that use the desktop keyring without sharing it with tests running at the same time.
//
//   g_setenv("XDG_DATA_HOME", folder, TRUE);    // the keyring's files go to $XDG_DATA_HOME/keyrings
//   g_setenv("XDG_RUNTIME_DIR", folder, TRUE);  // and its control socket below $XDG_RUNTIME_DIR
//   testsupport::PrivateKeyring keyring;        // sets DBUS_SESSION_BUS_ADDRESS
//   ASSERT_TRUE(keyring.ready()) << keyring.problem();
//
// Make it before anything in the process first connects to the session bus (libsecret keeps its first
// connection). The bus ends with the object, or with the process that made it, and the keyring daemon
// leaves with its bus.

#include <sys/types.h>

#include <string>

namespace testsupport {

// A private folder set as XDG_DATA_HOME and XDG_RUNTIME_DIR for a PrivateKeyring; removed when it ends.
// Declare it before the keyring, so that the keyring daemon has left when the folder goes.
class PrivateKeyringHome {
 public:
  PrivateKeyringHome();
  ~PrivateKeyringHome();
  PrivateKeyringHome(const PrivateKeyringHome&) = delete;
  PrivateKeyringHome& operator=(const PrivateKeyringHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class PrivateKeyring {
 public:
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  bool ready() const { return problem_.empty(); }
  // What could not be started; empty when ready.
  const std::string& problem() const { return problem_; }

 private:
  void startBus();
  void startKeyring();

  pid_t busPid_ = -1;
  std::string problem_;
};

}  // namespace testsupport

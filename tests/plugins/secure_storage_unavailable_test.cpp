// Without a usable keyring every call answers a failure, promptly, and nothing crashes. Each case sets up
// its own session bus before libsecret first connects (each runs in a process of its own).
#include <glib/gstdio.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <memory>
#include <string>

#include "channel_harness.hpp"
#include "secure_storage/secure_storage_plugin.hpp"
#include "support/private_keyring.hpp"

namespace {

constexpr const char* kChannel = "tavrin/secure_storage";

void expectEveryCallFails(ChannelHarness& harness) {
  EXPECT_EQ(harness.failureCode(kChannel, "read", {{"key", "auth_token"}}), "keyring-unavailable");
  EXPECT_EQ(harness.failureCode(kChannel, "containsKey", {{"key", "auth_token"}}), "keyring-unavailable");
  EXPECT_EQ(harness.failureCode(kChannel, "readAll"), "keyring-unavailable");
}

TEST(SecureStorageUnavailable, WithoutAKeyringEveryCallFails) {
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-test-bus", TRUE);
  ChannelHarness harness;
  harness.add("secure_storage", tavrin_secure_storage_plugin_register_with_registrar);
  EXPECT_EQ(harness.failureCode(kChannel, "write", {{"key", "auth_token"}, {"value", "secret"}}),
            "keyring-unavailable");
  EXPECT_EQ(harness.failureCode(kChannel, "deleteAll"), "keyring-unavailable");
  expectEveryCallFails(harness);
}

// A private session bus and keyring daemon in a folder of their own; nobody can answer an unlock prompt
// there.
class PrivateKeyring {
 public:
  PrivateKeyring() : home_(makeHome()), keyring_(std::make_unique<testsupport::PrivateKeyring>()) {}
  ~PrivateKeyring() {
    keyring_.reset();
    std::filesystem::remove_all(home_);
  }
  bool ready() const { return keyring_->ready(); }

 private:
  static std::string makeHome() {
    gchar* dir = g_dir_make_tmp("tavrin-keyring-XXXXXX", nullptr);
    std::string home = dir;
    g_free(dir);
    g_setenv("XDG_DATA_HOME", home.c_str(), TRUE);
    g_setenv("XDG_RUNTIME_DIR", home.c_str(), TRUE);
    g_unsetenv("DISPLAY");  // the bus starts the prompter without a display: it fails at once
    return home;
  }

  std::string home_;
  std::unique_ptr<testsupport::PrivateKeyring> keyring_;
};

TEST(SecureStorageUnavailable, ALockedKeyringAnswersFailures) {
  PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready());
  ChannelHarness harness;
  harness.add("secure_storage", tavrin_secure_storage_plugin_register_with_registrar);
  harness.call(kChannel, "write", {{"key", "auth_token"}, {"value", "secret"}});
  ASSERT_EQ(harness.call(kChannel, "read", {{"key", "auth_token"}}), "secret");

  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  GList* collections = secret_service_get_collections(service);
  GList* locked = nullptr;
  ASSERT_GE(secret_service_lock_sync(service, collections, nullptr, &locked, nullptr), 1);
  g_list_free_full(locked, g_object_unref);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  expectEveryCallFails(harness);
  EXPECT_EQ(harness.failureCode(kChannel, "write", {{"key", "auth_token"}, {"value", "other"}}), "keyring-unavailable");
}

}  // namespace

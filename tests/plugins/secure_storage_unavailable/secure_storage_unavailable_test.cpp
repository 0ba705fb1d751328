// Without a usable keyring every call answers a failure, promptly, and nothing crashes. Each case sets up
// its own session bus before libsecret first connects (each runs in a process of its own).
#include <glib/gstdio.h>
#include <libsecret/secret.h>

#include <string>

#include "plugins/channel_harness.hpp"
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

TEST(SecureStorageUnavailable, ALockedKeyringAnswersFailures) {
  // A private session bus and keyring daemon in a folder of their own. Without a display the bus's
  // prompter fails at once, so nobody can answer an unlock prompt there.
  g_unsetenv("DISPLAY");
  testsupport::PrivateKeyringHome folder;
  testsupport::PrivateKeyring keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.problem();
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

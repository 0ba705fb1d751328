// Without a keyring (no session bus at all) every call answers a failure, and nothing crashes.
#include <cstdlib>

#include "channel_harness.hpp"
#include "secure_storage/secure_storage_plugin.hpp"

namespace {

TEST(SecureStorageWithoutKeyring, AnswersFailures) {
  // Before libsecret first connects: no bus to reach.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-test-bus", TRUE);
  ChannelHarness harness;
  harness.add("secure_storage", tavrin_secure_storage_plugin_register_with_registrar);
  EXPECT_EQ(harness.failureCode("tavrin/secure_storage", "write", {{"key", "auth_token"}, {"value", "secret"}}),
            "keyring-unavailable");
  EXPECT_EQ(harness.failureCode("tavrin/secure_storage", "read", {{"key", "auth_token"}}), "keyring-unavailable");
  EXPECT_EQ(harness.failureCode("tavrin/secure_storage", "deleteAll"), "keyring-unavailable");
  EXPECT_EQ(harness.failureCode("tavrin/secure_storage", "readAll"), "keyring-unavailable");
}

}  // namespace

// The secure-storage service against the real desktop keyring of the test session.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "plugins/channel_harness.hpp"
#include "secure_storage/secure_storage_plugin.hpp"

namespace {

constexpr const char* kChannel = "tavrin/secure_storage";

class SecureStorage : public ::testing::Test {
 protected:
  void SetUp() override { harness_.add("secure_storage", tavrin_secure_storage_plugin_register_with_registrar); }
  ChannelHarness harness_;
};

// One case owns the keyring: tests run in parallel and "deleteAll" clears every entry of the program.
TEST_F(SecureStorage, KeepsEntriesInTheDesktopKeyring) {
  harness_.call(kChannel, "deleteAll");
  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", "auth_token"}}), nullptr);
  EXPECT_EQ(harness_.call(kChannel, "containsKey", {{"key", "auth_token"}}), false);

  harness_.call(kChannel, "write", {{"key", "auth_token"}, {"value", "first"}});
  harness_.call(kChannel, "write", {{"key", "auth_token"}, {"value", "second"}});  // replaces, one entry
  const std::string user = R"({"name":"Zoë","roles":["admin"]})";
  harness_.call(kChannel, "write", {{"key", "user_data"}, {"value", user}});

  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", "auth_token"}}), "second");
  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", "user_data"}}), user);
  EXPECT_EQ(harness_.call(kChannel, "containsKey", {{"key", "user_data"}}), true);
  EXPECT_EQ(harness_.call(kChannel, "readAll"), (json{{"auth_token", "second"}, {"user_data", user}}));

  harness_.call(kChannel, "delete", {{"key", "auth_token"}});
  harness_.call(kChannel, "delete", {{"key", "never_written"}});  // no failure
  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", "auth_token"}}), nullptr);
  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", "user_data"}}), user);

  // "deleteAll" removes every entry of the program at once.
  for (const char* key : {"auth_token", "refresh_token", "tenant_schema", "eis_offline_signing_7"}) {
    harness_.call(kChannel, "write", {{"key", key}, {"value", std::string("value of ") + key}});
  }
  harness_.call(kChannel, "deleteAll");
  EXPECT_EQ(harness_.call(kChannel, "readAll"), json::object());
  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", "eis_offline_signing_7"}}), nullptr);
}

// A key nothing was stored under is answered from the secret service's search alone: the keyring's
// library, and libsecret with it, load only for what is stored.
TEST_F(SecureStorage, AKeyNeverStoredIsAnsweredWithoutTheKeyringLibrary) {
  const std::string key = "never_stored_" + std::to_string(::getpid());
  EXPECT_EQ(harness_.call(kChannel, "read", {{"key", key}}), nullptr);
  EXPECT_EQ(harness_.call(kChannel, "containsKey", {{"key", key}}), false);
  EXPECT_EQ(dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(dlopen("libtavrin_secure_storage_keyring.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

TEST_F(SecureStorage, MalformedCallsFailClearly) {
  EXPECT_EQ(harness_.failureCode(kChannel, "read", json::object()), "bad-arguments");
  EXPECT_EQ(harness_.failureCode(kChannel, "read", {{"key", 42}}), "bad-arguments");
  EXPECT_EQ(harness_.failureCode(kChannel, "write", {{"key", "auth_token"}}), "bad-arguments");
  EXPECT_EQ(harness_.failureCode(kChannel, "write", "auth_token"), "bad-arguments");
  EXPECT_EQ(harness_.failureCode(kChannel, "write", {{"key", "auth_token"}, {"value", std::string("ab\0cd", 5)}}),
            "bad-arguments");  // never stored cut short
  EXPECT_EQ(harness_.failureCode(kChannel, "lock"), "unknown-method");
}

}  // namespace

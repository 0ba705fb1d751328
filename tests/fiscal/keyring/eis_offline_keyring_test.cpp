// The signing service as the till uses it: the set-up downloaded from a loopback server through the API
// client over curl, kept in the desktop keyring (a private session bus and keyring of this test), and a
// receipt signed with it, its signature checked with `openssl dgst`.
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "data/services/eis_offline_service.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "data/services/storage_service.hpp"
#include "net/curl_transport.hpp"
#include "net/fake_transport.hpp"
#include "plugins/channel_harness.hpp"
#include "secure_storage/secure_storage_plugin.hpp"
#include "support/loopback_server.hpp"
#include "support/private_keyring.hpp"

namespace {

std::string openSslSignature(const std::string& text, const std::string& key) {
  const std::string command = "printf '%s' '" + text + "' | openssl dgst -sha256 -hmac '" + key +
                              "' -binary | base64 | tr '+/' '-_' | tr -d '=\\n'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  std::array<char, 128> buffer{};
  while (auto read = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), read);
  return out;
}

class EisOfflineKeyringTest : public ::testing::Test {
 protected:
  EisOfflineKeyringTest() {
    harness_.add("secure_storage", tavrin_secure_storage_plugin_register_with_registrar);
    ApiService::reset(std::make_shared<net::CurlTransport>(net::CurlTransportOptions{}, harness_.loop()));
    ApiEndpoints::setBaseUrl(server_.url());
    StorageService::reset(home_.path());
    EisOfflineService::reset();
    await(StorageService::saveToken("signed-in"));
    ApiService::instance().setTenantSchema("acme");
  }
  ~EisOfflineKeyringTest() override {
    ApiService::reset(std::make_shared<net::FakeTransport>());
  }

  template <typename T>
  T await(async::Task<T> task) {
    return harness_.wait(task);
  }
  // The next serial the keyring holds for register 7 of "acme" (null when it holds none).
  nlohmann::json storedSerial() {
    auto text = await(store_.read(EisOfflineService::storageKey("acme", 7)));
    return text ? nlohmann::json::parse(*text).value("next_serial", nlohmann::json()) : nlohmann::json();
  }

  testsupport::PrivateKeyringHome home_;
  testsupport::PrivateKeyring keyring_;
  ChannelHarness harness_;
  testsupport::LoopbackServer server_;
  SecureStorageChannel store_;
};

TEST_F(EisOfflineKeyringTest, IssuesTheExampleReceiptFromTheDownloadedSetUp) {
  ASSERT_TRUE(keyring_.ready()) << keyring_.problem();
  // The server's clock reads 2024-03-01 10:00 UTC; its last serial for the terminal is 63.
  server_.get("/api/pos-sessions/registers/7/mra-eis-offline-signing/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"taxpayer_id":12345,"terminal_position":1,"secret_key":"kR9-offline-key",
                        "validation_base_url":"https://verify.example/receipt/","last_serial":63,
                        "server_time":"2024-03-01T10:00:00Z","max_transaction_age_hours":24})",
                    "application/json");
  });
  EXPECT_TRUE(await(EisOfflineService::instance().prepare(7)));
  EXPECT_EQ(storedSerial(), 64);

  auto receipt = await(EisOfflineService::instance().issueReceipt(7, 3, 1500, 206.9));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->invoiceNumber, "DA5-B-JYrT-BA");
  const std::string text = "TI=DA5-B-JYrT-BA&N=3&I=1500.00&V=206.90&T=JYrT";
  EXPECT_EQ(receipt->offlineSignature, openSslSignature(text, "kR9-offline-key"));
  EXPECT_EQ(receipt->validationUrl, "https://verify.example/receipt/?" + text + "&S=" + receipt->offlineSignature);
  EXPECT_EQ(storedSerial(), 65);

  // Signing out empties the keyring, set-ups included.
  await(StorageService::clearSecure());
  EXPECT_FALSE(await(EisOfflineService::instance().isReady(7)));
  EXPECT_EQ(storedSerial(), nullptr);
}

}  // namespace

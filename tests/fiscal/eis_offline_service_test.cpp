// The offline signing service over a scripted server and a keyring map: downloads and their reuse, the
// serial's advance and its safety, business keys, and the order of one register's operations.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "async/combinators.hpp"
#include "data/services/eis_offline_service.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

const std::string kPath7 = "/api/pos-sessions/registers/7/mra-eis-offline-signing/";
const std::string kPath8 = "/api/pos-sessions/registers/8/mra-eis-offline-signing/";

// Keys in extra replace or join those of a complete answer, so a test names only what differs. By
// default there is neither last_serial nor server_time, and the service has to accept an answer
// without them.
json setUpAnswer(json extra = json::object()) {
  json body{{"taxpayer_id", 12345},      {"terminal_position", 1},
            {"secret_key", "k3y-of-7"},  {"validation_base_url", "https://verify.example/r"},
            {"max_transaction_age_hours", 72}};
  body.update(extra);
  return body;
}

class EisOfflineServiceTest : public ServicesTest {
 protected:
  EisOfflineServiceTest() {
    signIn("acme");
    loop.await(api().loadTenantSchema());
    // The service is one shared instance, so whatever an earlier test left in it is dropped before
    // the next one starts.
    EisOfflineService::reset();
    // The date decides the third group of the expected invoice numbers: 2024-03-01 is day 2460371,
    // in base-64 digits 9, 24, 43, 19, written JYrT. Starting from another date breaks those
    // literals.
    loop.setWallTime(*parseIsoTimestamp("2024-03-01T10:00:00Z"));
  }
  EisOfflineService& eis() { return EisOfflineService::instance(); }
  std::string key(std::int64_t id, const std::string& schema = "acme") { return EisOfflineService::storageKey(schema, id); }
  // A missing entry makes at() throw, so a test fails here instead of comparing against a null
  // value.
  json stored(std::int64_t id, const std::string& schema = "acme") { return json::parse(keyring.entries.at(key(id, schema))); }
  // Puts the entry straight into the keyring map without going through the service. No download is
  // recorded, so a prepare() after it still asks the server.
  void store(std::int64_t id, std::int64_t nextSerial, std::int64_t offsetMs = 0) {
    EisOfflineService::Setup setup{.clockOffsetMs = offsetMs, .taxpayerId = 12345, .terminalPosition = 1,
                                   .secretKey = "k3y-of-7", .validationBaseUrl = "https://verify.example/r",
                                   .nextSerial = nextSerial, .maxTransactionAgeHours = "72"};
    keyring.entries[key(id)] = setup.toJson().dump();
  }
};

TEST_F(EisOfflineServiceTest, PrepareDownloadsOncePerHalfHourAndRegister) {
  // One scripted reply is enough for several downloads: the route goes on giving its last reply,
  // and hits() counts the requests.
  auto& route7 = http->on(Method::get, kPath7).reply(200, setUpAnswer());
  auto& route8 = http->on(Method::get, kPath8).reply(200, setUpAnswer());
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(stored(7)["next_serial"], 1);  // no last serial, nothing stored: the first receipt is 1
  // The server sent the number 72; the set-up keeps this value as text.
  EXPECT_EQ(stored(7)["max_transaction_age_hours"], "72");
  EXPECT_EQ(eis().lastError(), std::nullopt);
  loop.advance(29min);
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(route7.hits(), 1u);

  keyring.entries.erase(key(7));  // removed meanwhile: downloaded again
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(route7.hits(), 2u);

  // Register 8 in between: 7's set-up stays as it was, and 7 downloads again.
  const auto seven = keyring.entries.at(key(7));
  EXPECT_TRUE(loop.await(eis().prepare(8)));
  EXPECT_EQ(keyring.entries.at(key(7)), seven);
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(route7.hits(), 3u);
  EXPECT_EQ(route8.hits(), 1u);

  // At exactly 30 minutes the set-up is downloaded again.
  loop.advance(30min);
  // The limit itself is outside the window: a set-up is reused at 29 minutes but no longer at 30.
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(route7.hits(), 4u);
}

TEST_F(EisOfflineServiceTest, ConcurrentPreparesShareOneRequest) {
  // The delay keeps the first request open while the second call is made. Were the calls awaited
  // one after the other, the second would find a fresh set-up, and one hit would say nothing about
  // sharing a request.
  auto& route = http->on(Method::get, kPath7).reply(200, setUpAnswer()).after(2s);
  auto first = eis().prepare(7);
  auto second = eis().prepare(7);
  loop.advance(2s);
  EXPECT_TRUE(loop.await(first));
  EXPECT_TRUE(loop.await(second));
  EXPECT_EQ(route.hits(), 1u);
}

TEST_F(EisOfflineServiceTest, DownloadNeverMovesTheSerialBackAndMeasuresTheClock) {
  store(7, 50);
  // The next serial is the larger of the stored one and last_serial + 1. In the first answer 41
  // gives 42, which loses to 50. In the second 60.7 is cut to 60 and gives 61, which beats the 51
  // left by the receipt in between.
  http->on(Method::get, kPath7)
      .reply(200, setUpAnswer({{"last_serial", 41}, {"server_time", "2024-03-01T10:01:30.000Z"}}))
      .reply(200, setUpAnswer({{"last_serial", 60.7}, {"server_time", "not a time"}}));
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(stored(7)["next_serial"], 50);
  // Server time minus device time: 10:01:30 - 10:00:00 = 90 s. The offset is stored with the
  // set-up, so it is still there for receipts signed without a connection.
  EXPECT_EQ(stored(7)["clock_offset_ms"], 90000);
  EXPECT_EQ(loop.await(eis().clockOffset(7)), std::chrono::milliseconds(90000));
  auto receipt = loop.await(eis().issueReceipt(7, 1, 10, 0));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->invoiceDatetime, *parseIsoTimestamp("2024-03-01T10:01:30Z"));  // device clock + 90 s

  loop.advance(31min);
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(stored(7)["next_serial"], 61);
  // An unreadable server time does not fail the download. The offset falls back to 0 and the
  // earlier 90000 is not kept.
  EXPECT_EQ(stored(7)["clock_offset_ms"], 0);
}

TEST_F(EisOfflineServiceTest, FailedDownloadsKeepTheStoredSetUpAndSayWhy) {
  store(7, 5);
  // Each reply fails at a different check: a status other than 200 although the body is good, a
  // body that is no object, a mistyped key, and a refusal whose detail text becomes the error. The
  // clock stands still between the calls, so a failed download must not count as a recent one, or
  // the next reply would never be fetched.
  http->on(Method::get, kPath7)
      .reply(201, setUpAnswer())
      .reply(200, json::array())
      .reply(200, setUpAnswer({{"secret_key", 42}}))
      .reply(400, {{"detail", "Terminal not activated"}});
  EXPECT_FALSE(loop.await(eis().prepare(7)));
  EXPECT_EQ(eis().lastError(), "unexpected answer from the server");
  EXPECT_FALSE(loop.await(eis().prepare(7)));
  EXPECT_EQ(eis().lastError(), "unexpected answer from the server");
  EXPECT_FALSE(loop.await(eis().prepare(7)));
  EXPECT_EQ(eis().lastError(), "\"secret_key\" is not a text");
  EXPECT_FALSE(loop.await(eis().prepare(7)));
  EXPECT_EQ(eis().lastError(), "Terminal not activated");
  EXPECT_EQ(stored(7)["next_serial"], 5);
  EXPECT_TRUE(loop.await(eis().isReady(7)));  // the older set-up still signs
}

TEST_F(EisOfflineServiceTest, IssuingConsumesTheSerialBeforeSigning) {
  store(7, 64);
  keyring.log.clear();
  auto receipt = loop.await(eis().issueReceipt(7, 3, 1500, 206.9));
  ASSERT_TRUE(receipt);
  // Taxpayer 12345 is DA5, position 1 is B, the day is JYrT and serial 64 is BA (1 * 64 + 0).
  EXPECT_EQ(receipt->invoiceNumber, "DA5-B-JYrT-BA");
  EXPECT_EQ(stored(7)["next_serial"], 65);
  EXPECT_EQ(keyring.log, (std::vector<std::string>{"read " + key(7), "write " + key(7)}));  // one read, one write
  // Issuing needs the keyring alone; a request here would mean that receipts depend on a
  // connection.
  EXPECT_EQ(http->requests().size(), 0u);

  // A serial that cannot be stored signs nothing; the next receipt never reuses a consumed serial.
  engine::ChannelRegistry::instance().registerHandler(
      SecureStorageChannel::kChannel,
      [this](const std::string& method, const json& arguments) -> async::Task<json> {
        // Only writes fail, reads still answer from the map. A failing read would end in an empty
        // result instead of an exception, and the write would never be tried.
        if (method == "write") throw engine::ChannelFailure("locked", "The keyring refused the write");
        co_return keyring.entries.at(arguments.value("key", ""));
      });
  // A failed write reaches the caller as an exception, unlike a missing set-up, which gives
  // nullopt. Stored is still 65, and no receipt carries it.
  EXPECT_EQ(failureOf(eis().issueReceipt(7, 1, 1, 0)), "The keyring refused the write");
  keyring.install();
  // BB is 65, the serial whose write was refused: it was never signed, so it is still free to use.
  EXPECT_EQ(loop.await(eis().issueReceipt(7, 1, 1, 0))->invoiceNumber, "DA5-B-JYrT-BB");
  EXPECT_EQ(stored(7)["next_serial"], 66);

  // An amount that cannot be signed consumes no serial.
  EXPECT_THROW(loop.await(eis().issueReceipt(7, 1, std::numeric_limits<double>::infinity(), 0)), std::invalid_argument);
  EXPECT_EQ(stored(7)["next_serial"], 66);

  // Without a set-up: none, and nothing stored.
  EXPECT_EQ(loop.await(eis().issueReceipt(8, 1, 1, 0)), std::nullopt);
  EXPECT_EQ(keyring.entries.count(key(8)), 0u);
}

TEST_F(EisOfflineServiceTest, ServerInvoiceNumbersMoveTheSerialOnlyForward) {
  store(7, 64);
  // The rows run against the same entry and build on each other, so their order matters. BA is 64
  // and moves the next serial to 65, BK is 74 and moves it to 75, and the second BA would give 65
  // again and is ignored. Three groups, a character that is no digit and an empty text carry no
  // serial.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"DA5-B-JYrT", 64}, {"DA5-B-JYrT-B_", 64}, {"", 64}, {"DA5-B-JYrT-A/", 64},  // 63: below
      {"DA5-B-JYrT-BA", 65}, {"DA5-B-JYrT-BK", 75}, {"DA5-B-JYrT-BA", 75}};
  for (const auto& [number, expected] : cases) {
    loop.await(eis().noteServerInvoiceNumber(7, std::string(number)));
    EXPECT_EQ(stored(7)["next_serial"], expected) << number;
  }
  loop.await(eis().noteServerInvoiceNumber(7, std::nullopt));
  loop.await(eis().noteServerInvoiceNumber(8, std::string("DA5-B-JYrT-BA")));  // no set-up: nothing stored
  EXPECT_EQ(keyring.entries.count(key(8)), 0u);
}

TEST_F(EisOfflineServiceTest, OneRegistersOperationsRunInTheOrderCalled) {
  // A slow keyring interleaves the steps of unqueued operations: the note would read 64, the receipt
  // would store 65 over the note's 71.
  store(7, 64);
  // Every keyring call now takes time, so operations started together would overlap unless the
  // service queues them.
  keyring.delay = 10ms;
  auto receipt = eis().issueReceipt(7, 1, 10, 0);
  auto note = eis().noteServerInvoiceNumber(7, std::string("DA5-B-JYrT-BG"));  // serial 70
  auto second = eis().issueReceipt(7, 1, 10, 0);
  // Long enough for all three operations in a row, whose keyring calls take 10 ms each.
  loop.advance(1s);
  EXPECT_EQ(loop.await(receipt)->invoiceNumber, "DA5-B-JYrT-BA");  // 64
  loop.await(note);
  EXPECT_EQ(loop.await(second)->invoiceNumber, "DA5-B-JYrT-BH");   // 71, after the server's 70
  EXPECT_EQ(stored(7)["next_serial"], 72);
}

TEST_F(EisOfflineServiceTest, SetUpsBelongToOneBusinessAndTakeOverTheOldKeyOnce) {
  http->on(Method::get, kPath7).reply(200, setUpAnswer({{"last_serial", 9}}));
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  api().setTenantSchema("globex");
  // The storage key contains the business as well as the register, so the same register id under
  // another business finds no entry.
  EXPECT_FALSE(loop.await(eis().isReady(7)));  // the other business's register 7 has none
  EXPECT_EQ(loop.await(eis().issueReceipt(7, 1, 1, 0)), std::nullopt);

  // The earlier register-only entry goes to the business in use, once.
  keyring.entries[EisOfflineService::legacyStorageKey(7)] =
      R"({"taxpayer_id":777,"terminal_position":2,"secret_key":"old","validation_base_url":"https://v","next_serial":30})";
  // 777 is 12 * 64 + 9, hence MJ, position 2 is C, and J begins the day group. The old entry has
  // no clock offset and no maximum age, so both must be optional when it is read.
  EXPECT_EQ(loop.await(eis().issueReceipt(7, 1, 1, 0))->invoiceNumber.substr(0, 6), "MJ-C-J");
  EXPECT_EQ(keyring.entries.count(EisOfflineService::legacyStorageKey(7)), 0u);
  EXPECT_EQ(stored(7, "globex")["next_serial"], 31);
  // The entry of acme keeps its own count: last serial 9 gave 10, and the receipts of globex leave
  // it alone.
  EXPECT_EQ(stored(7, "acme")["next_serial"], 10);
}

TEST_F(EisOfflineServiceTest, ForgetRemovesTheSetUpAndItsDownloadMark) {
  auto& route = http->on(Method::get, kPath7).reply(200, setUpAnswer());
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  // An old register-only entry must go too, since a later read would otherwise look at it and take
  // it over.
  keyring.entries[EisOfflineService::legacyStorageKey(7)] = "{}";
  loop.await(eis().forget(7));
  EXPECT_EQ(keyring.entries.count(key(7)), 0u);
  EXPECT_EQ(keyring.entries.count(EisOfflineService::legacyStorageKey(7)), 0u);
  EXPECT_FALSE(loop.await(eis().isReady(7)));
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  EXPECT_EQ(route.hits(), 2u);
}

TEST_F(EisOfflineServiceTest, AnUnreadableOrLockedStoreCountsAsNotSetUp) {
  // Valid JSON that lacks required keys is treated like text that is no JSON at all: as no set-up,
  // without an exception.
  keyring.entries[key(7)] = R"({"taxpayer_id":1,"secret_key":"k3y-of-7"})";
  EXPECT_FALSE(loop.await(eis().isReady(7)));
  // Empty and not zero, so a caller can tell an unknown offset from a clock that agrees with the
  // server.
  EXPECT_EQ(loop.await(eis().clockOffset(7)), std::nullopt);
  keyring.entries[key(7)] = "not json {k3y-of-7";
  EXPECT_EQ(loop.await(eis().issueReceipt(7, 1, 1, 0)), std::nullopt);

  store(7, 3);
  // With the keyring locked, isReady() and issueReceipt() answer as if nothing were stored, while
  // prepare() returns false and leaves the reason in lastError().
  keyring.failing = true;
  EXPECT_FALSE(loop.await(eis().isReady(7)));
  EXPECT_EQ(loop.await(eis().issueReceipt(7, 1, 1, 0)), std::nullopt);
  http->on(Method::get, kPath7).reply(200, setUpAnswer());
  EXPECT_FALSE(loop.await(eis().prepare(7)));
  EXPECT_EQ(eis().lastError(), "The keyring is locked");
}

// The signing key reaches no log line, whatever fails on the way.
std::string* capturedLog = nullptr;
// GLib takes a plain function pointer here, so the target text is reached through the global
// above. While that is null, messages are dropped.
GLogWriterOutput captureLog(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
  for (gsize i = 0; i < count; ++i) {
    if (std::string_view(fields[i].key) == "MESSAGE" && capturedLog) {
      // A negative length marks a zero-terminated value. Otherwise the length counts the bytes,
      // and there may be no terminator to rely on.
      capturedLog->append(fields[i].length < 0 ? static_cast<const char*>(fields[i].value)
                                               : std::string(static_cast<const char*>(fields[i].value),
                                                             static_cast<std::size_t>(fields[i].length)));
      capturedLog->push_back('\n');
    }
  }
  return G_LOG_WRITER_HANDLED;
}

TEST_F(EisOfflineServiceTest, TheSigningKeyIsNeverLogged) {
  std::string log;
  capturedLog = &log;
  g_log_set_writer_func(captureLog, nullptr, nullptr);
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  // The second answer carries the key in a number field, so an error message that quoted the
  // offending value would give it away.
  http->on(Method::get, kPath7).reply(200, setUpAnswer()).reply(200, setUpAnswer({{"taxpayer_id", "k3y-of-7"}}));
  EXPECT_TRUE(loop.await(eis().prepare(7)));
  loop.await(eis().issueReceipt(7, 1, 1, 0));
  keyring.entries[key(7)] = "{\"secret_key\": k3y-of-7";  // unreadable, quoting the key
  EXPECT_FALSE(loop.await(eis().isReady(7)));
  loop.advance(31min);
  EXPECT_FALSE(loop.await(eis().prepare(7)));
  // The writer stays installed after this test while log is destroyed, so later messages must not
  // reach it through the pointer.
  capturedLog = nullptr;
  // These two checks give the last one its meaning: both failures were really logged, so the key
  // is absent from actual messages and not just from an empty log.
  EXPECT_NE(log.find("EisOfflineService read error: "), std::string::npos);
  EXPECT_NE(log.find("EisOfflineService.prepare failed: "), std::string::npos);
  EXPECT_EQ(log.find("k3y-of-7"), std::string::npos) << log;
}

}  // namespace

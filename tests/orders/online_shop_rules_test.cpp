// The rules of the online shop's screens and the restaurant's alerts without a screen: each order's next
// step and its cancel button, the alert entries and when a batch of them sounds, the banner of a module's
// website requests, the amounts the shop settings send, and the sound a stored choice plays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/native/native_bytes.hpp"
#include "screens/sales_operations/online_orders_screen.hpp"
#include "screens/sales_operations/online_store_settings_screen.hpp"
#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

namespace {

using Map = nlohmann::ordered_json;

// The step depends on fulfilment and stage together: "preparing" leads to "ready" for all three
// kinds, but the button reads "Ready to serve", "Out for delivery" or "Ready to collect". An empty
// fulfilment takes the collection wording, and a finished, cancelled or unknown stage such as
// "on_hold" has no step.
TEST(OnlineOrderSteps, EachFulfilmentAndStageHasItsButton) {
  struct Case {
    const char* fulfilment;
    const char* stage;
    // Changes the wording only, never the next stage: a received pickup order with true reads
    // "Confirm and send to kitchen", while a table order with true still reads "Start preparing".
    bool confirmToKitchen;
    const char* label;  // "" for none
    const char* next;
    const char* icon;
  };
  const Case cases[] = {
      {"table", "received", true, "Start preparing", "preparing", "restaurant"},
      {"table", "preparing", false, "Ready to serve", "ready", "room_service"},
      {"table", "ready", false, "Served & paid", "done", "check"},
      {"pickup", "received", true, "Confirm and send to kitchen", "preparing", "restaurant"},
      {"delivery", "received", false, "Start preparing", "preparing", "restaurant"},
      {"delivery", "preparing", false, "Out for delivery", "ready", "delivery_dining"},
      {"", "preparing", false, "Ready to collect", "ready", "inventory_2"},
      {"delivery", "ready", false, "Delivered", "done", "check"},
      {"pickup", "ready", false, "Collected", "done", "check"},
      {"delivery", "done", false, "", "", ""},
      {"pickup", "cancelled", false, "", "", ""},
      {"pickup", "on_hold", false, "", "", ""},
  };
  for (const Case& c : cases) {
    const Map order{{"fulfilment", c.fulfilment}, {"stage", c.stage}, {"confirm_to_kitchen", c.confirmToKitchen}};
    const auto step = online_orders::nextStep(order);
    if (std::string(c.label).empty()) {
      EXPECT_FALSE(step) << c.fulfilment << "/" << c.stage;
      continue;
    }
    // Must be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(step) << c.fulfilment << "/" << c.stage;
    EXPECT_EQ(*step, (online_orders::NextStep{c.icon, c.label, c.next})) << c.fulfilment << "/" << c.stage;
  }
}

// Cancelling needs an active stage and no sign of payment. Missing payment fields count as nothing
// paid, as in the "preparing" row, and a status of "paid" blocks it even when the amount is 0. The
// amount may arrive as text or as a number.
TEST(OnlineOrderSteps, CancelOnlyForAnActiveOrderWithNothingPaid) {
  struct Case {
    Map order;
    bool cancel;
  };
  const Case cases[] = {
      {{{"stage", "received"}, {"payment_status", "unpaid"}, {"paid_amount", "0.00"}}, true},
      {{{"stage", "preparing"}}, true},
      {{{"stage", "ready"}, {"payment_status", "paid"}, {"paid_amount", 0}}, false},
      {{{"stage", "ready"}, {"payment_status", "partial"}, {"paid_amount", "0.01"}}, false},
      {{{"stage", "done"}, {"payment_status", "unpaid"}}, false},
      {{{"stage", "cancelled"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(online_orders::mayCancel(c.order), c.cancel) << c.order.dump();
}

TEST(OnlineOrderAlerts, ReadyOrdersAndRemindersAreEntries) {
  // Reminders may be text or numbers, and both become text behind "timer:". The order with id 6
  // has neither field and adds no entry.
  const std::vector<Map> open{{{"id", 4}, {"kitchen_ready", true}, {"prep_reminders", {"fries 5 min", 3}}},
                              {{"id", 5}, {"kitchen_ready", "true"}},  // only the JSON true counts
                              {{"id", 6}}};
  EXPECT_EQ(online_orders::alertEntries(open), (std::vector<std::string>{"ready:4", "timer:fries 5 min", "timer:3"}));
}

TEST(OnlineOrderAlerts, ABatchSoundsOnlyForNewEntriesOfTheSameKey) {
  // One batch goes through all the calls below, so each expectation rests on what the previous
  // call left behind; reordering the lines changes the results.
  RestaurantAlertBatch batch;
  EXPECT_FALSE(batch.observe("3", {"ready:1"}));              // the first list of a key
  EXPECT_FALSE(batch.observe("3", {"ready:1"}));              // nothing new
  EXPECT_FALSE(batch.observe("3", {}));                       // entries that go never sound
  EXPECT_TRUE(batch.observe("3", {"ready:1"}));               // ... and sound again when they come back
  // One unknown entry among known ones is enough to sound.
  EXPECT_TRUE(batch.observe("3", {"ready:1", "timer:a"}));
  EXPECT_FALSE(batch.observe("8", {"ready:1", "timer:b"}));   // another business starts afresh
  // The same entries in another order are not new: membership counts, not position.
  EXPECT_FALSE(batch.observe("8", {"timer:b", "ready:1"}));
}

TEST(WebsiteRequestBanner, CountsTheNewAndTheOpenRequests) {
  const auto of = [](std::vector<const char*> statuses) {
    std::vector<Map> requests;
    for (const char* status : statuses) requests.push_back({{"status", status}});
    return website_requests::bannerText(requests);
  };
  // A new request is also open, so new plus contacted gives 2 open, and the closed one is left
  // out.
  EXPECT_EQ(of({"new", "contacted", "closed"}), "1 new from your website · 2 open");
  // The open count is dropped when it would only repeat the new count.
  EXPECT_EQ(of({"new", "new"}), "2 new from your website");
  EXPECT_EQ(of({"contacted"}), "1 website request to answer");
  EXPECT_EQ(of({"contacted", "contacted", "closed"}), "2 website requests to answer");
  // With nothing open there is no text at all, rather than an empty one.
  EXPECT_EQ(of({"closed", "closed"}), std::nullopt);
  EXPECT_EQ(of({}), std::nullopt);
  EXPECT_EQ(website_requests::updateBody("closed", "  Called back \n"),
            (nlohmann::json{{"status", "closed"}, {"staff_notes", "Called back"}}));
  // Empty notes are still sent, as an empty string, not left out of the body.
  EXPECT_EQ(website_requests::updateBody("contacted", ""), (nlohmann::json{{"status", "contacted"}, {"staff_notes", ""}}));
}

TEST(OnlineShopAmounts, ReadWithTheBusinessSeparatorsAndRefusedWhenUnclear) {
  struct Case {
    const char* thousands;
    const char* decimal;
    const char* text;
    // The text to send, with a dot and two decimals whatever the separators; nullopt when the
    // input is refused. Blank input is not refused but sent as "0.00".
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {",", ".", "1,250.5", "1250.50"}, {",", ".", "1,500", "1500.00"}, {",", ".", "", "0.00"},
      {",", ".", "  ", "0.00"},         {",", ".", "12.5", "12.50"},    {",", ".", "abc", std::nullopt},
      {",", ".", "1,5", std::nullopt},  {",", ".", "-3", std::nullopt}, {".", ",", "12,50", "12.50"},
      {".", ",", "1.250,5", "1250.50"}, {".", ",", "12.50", std::nullopt},
  };
  for (const Case& c : cases) {
    // The separators are shared state that _amount reads, so they are set before each call. The
    // same "12.50" style of input passes with a decimal dot and is refused where the dot groups
    // thousands.
    PriceFormatter::configure({.thousandsSeparator = c.thousands, .decimalSeparator = c.decimal});
    EXPECT_EQ(OnlineStoreSettingsScreen::_amount(c.text), c.sent) << "'" << c.text << "' with " << c.decimal;
  }
  // Keeps the last row's separators from reaching tests that run later in the same process.
  PriceFormatter::configure();
}

TEST(RestaurantSounds, AStoredChoiceOrTheChime) {
  EXPECT_EQ(RestaurantSoundPreference::parse(std::nullopt), (RestaurantSoundPreference{"default", false}));
  EXPECT_EQ(RestaurantSoundPreference::parse("muted"), (RestaurantSoundPreference{"default", true}));
  // The stored text is an optional "muted|" followed by the sound, so muting keeps the chosen
  // sound; a bare "muted" above falls back to "default".
  EXPECT_EQ(RestaurantSoundPreference::parse("muted|audio/wav;QUJD"), (RestaurantSoundPreference{"audio/wav;QUJD", true}));
  EXPECT_EQ(RestaurantSoundPreference::parse("audio/mpeg;QUJD"), (RestaurantSoundPreference{"audio/mpeg;QUJD", false}));
  EXPECT_EQ((RestaurantSoundPreference{"audio/wav;QUJD", true}).encode(), "muted|audio/wav;QUJD");

  const auto chosen = restaurantSoundSource("audio/mpeg;QUJD", RestaurantAlertChannel::front);
  EXPECT_EQ(chosen.bytes, "ABC");
  EXPECT_EQ(chosen.mimeType, "audio/mpeg");
  // 524289 is 512 · 1024 + 1, one byte over 512 KiB before encoding.
  const std::string tooLong = "audio/wav;" + encodeNativeBytes(std::string(524289, 'x'));
  // Each of these ends in the channel's own chime: no choice, an unaccepted type, undecodable
  // data, no data, a second semicolon and too much data.
  for (const std::string& sound : {std::string("default"), std::string("audio/ogg;QUJD"), std::string("audio/wav;%%%"),
                                   std::string("audio/wav;"), std::string("audio/wav;QUJD;QUJD"), tooLong}) {
    const auto source = restaurantSoundSource(sound, RestaurantAlertChannel::kitchen);
    // The cut keeps the oversized sound from flooding a failure message.
    EXPECT_EQ(source.mimeType, "audio/wav") << sound.substr(0, 40);
    EXPECT_EQ(source.bytes, restaurantChime(RestaurantAlertChannel::kitchen)) << sound.substr(0, 40);
  }

  // Half a second at 16 kHz, 16 bits, behind a PCM header; the front chime rises where the kitchen's falls.
  const std::string front = restaurantChime(RestaurantAlertChannel::front);
  // Half a second is 8000 samples of two bytes, hence 16000 after the 44 header bytes. An ASSERT,
  // since the reads below index into the header and the first samples.
  ASSERT_EQ(front.size(), 44u + 16000u);
  EXPECT_EQ(front.substr(0, 4), "RIFF");
  EXPECT_EQ(front.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(front.substr(36, 4), "data");
  // Reads a little-endian 32-bit header field. The cast to unsigned char comes first because a
  // plain char may be signed, and a byte of 0x80 or more would then spread ones over the higher
  // bits.
  const auto le32 = [&front](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(front[at])) | static_cast<unsigned>(static_cast<unsigned char>(front[at + 1])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(front[at + 2])) << 16 | static_cast<unsigned>(static_cast<unsigned char>(front[at + 3])) << 24;
  };
  // The RIFF size leaves out its own first 8 bytes: 16044 − 8 = 16036.
  EXPECT_EQ(le32(4), 16036u);
  EXPECT_EQ(le32(24), 16000u);
  // Bytes per second: 16000 samples of two bytes on one channel.
  EXPECT_EQ(le32(28), 32000u);
  EXPECT_EQ(le32(40), 16000u);
  EXPECT_NE(front, restaurantChime(RestaurantAlertChannel::kitchen));
  // Sample 1 of the first tone: sin(2π·660/16000)·(1 − 4/16000)·8000 = 2049.8…, stored as 2050.
  EXPECT_EQ(static_cast<unsigned char>(front[46]) | static_cast<unsigned char>(front[47]) << 8, 2050);

  // A bad name throws instead of quietly giving the default, as a missing choice does in parse.
  EXPECT_THROW(RestaurantSoundStore::read("3-bar"), std::invalid_argument);
  EXPECT_THROW(RestaurantSoundStore::read("../3-front"), std::invalid_argument);
}

}  // namespace

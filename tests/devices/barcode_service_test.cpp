// The barcode input service on the headless tester's keyboard: synthetic key events carry their own time
// stamps (the loop's clock does not move between them unless a test says so), with a focused text field
// and the preferences in a real file of a temporary folder.
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "data/services/barcode_service.hpp"
#include "data/services/storage_service.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace std::chrono_literals;
namespace find = ui::testing::find;
using ui::KeyEventKind;
using ui::KeyResult;
namespace keys = ui::keys;

TEST(BarcodeScannerConfigJson, ReadsLenientlyAndClamps) {
  const auto stored = nlohmann::json::parse(
      R"({"minLength": "abc", "interKeyTimeoutMs": 5, "bufferClearMs": 99999, "submitOnTab": "TRUE",
          "hidEnabled": "yes", "cameraEnabled": 0, "manualEntryEnabled": "1", "consumeSubmitKey": [true]})");
  const auto config = BarcodeScannerConfig::fromJson(stored);
  EXPECT_EQ(config.minLength, 4);
  EXPECT_EQ(config.interKeyTimeoutMs, 20);
  EXPECT_EQ(config.bufferClearMs, 3000);
  EXPECT_TRUE(config.submitOnTab);
  EXPECT_FALSE(config.hidEnabled);  // a text other than "true" or "1" is false, not the default
  EXPECT_FALSE(config.cameraEnabled);
  EXPECT_TRUE(config.manualEntryEnabled);
  EXPECT_TRUE(config.consumeSubmitKey);  // a list: the default

  struct Case {
    const char* value;
    int minLength;
  };
  for (const Case& c : {Case{"12", 12}, Case{"\" 12 \"", 12}, Case{"4.5", 4}, Case{"\"4.0\"", 4}, Case{"7.0", 4},
                        Case{"0", 1}, Case{"-3", 1}, Case{"1000", 64}, Case{"null", 4}, Case{"true", 4},
                        Case{"18446744073709551615", 64}, Case{"99999999999999999999", 4} /* a real: 1e+20 */}) {
    const auto json = nlohmann::json::parse(std::string(R"({"minLength": )") + c.value + "}");
    EXPECT_EQ(BarcodeScannerConfig::fromJson(json).minLength, c.minLength) << c.value;
  }
  EXPECT_EQ(BarcodeScannerConfig::fromJson(nlohmann::json::array()), BarcodeScannerConfig{});
}

TEST(BarcodeScannerConfigJson, WritesTheTenKeysInOrderAndReadsThemBack) {
  BarcodeScannerConfig config{.submitOnTab = true, .consumeSubmitKey = false, .minLength = 6, .bufferClearMs = 500};
  const auto json = config.toJson();
  EXPECT_EQ(json.dump(),
            R"({"hidEnabled":true,"cameraEnabled":true,"manualEntryEnabled":true,"submitOnEnter":true,)"
            R"("submitOnTab":true,"requireFastInput":true,"consumeSubmitKey":false,"minLength":6,)"
            R"("interKeyTimeoutMs":80,"bufferClearMs":500})");
  EXPECT_EQ(BarcodeScannerConfig::fromJson(nlohmann::json::parse(json.dump())), config);
}

class BarcodeScanning : public ::testing::Test {
 protected:
  BarcodeScanning() {
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
    BarcodeService::reset();
    service().useKeyboard(&tester.engine().focus());
    subscription = service().stream().listen([this](const std::string& code) { published.push_back(code); });
    tester.pumpView(ui::Align{.alignment = ui::alignment::topLeft,
                              .child = ui::SizedBox{.width = 400,
                                                    .child = ui::Focus{.canRequestFocus = false,
                                                                       .skipTraversal = true,
                                                                       .onKey = [this](const ui::KeyEvent& event) {
                                                                         if (event.kind == KeyEventKind::down) ++reachedField;
                                                                         return KeyResult::ignored;
                                                                       },
                                                                       .child = ui::TextField{.controller = &field,
                                                                           .hint = "Search",
                                                                           .onChanged = [this](const std::string& text) {
                                                                             changes.push_back(text);
                                                                           },
                                                                           .onSubmitted = [this](const std::string& text) {
                                                                             submitted.push_back(text);
                                                                           }}}}});
  }
  ~BarcodeScanning() override {
    subscription.cancel();
    service().useKeyboard(nullptr);
    BarcodeService::reset();
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
  }

  static BarcodeService& service() { return BarcodeService::instance(); }

  // One key press (down and up) stamped `at` after the start; an unhandled press types into the focused
  // field as the native entry would. Answers whether the scanner's handler kept it from the field.
  KeyResult press(ui::LogicalKey key, const std::string& character, async::Duration at) {
    const auto stamp = start + at;
    const int before = reachedField;
    tester.sendKeyEvent({.kind = KeyEventKind::down, .key = key, .character = character, .timestamp = stamp});
    tester.sendKeyEvent({.kind = KeyEventKind::up, .key = key, .timestamp = stamp});
    return reachedField > before ? KeyResult::ignored : KeyResult::handled;
  }
  // Types the code one key every `gap`, then the submit key `gap` after the last; answers the submit
  // key's result. Each call starts a second after the previous one ended.
  KeyResult scan(const std::string& code, async::Duration gap, ui::LogicalKey submit = keys::enter) {
    clock += 1s;
    for (char c : code) {
      press(ui::LogicalKey::character(char32_t(c)), std::string(1, c), clock);
      clock += gap;
    }
    const KeyResult result = press(submit, "", clock);
    tester.pump();  // delivers what was published
    return result;
  }
  void focusField(const std::string& text) {
    tester.enterText(find::hint("Search"), text);
    changes.clear();
  }
  void useSettings(BarcodeScannerConfig config) { tester.loop().await(service().saveScannerConfig(config)); }

  ui::testing::Tester tester{{1280, 720}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  ui::TextController field;
  std::vector<std::string> changes;
  std::vector<std::string> submitted;
  std::vector<std::string> published;
  int reachedField = 0;  // key presses that reached the focused field
  async::Subscription subscription;
  async::TimePoint start = tester.loop().now();
  async::Duration clock{};
};

TEST_F(BarcodeScanning, AFiveMillisecondBurstIsAScanAndLeavesTheFieldAsItWas) {
  service().attachHidListener();
  focusField("milk");
  EXPECT_EQ(scan("5901234123457", 5ms), KeyResult::handled);  // Enter is consumed
  EXPECT_EQ(published, (std::vector<std::string>{"5901234123457"}));
  // The field received the digits, and has them taken out again.
  EXPECT_EQ(field.text(), "milk");
  EXPECT_EQ(changes.back(), "milk");
  EXPECT_TRUE(submitted.empty());

  // Typed at the cursor in the middle: the cursor goes back there.
  field.setSelection(2, 2);
  EXPECT_EQ(scan("4006381333931", 5ms), KeyResult::handled);
  EXPECT_EQ(field.text(), "milk");
  EXPECT_EQ(field.selectionEnd(), 2);
  EXPECT_EQ(published.size(), 2u);

  // A field changed by something else meanwhile keeps what it holds.
  focusField("");
  clock += 1s;
  for (int i = 0; i < 6; ++i) press(ui::LogicalKey::character('3'), "3", clock + i * 5ms);
  field.setText("333333 and more");
  EXPECT_EQ(press(keys::enter, "", clock + 30ms), KeyResult::handled);
  EXPECT_EQ(field.text(), "333333 and more");
}

TEST_F(BarcodeScanning, TypingAt150MillisecondsIsNoScanEvenWhenTheKeysArriveTogether) {
  service().attachHidListener();
  focusField("");
  // The events are handled one after another without the loop's clock moving, as after a busy moment:
  // only their stamps say how fast they were typed.
  EXPECT_EQ(scan("1234", 150ms), KeyResult::ignored);
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(field.text(), "1234");
  EXPECT_EQ(submitted, (std::vector<std::string>{"1234"}));  // Enter reached the field
}

TEST_F(BarcodeScanning, SpeedLengthAndSubmitKeysFollowTheSettings) {
  service().attachHidListener();
  struct Case {
    const char* what;
    BarcodeScannerConfig config;
    std::string code;
    async::Duration gap;
    ui::LogicalKey submit;
    bool publishes;
    KeyResult submitKey;
  };
  const Case cases[] = {
      {"exactly the minimum length", {}, "1234", 5ms, keys::enter, true, KeyResult::handled},
      {"one character short", {}, "123", 5ms, keys::enter, false, KeyResult::ignored},
      {"the keypad's Enter", {}, "12345", 5ms, keys::numpadEnter, true, KeyResult::handled},
      {"100 ms keys, the speed test on", {}, "1234", 100ms, keys::enter, false, KeyResult::ignored},
      {"100 ms keys, the speed test off", {.requireFastInput = false}, "1234", 100ms, keys::enter, true, KeyResult::handled},
      {"the submit key not consumed", {.consumeSubmitKey = false}, "12345", 5ms, keys::enter, true, KeyResult::ignored},
      {"Tab while it submits nothing", {}, "12345", 5ms, keys::tab, false, KeyResult::ignored},
      {"Tab as the submit key", {.submitOnEnter = false, .submitOnTab = true}, "12345", 5ms, keys::tab, true, KeyResult::handled},
      {"Enter while only Tab submits", {.submitOnEnter = false, .submitOnTab = true}, "12345", 5ms, keys::enter, false,
       KeyResult::ignored},
  };
  for (const Case& c : cases) {
    useSettings(c.config);
    focusField("");
    published.clear();
    const KeyResult result = scan(c.code, c.gap, c.submit);
    EXPECT_EQ(published.size(), c.publishes ? 1u : 0u) << c.what;
    EXPECT_EQ(result, c.submitKey) << c.what;
  }
}

TEST_F(BarcodeScanning, RepeatsQuietTimeAndEmptyBuffersEndNothing) {
  service().attachHidListener();
  focusField("");
  // An Enter with nothing before it.
  EXPECT_EQ(press(keys::enter, "", 1s), KeyResult::ignored);

  // A held key repeats: the repeats neither add characters nor end the scan.
  press(ui::LogicalKey::character('7'), "7", 2s);
  for (int i = 1; i <= 3; ++i) {
    tester.sendKeyEvent({.kind = KeyEventKind::repeat, .key = ui::LogicalKey::character('7'), .character = "7",
                         .timestamp = start + 2s + i * 5ms});
    tester.sendKeyEvent({.kind = KeyEventKind::repeat, .key = keys::enter, .timestamp = start + 2s + i * 6ms});
  }
  EXPECT_EQ(service().buffer(), "7");

  // A scan that stops without a submit key is forgotten after 220 ms of quiet.
  field.clear();
  for (int i = 0; i < 6; ++i) press(ui::LogicalKey::character('8'), "8", 3s + i * 5ms);
  EXPECT_EQ(service().buffer(), "888888");
  tester.pump(219ms);
  EXPECT_EQ(service().buffer(), "888888");
  tester.pump(2ms);
  EXPECT_TRUE(service().buffer().empty());
  EXPECT_EQ(press(keys::enter, "", 3s + 40ms), KeyResult::ignored);
  tester.pump();
  EXPECT_TRUE(published.empty());

  // The same quiet told by the stamps alone: keys 300 ms apart never build more than one character.
  for (int i = 0; i < 5; ++i) press(ui::LogicalKey::character('9'), "9", 5s + i * 300ms);
  EXPECT_EQ(service().buffer(), "9");
}

TEST_F(BarcodeScanning, KeysAreWatchedOnlyWhileAttachedAndScanningIsOn) {
  focusField("");
  EXPECT_FALSE(service().handlerInstalled());
  EXPECT_EQ(scan("5901234123457", 5ms), KeyResult::ignored);
  EXPECT_TRUE(published.empty());  // a subscriber alone sees nothing

  service().attachHidListener();
  service().attachHidListener();
  service().detachHidListener();
  EXPECT_TRUE(service().handlerInstalled());
  press(ui::LogicalKey::character('1'), "1", 10s);
  EXPECT_EQ(service().buffer(), "1");

  // Switched off while attached: the handler goes and the buffer is emptied at once.
  useSettings({.hidEnabled = false});
  EXPECT_FALSE(service().handlerInstalled());
  EXPECT_TRUE(service().buffer().empty());
  useSettings({});
  EXPECT_TRUE(service().handlerInstalled());
  EXPECT_EQ(scan("5901234123457", 5ms), KeyResult::handled);
  EXPECT_EQ(published.size(), 1u);

  service().detachHidListener();
  service().detachHidListener();  // an extra detach is ignored
  EXPECT_EQ(service().attachedListeners(), 0);
  EXPECT_FALSE(service().handlerInstalled());
}

TEST_F(BarcodeScanning, ACaptureTakesTheNextScanAndANewerOneEndsTheOlder) {
  focusField("");
  auto first = service().captureNextHidScan();
  tester.pump();
  EXPECT_TRUE(service().handlerInstalled());  // the capture holds an attachment
  EXPECT_EQ(service().attachedListeners(), 1);
  scan("5901234123457", 5ms);
  EXPECT_EQ(tester.loop().await(first), std::optional<std::string>("5901234123457"));
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(service().attachedListeners(), 0);
  EXPECT_FALSE(service().handlerInstalled());

  // With a screen attached, the next scan goes to the stream again.
  service().attachHidListener();
  scan("4006381333931", 5ms);
  EXPECT_EQ(published, (std::vector<std::string>{"4006381333931"}));

  auto older = service().captureNextHidScan();
  tester.pump(5s);
  auto newer = service().captureNextHidScan();
  EXPECT_EQ(tester.loop().await(older), std::nullopt);
  tester.pump(14s);
  EXPECT_FALSE(newer.ready());
  tester.pump(1s);  // its own 15 seconds
  EXPECT_EQ(tester.loop().await(newer), std::nullopt);
  EXPECT_EQ(service().attachedListeners(), 1);

  useSettings({.hidEnabled = false});
  auto off = service().captureNextHidScan();
  EXPECT_EQ(tester.loop().await(off), std::nullopt);
}

TEST_F(BarcodeScanning, StoredSettingsAreLoadedOnceAndSavedAsTheirJson) {
  tester.loop().await(StorageService::saveString(BarcodeService::kConfigKey, R"({"hidEnabled": false, "minLength": 6})"));
  service().attachHidListener();
  EXPECT_FALSE(service().handlerInstalled());
  EXPECT_EQ(service().config().minLength, 6);
  // Later loads do not read over the settings in force.
  tester.loop().await(StorageService::saveString(BarcodeService::kConfigKey, R"({"minLength": 9})"));
  tester.loop().await(service().loadSavedScannerConfig());
  EXPECT_EQ(service().config().minLength, 6);

  useSettings({.minLength = 5});
  EXPECT_EQ(StorageService::getString(BarcodeService::kConfigKey), BarcodeScannerConfig{.minLength = 5}.toJson().dump());
  EXPECT_TRUE(service().handlerInstalled());

  for (const char* broken : {"{not json", "[1, 2]", "   "}) {
    BarcodeService::reset();
    tester.loop().await(StorageService::saveString(BarcodeService::kConfigKey, broken));
    tester.loop().await(BarcodeService::instance().loadSavedScannerConfig());
    EXPECT_EQ(BarcodeService::instance().config(), BarcodeScannerConfig{}) << broken;
  }
}

TEST_F(BarcodeScanning, TheManualSheetHandsOverTheFirstCodeAndStaysOpen) {
  auto opened = [&]() -> async::Task<std::optional<std::string>> {
    co_return co_await service().showManualScanner(tester.one(find::hint("Search")));
  };
  auto closedEmpty = opened();
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Enter Barcode")));
  tester.tap(find::tooltip("Close"));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.loop().await(closedEmpty), std::nullopt);

  auto entered = opened();
  tester.pumpAndSettle();
  tester.enterText(find::hint("Or type barcode manually"), "  0123 ");
  tester.tap(find::tooltip("Search"));
  tester.pumpAndSettle();
  EXPECT_EQ(tester.loop().await(entered), std::optional<std::string>("0123"));
  EXPECT_TRUE(tester.exists(find::text("Enter Barcode")));
  tester.enterText(find::hint("Or type barcode manually"), "999");
  tester.tap(find::tooltip("Search"));  // ignored: the code was handed over
  tester.tap(find::tooltip("Close"));
  tester.pumpAndSettle();

  useSettings({.manualEntryEnabled = false});
  auto off = opened();
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Enter Barcode")));
  EXPECT_EQ(tester.loop().await(off), std::nullopt);
}

// A page that listens for scans as the till does (open under the pages pushed over it), with a "Pay"
// button that opens a dialog of its own.
struct ListeningPageProps {
  std::vector<std::string>* scans = nullptr;
};
class ListeningPage final : public ui::StatefulViewOf<ListeningPageProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    return ui::Button{.label = "Pay", .onPressed = [&context] {
                        async::spawn(ui::showDialog<int>(context, {}, [](ui::BuildContext&) { return ui::Text{.text = "Paying"}; }),
                                     "payment");
                      }};
  }

 protected:
  void initState() override {
    listening_ = BarcodeService::instance().listenOnPage(&context(), [scans = props().scans](const std::string& code) {
      scans->push_back(code);
    });
  }

 private:
  async::Subscription listening_;
};

// The till under the price lists pushed over it: a list's name typed as fast as a scanner types, then Tab to
// Save and Enter, are the price lists' keys; a code scanned there is not the till's. Uncovered, or under a
// dialog of its own, the till takes scans again.
TEST_F(BarcodeScanning, APageListensOnlyWhileNoPageIsPushedOverIt) {
  std::vector<std::string> tillScans;
  ui::TextController name;
  int saves = 0;
  using Route = router::Route<ui::Node>;
  ui::AppRouter appRouter({
      .routes = {Route{.path = "/till",
                       .builder = [&](const router::RouteState&) -> ui::Node {
                         return ui::view<ListeningPage>({.scans = &tillScans});
                       }},
                 Route{.path = "/price-lists",
                       .builder = [&](const router::RouteState&) -> ui::Node {
                         return ui::Column{.children = {ui::TextField{.controller = &name, .hint = "List name"},
                                                        ui::Button{.label = "Save", .onPressed = [&] { ++saves; }}}};
                       }}},
      .initialLocation = "/till",
  });
  appRouter.start();
  tester.pumpView(ui::routerView(appRouter));
  const auto typeFast = [&](const std::string& text) {
    clock += 1s;
    for (char c : text) {
      tester.sendKeyEvent({.kind = KeyEventKind::down, .key = ui::LogicalKey::character(char32_t(c)), .character = std::string(1, c),
                           .timestamp = start + clock});
      tester.sendKeyEvent({.kind = KeyEventKind::up, .key = ui::LogicalKey::character(char32_t(c)), .timestamp = start + clock});
      clock += 5ms;
    }
  };
  const auto pressAt = [&](ui::LogicalKey key) {
    const KeyResult result = tester.sendKeyEvent({.kind = KeyEventKind::down, .key = key, .timestamp = start + clock});
    tester.sendKeyEvent({.kind = KeyEventKind::up, .key = key, .timestamp = start + clock});
    clock += 5ms;
    tester.pump();
    return result;
  };
  typeFast("6001234500033");
  EXPECT_EQ(pressAt(keys::enter), KeyResult::handled);
  EXPECT_EQ(tillScans, (std::vector<std::string>{"6001234500033"}));

  auto pushed = appRouter.push("/price-lists");
  tester.pumpAndSettle();
  tester.enterText(find::hint("List name"), "");
  typeFast("Spring promo");
  pressAt(keys::tab);
  pressAt(keys::enter);
  EXPECT_EQ(saves, 1) << "Enter on Save was taken for a scan";
  EXPECT_EQ(name.text(), "Spring promo");
  tester.enterText(find::hint("List name"), "");
  typeFast("6001234500026");
  pressAt(keys::enter);
  tester.pumpAndSettle();
  EXPECT_EQ(tillScans.size(), 1u) << "the covered till took a scan";
  EXPECT_EQ(published.size(), 1u);

  appRouter.pop();
  tester.pumpAndSettle();
  tester.tap(find::text("Pay"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Paying")));
  typeFast("6001234500019");
  EXPECT_EQ(pressAt(keys::enter), KeyResult::handled);
  EXPECT_EQ(tillScans, (std::vector<std::string>{"6001234500033", "6001234500019"})) << "the till's own dialog stopped its scans";
}

// The till's page still up when its router has gone (the window closing, a sign-out taking the router
// down before its pages): the keys that come meanwhile ask no router, and no scan reaches the page.
TEST_F(BarcodeScanning, APageWhoseRouterWentFirstTakesNoScan) {
  std::vector<std::string> tillScans;
  using Route = router::Route<ui::Node>;
  auto appRouter = std::make_unique<ui::AppRouter>(router::RouterConfig<ui::Node>{
      .routes = {Route{.path = "/till",
                       .builder = [&](const router::RouteState&) -> ui::Node {
                         return ui::view<ListeningPage>({.scans = &tillScans});
                       }}},
      .initialLocation = "/till",
  });
  appRouter->start();
  tester.pumpView(ui::routerView(*appRouter));
  ASSERT_EQ(scan("6001234500033", 5ms), KeyResult::handled);
  ASSERT_EQ(tillScans, (std::vector<std::string>{"6001234500033"}));

  appRouter.reset();
  scan("6001234500026", 5ms);
  EXPECT_EQ(tillScans.size(), 1u) << "a page whose router went took a scan";
  EXPECT_EQ(published.size(), 1u);
  tester.pumpView(ui::Box{});
}

}  // namespace

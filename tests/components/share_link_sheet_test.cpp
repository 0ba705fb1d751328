#include "screens/shared/share_link_sheet.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/services/native/url_launcher.hpp"
#include "embedding/channel_registry.hpp"
#include "testing/tester.hpp"
#include "ui/clipboard.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// A page with a snack bar host and a button that opens the sheet.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::SnackBarHost{.child = ui::Button{.label = "Share", .onPressed = [this] {
      ui::spawnFor(*this, showShareLinkSheet(context(), "ann@shop.example?bcc=x@y.z", "Invoice INV-7. View it online:",
                                             "+265 99 123", "Send invoice link", url));
    }}};
  }
  static inline std::string url = "https://shop.example/i/7";
};

class ShareLinkSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ChannelRegistry::instance().reset();
    engine::ChannelRegistry::instance().registerHandler(
        UrlLauncher::kChannel, [this](const std::string&, const json& arguments) -> async::Task<json> {
          opened_.push_back(arguments["url"].get<std::string>());
          co_return json(opened_.back().rfind("https:", 0) == 0);  // no mail or SMS app on this desk
        });
  }
  void TearDown() override { engine::ChannelRegistry::instance().reset(); }

  void openSheet(ui::testing::Tester& tester) {
    tester.pumpView(ui::view<Opener>());
    tester.tap(find::text("Share"));
    tester.pumpAndSettle();
    ASSERT_TRUE(tester.exists(find::text("Send invoice link")));
  }

  std::vector<std::string> opened_;
};

TEST_F(ShareLinkSheet, SendsEncodedAddressesAndTellsWhenNoAppTakesThem) {
  ui::testing::Tester tester({1280, 720});
  openSheet(tester);
  tester.tap(find::text("WhatsApp"));
  tester.pump(std::chrono::milliseconds(100));  // short of the snack bar's end
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], "https://wa.me/26599123?text=Invoice+INV-7.+View+it+online%3A%0Ahttps%3A%2F%2Fshop.example%2Fi%2F7");
  EXPECT_FALSE(tester.exists(find::text("No app on this device can open that.")));

  tester.tap(find::text("Email"));
  tester.pump(std::chrono::milliseconds(100));  // short of the snack bar's end
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1].rfind("mailto:ann@shop.example%3Fbcc%3Dx@y.z?subject=Send%20invoice%20link&body=", 0), 0u)
      << opened_[1];
  EXPECT_TRUE(tester.exists(find::text("No app on this device can open that.")));
  EXPECT_TRUE(tester.exists(find::text("Send invoice link")));  // the sheet stays open

  tester.tap(find::text("Copy"));
  tester.pump(std::chrono::milliseconds(100));  // short of the snack bar's end
  EXPECT_TRUE(tester.exists(find::text("Link copied")));
}

TEST_F(ShareLinkSheet, OpensOnlyWebPages) {
  Opener::url = "file:///etc/passwd";
  ui::testing::Tester tester({1280, 720});
  openSheet(tester);
  tester.tap(find::text("Open the page"));
  tester.pump(std::chrono::milliseconds(100));  // short of the snack bar's end
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(tester.exists(find::text("No app on this device can open that.")));
  Opener::url = "https://shop.example/i/7";

  tester.tap(find::text("Open the page"));
  tester.pump(std::chrono::milliseconds(100));  // short of the snack bar's end
  EXPECT_TRUE(opened_.empty());  // this sheet still shows the file address
}

}  // namespace

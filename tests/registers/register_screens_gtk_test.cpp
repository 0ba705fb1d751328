// The register details with a linked fiscal terminal, and the registers list, drawn by the GTK renderer
// light and dark at a desktop width and a compact one; the screenshots are saved next to the binary.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "net/fake_transport.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/registers/register_detail_screen.hpp"
#include "screens/pos/registers/registers_screen.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

Register linkedRegister() {
  return Register::fromJson(
      {{"id", 7}, {"name", "Front till"}, {"code", "R-7"}, {"store_name", "City Mall"}, {"default_warehouse_name", "Main store"},
       {"location", "Front counter"}, {"is_active", true}, {"opening_float", 5000}, {"device_id", "till-7"}, {"receipt_prefix", "FT-"},
       {"mra_eis_enabled", true}, {"mra_eis_has_credentials", true}, {"mra_eis_terminal_id", "T-1001"}, {"mra_eis_site_id", "S-1"},
       {"mra_eis_terminal_position", "2"}, {"mra_eis_last_error", "Token expired at 09:00"},
       {"mra_eis_config_versions", {{"taxpayer_id", "100200300"}, {"global_config_version", 12}, {"terminal", 7}}},
       {"mra_eis_latest_config",
        {{"data", {{"terminalConfiguration", {{"isActiveTerminal", true}, {"offlineLimit", {{"maxTransactionAgeInHours", 24}, {"maxCumulativeAmount", 500000}}}}},
                   {"globalConfiguration", {{"taxrates", {{{"id", "A"}}}}}}}}}}});
}

// A list already loaded, whose loads change nothing.
class LoadedRegisters final : public RegistersNotifier {
 public:
  LoadedRegisters() : RegistersNotifier(std::make_shared<POSSessionRepository>()) { show(); }
  // Puts the list back after the screen's own load, which fails at once (nothing leaves the machine).
  void show() {
    RegistersState shown;
    shown.registers = {linkedRegister(),
                       Register::fromJson({{"id", 8}, {"name", "Side till"}, {"code", "R-8"}, {"is_open", true}, {"current_cashier", "Ann Banda"},
                                           {"mra_eis_terminal_id", "T-1002"}, {"mra_eis_config_versions", {{"requires_reactivation", true}}}})};
    setState(shown);
  }
};

TEST(RegisterScreensGtk, DetailsAndListDrawLightAndDarkAtTwoWidths) {
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  ApiService::reset(std::make_shared<net::FakeTransport>());  // nothing leaves the machine
  support::EngineWindow w(1280, 720);
  struct Shot {
    bool list;
    bool dark;
    int width;
    int height = 720;
  };
  std::vector<Shot> shots;
  for (const bool list : {false, true}) {
    for (const bool dark : {false, true}) {
      for (const int width : {1280, 400}) shots.push_back({list, dark, width});
    }
  }
  shots.push_back({false, false, 1280, 2200});  // the whole details page, fiscal cards included
  for (const auto& [list, dark, width, height] : shots) {
    {
      {
        w.resize(width, height);
        auto loaded = std::make_shared<LoadedRegisters>();
        std::vector<state::Override> overrides{
            registersProvider.overrideWith([loaded](state::Ref&) { return loaded; }),
            isMraEisIntegrationEnabledProvider.overrideWith([](state::Ref&) { return true; })};
        ui::Node screen = list ? ui::view<RegistersScreen>()
                               : ui::view<RegisterDetailsSheet>(RegisterDetailsSheetProps{.value = linkedRegister(), .onChanged = [] {}});
        w.engine().runApp(ui::providerScope(ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                                                              .child = ui::SnackBarHost{.child = std::move(screen)}},
                                            std::move(overrides)));
        support::spinFor(600);
        loaded->show();
        support::spinFor(400);
        const std::string name = std::string(list ? "registers_" : "register_details_") + (dark ? "dark_" : "light_") +
                                 std::to_string(width) + (height == 720 ? "" : "x" + std::to_string(height));
        cairo_surface_t* shot = w.screenshot(name);
        EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
        cairo_surface_destroy(shot);
        if (height != 720) {
          // The cancellation dialog marks what it still needs on its fields.
          support::tapText(w, "Cancel fiscal receipt");
          ASSERT_TRUE(support::waitUntil(w, [&] { return support::textShown(w, "Submit request"); }));
          support::tapText(w, "Submit request");
          EXPECT_TRUE(support::waitUntil(w, [&] {
            return support::textShown(w, "Fiscal receipt number is required.") && support::textShown(w, "Cancellation reason is required.");
          }));
          cairo_surface_destroy(w.screenshot(name + "_cancel_refused"));
          w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = ui::keys::escape});
          EXPECT_TRUE(support::waitUntil(w, [&] { return !support::textShown(w, "Submit request"); }));
        }
        // The next shot starts on a new scope: a kept one would keep this shot's holder.
        w.engine().runApp(ui::Box{});
        support::spinFor(100);
      }
    }
  }
}

}  // namespace

// The session history drawn by the GTK renderer, light and dark, at a desktop width and a compact one;
// the screenshots are saved next to the binary.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "core/utils/price_formatter.hpp"
#include "providers/pos_session_providers.hpp"
#include "screens/pos_session/sessions_history_screen.hpp"
#include "support/engine_window.hpp"
#include "support/widget_drawing.hpp"
#include "ui/animated_theme.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

// A history whose pages are already loaded (the last one), so the screen asks the server nothing.
class LoadedSessions final : public SessionsNotifier {
 public:
  // The real repository goes to the base only because its constructor takes one. The state set
  // below replaces what a load would have produced, so no scripted server is needed in this test.
  LoadedSessions() : SessionsNotifier(std::make_shared<POSSessionRepository>()) {
    SessionsState shown;
    // `loadSessions` returns without a request once `hasMore` is false. Left true, the screen's
    // own first load would go to the real repository.
    shown.hasMore = false;
    shown.currentPage = 2;
    const auto session = [](int id, const char* status, const char* display, json extra) {
      json value{{"id", id}, {"session_number", "S-" + std::to_string(id)}, {"register", 3}, {"register_name", "Front till"},
                 {"opened_by", 7}, {"opened_by_name", "Ann"}, {"status", status}, {"status_display", display},
                 {"opened_at", "2024-05-01T08:00:00Z"}, {"closed_at", "2024-05-01T17:35:00Z"}, {"total_sales", 184250},
                 {"order_count", 57}};
      // `update` overwrites equal keys, so `extra` wins over the defaults: session 43 passes a
      // null `closed_at` and loses the closing time that the other two keep.
      value.update(extra);
      return POSSession::fromJson(value);
    };
    // One row for each look: a negative variance, a session without closing time or variance, and
    // a positive variance.
    shown.sessions = {session(42, "closing", "Closing", {{"variance", -5}}),
                      session(43, "open", "Open", {{"closed_at", nullptr}}),
                      session(44, "closed", "Closed", {{"variance", 12.5}})};
    setState(shown);
  }
};

TEST(SessionHistoryGtk, TheHistoryDrawsLightAndDarkAtTwoWidths) {
  gtk_init(nullptr, nullptr);
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  support::EngineWindow w(1280, 720);
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 400}) {
      // The size is set before the app is run, so the first layout already happens at the width
      // under test.
      w.resize(width, 720);
      std::vector<state::Override> overrides{
          sessionsProvider.overrideWith([](state::Ref&) { return std::make_shared<LoadedSessions>(); })};
      w.engine().runApp(ui::providerScope(
          ui::AnimatedTheme{.theme = dark ? ui::Theme::dark() : ui::Theme::light(),
                            .child = ui::SnackBarHost{.child = ui::view<SessionsHistoryScreen>()}},
          std::move(overrides)));
      // The first frames may come before the rows, so the loop runs until a register name from the
      // session rows is on screen. A screenshot taken earlier could show an empty history.
      EXPECT_TRUE(testsupport::waitOnLoop([&] { return support::textShownContaining(w, "Front till"); })) << "the history never showed";
      const std::string name = std::string("session_history_") + (dark ? "dark_" : "light_") + std::to_string(width);
      cairo_surface_t* shot = w.screenshot(name);
      // A floor against a blank picture, not a comparison with a stored one: colours and layout
      // may change without failing here.
      EXPECT_GT(support::inkShare(shot), 0.01) << "next to nothing drawn at " << width;
      // The surface belongs to the caller, and each of the four passes makes a new one.
      cairo_surface_destroy(shot);
    }
  }
}

}  // namespace

/*
 * Supplies two checks for closing a cash session. The first counts the session's unresolved queue
 * entries, tries one sync if some are waiting, and returns a message when entries remain. The
 * second reloads the held carts and asks the cashier whether to close regardless. The first
 * blocks, while the second can be overridden.
 */
#include "screens/shared/close_guard.hpp"

#include "data/services/sync_service.hpp"
#include "providers/held_orders_provider.hpp"
#include "ui/overlay.hpp"

namespace {

constexpr ui::Color closeGuardRed = ui::Color::rgb(0xEF4444);

}  // namespace

async::Task<std::optional<std::string>> pendingSyncBlocker(std::int64_t sessionId) {
  auto& sync = SyncService::instance();
  UnresolvedSessionActions counts = co_await sync.unresolvedSessionActions(sessionId);
  // Only waiting entries trigger a sync. The counts are then read again, because a sync may both
  // clear entries and turn waiting ones into failed ones.
  if (counts.pending > 0) {
    co_await SyncService::instance().syncPendingActions();
    counts = co_await SyncService::instance().unresolvedSessionActions(sessionId);
  }
  // Failed entries are reported first: with 1 failed and 3 waiting, the message names only the
  // failed one, which has to be resolved by hand.
  if (counts.failed > 0) {
    co_return "This session has " + std::to_string(counts.failed) +
        (counts.failed == 1 ? " failed sale or drawer entry. Resolve it in Sync Issues before closing."
                            : " failed sales or drawer entries. Resolve them in Sync Issues before closing.");
  }
  if (counts.pending > 0) {
    co_return "This session has " + std::to_string(counts.pending) +
        (counts.pending == 1 ? " sale or drawer entry" : " sales or drawer entries") +
        " waiting to sync. Reconnect and let sync finish before closing.";
  }
  co_return std::nullopt;
}

std::string heldCartsWarning(std::size_t count) {
  return std::to_string(count) + " held " + (count == 1 ? "cart is" : "carts are") +
         " still parked on this session. They stay saved after closing and can be resumed from Held Orders (All "
         "sessions).";
}

async::Task<bool> confirmHeldCartsBeforeClose(ui::BuildContext& context, state::Container& providers,
                                              std::int64_t sessionId, async::LifetimeToken alive) {
  HeldOrdersNotifier& notifier = providers.read(heldOrdersProvider.notifier());
  // Keeps the notifier alive while the carts load, as its state is read right after the wait.
  const auto keep = notifier.shared_from_this();
  co_await notifier.loadHeldOrders(sessionId);
  const std::size_t count = notifier.state().heldOrders.size();
  // The lifetime is checked here because `context` is used next to open the dialog.
  if (count == 0 || !alive) co_return true;
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  ui::OverlayBuilder content = [count](ui::BuildContext&) -> ui::Node {
    return ui::AlertDialog{
        .title = "Held orders still parked",
        .content = ui::Text{.text = heldCartsWarning(count)},
        .actions = {ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      return ui::Button{.key = "held-go-back", .label = "Go back", .variant = ui::ButtonVariant::text,
                                        .onPressed = [&c] { ui::closePopup(c, false); }};
                    }},
                    ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      return ui::Button{.key = "held-close-anyway", .label = "Close anyway",
                                        .onPressed = [&c] { ui::closePopup(c, true); }, .background = closeGuardRed,
                                        .foreground = ui::Color::rgb(0xFFFFFF)};
                    }}}};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(content));
  // A dialog closed without an answer counts as "Go back", so the session stays open.
  co_return answer && *answer;
}

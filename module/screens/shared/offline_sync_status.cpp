/*
 * Draws a chip from the watched sync snapshot and manual flag, and carries out what the user picks
 * in the sheet it opens. A tap hands copies of both to openSheet, which adds the count of download
 * problems and waits for the sheet. The sheet's buttons only close it with a SyncSheetAction, and
 * openSheet then calls the sync service or the router. The offline switch is different: it works
 * while the sheet stays open and reports through the notify callback. After a wait, the token from
 * lifetime() is tested before a snack bar is shown or state is set, since the view may be gone by
 * then.
 */
#include "screens/shared/offline_sync_status.hpp"

#include "core/widgets/opener_scope.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/sync_provider.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

constexpr ui::Color amber = ui::Color::rgb(0xF59E0B);
constexpr ui::Color red = ui::Color::rgb(0xEF4444);
constexpr ui::Color blue = ui::Color::rgb(0x3B82F6);
constexpr ui::Color green = ui::Color::rgb(0x10B981);

// "1 item", "2 items": the count, the word, and "s" unless the count is 1.
std::string counted(std::int64_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

std::string problemLine(std::size_t problems) {
  if (problems == 1) return "One part of the data did not download - older copies are shown.";
  return std::to_string(problems) + " parts of the data did not download - older copies are shown.";
}

// Dismissing deletes the failed items (failed sales with their stored sale) for good, so it is asked first.
async::Task<bool> confirmDismissFailed(ui::BuildContext& context) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  ui::OverlayBuilder content = [](ui::BuildContext&) -> ui::Node {
    return ui::AlertDialog{
        .title = "Dismiss failed items?",
        .content = ui::Text{.text = "The failed items of this business are removed from this device and will never reach "
                                    "the server. Failed sales are removed with them. This cannot be undone."},
        .actions = {ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      // Builder supplies a context from inside the dialog, so closePopup is called
                      // from the dialog's own tree and not from the opener's.
                      return ui::Button{.key = "dismiss-keep", .label = "Keep them", .variant = ui::ButtonVariant::text,
                                        .onPressed = [&c] { ui::closePopup(c, false); }};
                    }},
                    ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                      return ui::Button{.key = "dismiss-confirm", .label = "Dismiss", .onPressed = [&c] { ui::closePopup(c, true); },
                                        .background = red, .foreground = ui::Color::rgb(0xFFFFFF)};
                    }}}};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(content));
  // Both tests are needed: an empty answer means the dialog closed without a choice, and a present
  // one may still hold false. Either way nothing is dismissed.
  co_return answer && *answer;
}

}  // namespace

// Label, icon and colour are picked by three separate chains, the first match winning in each,
// with the manual flag ahead of everything in the snapshot. With 1 failed and 3 pending while
// online and idle, the label is "1 failed".
SyncStatusLook syncStatusLook(const OfflineSyncSnapshot& snapshot, bool manual) {
  SyncStatusLook look;
  if (manual) look.label = "Offline (Manual)";
  else if (!snapshot.isOnline) look.label = "Offline";
  else if (snapshot.isSyncing) look.label = "Syncing";
  else if (snapshot.failedCount >= 1) look.label = std::to_string(snapshot.failedCount) + " failed";
  else if (snapshot.pendingCount >= 1) look.label = std::to_string(snapshot.pendingCount) + " pending";
  else look.label = "Synced";

  if (manual) look.icon = "wifi_off";
  else if (!snapshot.isOnline) look.icon = "cloud_off";
  else if (snapshot.isSyncing) look.icon = "sync";
  else look.icon = "cloud_done";

  // Failures are tested before syncing here, the reverse of the label's order, so a sync running
  // with 2 failed items reads "Syncing" in red.
  if (manual || !snapshot.isOnline) look.color = amber;
  else if (snapshot.failedCount >= 1) look.color = red;
  else if (snapshot.pendingCount >= 1 || snapshot.isSyncing) look.color = blue;
  else look.color = green;
  return look;
}

// ---- chip ----

ui::Node OfflineSyncStatus::build(ui::BuildContext&) {
  const auto& snapshots = watch(offlineSyncSnapshotProvider);
  const auto& manualMode = watch(manualOfflineModeProvider);
  const OfflineSyncSnapshot* snapshot = snapshots.valueOrNull();
  // An error hides the chip even if an earlier snapshot is still held.
  if (snapshot == nullptr || snapshots.hasError()) return ui::SizedBox{.width = 0, .height = 0};
  // Until the manual mode has a value it counts as off, so the chip need not wait for it.
  const bool manual = manualMode.valueOrNull() != nullptr && *manualMode.valueOrNull();
  const SyncStatusLook look = syncStatusLook(*snapshot, manual);
  const bool compact = props().compact;

  ui::Nodes face{ui::Icon{.name = look.icon, .size = compact ? 16.0 : 18.0, .color = look.color}};
  if (!compact) {
    // The compact chip drops this text but still passes the same label to the Tappable below.
    face.push_back(ui::Text{.text = look.label, .style = {.size = 12, .weight = 700, .color = look.color}, .maxLines = 1});
  }
  // The tap handler runs after build has returned, so it captures a copy and not the pointer into
  // the provider's value.
  const OfflineSyncSnapshot shown = *snapshot;
  return ui::Tappable{
      .key = "offline-sync-status",
      .onTap = [this, shown, manual] { async::spawn(openSheet(shown, manual), "sync sheet"); },
      .label = look.label,
      .hoverColor = look.color.withOpacity(0.08),
      .radius = ui::BorderRadius::all(999),
      .child = ui::Box{.padding = compact ? ui::EdgeInsets::all(6) : ui::EdgeInsets{10, 6, 12, 6},
                       .color = look.color.withOpacity(0.1),
                       .radius = ui::BorderRadius::all(999),
                       .child = ui::Row{.gap = 6, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(face)}}};
}

async::Task<void> OfflineSyncStatus::openSheet(OfflineSyncSnapshot snapshot, bool manual) {
  // The token and the router are taken before the first wait, while the view's context is
  // certainly usable.
  const auto alive = lifetime();
  ui::AppRouter* router = routerOf(context());
  SyncConnectionSheetProps sheet{
      .snapshot = snapshot,
      .manual = manual,
      .problems = SyncService::instance().pullProblemCount(),
      .notify = [this, alive](const std::string& message) {
        // The sheet can call this after the chip has gone, so the chip's own token decides whether
        // a message appears.
        if (alive) ui::showSnackBar(context(), {.message = message});
      }};
  ui::SheetOptions options{};
  ui::OverlayBuilder content = [sheet](ui::BuildContext&) -> ui::Node { return ui::view<SyncConnectionSheet>(sheet); };
  const auto action = co_await ui::showBottomSheet<SyncSheetAction>(context(), options, std::move(content));
  // A sheet closed without one of its action buttons gives no action, and nothing runs.
  if (!action) co_return;
  switch (*action) {
    case SyncSheetAction::openIssues:
      // The push is spawned and not awaited, so this task ends without waiting for the issues page
      // to be left.
      if (router) async::spawn(router->push("/sync-issues"), "sync issues");
      break;
    case SyncSheetAction::retryFailed:
      // The message follows the awaited call, so a call that throws shows none.
      co_await SyncService::instance().retryFailedActions();
      if (alive) ui::showSnackBar(context(), {.message = "Retrying failed sync items"});
      break;
    case SyncSheetAction::dismissFailed: {
      const bool confirmed = co_await confirmDismissFailed(context());
      // This must stay ahead of clearFailedActions: a refusal, or a chip that vanished while the
      // question was open, leaves the failed items alone.
      if (!alive || !confirmed) co_return;
      co_await SyncService::instance().clearFailedActions();
      if (alive) ui::showSnackBar(context(), {.message = "Failed sync items dismissed"});
      break;
    }
    case SyncSheetAction::syncNow:
      async::spawn(SyncService::instance().syncPendingActions(), "sync now");
      break;
  }
}

// ---- sheet ----

async::Task<void> SyncConnectionSheet::setWorkOffline(bool on) {
  // A second toggle during a running switch is dropped, so two mode changes from this sheet never
  // overlap.
  if (switching_) co_return;
  const auto alive = lifetime();
  // Copied out of the props because the sheet may be closed before the mode change completes.
  const auto notify = props().notify;
  // The rebuild this causes disables the switch until the change ends.
  setState([&] { switching_ = true; });
  try {
    co_await ConnectivityService::instance().setManualOfflineMode(on);
  } catch (...) {
    // On failure the switch is enabled again with manual_ untouched, so it still shows the old
    // mode, and the exception passes on to the spawned task.
    if (alive) setState([&] { switching_ = false; });
    throw;
  }
  // manual_ changes only once the service has accepted the mode, so the switch does not move ahead
  // of it.
  if (alive) {
    setState([&] {
      switching_ = false;
      manual_ = on;
    });
  }
  // Outside the lifetime test on purpose of reach: the message goes to the chip, so it can appear
  // even when the sheet has already closed.
  if (notify) {
    notify(on ? "Working offline. Sales will queue locally until you switch back online."
              : "Back online. Checking connection and syncing queued items.");
  }
}

ui::Node SyncConnectionSheet::build(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const OfflineSyncSnapshot& snapshot = props().snapshot;
  const std::size_t problems = props().problems;
  const bool failed = snapshot.failedCount >= 1;
  // The sheet's own flag is read here, not the one in the props, so flipping the switch updates
  // the subtitle and buttons at once, while the snapshot's counts and online state stay as they
  // were at the tap.
  const bool manual = manual_;
  const bool online = snapshot.isOnline;
  const ui::Color muted = theme.colors.onSurfaceVariant;
  // Makes a press handler for one action. Closing the popup with that value is what resumes
  // openSheet, so a new action needs a case in its switch as well.
  auto close = [this](SyncSheetAction action) { return [this, action] { ui::closePopup(this->context(), action); }; };

  std::string subtitle;
  // Failures take the subtitle ahead of the connection state, so "1 failed item for this business"
  // shows even while offline.
  if (failed) subtitle = counted(snapshot.failedCount, "failed item") + " for this business";
  else if (manual) subtitle = "Manually forced offline";
  else if (online) subtitle = "Connected";
  else subtitle = "No connection detected";
  const ui::Color tint = failed ? red : amber;

  ui::Nodes items{ui::Row{
      .gap = 12,
      .children = {
          ui::Box{.width = 40, .height = 40, .alignment = ui::alignment::center, .color = tint.withOpacity(0.12),
                  .radius = ui::BorderRadius::all(12),
                  .child = ui::Icon{.name = failed ? "sync_problem" : (manual ? "wifi_off" : "wifi"), .size = 22, .color = tint}},
          ui::Expanded{.child = ui::Column{.gap = 2,
                                           .mainAxisSize = ui::MainAxisSize::min,
                                           .children = {ui::Text{.text = "Sync & connection",
                                                                 .style = theme.text.titleMedium.merge({.weight = 700})},
                                                        ui::Text{.text = subtitle, .style = {.size = 13, .color = muted}}}}},
      }}};
  if (problems >= 1) items.push_back(ui::Text{.text = problemLine(problems), .style = {.size = 13, .color = amber}});
  // Download problems alone also bring up this button. The "waiting" wording is left for the case
  // where items are pending and nothing went wrong.
  if (failed || snapshot.pendingCount >= 1 || problems >= 1) {
    items.push_back(ui::Button{.label = failed || problems >= 1 ? "See what failed and how to fix it"
                                                                 : "See what is waiting to sync",
                               .variant = ui::ButtonVariant::tonal,
                               .onPressed = close(SyncSheetAction::openIssues),
                               .expand = true});
  }
  if (failed) {
    items.push_back(ui::Text{
        .text = "Some offline operations failed after repeated retries. This can happen when an old queued request "
                "references deleted data, a workflow rejects it, or you switched business before the queued operation "
                "synced.",
        .style = {.size = 13, .color = muted}});
    // Retrying needs the server, so it is disabled while offline in either way; dismissing below
    // stays enabled because it clears local records.
    items.push_back(ui::Button{.label = "Retry failed items",
                               .onPressed = close(SyncSheetAction::retryFailed),
                               .enabled = !manual && online,
                               .expand = true});
    items.push_back(ui::Button{.label = "Dismiss failed items",
                               .icon = "delete_outline",
                               .variant = ui::ButtonVariant::outlined,
                               .onPressed = close(SyncSheetAction::dismissFailed),
                               .expand = true});
    // Explains the disabled retry button, so its condition must remain the exact opposite of that
    // button's `enabled`.
    if (manual || !online) {
      items.push_back(ui::Text{
          .text = "Reconnect to retry. Dismissing only clears local failed queue records for this business.",
          .style = {.size = 12, .color = muted},
          .align = ui::TextAlign::center});
    }
    items.push_back(ui::Divider{});
  }
  items.push_back(ui::Text{.text = "On a slow or unreliable connection, force the app offline to skip waiting on live "
                                   "requests - sales and other changes queue locally and sync automatically once you "
                                   "switch back online.",
                           .style = {.size = 13, .color = muted}});
  items.push_back(ui::Box{
      .padding = ui::EdgeInsets::symmetric(14, 6),
      .border = {theme.dividerColor, 1},
      .radius = ui::BorderRadius::all(12),
      .child = ui::Row{.children = {ui::Expanded{.child = ui::Text{.text = "Work offline", .style = {.weight = 600}}},
                                    ui::Switch{.key = "work-offline",
                                               .value = manual,
                                               .onChanged = [this](bool on) { async::spawn(setWorkOffline(on), "work offline"); },
                                               .enabled = !switching_}}}});
  // The count shows offline too, but the button after it needs a connection: with 3 pending,
  // turning on "Work offline" keeps "3 items queued for this business." and removes "Sync now".
  if (snapshot.pendingCount >= 1) {
    items.push_back(ui::Text{.text = counted(snapshot.pendingCount, "item") + " queued for this business.",
                             .style = {.size = 13, .color = muted},
                             .align = ui::TextAlign::center});
  }
  if (!manual && online && snapshot.pendingCount >= 1) {
    items.push_back(ui::Button{.label = "Sync now",
                               .icon = "sync",
                               .variant = ui::ButtonVariant::outlined,
                               .onPressed = close(SyncSheetAction::syncNow),
                               .expand = true});
  }
  return ui::Scroll{.padding = ui::EdgeInsets::only(20, 8, 20, 20),
                    .child = ui::Column{.gap = 14,
                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .mainAxisSize = ui::MainAxisSize::min,
                                        .children = std::move(items)}};
}

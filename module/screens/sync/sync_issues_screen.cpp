/*
 * Draws the page of changes that failed to sync or are still queued, and runs the repairs a user
 * picks for them. build() watches the issue list and the sync snapshot, splits the issues into
 * failed and waiting, and hands plain input structs to the free functions that make the cards. A
 * press comes back through fix(), and single retries and discards meet in run(), which tracks busy
 * issues by id in running_. The two bulk actions share the flag bulk_ instead. Work that changes
 * the queue ends by invalidating syncIssuesProvider, so the list is read anew, not patched here.
 */
#include "screens/sync/sync_issues_screen.hpp"

#include <glib.h>

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/sync_provider.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/clipboard.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using tones::kRed;
using tones::kAmber;
using tones::kBlue;
using tones::kGreen;

// Adds a plain "s" unless the count is exactly one: 1 gives "1 attempt", while 0 gives "0
// attempts" and 3 gives "3 attempts". Only words with a regular plural fit.
std::string plural(std::size_t count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// The local time of an instant as "19 Dec, 14:05" or, with the year, "19 Dec 2026, 14:05".
std::string localStamp(Timestamp instant, bool withYear) {
  // GLib takes whole Unix seconds, so the finer part of the timestamp is cut off, not rounded.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
  GDateTime* local = g_date_time_new_from_unix_local(seconds);
  // GLib returns null for an instant outside the years it can represent; the stamp is then empty
  // and the caller's text simply ends after its own prefix.
  if (local == nullptr) return {};
  // The day is padded to two digits by hand, so the 5th reads "05". GLib counts months from 1 and
  // monthAbbreviation is given a number from 0, hence the minus one: December goes in as 11.
  std::string text = (g_date_time_get_day_of_month(local) < 10 ? "0" : "") + std::to_string(g_date_time_get_day_of_month(local)) +
                     " " + monthAbbreviation(g_date_time_get_month(local) - 1);
  if (withYear) text += " " + std::to_string(g_date_time_get_year(local));
  gchar* clock = g_date_time_format(local, "%H:%M");
  text += std::string(", ") + (clock ? clock : "");
  // Both the formatted string and the GDateTime belong to this function and are released here;
  // text already holds its own copy of the clock.
  g_free(clock);
  g_date_time_unref(local);
  return text;
}

// Sales are settled first; other kinds are matched by a word found anywhere in the lower-cased
// entity type. The first match wins, so the order of the tests matters: a type holding both
// "customer" and "payment" gets the person icon. A type that matches nothing gets the general sync
// icon.
std::string kindIcon(const SyncIssue& issue) {
  if (issue.isSale()) return "point_of_sale";
  const std::string type = lowerText(issue.entityType);
  auto has = [&type](std::string_view word) { return type.find(word) != std::string::npos; };
  if (has("customer")) return "person";
  if (has("product")) return "inventory_2";
  if (has("stock")) return "warehouse";
  if (has("payment") || has("cash")) return "payments";
  if (has("expense")) return "receipt_long";
  if (has("session")) return "lock_clock";
  return "sync_alt";
}

struct FixLook {
  std::string label;
  std::string icon;
};

// Label and icon for a fix button. signIn leaves the switch by break and shares the final return,
// which also gives a value outside the enum something to show. issueCard never asks for signIn,
// since it skips that fix before coming here.
FixLook fixLook(SyncFix fix) {
  switch (fix) {
    case SyncFix::retry: return {"Retry", "replay"};
    case SyncFix::discard: return {"Discard", "delete"};
    case SyncFix::openRegisters: return {"Open registers", "point_of_sale"};
    case SyncFix::openStock: return {"Open stock", "warehouse"};
    case SyncFix::signIn: break;
  }
  return {"Sign in", "login"};
}

// A reason made only of whitespace counts as none, so no empty "Server said:" line appears.
bool hasReason(const SyncIssue& issue) { return !trimView(issue.reason).empty(); }

// The frame shared by the status card and the issue cards. The accent tints only the border, at 35
// percent opacity; without one the theme's divider colour is used.
ui::Node card(ui::BuildContext& context, ui::Node child, std::optional<ui::Color> accent = std::nullopt, ui::Key key = {}) {
  const ui::Theme& theme = context.theme();
  return ui::Box{.key = std::move(key),
                 .padding = ui::EdgeInsets::all(16),
                 .color = theme.colors.surface,
                 .border = {accent ? accent->withOpacity(0.35) : theme.dividerColor, 1},
                 .radius = ui::BorderRadius::all(14),
                 .child = std::move(child)};
}

// ---- the parts of the page ----

struct StatusCardInput {
  bool online = false;
  // The queued items could not be listed: the counts are the last ones taken, not a list read now.
  bool unreadable = false;
  bool syncing = false;
  std::size_t failed = 0;
  std::size_t waiting = 0;
  std::optional<Timestamp> lastSyncedAt = std::nullopt;
  // An empty callback means the action is not on offer: statusCard then leaves its button out
  // altogether instead of showing it disabled.
  std::function<void()> onSyncNow = {};
  std::function<void()> onRetryAll = {};
};

// A problem outranks the connection in colour and icon: offline with 2 failed items is red with
// "sync_problem", and only the small line below says the device is offline. Without a problem,
// online is blue while items wait and green when none do, and offline is amber.
ui::Node statusCard(ui::BuildContext& context, const StatusCardInput& in) {
  const ui::Theme& theme = context.theme();
  std::string line = in.online ? (in.syncing ? "Syncing now..." : "Online") : "Offline - items are kept and sent when back online";
  if (in.lastSyncedAt) line += " \u00b7 Last synced " + localStamp(*in.lastSyncedAt, false);
  const bool problem = in.failed > 0 || in.unreadable;
  const ui::Color accent = problem ? kRed : in.online ? (in.waiting > 0 ? kBlue : kGreen) : kAmber;
  const std::string icon = problem ? "sync_problem" : in.online ? "cloud_done" : "cloud_off";
  // When the list could not be read this message replaces the counted headline, because counts
  // from an earlier moment might otherwise claim that everything is synced.
  const std::string headline = in.unreadable ? "The items kept on this device could not be read"
                                             : SyncIssuesScreen::headline(in.failed, in.waiting);
  ui::Nodes buttons;
  if (in.onRetryAll) {
    buttons.push_back(ui::Button{.key = "retry-all", .label = "Retry all failed", .icon = "replay", .onPressed = in.onRetryAll});
  }
  if (in.onSyncNow) {
    buttons.push_back(ui::Button{.key = "sync-now", .label = "Sync now", .icon = "sync", .variant = ui::ButtonVariant::outlined,
                                 .onPressed = in.onSyncNow});
  }
  ui::Nodes column{ui::Row{.gap = 14,
                           .children = {ui::Box{.width = 44, .height = 44, .alignment = ui::alignment::center,
                                                .color = accent.withOpacity(0.12), .radius = ui::BorderRadius::all(22),
                                                .child = ui::Icon{.name = icon, .size = 24, .color = accent}},
                                        ui::Expanded{.child = ui::Column{
                                                         .gap = 4,
                                                         .mainAxisSize = ui::MainAxisSize::min,
                                                         .children = {ui::Text{.key = "sync-headline",
                                                                               .text = headline,
                                                                               .style = theme.text.titleMedium.merge({.weight = 700})},
                                                                      ui::Text{.text = line,
                                                                               .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}}};
  if (!buttons.empty()) column.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  return card(context, ui::Column{.gap = 14, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                  .mainAxisSize = ui::MainAxisSize::min, .children = std::move(column)},
              accent);
}

// Lists the downloads that failed. Unlike the status card, an empty onTryAgain keeps the button
// visible but disabled, so the card has the same shape when the device is offline or a bulk action
// is running.
ui::Node downloadProblems(const std::vector<std::string>& problems, std::function<void()> onTryAgain) {
  ui::Nodes lines{ui::Row{.gap = 10,
                          .children = {ui::Icon{.name = "cloud_off", .size = 20, .color = kAmber},
                                       ui::Expanded{.child = ui::Text{.text = "Some data could not be downloaded",
                                                                      .style = {.weight = 700, .color = kAmber}}}}},
                  ui::Text{.text = "This device is showing older copies of these until a refresh succeeds:", .style = {.size = 13}}};
  for (const auto& problem : problems) lines.push_back(ui::Text{.text = "\u2022 " + problem, .style = {.size = 13}});
  lines.push_back(ui::Align{.alignment = ui::alignment::centerLeft,
                            .child = ui::Button{.key = "download-try-again", .label = "Try again", .icon = "refresh",
                                                .variant = ui::ButtonVariant::outlined, .onPressed = onTryAgain,
                                                .enabled = static_cast<bool>(onTryAgain)}});
  return ui::Box{.padding = ui::EdgeInsets::all(16),
                 .color = kAmber.withOpacity(0.1),
                 .border = {kAmber.withOpacity(0.4), 1},
                 .radius = ui::BorderRadius::all(14),
                 .child = ui::Column{.gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min, .children = std::move(lines)}};
}

struct IssueCardInput {
  // Borrowed, and dereferenced without a check, so it must point at a live issue for the length of
  // the issueCard call. The card keeps strings built from it, not the pointer.
  const SyncIssue* issue = nullptr;
  bool busy = false;
  bool online = false;
  std::function<void(SyncFix)> onFix;
  std::function<void()> onDetails;
};

// Builds one issue from top to bottom: heading with an optional summary and the creation time,
// then the problem box or a queue note, then the buttons. describeSyncProblem supplies the title,
// the explanation and the list of fixes; this function decides which of those fixes become
// buttons.
ui::Node issueCard(ui::BuildContext& context, const IssueCardInput& in) {
  const ui::Theme& theme = context.theme();
  const SyncIssue& issue = *in.issue;
  const ui::Color accent = issue.isFailed() ? kRed : kBlue;
  const ui::Color muted = theme.colors.onSurfaceVariant;
  const SyncProblemInfo info = describeSyncProblem(issue);

  std::string meta = "Made " + localStamp(issue.createdAt, true);
  // The attempt count appears only once something was tried: one attempt adds "1 attempt" after
  // the date, zero adds nothing.
  if (issue.attempts > 0) meta += " \u00b7 " + plural(static_cast<std::size_t>(issue.attempts), "attempt");
  ui::Nodes heading{ui::Text{.text = SyncIssuesScreen::issueHeading(issue), .style = {.size = 15, .weight = 700}}};
  if (const std::string summary = issue.summary(); !summary.empty()) {
    heading.push_back(ui::Text{.text = summary, .style = {.size = 13}, .maxLines = 2});
  }
  heading.push_back(ui::Text{.text = meta, .style = {.size = 12, .color = muted}});
  ui::Nodes header{ui::Box{.width = 40, .height = 40, .alignment = ui::alignment::center, .color = accent.withOpacity(0.12),
                           .radius = ui::BorderRadius::all(20), .child = ui::Icon{.name = kindIcon(issue), .size = 20, .color = accent}},
                   ui::Expanded{.child = ui::Column{.gap = 3, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(heading)}}};
  if (in.busy) header.push_back(ui::CircularProgress{.size = 18, .strokeWidth = 2});

  ui::Nodes body{ui::Row{.gap = 12, .children = std::move(header)}};
  // A waiting issue can carry a reason as well, and then it gets the problem box in blue, since
  // the accent follows isFailed() alone. With neither a failure nor a reason the queue note is
  // shown.
  const bool showsProblem = issue.isFailed() || hasReason(issue);
  bool signIn = false;
  // Looks through all fixes beforehand, because the sign-in advice sits in the problem box, which
  // is built before the buttons.
  for (const auto f : info.fixes) signIn = signIn || f == SyncFix::signIn;
  if (showsProblem) {
    ui::Nodes problem{ui::Text{.text = info.title, .style = {.weight = 700, .color = accent}},
                      ui::Text{.text = info.explanation, .style = {.size = 13}}};
    if (hasReason(issue)) {
      problem.push_back(ui::Text{.text = "Server said: " + trimText(issue.reason), .style = {.size = 13, .color = muted},
                                 .selectable = true});
    }
    if (signIn) problem.push_back(ui::Text{.text = "Sign out and sign in again from your profile, then retry.", .style = {.size = 13}});
    body.push_back(ui::Box{.padding = ui::EdgeInsets::all(12), .color = accent.withOpacity(0.08), .radius = ui::BorderRadius::all(10),
                           .child = ui::Column{.gap = 6, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                               .mainAxisSize = ui::MainAxisSize::min, .children = std::move(problem)}});
  } else {
    body.push_back(ui::Text{.text = in.online ? "In the queue - it will be sent in a moment."
                                              : "Kept on this device - it will be sent when it is back online.",
                            .style = {.size = 13, .color = muted}});
  }

  ui::Nodes buttons;
  bool first = true;
  for (const auto f : info.fixes) {
    // Signing in has no button here: the text in the problem box tells the user what to do, and
    // SyncIssuesScreen::fix does nothing for this value.
    if (f == SyncFix::signIn) continue;
    const bool main = first;
    first = false;
    // Discard is withheld from an item that is merely queued, so a change with no reported trouble
    // cannot be thrown away from its card.
    if (f == SyncFix::discard && !showsProblem) continue;
    const FixLook look = fixLook(f);
    const auto onFix = in.onFix;
    // Captures copies of the callback and the fix, because the button outlives both the loop
    // variable and the input struct.
    auto press = [onFix, f] { onFix(f); };
    // The issue id keeps the keys of equal buttons on different cards apart. substr(8) drops the
    // first eight characters of the enum's text and throws std::out_of_range if that text is
    // shorter, so a change to what toString returns affects this line.
    const ui::Key key = "fix-" + toString(f).substr(8) + "-" + issue.id;
    if (f == SyncFix::discard) {
      buttons.push_back(ui::Button{.key = key, .label = look.label, .icon = look.icon, .variant = ui::ButtonVariant::text,
                                   .onPressed = press, .enabled = !in.busy, .foreground = kRed});
    } else {
      buttons.push_back(ui::Button{.key = key, .label = look.label, .icon = look.icon,
                                   .variant = main ? ui::ButtonVariant::filled : ui::ButtonVariant::outlined,
                                   .onPressed = press, .enabled = !in.busy});
    }
  }
  // Details stays enabled while the issue is busy, because it only reads the copy it was given and
  // changes nothing in the queue.
  buttons.push_back(ui::Button{.key = "details-" + issue.id, .label = "Details", .icon = "info_outline",
                               .variant = ui::ButtonVariant::text, .onPressed = in.onDetails});
  body.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  return card(context, ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                  .mainAxisSize = ui::MainAxisSize::min, .children = std::move(body)},
              accent, "issue-" + issue.id);
}

ui::Node emptyState(ui::BuildContext& context, bool waitingTab) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(40, 16),
                 .child = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = {ui::Icon{.name = "check_circle", .size = 40, .color = kGreen},
                                                  ui::Text{.text = waitingTab ? "Nothing waiting to sync." : "Nothing needs your attention.",
                                                           .style = {.color = context.theme().colors.onSurfaceVariant},
                                                           .align = ui::TextAlign::center}}}};
}

// The discard confirmation: true for "Discard".
struct DiscardDialogProps {
  // The dialog holds its own copy of the issue, so a list reload while it is open cannot change or
  // remove what it describes.
  SyncIssue issue;
  std::function<void()> onCopy;
};

// The warning depends on the kind of issue: a sale may stand for money already taken, so its text
// asks the user to record it again or keep its details. The copy button leaves the dialog open,
// and only the two action buttons close it with an answer, false for "Keep it" and true for
// "Discard".
ui::Node discardDialog(ui::BuildContext&, const DiscardDialogProps& props) {
  const SyncIssue& issue = props.issue;
  const std::string text = issue.isSale() ? "This sale was made on this device but never reached the server. Discarding removes it "
                                            "from this device for good - if the customer paid, record the sale again or keep its "
                                            "details."
                                          : "It will never reach the server. This cannot be undone.";
  return ui::AlertDialog{
      .title = "Discard this " + lowerText(issue.kindLabel()) + "?",
      .content = ui::Column{.gap = 14, .crossAxisAlignment = ui::CrossAxisAlignment::start, .mainAxisSize = ui::MainAxisSize::min,
                            .children = {ui::Text{.text = text},
                                         ui::Button{.key = "discard-copy", .label = "Copy details first", .icon = "content_copy",
                                                    .variant = ui::ButtonVariant::outlined, .onPressed = props.onCopy}}},
      .actions = {ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                    return ui::Button{.key = "discard-keep", .label = "Keep it", .variant = ui::ButtonVariant::text,
                                      .onPressed = [&c] { ui::closePopup(c, false); }};
                  }},
                  ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                    return ui::Button{.key = "discard-confirm", .label = "Discard", .onPressed = [&c] { ui::closePopup(c, true); },
                                      .background = kRed, .foreground = ui::Color::rgb(0xFFFFFF)};
                  }}}};
}

// Constructed during static initialisation as a namespace-scope constant. Its module is the same
// one the route passes when it names this screen; keep the two in step.
const ScreenRegistration<SyncIssuesScreen> kSyncIssuesScreen{ScreenModule::sync};

}  // namespace

// Failed items hide waiting ones: 2 failed and 5 waiting gives "2 items need your attention", and
// 1 failed gives "1 item needs your attention". Waiting items are named only when nothing failed.
std::string SyncIssuesScreen::headline(std::size_t failed, std::size_t waiting) {
  if (failed > 0) return std::to_string(failed) + " item" + (failed == 1 ? " needs" : "s need") + " your attention";
  if (waiting > 0) return plural(waiting, "item") + " waiting to sync";
  return "Everything is synced";
}

// Only the kind is lower-cased, so the two labels read as one phrase; the details sheet joins the
// same labels but leaves the kind's case as it is.
std::string SyncIssuesScreen::issueHeading(const SyncIssue& issue) {
  return issue.operationLabel() + " " + lowerText(issue.kindLabel());
}

void SyncIssuesScreen::initState() {
  auto& sync = SyncService::instance();
  // Takes the problems already known, since the subscription below is there for later changes;
  // both run on the way to the first build, so that build can show the download card.
  pullProblems_ = sync.pullProblems();
  // The lifetime token is captured along with this and tested first, so a notification that
  // arrives after the screen has gone does not touch its fields.
  pullProblemSubscription_ = sync.pullProblemChanges().listen([this, alive = lifetime()](const std::vector<std::string>& problems) {
    if (alive) setState([&] { pullProblems_ = problems; });
  });
}

void SyncIssuesScreen::dispose() { pullProblemSubscription_.cancel(); }

// Being connected is not enough: with manual offline mode switched on the page counts as offline,
// even if the network works. build() and retry() both rely on this one test.
bool SyncIssuesScreen::online() const {
  auto& connectivity = ConnectivityService::instance();
  return connectivity.isConnected() && !connectivity.manualOfflineMode();
}

// Finishes as soon as the provider is marked stale and does not wait for the new list. A caller
// that awaits it, such as the refresh button, therefore learns only that the reload was asked for.
async::Task<void> SyncIssuesScreen::reload() {
  invalidate(syncIssuesProvider);
  co_return;
}

ui::Node SyncIssuesScreen::build(ui::BuildContext& context) {
  const auto& issuesValue = watch(syncIssuesProvider);
  const auto& snapshots = watch(offlineSyncSnapshotProvider);
  // The value is not used. Watching it makes a switch of manual offline mode rebuild the page,
  // since online() reads the services directly and would not trigger a rebuild by itself.
  watch(manualOfflineModeProvider);
  // Falls back to asking the service for its present snapshot while the watched one has no value
  // yet, so the counts and sync state below have a source from the first build on.
  const OfflineSyncSnapshot snapshot = snapshots.valueOrNull() ? *snapshots.valueOrNull() : SyncService::instance().snapshot();
  const bool isOnline = online();

  // Static, so the reference below has something lasting to bind to when no list has been read.
  static const std::vector<SyncIssue> none;
  const std::vector<SyncIssue>& issues = issuesValue.valueOrNull() ? *issuesValue.valueOrNull() : none;
  std::vector<const SyncIssue*> failed;
  std::vector<const SyncIssue*> waiting;
  // Splits the issues by pointer, without copying and in list order. The pointers lead into the
  // provider's list, so they are used within this build only; callbacks that run later take
  // copies.
  for (const auto& issue : issues) (issue.isFailed() ? failed : waiting).push_back(&issue);

  // Until a list is read (the first load, or a listing that failed) the counts are the snapshot's, the ones
  // the status chip shows: an unread list is not an empty one.
  const bool listed = issuesValue.valueOrNull() != nullptr;
  // A negative count becomes 0. A direct cast of -1 to size_t would wrap round to an enormous
  // number.
  const auto count = [](std::int64_t n) { return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)); };
  const std::size_t failedCount = listed ? failed.size() : count(snapshot.failedCount);
  const std::size_t waitingCount = listed ? waiting.size() : count(snapshot.pendingCount);

  ui::Nodes column;
  StatusCardInput status{.online = isOnline,
                         .unreadable = issuesValue.hasError(),
                         .syncing = snapshot.isSyncing || bulk_,
                         .failed = failedCount,
                         .waiting = waitingCount,
                         .lastSyncedAt = snapshot.lastSyncedAt};
  // Set only when online, with something failed and no bulk action running; otherwise it stays
  // empty and the button is absent. The waiting count plays the same part for "Sync now" on the
  // next line.
  if (isOnline && failedCount > 0 && !bulk_) status.onRetryAll = [this] { async::spawn(retryAll(), "retry all failed"); };
  if (isOnline && waitingCount > 0 && !bulk_) status.onSyncNow = [this] { async::spawn(syncNow(), "sync now"); };
  column.push_back(statusCard(context, status));
  if (!pullProblems_.empty()) {
    std::function<void()> tryAgain;
    // A download started here does not set bulk_, so only the two bulk actions disable this
    // button, not the download itself.
    if (isOnline && !bulk_) tryAgain = [] { async::spawn(SyncService::instance().syncDataFromServer(true), "download again"); };
    column.push_back(downloadProblems(pullProblems_, tryAgain));
  }
  column.push_back(ui::Align{
      .alignment = ui::alignment::centerLeft,
      .child = ui::SegmentedButtons{.key = "sync-issue-tabs",
                                    .segments = {{.value = "attention", .label = "Needs attention (" + std::to_string(failedCount) + ")",
                                                  .icon = "error_outline"},
                                                 {.value = "waiting", .label = "Waiting (" + std::to_string(waitingCount) + ")",
                                                  .icon = "schedule"}},
                                    .selected = waitingTab_ ? "waiting" : "attention",
                                    .onChanged = [this](const std::string& value) {
                                      setState([&] { waitingTab_ = value == "waiting"; });
                                    }}});

  // The spinner is for loading with nothing to show. If issues are already held, a reload leaves
  // their cards on the page. An error goes to the next branch, where its message takes the place
  // of the cards even when an earlier list is still held.
  if (issuesValue.isLoading() && issues.empty() && !issuesValue.hasError()) {
    column.push_back(ui::Center{.child = ui::Box{.padding = ui::EdgeInsets::all(32), .child = ui::CircularProgress{}}});
  } else if (issuesValue.hasError()) {
    column.push_back(ui::Text{.key = "sync-issues-error", .text = issuesValue.errorMessage(), .style = {.color = kRed}});
  } else {
    const auto& shown = waitingTab_ ? waiting : failed;
    if (shown.empty()) column.push_back(emptyState(context, waitingTab_));
    for (const SyncIssue* issue : shown) {
      // The callbacks below keep this copy, because a reload may replace the provider's list
      // before the user presses anything.
      const SyncIssue copyOf = *issue;
      column.push_back(issueCard(context, {.issue = issue,
                                           .busy = running_.contains(issue->id),
                                           .online = isOnline,
                                           .onFix = [this, copyOf](SyncFix f) { fix(copyOf, f); },
                                           .onDetails = [this, copyOf] { async::spawn(details(copyOf), "sync issue details"); }}));
    }
  }

  auto refresh = [this]() { return reload(); };
  ui::Nodes actions{WorkspaceRefreshButton{.key = "sync-issues-refresh", .icon = "refresh", .tooltip = "Refresh", .onPressed = refresh}};
  // The window's back action: the page was pushed over the one it was opened from.
  ui::Node back;
  // Without a router above this page there is nowhere to go back to, so the app bar gets an empty
  // leading node.
  if (ui::AppRouter* router = routerOf(context)) {
    back = ui::IconButton{.key = "sync-issues-back", .icon = "arrow_back", .onPressed = [router] {
                            async::spawn(router->backDispatcher().dispatch(), "sync issues back");
                          }, .tooltip = "Back"};
  }
  return ui::Column{
      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
      .children = {ui::AppBar{.title = "Sync issues", .leading = std::move(back), .actions = std::move(actions)},
                   ui::Expanded{.child = TavrinPageScaffold{
                                    .child = ui::Column{.gap = 14,
                                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                        .mainAxisSize = ui::MainAxisSize::min,
                                                        .children = std::move(column)},
                                    .onRefresh = refresh,
                                    .maxWidth = 960}}}};
}

// Turns a pressed fix into work. The call returns at once, since each case that does something
// starts a task with async::spawn and the given name. The issue matters only to retry and discard;
// the two page openings push a fixed route, and do nothing when no router is found.
void SyncIssuesScreen::fix(const SyncIssue& issue, SyncFix f) {
  switch (f) {
    case SyncFix::retry: async::spawn(retry(issue), "sync issue retry"); break;
    case SyncFix::discard: async::spawn(discard(issue), "sync issue discard"); break;
    case SyncFix::openRegisters:
      if (auto* router = routerOf(context())) async::spawn(router->push("/settings/registers"), "open registers");
      break;
    case SyncFix::openStock:
      if (auto* router = routerOf(context())) async::spawn(router->push("/warehouse/stock-levels"), "open stock");
      break;
    case SyncFix::signIn: break;
  }
}

// Takes the issue by value so that the coroutine frame owns it: fix() is handed a reference that
// need not last until the retry ends.
async::Task<void> SyncIssuesScreen::retry(SyncIssue issue) {
  // Checked at the moment of the press, because the connection can drop after the card was drawn.
  // The item stays queued and nothing is marked busy.
  if (!online()) {
    AppSnackBar::showError(context(), "The device is offline - it will be sent automatically when it is back online.");
    co_return;
  }
  std::function<async::Task<void>()> action = [issue]() { return SyncService::instance().retryIssue(issue); };
  std::string success = "Sent again.";
  co_await run(issue.id, std::move(action), std::move(success));
}

async::Task<void> SyncIssuesScreen::discard(SyncIssue issue) {
  // Keeps the question from opening for an issue already being worked on. run() tests again
  // afterwards, because another action on the same issue may start while the dialog waits.
  if (running_.contains(issue.id)) co_return;
  const auto alive = lifetime();
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  DiscardDialogProps props{.issue = issue, .onCopy = [this, alive, issue] {
                             if (alive) copy(issue);
                           }};
  ui::OverlayBuilder content = [props](ui::BuildContext& c) -> ui::Node { return discardDialog(c, props); };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context(), options, std::move(content));
  // Goes on only for an explicit true. A dialog closed without an answer counts as "Keep it", and
  // so does a screen that went away while the question was open.
  if (!alive || !answer || !*answer) co_return;
  std::function<async::Task<void>()> action = [issue]() { return SyncService::instance().discardIssue(issue); };
  std::string success = "Discarded.";
  co_await run(issue.id, std::move(action), std::move(success));
}

// The common path for work on one issue: mark its id busy, await the action, report the outcome,
// clear the mark and reload. A second call for the same id ends without starting its action, while
// different ids can run side by side.
async::Task<void> SyncIssuesScreen::run(std::string id, std::function<async::Task<void>()> action, std::string success) {
  if (running_.contains(id)) co_return;
  const auto alive = lifetime();
  setState([&] { running_.insert(id); });
  // The exception is caught and returned as a value, so a failed action still reaches the lines
  // below that clear the busy mark. Errors end here as a message and are not passed on to the
  // caller.
  const std::exception_ptr failure = co_await caughtFailure(action);
  // Nothing of the screen may be used after it has gone, so the message, the busy mark and the
  // reload are all skipped. The action itself has finished by then.
  if (!alive) co_return;
  if (failure) AppSnackBar::showError(context(), failureText(failure, FailedWork::write));
  else AppSnackBar::showSuccess(context(), success);
  setState([&] { running_.erase(id); });
  // Reloads after a failure too, since the attempt may have changed the stored reason or the
  // number of attempts.
  invalidate(syncIssuesProvider);
}

// Shows the full report in a bottom sheet as selectable text. The builder captures its own copy of
// the issue, so the sheet keeps its content if the list reloads beneath it. No result is read from
// the sheet, as it changes nothing.
async::Task<void> SyncIssuesScreen::details(SyncIssue issue) {
  const auto alive = lifetime();
  ui::SheetOptions options{.initialHeightFactor = 0.7};
  // The sheet could outlast this screen, and copy() needs the screen's context for its message, so
  // the token is tested at each press.
  auto onCopy = [this, alive, issue] {
    if (alive) copy(issue);
  };
  ui::OverlayBuilder content = [issue, onCopy](ui::BuildContext& c) -> ui::Node {
    return ui::Column{
        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
        .children = {ui::Box{.padding = ui::EdgeInsets::only(20, 4, 20, 8),
                             .child = ui::Text{.text = issue.operationLabel() + " " + issue.kindLabel(),
                                               .style = c.theme().text.titleMedium.merge({.weight = 700})}},
                     ui::Expanded{.child = ui::Scroll{.padding = ui::EdgeInsets::symmetric(20, 0),
                                                      .child = ui::Text{.key = "sync-issue-report", .text = issue.detailsText(),
                                                                        .style = {.family = "monospace", .size = 12},
                                                                        .selectable = true}}},
                     ui::Box{.padding = ui::EdgeInsets::all(20),
                             .child = ui::Button{.key = "copy-details", .label = "Copy details", .icon = "content_copy",
                                                 .onPressed = onCopy, .expand = true}}}};
  };
  co_await ui::showBottomSheet<bool>(context(), options, std::move(content));
}

// Puts the same text on the clipboard that the details sheet displays. The discard dialog uses it
// too, so a sale's details can be kept before the sale is removed.
void SyncIssuesScreen::copy(const SyncIssue& issue) {
  ui::Clipboard::setText(issue.detailsText());
  AppSnackBar::showSuccess(context(), "Details copied");
}

async::Task<void> SyncIssuesScreen::retryAll() {
  // One flag covers both bulk actions, so "Retry all failed" does nothing while "Sync now" runs,
  // and the other way round. It does not look at running_, so a retry of a single issue does not
  // hold it back.
  if (bulk_) co_return;
  const auto alive = lifetime();
  setState([&] { bulk_ = true; });
  std::exception_ptr failure;
  try {
    co_await SyncService::instance().retryFailedActions();
  } catch (...) {
    // Kept for later so that the flag is cleared and the list reloaded on failure as well; leaving
    // right away would keep both bulk buttons hidden.
    failure = std::current_exception();
  }
  if (alive) {
    if (!failure) AppSnackBar::showSuccess(context(), "Retrying everything that failed.");
    setState([&] { bulk_ = false; });
    invalidate(syncIssuesProvider);
  }
  // Passed on only after the screen's state is restored, and also when the screen has gone, so the
  // spawned task ends with the failure. No snack bar is shown for it here.
  if (failure) std::rethrow_exception(failure);
}

// Follows the same steps as retryAll() for the waiting items but shows no message on success: the
// cleared flag, the reloaded list and the new counts are the only feedback given here.
async::Task<void> SyncIssuesScreen::syncNow() {
  if (bulk_) co_return;
  const auto alive = lifetime();
  setState([&] { bulk_ = true; });
  std::exception_ptr failure;
  try {
    co_await SyncService::instance().syncPendingActions();
  } catch (...) {
    failure = std::current_exception();
  }
  // As in retryAll(), the screen is touched only while it lives, but the failure below is rethrown
  // either way.
  if (alive) {
    setState([&] { bulk_ = false; });
    invalidate(syncIssuesProvider);
  }
  if (failure) std::rethrow_exception(failure);
}

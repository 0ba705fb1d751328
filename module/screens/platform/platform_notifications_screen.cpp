/*
 * Keeps a paged list of notifications up to date and lets the reader mark them as read. Loads
 * start after the first frame, from a timer, from a push message, from the page's buttons and
 * after marking, and they all go through one coroutine that merges the answer into the feed and
 * rebuilds the page. Loading and marking share one busy flag, so one request runs at a time and
 * another asked for meanwhile is dropped, not queued. Quiet loads come from the timer and push
 * messages, report no failure, and pause while older pages are on show.
 */
#include "screens/platform/platform_notifications_screen.hpp"

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/modules/console_calls.hpp"
#include "data/services/android_push_service.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/notification_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/gesture.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

const ScreenRegistration<PlatformNotificationsScreen> kPlatformNotificationsScreen{ScreenModule::platform};

constexpr auto kRefreshEvery = std::chrono::seconds(60);

}  // namespace

// Anything but a JSON true counts as read. The type is tested first because get<bool> throws on a
// value of another type.
bool platformNotificationUnread(const json& notification) {
  const json& unread = platformField(notification, "unread");
  return unread.is_boolean() && unread.get<bool>();
}

// Gives the time in the device's local zone, or an empty text when the value does not read as a
// date.
std::string platformNotificationTime(const json& value) {
  const auto instant = platformDate(value);
  if (!instant) return "";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(*instant));
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // tm_year counts from 1900, so 125 prints as 2025, while the month is passed on counted from 0.
  // Hours and minutes are padded to two digits: five past nine is 09:05.
  return fmt::format("{} {} {}, {:02}:{:02}", parts.tm_mday, monthAbbreviation(parts.tm_mon), parts.tm_year + 1900,
                     parts.tm_hour, parts.tm_min);
}

std::string platformNotificationLine(const json& notification) {
  std::vector<std::string> parts{platformRawText(platformField(notification, "business"))};
  std::string detail = platformRawText(platformField(notification, "detail"));
  // An empty detail is left out, so that no two separators stand side by side between the business
  // and the time.
  if (!detail.empty()) parts.push_back(std::move(detail));
  parts.push_back(platformNotificationTime(platformField(notification, "occurred_at")));
  std::string line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) line += " · ";
    line += parts[i];
  }
  return line;
}

// Merges one page into the feed. Offset 0 starts the list afresh, and a later offset adds to the
// rows already held and marks older rows as shown.
void PlatformNotificationFeed::take(const json& page, std::int64_t offset) {
  const bool first = offset <= 0;
  rows = platformAppendRows(first ? std::vector<json>{} : std::move(rows), platformField(page, "results"));
  olderShown = !first;
  // The stamp comes from the first page alone, so loading older pages does not move it. A null or
  // empty stamp becomes no value, which hides the mark-read button and makes markRead return at
  // once.
  if (first) {
    const json& stamp = platformField(page, "as_of");
    std::string text = stamp.is_null() ? std::string() : platformRawText(stamp);
    asOf = text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
  }
  // Taken from each page, so the button for older rows goes away once a page names no next offset.
  nextOffset = platformInt(platformField(page, "next_offset"));
}

// Looks at the loaded rows only: an unread notification on a page not yet loaded does not count.
bool PlatformNotificationFeed::anyUnread() const {
  for (const json& row : rows) {
    if (platformNotificationUnread(row)) return true;
  }
  return false;
}

// The callbacks set up here can fire after the view has gone, so each one tests the captured
// lifetime before it touches the view.
void PlatformNotificationsScreen::initState() {
  afterFrame([this, alive = lifetime()] {
    if (alive.alive()) reload();
  });
  refresh_ = async::Loop::current().startTimer(
      kRefreshEvery,
      [this, alive = lifetime()] {
        if (alive.alive()) refreshQuietly();
      },
      true);
  // A message only prompts a new read of the first page; its content is not put in the list.
  // Messages for other workspaces are ignored.
  pushMessages_ = AndroidPushService::instance().receivedMessages().listen([this, alive = lifetime()](const json& message) {
    if (alive.alive() && JsonFields(message).text("workspace") == "platform") refreshQuietly();
  });
}

void PlatformNotificationsScreen::reload(std::int64_t offset, bool quiet) {
  ui::spawnFor(*this, load(offset, quiet), "platform notifications");
}

// A refresh from offset 0 replaces all rows, which would take away the older ones the reader has
// loaded. A load of the first page by button clears the flag, and quiet refreshes resume.
void PlatformNotificationsScreen::refreshQuietly() {
  if (!feed_.olderShown) reload(0, true);
}

void PlatformNotificationsScreen::showError(const std::string& message) { showSnackBar(context(), {.message = message}); }

async::Task<void> PlatformNotificationsScreen::load(std::int64_t offset, bool quiet) {
  const auto alive = lifetime();
  // The flag is tested and set with no suspension in between, so a second call cannot slip past
  // while the first is waiting.
  if (!alive || busy_ || !platformAccessAllowed(context())) co_return;
  busy_ = true;
  auto repository = read(tenantRepositoryProvider);
  std::optional<json> page;
  std::string failure;
  try {
    json answered = co_await repository->getPlatformNotifications(offset);
    // A page without its list of notifications fails its read rather than show none.
    page = consoleListMap(answered);
  } catch (...) {
    // The failure is kept as text rather than let out, so the code below still runs and clears the
    // busy flag.
    failure = failureText(std::current_exception());
  }
  // The view may have gone during the wait, so no member is touched before this test.
  if (!alive) co_return;
  // A success clears the page error. A failure fills it only when there are no rows to show; with
  // rows on screen they stay, and the message goes to the snack bar below. A quiet failure changes
  // neither.
  setState([&] {
    if (page) {
      feed_.take(*page, offset);
      error_.reset();
    } else if (!quiet && feed_.rows.empty()) {
      error_ = failure;
    }
    busy_ = false;
    loading_ = false;
  });
  if (!page && !quiet && !feed_.rows.empty()) showError(failure);
}

async::Task<void> PlatformNotificationsScreen::markRead() {
  const auto alive = lifetime();
  // Without a stamp there is nothing to send, so marking needs a first page that carried one.
  if (!alive || busy_ || !feed_.asOf) co_return;
  busy_ = true;
  const std::string asOf = *feed_.asOf;
  auto repository = read(tenantRepositoryProvider);
  std::optional<std::string> failure;
  try {
    co_await repository->markPlatformNotificationsRead(asOf);
  } catch (...) {
    failure = failureText(std::current_exception(), FailedWork::write);
  }
  if (!alive) co_return;
  if (failure) showError(*failure);
  // Read again after a failure too: the server may have marked them before its answer was lost.
  invalidate(platformNotificationUnreadCountProvider);
  // Must be cleared before the load, which returns at once while it is set and would leave the old
  // unread marks on screen. The load starts at offset 0, so older pages collapse to the first.
  busy_ = false;
  co_await load(0, false);
}

// A row with a tenant id opens that business when tapped; one without is the same row with no tap
// action. Kinds other than "registration" get the payments icon.
Node PlatformNotificationsScreen::notificationRow(const json& notification) {
  const bool unread = platformNotificationUnread(notification);
  const bool registration = platformRawText(platformField(notification, "kind")) == "registration";
  const auto tenantId = platformInt(platformField(notification, "tenant_id"));
  const Color primary = context().theme().colors.primary;
  Nodes cells{Icon{.name = registration ? "storefront" : "payments", .size = 22, .color = primary},
              Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = {
                  Text{.text = platformRawText(platformField(notification, "title")),
                       .style = {.weight = unread ? 700 : 400}, .maxLines = 2},
                  Text{.text = platformNotificationLine(notification), .style = {.size = 12}, .maxLines = 2}}}}};
  if (unread) {
    // The dot's tooltip is also its accessible name.
    cells.push_back(GestureDetector{.tooltip = "Unread", .child = Box{.width = 10, .height = 10, .color = primary, .circle = true}});
  }
  Node row = Box{.padding = EdgeInsets::symmetric(14, 10), .child = Row{.gap = 12, .children = std::move(cells)}};
  const std::string key = "platform-notification-" + platformRawText(platformField(notification, "id"));
  if (!tenantId) return Box{.key = key, .child = std::move(row)};
  const std::string location = "/system/platform/tenants/" + std::to_string(*tenantId);
  return Tappable{.key = key,
                  .onTap = [this, location] {
                    if (auto* router = routerOf(context())) async::spawn(router->push(location), "platform business");
                  },
                  .child = std::move(row)};
}

Node PlatformNotificationsScreen::build(BuildContext& context) {
  // Comes before the access check so that a change of auth state also rebuilds the denied page.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};
  const ConsoleTones s = consoleTones(context.theme().isDark());

  Nodes actions;
  if (feed_.asOf && feed_.anyUnread()) {
    actions.push_back(Button{.key = "platform-notifications-mark-read", .label = "Mark all as read", .icon = "done_all",
                             .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, markRead(), "marking platform notifications read"); }});
  }
  Nodes children;
  if (feed_.rows.empty()) {
    children.push_back(Center{.child = Text{.text = "No platform notifications yet.", .style = {.color = s.muted}}});
  } else {
    Nodes rows;
    for (std::size_t i = 0; i < feed_.rows.size(); ++i) {
      // Dividers go between rows only: three rows get two.
      if (i > 0) rows.push_back(Box{.height = 1, .color = s.border});
      rows.push_back(notificationRow(feed_.rows[i]));
    }
    children.push_back(Box{.key = "platform-notifications-list", .color = s.card, .border = {s.border, 1},
                           .radius = BorderRadius::all(16), .clip = true,
                           .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}});
  }
  if (feed_.nextOffset) {
    // Copied for the handler, so a press asks for the offset this build offered even if the feed
    // has changed since.
    const std::int64_t offset = *feed_.nextOffset;
    children.push_back(Center{.child = Button{.key = "platform-notifications-older", .label = "Load older notifications",
                                              .variant = ButtonVariant::text,
                                              .onPressed = [this, offset] { reload(offset); }}});
  }
  return PlatformPageShell{.key = "platform-notifications",
                           .title = "Notifications",
                           .subtitle = "Platform-wide alerts, such as businesses that have just registered.",
                           .icon = "notifications",
                           .loading = loading_,
                           .error = error_,
                           .onRefresh = [this] { reload(); },
                           .actions = std::move(actions),
                           .children = std::move(children)};
}

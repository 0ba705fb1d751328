/*
 * Lists the user's notifications under three tabs with a search, opens the one tapped and marks
 * notifications read. `items_` holds the whole list as loaded and `unread_` the count behind the
 * red pill; tabs and search only choose what is drawn from them, without another request. Loads
 * replace both through `keepItems`, while the two marking methods change them in place once the
 * server has accepted the write. A marking that fails without a clear refusal leads to a quiet
 * reread. After a wait, methods check `lifetime()` before they touch the page again.
 */
#include "screens/system/notifications_list_screen.hpp"

#include <algorithm>
#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/access/notification_destination.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/notification_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/system/notification_pages.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace notifications_list {

bool isRead(const Item& item) {
  const auto found = item.find("is_read");
  return found != item.end() && found->is_boolean() && found->get<bool>();
}

// Not the negation of `isRead`: when `is_read` is missing, null or not a boolean, both are false.
// Such an entry appears under "All" alone and is not counted by `keepItems`.
bool isUnread(const Item& item) {
  const auto found = item.find("is_read");
  return found != item.end() && found->is_boolean() && !found->get<bool>();
}

namespace {

// Gives text that can be drawn whatever type the server sent: "abc" stays abc, 42 becomes "42",
// and null, a list or an object becomes empty. The card's key relies on this for a numeric `id`.
std::string shownText(const Item& item, const char* key) {
  const auto found = item.find(key);
  if (found == item.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number() || found->is_boolean()) return found->dump();
  return {};
}

}  // namespace

// Returns copies in the list's order and leaves `items` as it was. A tab name other than "unread"
// or "read" filters nothing, which is how "all" works. The search looks at title, message and
// category together.
std::vector<Item> visible(const std::vector<Item>& items, const std::string& tab, const std::string& search) {
  std::vector<Item> shown;
  for (const Item& item : items) {
    if (tab == "unread" && !isUnread(item)) continue;
    if (tab == "read" && !isRead(item)) continue;
    if (!listMatches(search, {shownText(item, "title"), shownText(item, "message"), shownText(item, "category")})) continue;
    shown.push_back(item);
  }
  return shown;
}

}  // namespace notifications_list

namespace {

using json = nlohmann::json;
using notifications_list::Item;
using notifications_list::shownText;

const ScreenRegistration<NotificationsListScreen> kNotificationsListScreen{ScreenModule::accessControl};

const ui::Color kUnreadRed = ui::Color::rgb(0xEF4444);

// The entries of the narrow layout's menu.
enum class NotificationAction { refresh, announcements, preferences };

const char* actionValue(NotificationAction action) {
  switch (action) {
    case NotificationAction::refresh: return "refresh";
    case NotificationAction::announcements: return "announcements";
    case NotificationAction::preferences: return "preferences";
  }
  // Reached only by a value outside the enumeration; it gives the function a result on that path
  // too.
  return "refresh";
}

// Where the signed-in user chooses how notifications reach them.
constexpr const char* kPreferencesRoute = "/notifications/preferences";

// The position is the tab's index, so the order must match the labels "All", "Unread", "Read" in
// `build`, which also counts on there being three.
const char* kTabs[] = {"all", "unread", "read"};

// None when there is no `id`. `_markRead` then sends nothing, and `_openNotification` does not ask
// for the detail.
std::optional<std::int64_t> notificationId(const Item& item) {
  const auto found = item.find("id");
  if (found == item.end()) return std::nullopt;
  return json_value::integer(*found);
}

// Categories are matched exactly, case included. Others, "system" among them, take the blue at the
// end, just as `categoryIcon` gives them the bell.
ui::Color categoryColor(const std::string& category) {
  if (category == "stock") return ui::Color::rgb(0xF59E0B);
  if (category == "order") return ui::Color::rgb(0x2564EB);
  if (category == "payment") return ui::Color::rgb(0x10B981);
  if (category == "alert") return ui::Color::rgb(0xEF4444);
  return ui::Color::rgb(0x3B82F6);
}

const char* categoryIcon(const std::string& category) {
  if (category == "stock") return "inventory_2";
  if (category == "order") return "receipt_long";
  if (category == "payment") return "payments";
  if (category == "alert") return "warning";
  return "notifications";
}

}  // namespace

void NotificationsListScreen::initState() {
  notification_pages::loadWhenShown(*this, [this] { return _load(); }, "loading notifications");
}

async::Task<void> NotificationsListScreen::_load() {
  auto repository = read(notificationRepositoryProvider);
  std::vector<Item> items;
  // The answer is held in a local first; `items_` changes only in `keep`, so a failed load leaves
  // the previous list in memory behind the error view.
  auto fetch = [&]() -> async::Task<void> {
    items = notification_pages::listOf(co_await repository->listNotifications(notification_pages::listReader()));
  };
  auto keep = [&] { keepItems(std::move(items)); };
  co_await loadThrough(fetch, keep);
}

// Reads the list without the loading skeleton or an error view, for use after a marking whose
// result is in doubt. Unlike `_load` it does not go through `loadThrough`, so the cards stay on
// screen while it waits.
async::Task<void> NotificationsListScreen::_readAgain() {
  const auto alive = lifetime();
  auto repository = read(notificationRepositoryProvider);
  std::vector<Item> items;
  try {
    items = notification_pages::listOf(co_await repository->listNotifications(notification_pages::listReader()));
  } catch (const std::exception&) {
    co_return;  // the list stays as it was
  }
  // When a full load is under way, that load will set the list, and this answer is dropped so as
  // not to compete with it.
  if (!alive || loading_) co_return;
  setState([&] { keepItems(std::move(items)); });
}

// The list and its count change together here. Callers run it inside `setState`, which is what
// gets the page redrawn.
void NotificationsListScreen::keepItems(std::vector<Item> items) {
  items_ = std::move(items);
  unread_ = static_cast<int>(std::count_if(items_.begin(), items_.end(), notifications_list::isUnread));
}

// Finds where the notification leads, marks it read and opens the destination. `opening_` holds
// off further taps until both the push and the marking have ended, so a double tap does not open
// two pages. The item is taken by value because the list may be replaced during the waits.
async::Task<void> NotificationsListScreen::_openNotification(Item item) {
  if (opening_) co_return;
  opening_ = true;
  const auto alive = lifetime();
  auto repository = read(notificationRepositoryProvider);
  auto destination = notificationDestination(item);
  // Only a "system" entry that lacks the `action_data` key altogether is worth a second request:
  // its full object may name a destination the list entry does not. An entry with `action_data`
  // present, even null, is taken at its word.
  if (!destination && shownText(item, "category") == "system" && !item.contains("action_data")) {
    if (const auto id = notificationId(item)) {
      try {
        const json detail = co_await repository->getNotificationObject(*id);
        if (detail.is_object()) destination = notificationDestination(detail);
      } catch (const std::exception&) {
        // A failed detail read is not reported: the notification is still marked read, only no
        // page opens.
        destination.reset();
      }
    }
  }
  if (!alive) co_return;
  async::Task<void> marking = _markRead(item);
  auto* page = context().find<ui::RoutePageInfo>();
  std::exception_ptr failure;
  try {
    // The detail read may have taken a while; if the user has moved to another page by now,
    // nothing is pushed on top of it.
    if (destination && page && page->isCurrent()) {
      ui::AppRouter* router = page->router;
      co_await router->push(*destination);
    }
  } catch (...) {
    // Kept instead of thrown on, so that the marking is still awaited and `opening_` cleared
    // first. C++ does not allow `co_await` inside a handler, so the wait could not be moved in
    // here.
    failure = std::current_exception();
  }
  co_await std::move(marking);
  // The flag clears whatever happened, so a failed opening never locks the list.
  if (alive) opening_ = false;
  // Only now does a failed push reach whoever started this task.
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> NotificationsListScreen::_markRead(Item item) {
  // An entry already read costs no request.
  if (notifications_list::isRead(item)) co_return;
  const auto id = notificationId(item);
  if (!id) co_return;
  const auto alive = lifetime();
  auto repository = read(notificationRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await repository->markRead(*id);
  } catch (const std::exception&) {
    // The reread has to be awaited, which a handler does not permit, so the failure is carried out
    // of it.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    co_await readAgainAfter(failure);
    co_return;
  }
  // The entry is looked up again by `id`, since the list may have been replaced while the request
  // ran. The `isRead` test keeps the count from falling twice: if "Mark all read" finished in the
  // meantime, the entry is already read and `unread_` already 0.
  setState([&] {
    for (Item& current : items_) {
      if (notificationId(current) != id || notifications_list::isRead(current)) continue;
      current["is_read"] = true;
      unread_ = std::clamp(unread_ - 1, 0, 999);
      break;
    }
  });
  // The count shown outside this page comes from its own provider and does not follow `unread_`;
  // without this it would keep the old number.
  invalidate(notificationUnreadCountProvider);
}

async::Task<void> NotificationsListScreen::_markAllRead() {
  // The button is disabled by the same flag, but only from the next redraw on; this stops a call
  // that comes before it.
  if (markingAll_) co_return;
  markingAll_ = true;
  const auto alive = lifetime();
  auto repository = read(notificationRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_await repository->markAllRead();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  setState([&] {
    markingAll_ = false;
    // This leaves the lambda, not the coroutine: the flag is cleared either way, while the entries
    // and the count change only on success.
    if (failure) return;
    for (Item& item : items_) item["is_read"] = true;
    unread_ = 0;
  });
  if (failure) {
    co_await readAgainAfter(failure);
    co_return;
  }
  invalidate(notificationUnreadCountProvider);
}

async::Task<void> NotificationsListScreen::readAgainAfter(std::exception_ptr failure) {
  // A marking whose answer never came (or that the server refused as out of date) may have marked them
  // read: the list and the bell are read again, so that both count what the server holds. A refusal
  // changes nothing.
  if (!failureLeavesPageStale(failure)) co_return;
  invalidate(notificationUnreadCountProvider);
  co_await _readAgain();
}

void NotificationsListScreen::_open(std::string path) {
  auto* page = context().find<ui::RoutePageInfo>();
  // Without route information there is no router to push on, and the tap does nothing.
  if (!page || !page->router) return;
  async::spawn(page->router->push(std::move(path)), "opening a page of the notifications");
}

void NotificationsListScreen::_openAnnouncements() { _open("/notifications/all/announcements"); }

// The wide row shows each action as a button of its own; the narrow one keeps only "Mark all read"
// outside and folds the rest into a menu. Both go through the same methods, so a change of
// behaviour belongs there. "Mark all read" is present only while something counts as unread.
ui::Node NotificationsListScreen::actions(ui::BuildContext&, bool wide) {
  using namespace ui;
  Nodes children;
  const auto markAll = [this] { ui::spawnFor(*this, _markAllRead(), "marking all notifications read"); };
  if (wide) {
    if (unread_ > 0) {
      children.push_back(Button{.key = "notifications-mark-all", .label = "Mark all read", .icon = "done_all",
                                .variant = ButtonVariant::text, .onPressed = markAll, .enabled = !markingAll_});
    }
    // The load's task is returned to the widget, whereas the menu entry below has to start it
    // itself.
    children.push_back(WorkspaceRefreshButton{.key = "notifications-refresh", .tooltip = "Refresh",
                                              .onPressed = [this] { return _load(); }});
    children.push_back(IconButton{.key = "notifications-announcements", .icon = "campaign",
                                  .onPressed = [this] { _openAnnouncements(); }, .tooltip = "Platform announcements"});
    children.push_back(IconButton{.key = "notifications-preferences", .icon = "tune",
                                  .onPressed = [this] { _open(kPreferencesRoute); }, .tooltip = "Notification Preferences"});
  } else {
    if (unread_ > 0) {
      children.push_back(IconButton{.key = "notifications-mark-all", .icon = "done_all", .onPressed = markAll,
                                    .enabled = !markingAll_, .tooltip = "Mark all read"});
    }
    RowMenuProps menu{.actions = {RowMenuAction{.value = actionValue(NotificationAction::refresh), .label = "Refresh", .icon = "refresh",
                                                .onSelected = [this] { ui::spawnFor(*this, _load(), "loading notifications"); }},
                                  RowMenuAction{.value = actionValue(NotificationAction::announcements), .label = "Announcements",
                                                .icon = "campaign", .onSelected = [this] { _openAnnouncements(); }},
                                  RowMenuAction{.value = actionValue(NotificationAction::preferences), .label = "Preferences",
                                                .icon = "tune", .onSelected = [this] { _open(kPreferencesRoute); }}},
                      .tooltip = "More notification actions",
                      .key = "notifications-more"};
    children.push_back(view<RowMenuButton>(std::move(menu)));
  }
  return Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

ui::Node NotificationsListScreen::card(ui::BuildContext& context, const Item& item) {
  using namespace ui;
  const Theme& theme = context.theme();
  const bool read = notifications_list::isRead(item);
  const std::string category = shownText(item, "category");
  const Color tone = categoryColor(category);
  const Color blue = Color::rgb(0x3B82F6);
  Nodes heading{Expanded{.child = Text{.text = shownText(item, "title"), .style = {.size = 15, .weight = read ? 500 : 700}, .maxLines = 1}}};
  if (!read) heading.push_back(Box{.width = 8, .height = 8, .color = blue, .radius = BorderRadius::all(4)});
  // Judged from the list entry alone. A "system" notification whose destination is known only from
  // its detail shows no chevron, though a tap may still open a page.
  if (notificationDestination(item)) heading.push_back(Icon{.name = "chevron_right", .size = 20, .color = theme.colors.onSurfaceVariant});
  Nodes lines{Row{.gap = 6, .children = std::move(heading)}};
  if (const std::string message = shownText(item, "message"); !message.empty()) {
    lines.push_back(Text{.text = message, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}, .maxLines = 2});
  }
  if (const auto at = notification_pages::cardTime(item)) {
    lines.push_back(Text{.text = *at, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  const std::string key = "notification-" + shownText(item, "id");
  // The tap handler holds its own copy of the item. `item` refers to an element of the filtered
  // list in `body`, which is gone once that method returns, long before a tap.
  return Tappable{.key = Key(key),
                  .onTap = [this, item] { ui::spawnFor(*this, _openNotification(item), "opening a notification"); },
                  .label = shownText(item, "title"),
                  .radius = BorderRadius::all(12),
                  .child = Box{.padding = EdgeInsets::all(14),
                               .color = read ? theme.colors.surface : blue.withOpacity(0.06),
                               .border = {read ? theme.colors.outline.withOpacity(0.35) : blue.withOpacity(0.3), 1},
                               .radius = BorderRadius::all(12),
                               .child = Row{.gap = 12,
                                            .crossAxisAlignment = CrossAxisAlignment::start,
                                            .children = {Box{.width = 40, .height = 40, .color = tone.withOpacity(0.12),
                                                             .radius = BorderRadius::all(10),
                                                             .child = Center{.child = Icon{.name = categoryIcon(category), .size = 22, .color = tone}}},
                                                         Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                                  .children = std::move(lines)}}}}}};
}

ui::Node NotificationsListScreen::body(ui::BuildContext& context) {
  using namespace ui;
  // Loading is tested before the error, so a retry shows the skeleton at once. The list is
  // filtered only after both, on each build, so it follows the tab and the search without a stored
  // result to keep in step.
  if (loading_) return SkeletonList{.count = 6, .padding = EdgeInsets::all(16)};
  if (loadError_) return notification_pages::failedLoad(context, *loadError_, [this] { ui::spawnFor(*this, _load(), "loading notifications"); });
  const std::vector<Item> shown = notifications_list::visible(items_, tab_, search_);
  Node content;
  // With a search text, an empty result is put down to the search and not to the tab, so a user is
  // not told "You're all caught up!" merely because of what was typed.
  if (shown.empty() && !search_.empty()) {
    content = Center{.child = Box{.padding = EdgeInsets::all(32), .child = Text{.text = "Nothing matches that."}}};
  } else if (!shown.empty()) {
    Nodes cards;
    for (const Item& item : shown) cards.push_back(card(context, item));
    content = Scroll{.padding = EdgeInsets::only(16, 4, 16, 32),
                     .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(cards)}};
  } else {
    content = EmptyStateWidget{.icon = "notifications_none", .title = "No notifications",
                               .message = tab_ == "unread" ? "You're all caught up!" : "Nothing here yet"};
  }
  // The indicator wraps the empty states as well as the cards, so a page with nothing to show can
  // still be refreshed.
  return WorkspaceRefreshIndicator{.onRefresh = [this] { return _load(); }, .child = std::move(content)};
}

ui::Node NotificationsListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // The first tab stays selected if `tab_` matches none of the names.
  int tabIndex = 0;
  for (int i = 0; i < 3; ++i) {
    if (tab_ == kTabs[i]) tabIndex = i;
  }
  Node pill;
  if (unread_ > 0) {
    pill = Box{.key = "notifications-unread-pill", .padding = EdgeInsets::symmetric(8, 2), .color = kUnreadRed,
               .radius = BorderRadius::all(10),
               .child = Text{.text = std::to_string(unread_), .style = {.size = 12, .weight = 700, .color = Color::rgb(0xFFFFFF)}}};
  }
  // The width is known only at layout, so the choice between wide and narrow is made in this
  // builder: 600 and above is wide, 599 narrow. `pill` is captured by value because the builder
  // may run after `build` has returned, and more than once.
  Nodes children{LayoutBuilder{.builder = [this, pill](BuildContext& c, const Constraints& constraints) -> Node {
                   return notification_pages::titleRow(c, "Notifications", pill, {actions(c, constraints.maxWidth >= 600)});
                 }},
                 Box{.padding = EdgeInsets::symmetric(16, 0),
                     .child = TavrinTabs{.key = "notifications-tabs",
                                         .selectedIndex = tabIndex,
                                         .onChanged = [this](int index) { setState([&] { tab_ = kTabs[std::clamp(index, 0, 2)]; }); },
                                         .tabs = {"All", "Unread", "Read"},
                                         .framed = false,
                                         .showDescriptions = false}}};
  // The field is hidden during a load, after a failed one and when there is nothing to search. Its
  // text lives in the page's members, so a filter typed before a refresh still applies when the
  // list returns.
  if (!loading_ && !loadError_ && !items_.empty()) {
    children.push_back(Box{.padding = EdgeInsets::only(16, 8, 16, 4),
                           .child = TextField{.key = "notifications-search", .controller = &searchField_, .hint = "Find a notification",
                                              .onChanged = [this](const std::string& text) { setState([&] { search_ = text; }); }}});
  }
  children.push_back(Expanded{.child = body(context)});
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}

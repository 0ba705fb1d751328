/*
 * Draws the directory of platform users and runs the actions on one of them: viewing the record,
 * assigning groups, switching the account off or on, and deleting it. Users stay as raw JSON, and
 * small helpers read their flags, groups, businesses and last login with fallbacks for missing
 * values. A load stores users and groups and prepares one lower-case search text per user, matched
 * by position. Each build filters to positions, takes one page of them and makes a row for each.
 * An action first checks that the record has a usable id, then asks the operator where needed, and
 * checks that the page still exists before it writes.
 */
#include "screens/platform/platform_users_screen.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/models/auth/user.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/platform/platform_record_screen.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Used for both the superuser chip and the administrators figure, so the table and the summary
// share one colour.
constexpr Color kViolet = Color::rgb(0x7C3AED);
constexpr Color kStaffBlue = Color::rgb(0x2564EB);

// Reads a yes or no field of a raw user; the filter, the figures and the row all go through it and
// so agree on what counts as set.
bool flag(const json& user, const char* key) { return platformBool(platformField(user, key)); }

// Gives one name per group, in the order of the record. The search text and the Groups column both
// use it, so a name shown in the table can also be searched for.
std::vector<std::string> groupNames(const json& user) {
  std::vector<std::string> names;
  for (const json& group : platformUserGroups(user)) names.push_back(platformText(platformField(group, "name")));
  return names;
}

// Holds copies of the groups and the user, so the dialog does not depend on the page's lists while
// it is open.
struct GroupsDialogProps {
  std::vector<json> groups;
  json user;
  bool compact = false;
};

// Keeps the ticks to itself until the operator saves. Save closes the popup with the chosen ids,
// while Cancel closes it with no value, which the caller sees as no choice made.
class GroupsDialog final : public StatefulViewOf<GroupsDialogProps> {
 public:
  Node build(BuildContext&) override {
    const GroupsDialogProps& p = props();
    // The ticks are filled from the user's present groups on the first build alone. Each tick
    // causes another build, and filling them again there would undo what the operator had just
    // changed.
    if (!started_) {
      chosen_ = platformUserGroupIds(p.user);
      started_ = true;
    }
    Node content;
    // With no groups to list, the message takes the place of the checkboxes but the buttons stay.
    // Save then returns the ids the user started with.
    if (p.groups.empty()) {
      content = PlatformEmptyState{.icon = "group", .title = "No platform groups",
                                   .message = "Create groups in public access control first."};
    } else {
      Nodes rows;
      for (const json& group : p.groups) {
        const json& rawId = platformField(group, "id");
        // A group without an integer id gets no row, because the id is both the checkbox key and
        // the value that is saved.
        if (!rawId.is_number_integer() && !rawId.is_number_unsigned()) continue;
        const std::int64_t id = rawId.get<std::int64_t>();
        const bool ticked = chosen_.contains(id);
        const json& description = platformField(group, "description");
        rows.push_back(Row{.gap = 8, .children = {
            Checkbox{.key = "platform-group-" + std::to_string(id), .value = ticked,
                     .onChanged = [this, id](bool on) { setState([&] { on ? (void)chosen_.insert(id) : (void)chosen_.erase(id); }); }},
            Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = {
                Text{.text = platformText(platformField(group, "name")), .style = {.weight = 600}},
                Text{.text = description.is_null() ? std::string() : platformRawText(description), .style = {.size = 12}}}}}}});
      }
      content = Scroll{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
    }
    return AlertDialog{
        .title = "Groups - " + platformUserDisplay(p.user),
        .content = Box{.width = p.compact ? infinity : 520.0, .child = std::move(content)},
        .actions = {Button{.key = "platform-groups-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }},
                    Button{.key = "platform-groups-save", .label = "Save groups", .icon = "save",
                           .onPressed = [this] {
                             // The set makes the result ascending and free of duplicates. Starting
                             // from 3 and 7, ticking 5 and clearing 3 returns 5 and 7. An id the
                             // user holds that has no row here stays in the set and is returned as
                             // well.
                             closePopup(this->context(), std::vector<std::int64_t>(chosen_.begin(), chosen_.end()));
                           }}}};
  }

 private:
  bool started_ = false;
  // The ids ticked at the moment, including those of the user's groups that were not changed.
  std::set<std::int64_t> chosen_;
};

}  // namespace

// A user with no known login counts as dormant. The current time is a parameter, so one call can
// judge every user against the same moment.
bool platformUserDormant(const json& user, Timestamp now) {
  const auto last = platformUserLastLogin(user);
  if (!last) return true;
  // Whole days are compared, rounded down: 30 days and 23 hours gives 30 and is not dormant, while
  // 31 days is. A login later than now gives a negative number and is not dormant either.
  return std::chrono::floor<std::chrono::days>(now - *last).count() > 30;
}

// Supplies the starting ticks of the groups dialog. Groups whose id cannot be read as a number are
// skipped, and a repeated id is kept once.
std::set<std::int64_t> platformUserGroupIds(const json& user) {
  std::set<std::int64_t> ids;
  for (const json& group : platformUserGroups(user)) {
    if (const auto id = platformInt(platformField(group, "id"))) ids.insert(*id);
  }
  return ids;
}

// Gives one entry per linked business and takes the first name that is not empty: business_name,
// then tenant_name, then name.
std::vector<std::string> platformUserBusinessNames(const json& user) {
  std::vector<std::string> names;
  for (const json& link : platformMapList(platformField(user, "tenants"))) {
    std::string name = platformRawText(platformField(link, "business_name"));
    if (name.empty()) name = platformRawText(platformField(link, "tenant_name"));
    if (name.empty()) name = platformRawText(platformField(link, "name"));
    names.push_back(std::move(name));
  }
  return names;
}

// Everything a search can match, joined into one lower-case string: display name, e-mail, phone,
// group names and business names. Because it is lowered here, the needle must be lowered too.
std::string platformUserSearchText(const json& user) {
  return lowerText(platformJoin({platformUserDisplay(user), platformUserEmail(user), platformRawText(platformField(user, "phone")),
                           platformJoin(groupNames(user), " "), platformJoin(platformUserBusinessNames(user), " ")},
                          " "));
}

// Returns positions in the loaded list. searchTexts must be in the same order as users, since
// entry i is taken as the text of user i.
std::vector<std::size_t> platformFilterUsers(const std::vector<json>& users, const std::vector<std::string>& searchTexts,
                                             std::string_view filter, std::string_view search, Timestamp now) {
  const std::string needle = lowerText(trimText(search));
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const json& user = users[i];
    // Stays true for a filter that matches none of the words below, which is how "all" keeps
    // everyone.
    bool keep = true;
    if (filter == "active") keep = flag(user, "is_active");
    else if (filter == "inactive") keep = !flag(user, "is_active");
    else if (filter == "staff") keep = flag(user, "is_staff");
    else if (filter == "superusers") keep = flag(user, "is_superuser");
    else if (filter == "dormant") keep = platformUserDormant(user, now);
    if (keep && !needle.empty()) {
      // The prepared text is used where there is one. For a user beyond the end of that list the
      // text is built on the spot, so a short or empty list gives the same result with more work.
      keep = i < searchTexts.size() ? searchTexts[i].find(needle) != std::string::npos
                                    : platformUserSearchText(user).find(needle) != std::string::npos;
    }
    if (keep) kept.push_back(i);
  }
  return kept;
}

// The counts overlap, as one user can be in several: an active superuser who has never logged in
// adds one to the active, administrator and dormant counts alike.
std::vector<PlatformMetric> platformUserFigures(const std::vector<json>& users, Timestamp now) {
  int active = 0;
  int admins = 0;
  int staff = 0;
  int dormant = 0;
  for (const json& user : users) {
    // A bool adds 1 or 0, so each line counts the users for whom the test holds.
    active += flag(user, "is_active");
    admins += flag(user, "is_superuser");
    staff += flag(user, "is_staff");
    dormant += platformUserDormant(user, now);
  }
  return {{.label = "Total users", .value = std::to_string(users.size()), .caption = countText(static_cast<double>(active), "active account"),
           .icon = "people", .color = platform_colors::blue},
          {.label = "Platform administrators", .value = std::to_string(admins), .caption = "Can access platform console",
           .icon = "admin_panel_settings", .color = kViolet},
          {.label = "Staff accounts", .value = std::to_string(staff), .caption = "Internal platform personnel",
           .icon = "badge", .color = platform_colors::green},
          {.label = "Dormant users", .value = std::to_string(dormant), .caption = "No login signal in 30 days",
           .icon = "bedtime", .color = platform_colors::amber}};
}

// An absent result means the dialog closed without saving. An empty list is a real answer: saved
// with nothing ticked.
async::Task<std::optional<std::vector<std::int64_t>>> showUserGroupsDialog(BuildContext& context, std::vector<json> groups,
                                                                           json user) {
  GroupsDialogProps props{.groups = std::move(groups), .user = std::move(user), .compact = isPlatformCompact(context)};
  DialogOptions options{.maxWidth = 600};
  // The builder carries its own copy of the props, so it does not refer to this function's locals
  // when the overlay calls it.
  OverlayBuilder layer = [props](BuildContext&) -> Node { return view<GroupsDialog>(props); };
  co_return co_await showDialog<std::vector<std::int64_t>>(context, std::move(options), std::move(layer));
}

// Lets the page refuse to switch off or delete the operator's own account. Without a signed-in
// user the answer is false.
bool platformIsSignedInUser(BuildContext& context, const json& user) {
  const AuthState& session = containerOf(context).read(authProvider);
  if (!session.user) return false;
  // When the record has a readable id, the id alone decides. The e-mail is compared, ignoring
  // case, just for records without one.
  if (const auto id = platformInt(platformField(user, "id"))) return *id == session.user->id;
  const std::string email = platformUserEmail(user);
  // The check for an empty e-mail keeps a record without one from matching a session that has none
  // either.
  return !email.empty() && lowerText(email) == lowerText(session.user->email);
}

// Reads users and groups together, so the groups offered in the dialog come from the same load as
// the users shown.
async::Task<void> PlatformUsersScreen::load() {
  auto fetch = [repository = read(tenantRepositoryProvider)] {
    auto usersRead = repository->getPlatformUsers();
    auto groupsRead = repository->getPlatformGroups();
    return platformReadAll(std::move(usersRead), std::move(groupsRead));
  };
  auto keep = [this](std::tuple<std::vector<json>, std::vector<json>>& got) {
    users_ = std::move(std::get<0>(got));
    groups_ = std::move(std::get<1>(got));
    // Rebuilt from the users just stored, in their order. Preparing the texts here saves building
    // them again at each keystroke in the search field.
    searchTexts_.clear();
    searchTexts_.reserve(users_.size());
    for (const json& user : users_) searchTexts_.push_back(platformUserSearchText(user));
  };
  co_await loadShell(fetch, keep);
}

// Switching off is refused for the operator's own account and otherwise asks first. Switching on
// skips both steps.
async::Task<void> PlatformUsersScreen::setUserActive(json user, bool active) {
  const auto alive = lifetime();
  const auto id = platformInt(platformField(user, "id"));
  // Without a readable id there is nothing to address the request to, so the action ends silently.
  if (!id) co_return;
  if (!active) {
    if (platformIsSignedInUser(context(), user)) {
      showPlatformSnack(context(), "You cannot deactivate your own account.", true);
      co_return;
    }
    const std::string email = platformUserEmail(user);
    // Names the user as display name with the e-mail in brackets, or by the display name alone
    // when the e-mail is empty or is already what is displayed.
    const std::string who = email.empty() || email == platformUserDisplay(user)
                                ? platformUserDisplay(user)
                                : fmt::format("{} ({})", platformUserDisplay(user), email);
    const bool confirmed = co_await askToConfirm(
        context(), "platform-user-deactivate", "Deactivate user?",
        fmt::format("{} will no longer be able to sign in until the account is reactivated.", who), "Cancel",
        "Deactivate", true);
    if (!alive || !confirmed) co_return;
  }
  // The write holds its own repository handle, id and direction, so it needs nothing from the page
  // while it runs.
  auto write = [repository = read(tenantRepositoryProvider), id = *id, active] {
    return active ? repository->reactivatePlatformUser(id) : repository->deactivatePlatformUser(id);
  };
  std::function<async::Task<void>()> reload = [this] { return load(); };
  co_await platformSend(context(), alive, write, active ? "User reactivated." : "User deactivated.", std::move(reload));
}

// Handles its answer here instead of through platformSend, because the message to show on success
// is the text the server returns.
async::Task<void> PlatformUsersScreen::forceDeleteUser(json user) {
  const auto alive = lifetime();
  const auto id = platformInt(platformField(user, "id"));
  const std::string email = platformUserEmail(user);
  // The e-mail is required as well as the id: it is given to the dialog as the text to confirm and
  // is then sent with the deletion.
  if (!id || trimText(email).empty()) co_return;
  if (platformIsSignedInUser(context(), user)) {
    showPlatformSnack(context(), "You cannot delete your own account.", true);
    co_return;
  }
  const bool confirmed = co_await showPlatformForceDeleteDialog(
      context(), "Permanently delete user?",
      "This removes the public user account and its platform relationships. This is permanent and should only be used "
      "for test accounts, duplicates, or compliance cleanup.",
      email, "Confirm email", "Delete user");
  if (!alive || !confirmed) co_return;
  std::string message;
  // The failure is kept for after the catch block, where co_await is not allowed and the reload
  // below would not compile.
  std::exception_ptr failure;
  try {
    message = co_await read(tenantRepositoryProvider)->forceDeletePlatformUser(*id, email);
  } catch (...) {
    failure = std::current_exception();
  }
  // Checked before the failure is looked at, because both paths show a snack and may load again.
  if (!alive) co_return;
  if (failure) {
    showPlatformSnack(context(), writeFailureText(failure), true);
    // A deletion whose answer was lost may have gone through, and one refused as a conflict met a list that
    // had moved on: the list shows what the server holds.
    if (failureLeavesPageStale(failure)) co_await load();
    co_return;
  }
  showPlatformSnack(context(), message);
  co_await load();
}

// Sends the complete set of chosen groups, not the changes, so what was ticked on saving is the
// whole list the server receives.
async::Task<void> PlatformUsersScreen::editGroups(json user) {
  const auto alive = lifetime();
  const auto id = platformInt(platformField(user, "id"));
  if (!id) co_return;
  // The dialog gets a copy of the loaded groups, so a reload in the meantime does not change the
  // list the operator is choosing from.
  auto chosen = co_await showUserGroupsDialog(context(), groups_, user);
  // Stops when the dialog gave no answer. An empty choice passes this check and is sent as an
  // empty list.
  if (!alive || !chosen) co_return;
  auto write = [repository = read(tenantRepositoryProvider), id = *id, groups = std::move(*chosen)] {
    return repository->updatePlatformUserGroups(id, groups);
  };
  std::function<async::Task<void>()> reload = [this] { return load(); };
  co_await platformSend(context(), alive, write, "User groups updated.", std::move(reload));
}

// Called from plain button callbacks that cannot wait, so the coroutine is started on its own
// under a name.
void PlatformUsersScreen::openRecord(const json& user) {
  async::spawn(openPlatformRecord(context(), PlatformRecordKind::user, user), "platform user record");
}

// Builds one table row from a raw user. The callbacks copy the user, since the loaded list may be
// replaced while the row is still on screen.
PlatformRow PlatformUsersScreen::userRow(const json& user) {
  const bool active = flag(user, "is_active");
  // The account state chip is present for everyone; the other two are added to it, so an active
  // superuser who is also staff shows three.
  Nodes chips{PlatformStatusChip{.status = active ? "active" : "inactive"}};
  if (flag(user, "is_superuser")) chips.push_back(PlatformStatusChip{.status = "superuser", .color = kViolet});
  if (flag(user, "is_staff")) chips.push_back(PlatformStatusChip{.status = "staff", .color = kStaffBlue});

  const std::vector<std::string> groups = groupNames(user);
  const std::vector<std::string> businesses = platformUserBusinessNames(user);
  std::string businessText;
  // Without linked businesses to name, the cell falls back to the record's own count: a
  // tenant_count of 4 shows "4", and a missing one shows "0".
  if (businesses.empty()) {
    const auto count = platformInt(platformField(user, "tenant_count"));
    businessText = std::to_string(count.value_or(0));
  } else {
    businessText = platformJoin(businesses, ", ");
  }
  const std::string key = platformRawText(platformField(user, "id"));
  // Whether the entry switches off or on is fixed when the row is built, so the label and the
  // action it starts always agree.
  std::vector<RowMenuAction> menu{
      {.value = "groups", .label = "Assign groups", .icon = "group",
       .onSelected = [this, user] { act("platform user groups", [this, user] { return editGroups(user); }); }},
      {.value = "state", .label = active ? "Deactivate" : "Reactivate", .icon = active ? "pause" : "play_arrow",
       .onSelected = [this, user, active] { act("platform user state", [this, user, active] { return setUserActive(user, !active); }); }},
      {.value = "delete", .label = "Permanently delete", .icon = "delete_forever", .destructive = true,
       .onSelected = [this, user] { act("platform user delete", [this, user] { return forceDeleteUser(user); }); }}};
  // Six cells, in the order of the six column titles in build. Selecting the row opens the same
  // record as its View button.
  return PlatformRow{
      .cells = {{.content = Box{.width = 240, .child = PlatformTwoLineCell{.title = platformUserDisplay(user),
                                                                            .subtitle = platformUserEmail(user)}}},
                {.content = Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}},
                {.content = Box{.width = 220, .child = Text{.text = groups.empty() ? "-" : platformJoin(groups, ", "), .maxLines = 3}}},
                {.content = Box{.width = 220, .child = Text{.text = businessText, .maxLines = 3}}},
                {.content = Text{.text = platformRelativeTime(platformField(user, "last_login")), .maxLines = 1}},
                {.content = Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = {
                     Button{.key = "platform-user-view-" + key, .label = "View", .icon = "visibility",
                            .variant = ButtonVariant::text, .onPressed = [this, user] { openRecord(user); }},
                     view<RowMenuButton>(RowMenuProps{.actions = std::move(menu), .tooltip = "More actions",
                                                      .key = "platform-user-menu-" + key})}}}},
      .onSelect = [this, user](bool) { openRecord(user); }};
}

ui::Node PlatformUsersScreen::build(BuildContext& context) {
  // Watched so that a change of session builds the page again and repeats the access check.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};

  // The stored search texts go in with the users because the two are matched by position.
  const std::vector<std::size_t> kept = platformFilterUsers(users_, searchTexts_, filter_, search_);
  // Paging counts the users that passed the filter, not all that were loaded.
  const PlatformPaging paging = devicePaging(page_, pageSize_, static_cast<int>(kept.size()));
  std::vector<PlatformRow> rows;
  for (const std::size_t i : platformPagedRows(kept, paging.page, pageSize_)) rows.push_back(userRow(users_[i]));

  Nodes children;
  // Counted over all loaded users, so the figures stay the same while the operator searches.
  children.push_back(PlatformMetricGrid{.key = "platform-users-figures", .metrics = platformUserFigures(users_)});
  // A new search text or filter sets the page back to 0, because a shorter result may not reach
  // the page being viewed.
  children.push_back(TavrinSectionCard{.key = "platform-user-directory",
                                       .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
          PlatformSearchBar{
              .key = "platform-users-search",
              .hint = "Search users, emails, groups or businesses...",
              .onChanged = [this](const std::string& text) { setState([&] { search_ = text; page_ = 0; }); },
              .filter = PlatformSegmentedFilter{
                  .selected = filter_,
                  .options = {{"all", "All"}, {"active", "Active"}, {"inactive", "Inactive"}, {"staff", "Staff"},
                              {"superusers", "Administrators"}, {"dormant", "Dormant"}},
                  .onChanged = [this](const std::string& value) { setState([&] { filter_ = value; page_ = 0; }); }}},
          PlatformDataTableCard{
              .columns = {"User", "Access", "Groups", "Businesses", "Last login", "Actions"},
              .rows = std::move(rows),
              .paging = paging,
              .emptyTitle = "No users found",
              .emptyMessage = "Try adjusting the search or status filter.",
              .emptyIcon = "people",
              .rowHeight = kPlatformTallRowHeight}}},  // the groups: up to three lines
                                       .title = "User directory",
                                       .subtitle = "Use this table to review platform users, assign public groups, disable access, or permanently delete "
                  "accounts when required.",
                                       .icon = "people", .look = CardLook::console});

  return PlatformPageShell{
      .key = "platform-users",
      .title = "Platform users",
      .subtitle = "Manage public platform accounts, administrator access, account state and group assignment.",
      .icon = "people",
      .loading = loading_,
      .error = error_,
      .onRefresh = [this] { reload(); },
      .actions = {Button{.key = "platform-users-refresh", .label = "Refresh", .icon = "refresh",
                         .variant = ButtonVariant::outlined, .onPressed = [this] { reload(); }}},
      .children = std::move(children)};
}

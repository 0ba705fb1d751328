/*
 * Shows the staff list page: counts, pending invitations and filters as the first three rows of
 * one lazy list, with the members' cards below. build() watches the providers, and the rows read
 * the same staff state as they are built, so listRowCount() and listRow() must agree on what an
 * index means. Filters, search, scrolling and refresh go to the staff notifier, and its changed
 * state comes back through the watch. Removing a member or acting on an invitation runs as a
 * coroutine that checks that the page is still there before touching it again. The free functions
 * hold the rules on codes, filter choices and widths.
 */
#include "screens/staff/staff_list_screen.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "ui/avatar.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

using json = nlohmann::json;

namespace {

const ScreenRegistration<StaffListScreen> kStaffListScreen{ScreenModule::staff};

// The rows of the page before the list area: the counts, the invitations and the filters.
constexpr int kStaffPanelRows = 3;
// Distance left below the view, in scroll units, under which the next page is requested, so that
// rows can arrive before the user reaches the end.
constexpr double kStaffNextPageRoom = 420;

const ui::Color kStaffActiveGreen = ui::Color::rgb(0x10B981);
const ui::Color kStaffOtherOrange = ui::Color::rgb(0xF97316);

bool staffBlank(const std::string& text) { return trimText(text).empty(); }

// The business superuser is the only one the access-control page lets in.
bool staffViewerIsSuperuser(const AuthState& auth) {
  // A missing user or missing tenant permissions counts as no, so the access-control entries stay
  // off until the sign-in data is there.
  return auth.user && auth.user->tenantPermissions && auth.user->tenantPermissions->isSuperuser;
}

// A missing key, a null or a value of another type gives an empty text; calling get<std::string>()
// on a value that is not a string would throw.
std::string staffInvitationText(const json& invitation, const char* key) {
  const auto found = invitation.find(key);
  return found != invitation.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::int64_t> staffInvitationId(const json& invitation) {
  const auto found = invitation.find("id");
  // Accepts JSON integers only: 12 gives 12, while "12" or 12.0 gives no id, and the panel then
  // shows the invitation with buttons that have no callback.
  if (found == invitation.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

// "all" stands for no filter and is put first; staffCodeFilter turns it back into an empty
// optional when it is picked. The panel also uses it as the value shown while the state has no
// filter.
std::vector<ui::DropdownOption> staffCodeOptions(const char* allLabel, const std::vector<StaffCodeLabel>& codes) {
  std::vector<ui::DropdownOption> options{{.value = "all", .label = allLabel}};
  for (const auto& [code, label] : codes) options.push_back({.value = code, .label = label});
  return options;
}

// A pill of 11-px extra-bold text in the colour on a 12 % tint of it.
ui::Node staffTinyChip(const std::string& text, ui::Color tone) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(8, 3),
                 .color = tone.withOpacity(0.12),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = text, .style = {.size = 11, .weight = 800, .color = tone}, .maxLines = 1}};
}

ui::Node staffInfoChip(ui::BuildContext& context, const char* icon, const std::string& text) {
  const ui::Theme& theme = context.theme();
  return ui::Box{.padding = ui::EdgeInsets::symmetric(8, 4),
                 .color = theme.colors.surfaceContainerHighest,
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Row{.gap = 4,
                                  .mainAxisSize = ui::MainAxisSize::min,
                                  .children = {ui::Icon{.name = icon, .size = 14, .color = theme.colors.onSurfaceVariant},
                                               ui::Box{.maxWidth = 220,
                                                       .child = ui::Text{.text = text,
                                                                         .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                         .maxLines = 1}}}}};
}

}  // namespace

// ---- rules ----

std::string staffCodeTitle(const std::string& code) {
  // "full_time" gives "Full Time" and "PART--time" gives "Part Time". A code that is empty or
  // holds just separators leaves no word and gives "Unknown".
  std::string spaced = trimText(code);
  for (char& c : spaced) {
    if (c == '_' || c == '-') c = ' ';
  }
  std::string out;
  std::string word;
  // Ends the current word: first byte upper case, the rest lower case, one space between words. An
  // empty word is ignored, so several separators in a row add no extra spaces.
  auto flush = [&] {
    if (word.empty()) return;
    for (std::size_t i = 0; i < word.size(); ++i) {
      // The cast matters because char may be signed, and std::toupper, std::tolower and
      // std::isspace have undefined behaviour for negative values such as the bytes of UTF-8
      // letters outside ASCII.
      const unsigned char c = static_cast<unsigned char>(word[i]);
      word[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (char c : spaced) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return out.empty() ? "Unknown" : out;
}

std::string staffShownName(const StaffProfileListItem& member) {
  return member.fullName.empty() ? member.employeeId : member.fullName;
}

// Nothing picked, "all" and an empty code all mean no filter; another code passes unchanged, as
// "active" does.
std::optional<std::string> staffCodeFilter(const std::optional<std::string>& picked) {
  if (!picked || *picked == "all" || picked->empty()) return std::nullopt;
  return picked;
}

std::optional<std::int64_t> staffDepartmentFilter(const std::optional<std::string>& picked) {
  if (!picked) return std::nullopt;
  // std::stoll throws on text without a leading number and on one too large for the type; both end
  // as no filter. "7" gives 7, and "-1", the value of the "All departments" option, gives none.
  try {
    const std::int64_t id = std::stoll(*picked);
    if (id == -1) return std::nullopt;
    return id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The tiles and gaps fill the row exactly: at 1000, four tiles of (1000 - 36) / 4 = 241 plus three
// gaps of 12 make 1000; at 600, two of 294 plus one gap of 12 make 600. In a single column the gap
// of 10 is used between rows. A changed gap needs the same change in the 36 or 12 subtracted.
StaffStripLayout staffStripLayout(double width) {
  if (width >= 820) return {.perRow = 4, .tileWidth = (width - 36) / 4, .gap = 12};
  if (width >= 520) return {.perRow = 2, .tileWidth = (width - 12) / 2, .gap = 12};
  return {.perRow = 1, .tileWidth = width, .gap = 10};
}

// isLoading keeps the many scroll events near the end from starting a request each. With 300 left,
// more to come and nothing loading, the answer is yes; at exactly 420 it is no.
bool staffListWantsNextPage(double remainingBelow, bool hasMore, bool isLoading) {
  return remainingBelow < kStaffNextPageRoom && hasMore && !isLoading;
}

// ---- the card ----

ui::Node StaffCard::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  const std::string name = staffShownName(member);
  // Copied because the picture callback captures it and may run after this build, when the card's
  // fields can no longer be counted on.
  const std::optional<std::string> avatar = member.avatar;
  Node face = Avatar{.name = name,
                     .size = 48,
                     .picture = avatar && !avatar->empty()
                                    ? std::function<Node(Node)>([avatar](Node initials) -> Node {
                                        // The initials serve as both placeholder and fallback, so
                                        // the circle has something to show while the image loads
                                        // and when it fails.
                                        return AppNetworkImage{.path = avatar, .fit = ImageFit::cover, .width = 48.0,
                                                               .height = 48.0, .placeholder = initials, .fallback = initials};
                                      })
                                    : std::function<Node(Node)>{}};
  // The colour goes by the raw code, while the chip's words prefer statusDisplay. Whatever is not
  // exactly "active", an empty code included, turns orange.
  const ui::Color tone = member.status == "active" ? kStaffActiveGreen : kStaffOtherOrange;
  std::vector<std::string> roleParts;
  // Empty parts are left out before joining, so no stray dash appears: with no position, "E12" and
  // "Sales" give "E12 - Sales".
  for (const std::string* part : {&member.employeeId, &member.positionName, &member.departmentName}) {
    if (!part->empty()) roleParts.push_back(*part);
  }
  const std::string role = roleParts.empty() ? "No role details added" : fmt::format("{}", fmt::join(roleParts, " - "));
  Nodes chips;
  if (!member.email.empty()) chips.push_back(staffInfoChip(context, "mail", member.email));
  if (!member.employmentType.empty()) chips.push_back(staffInfoChip(context, "work", staffCodeTitle(member.employmentType)));
  if (member.hourlyRate > 0) chips.push_back(staffInfoChip(context, "payments", hrMoney(member.hourlyRate) + "/hr"));
  if (member.commissionRate > 0) {
    chips.push_back(staffInfoChip(context, "percent", PriceFormatter::formatWithoutSymbol(member.commissionRate, 1) + "% commission"));
  }
  Nodes lines{
      Row{.gap = 8,
          .children = {Flexible{.child = Text{.text = name, .style = {.size = 15, .weight = 700, .color = theme.colors.onSurface},
                                             .maxLines = 1}},
                       staffTinyChip(member.statusDisplay.empty() ? staffCodeTitle(member.status) : member.statusDisplay, tone)}},
      Text{.text = role, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}, .maxLines = 2},
  };
  if (!chips.empty()) lines.push_back(Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)});
  // An empty callback means the member cannot be removed from here: the menu stays on the card
  // with its entry disabled.
  const std::function<void()> removal = onRemove;
  Node menu = view<RowMenuButton>(RowMenuProps{
      .actions = {{.value = "remove", .label = "Remove from business", .icon = "person_remove", .destructive = true,
                   .enabled = static_cast<bool>(removal), .onSelected = removal}},
      .tooltip = "Staff actions",
      .key = "staff-card-menu-" + std::to_string(member.id)});
  return Tappable{
      .key = key,
      .onTap = onOpen,
      .label = name,
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .radius = card.radius,
      .child = Box{.padding = EdgeInsets::all(14),
                   .color = card.color,
                   .border = card.border,
                   .radius = card.radius,
                   .child = Row{.gap = 12,
                                .crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {std::move(face),
                                             Expanded{.child = Column{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                      .children = std::move(lines)}},
                                             std::move(menu),
                                             Box{.padding = EdgeInsets::only(0, 8, 0, 0),
                                                 .child = Icon{.name = "chevron_right", .size = 22,
                                                               .color = theme.colors.onSurfaceVariant}}}}}};
}

// ---- life cycle ----

void StaffListScreen::initState() {
  // The id is kept because dispose() needs it to take this listener off again; the callback
  // captures this and must not outlive the screen.
  scrollListener_ = scroll_.addListener([this] { onScrolled(); });
  // Back from an outage, or the writes made offline sent: the list is read again.
  serverReturn_.start(lifetime(), [this] {
    ui::spawnFor(*this, read(staffProvider.notifier()).refresh(), "staff reload after the server returned");
  });
}

// Stops the three sources that could still call into the screen: the server-return callback, the
// delayed search and the scroll listener.
void StaffListScreen::dispose() {
  serverReturn_.stop();
  searchTimer_.cancel();
  if (scrollListener_ >= 0) scroll_.removeListener(scrollListener_);
}

void StaffListScreen::onScrolled() {
  if (!scroll_.attached()) return;
  const StaffState& state = read(staffProvider);
  if (!staffListWantsNextPage(scroll_.maxExtent() - scroll_.offset(), state.hasMore, state.isLoading)) return;
  ui::spawnFor(*this, read(staffProvider.notifier()).loadStaff(), "next staff page");
}

// ---- search and filters ----

void StaffListScreen::_onSearchChanged(const std::string&) {
  setState();  // the clear button follows the text
  // The text is read from search_ when the timer fires, not from the argument, so the query is
  // what the field holds at that moment. alive is checked first because the view may be gone by
  // then.
  searchTimer_.call([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, read(staffProvider.notifier()).search(trimText(search_.text())), "staff search");
  });
}

void StaffListScreen::clearFilters() {
  // A search still waiting on the timer would otherwise run after the clearing and ask the
  // notifier once more, with an empty text.
  searchTimer_.cancel();
  search_.clear();
  setState();
  ui::spawnFor(*this, read(staffProvider.notifier()).clearFilters(), "staff filters cleared");
}

// ---- navigation ----

void StaffListScreen::openMember(std::int64_t id) {
  if (auto* router = routerOf(context())) async::spawn(router->push("/staff/" + std::to_string(id)), "staff member");
}

// ---- removal ----

void StaffListScreen::confirmRemoval(StaffProfileListItem member) { ui::spawnFor(*this, remove(std::move(member))); }

// member is taken by value, so the coroutine holds its own copy while it waits; the list it came
// from may be reloaded in the meantime.
async::Task<void> StaffListScreen::remove(StaffProfileListItem member) {
  const auto alive = lifetime();
  const std::string message = "This deletes " + staffShownName(member) +
                              "'s staff profile and removes their user access from this business only. Their login "
                              "remains available for any other businesses they use.";
  const bool confirmed =
      co_await askToConfirm(context(), "staff-remove", "Remove staff member?", message, "Cancel", "Remove", true);
  // Checked before container() and read(), which need the view. Declining ends here with nothing
  // changed.
  if (!confirmed || !alive) co_return;
  state::Container& providers = container();
  // The owner pointer and the shared notifier live in the coroutine, so the delete can finish and
  // the counts can be invalidated even after the page has been closed. Without keep, providers
  // could refer to a container that is already destroyed.
  const std::shared_ptr<state::Container> keep = staffContainerOwner(context());
  auto notifier = std::static_pointer_cast<StaffNotifier>(read(staffProvider.notifier()).shared_from_this());
  const bool removed = co_await notifier->deleteStaff(member.id);
  // The counts are read again whether the page is still shown or not: they outlive it.
  if (removed) providers.invalidate(staffDashboardProvider);
  // Only the message needs the page, so this check comes after the invalidation.
  if (!alive) co_return;
  if (removed) {
    AppSnackBar::showSuccess(context(), "Staff member removed");
  } else {
    AppSnackBar::showError(context(), notifier->lastWrite().errorOr("Could not remove staff member"));
  }
}

// ---- invitations ----

async::Task<void> StaffListScreen::runInvitation(std::int64_t id, bool resend) {
  const auto alive = lifetime();
  // One flag covers the whole panel: while a request runs, the buttons of all rows get no
  // callback, and this check catches a tap whose callback was made before the rebuild.
  if (invitationBusy_) co_return;
  setState([&] { invitationBusy_ = true; });
  state::Container& providers = container();
  auto repository = read(staffRepositoryProvider);
  std::optional<std::string> failure;
  try {
    if (resend) {
      co_await repository->resendStaffInvitation(id);
    } else {
      co_await repository->revokeStaffInvitation(id);
    }
    // Marks the invitations as out of date after a success; the panel watches this provider, so a
    // revoked row can disappear without being removed by hand.
    providers.invalidate(staffInvitationsProvider);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    // A resend or revoke whose answer was lost may have been made: the invitations are read again.
    if (writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown) providers.invalidate(staffInvitationsProvider);
  }
  if (!alive) co_return;
  setState([&] { invitationBusy_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), *failure);
  } else {
    AppSnackBar::showSuccess(context(), resend ? "Invitation resent" : "Invitation revoked");
  }
}

ui::Node StaffListScreen::invitationsPanel(ui::BuildContext& context) {
  using namespace ui;
  const auto& invitations = watch(staffInvitationsProvider);
  // A reload after a resend or a revoke keeps the panel (and whether it is open) as it was.
  const auto* list = invitations.valueOrNull();
  // An empty node hides the panel, and build() then gives its row no space. That covers the first
  // load, a failure and an empty list.
  if (!list || invitations.hasError() || list->empty()) return Node{};
  const Theme& theme = context.theme();
  Nodes rows;
  for (const json& invitation : *list) {
    const std::string name = trimText(staffInvitationText(invitation, "name"));
    const std::string email = staffInvitationText(invitation, "email");
    // First choice is the trimmed name, then the e-mail, then a plain word.
    const std::string title = !name.empty() ? name : !email.empty() ? email : "Invitation";
    const std::optional<std::int64_t> id = staffInvitationId(invitation);
    const std::string suffix = id ? std::to_string(*id) : "x";
    // Makes the callback for one button, with true for resend and false for revoke. An empty
    // function comes back for an invitation without an id or while a request is running. *id is
    // copied, so the callback does not depend on the loop's variables.
    auto act = [this, id](bool resend) -> std::function<void()> {
      if (!id || invitationBusy_) return {};
      return [this, id = *id, resend] { ui::spawnFor(*this, runInvitation(id, resend)); };
    };
    Nodes texts{Text{.text = title, .style = {.size = 14, .weight = 600, .color = theme.colors.onSurface}, .maxLines = 1}};
    if (!email.empty()) {
      texts.push_back(Text{.text = email, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
    }
    rows.push_back(Box{
        .key = "staff-invitation-" + suffix,
        .padding = EdgeInsets::symmetric(4, 6),
        .child = Row{.gap = 12,
                     .children = {Box{.width = 36.0, .height = 36.0, .alignment = alignment::center,
                                      .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                                      .child = Icon{.name = "person_add", .size = 18, .color = theme.colors.primary}},
                                  Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                                  IconButton{.key = "staff-invitation-resend-" + suffix, .icon = "refresh",
                                             .onPressed = act(true), .tooltip = "Resend invitation"},
                                  IconButton{.key = "staff-invitation-revoke-" + suffix, .icon = "cancel",
                                             .onPressed = act(false), .tooltip = "Revoke invitation"}}}});
  }
  // invitationsOpen_ is updated without setState, as the panel has already opened or closed
  // itself; the field is there so that a panel created anew, for example after scrolling back,
  // starts as the user left it.
  return ExpansionPanel{.key = "staff-invitations",
                        .leading = tintedIconBubble(context, "mark_email_unread"),
                        .title = "Pending invitations (" + std::to_string(list->size()) + ")",
                        .subtitle = "Invited staff appear in the staff list after acceptance.",
                        .card = true,
                        .initiallyExpanded = invitationsOpen_,
                        .onExpansionChanged = [this](bool open) { invitationsOpen_ = open; },
                        .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}};
}

// ---- counts ----

ui::Node StaffListScreen::dashboardStrip(ui::BuildContext&) {
  using namespace ui;
  const auto& dashboard = watch(staffDashboardProvider);
  // A failed load hides the strip and leaves the rest of the page usable. During a reload the bar
  // replaces the earlier counts, unlike the invitations panel, which keeps its old rows.
  if (dashboard.hasError()) return Node{};
  const StaffDashboard* counts = dashboard.valueOrNull();
  if (!counts || dashboard.isLoading()) return LinearProgress{.key = "staff-strip-loading", .height = 3};
  struct Tile {
    const char* label;
    std::int64_t value;
    const char* icon;
  };
  // The numbers are copied into the tiles, and the tiles into the builder, because that runs at
  // layout, when the counts pointer into the provider's value may no longer hold.
  const std::vector<Tile> tiles{{"Active staff", counts->totalActiveStaff, "groups"},
                                {"Clocked in", counts->clockedInToday, "login"},
                                {"Leave pending", counts->pendingLeaveRequests, "event_busy"},
                                {"Payroll pending", counts->pendingPayrollApprovals, "payments"}};
  return LayoutBuilder{.key = "staff-strip", .builder = [tiles](BuildContext&, const Constraints& constraints) -> Node {
    const StaffStripLayout layout = staffStripLayout(constraints.maxWidth);
    Nodes cells;
    for (const Tile& tile : tiles) {
      cells.push_back(SizedBox{.width = layout.tileWidth,
                               .child = StaffMetricTile{.key = std::string("staff-tile-") + tile.icon, .label = tile.label,
                                                        .value = std::to_string(tile.value), .icon = tile.icon}});
    }
    return Wrap{.spacing = layout.gap, .runSpacing = layout.gap, .children = std::move(cells)};
  }};
}

// ---- filters ----

ui::Node StaffListScreen::filterPanel(ui::BuildContext& context) {
  using namespace ui;
  const StaffState& state = watch(staffProvider);
  const auto& departments = watch(staffDepartmentsProvider);
  // "-1" plays the part that "all" plays for the codes; staffDepartmentFilter and the dropdown's
  // value below rely on it. If the departments fail to load, this is the one option left.
  std::vector<DropdownOption> departmentOptions{{.value = "-1", .label = "All departments", .icon = "all_inclusive"}};
  if (const auto* list = departments.valueOrNull(); list && !departments.hasError()) {
    for (const StaffDepartment& department : *list) {
      // Code "HR" with 5 people gives "HR - 5 staff"; without a code it is "5 staff". searchText
      // holds name and code, so the list can be searched by either.
      std::string subtitle = department.code.empty() ? "" : department.code + " - ";
      subtitle += std::to_string(department.staffCount) + " staff";
      departmentOptions.push_back({.value = std::to_string(department.id), .label = department.name, .subtitle = subtitle,
                                   .searchText = department.name + " " + department.code});
    }
  }
  // Follows the filters applied in the notifier's state, not the text field: text typed but not
  // yet searched does not enable Clear, while the field's own clear button already shows because
  // it follows typed.
  const bool filtered = (state.searchQuery && !state.searchQuery->empty()) || state.status || state.employmentType ||
                        state.departmentId;
  const bool phone = ResponsiveUtils::isMobile(context);
  const bool typed = !staffBlank(search_.text());
  const HeaderCardDecoration card = headerCardDecoration(context.theme().isDark());
  auto sized = [phone](double width, Node child) -> Node {
    return phone ? Node(SizedBox{.width = infinity, .child = std::move(child)}) : Node(SizedBox{.width = width, .child = std::move(child)});
  };
  Nodes controls{
      sized(300, TextField{.key = "staff-search",
                           .controller = &search_,
                           .label = "Search people",
                           .hint = "Name, employee ID, email, role",
                           .suffix = typed ? Node(IconButton{.key = "staff-search-clear", .icon = "close",
                                                             .onPressed = [this] {
                                                               // The handler is called by hand after clearing, so
                                                               // that the emptied text goes through the same
                                                               // delayed search as a typed one.
                                                               search_.clear();
                                                               _onSearchChanged("");
                                                             },
                                                             .tooltip = "Clear search", .size = 32})
                                           : Node{},
                           .prefixIcon = "search",
                           .onChanged = [this](const std::string& text) { _onSearchChanged(text); }}),
      sized(210, SearchableDropdownField{.key = "staff-status",
                                         .options = staffCodeOptions("All statuses", staffStatusOptions()),
                                         .value = state.status.value_or("all"),
                                         .onChanged =
                                             [this](const std::optional<std::string>& picked) {
                                               // The picked value is not stored here: the dropdown
                                               // shows state.status, so it changes when the
                                               // notifier's state does.
                                               ui::spawnFor(*this, read(staffProvider.notifier()).filterStatus(staffCodeFilter(picked)),
                                                            "staff status filter");
                                             },
                                         .labelText = "Status",
                                         .searchHintText = "Search statuses",
                                         .prefixIcon = "checklist"}),
      sized(230, SearchableDropdownField{.key = "staff-employment",
                                         .options = staffCodeOptions("All employment types", employmentTypeOptions()),
                                         .value = state.employmentType.value_or("all"),
                                         .onChanged =
                                             [this](const std::optional<std::string>& picked) {
                                               ui::spawnFor(*this,
                                                            read(staffProvider.notifier()).filterEmploymentType(staffCodeFilter(picked)),
                                                            "staff employment filter");
                                             },
                                         .labelText = "Employment",
                                         .searchHintText = "Search employment types",
                                         .prefixIcon = "work"}),
      sized(240, SearchableDropdownField{.key = "staff-department",
                                         .options = std::move(departmentOptions),
                                         .value = state.departmentId ? std::to_string(*state.departmentId) : "-1",
                                         .onChanged =
                                             [this](const std::optional<std::string>& picked) {
                                               ui::spawnFor(*this,
                                                            read(staffProvider.notifier()).filterDepartment(staffDepartmentFilter(picked)),
                                                            "staff department filter");
                                             },
                                         .labelText = "Department",
                                         .searchHintText = "Search departments",
                                         .prefixIcon = "apartment"}),
      Button{.key = "staff-clear-filters",
             .label = "Clear",
             .icon = "filter_alt_off",
             .variant = ButtonVariant::outlined,
             .onPressed = filtered ? std::function<void()>([this] { clearFilters(); }) : std::function<void()>{},
             .enabled = filtered},
  };
  return Box{.key = "staff-filters",
             .padding = EdgeInsets::all(14),
             .color = card.color,
             .border = card.border,
             .radius = card.radius,
             .child = Wrap{.spacing = 12, .runSpacing = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                           .children = std::move(controls)}};
}

// ---- the list ----

int StaffListScreen::listRowCount() {
  const StaffState& state = read(staffProvider);
  // An empty list still takes one row, for the error, the loading skeleton or the empty message.
  // Otherwise 20 members give 20 rows, or 21 while more are loading; listRow() relies on this
  // count.
  if (state.staff.empty()) return 1;
  return static_cast<int>(state.staff.size()) + (state.isLoading ? 1 : 0);  // cards, progress
}

ui::Node StaffListScreen::listRow(ui::BuildContext& context, int row) {
  using namespace ui;
  const StaffState& state = read(staffProvider);
  // The order matters: an error wins over loading, and "No staff found" appears only when neither
  // holds. With members present, an error does not replace them.
  if (state.staff.empty()) {
    if (state.error) {
      return Box{.key = "staff-error", .minHeight = 320,
                 .child = StaffEmptyState{.icon = "error_outline", .title = "Could not load staff", .message = *state.error}};
    }
    if (state.isLoading) return Box{.key = "staff-loading", .child = SkeletonList{.count = 6}};
    return Box{.key = "staff-empty", .minHeight = 320,
               .child = StaffEmptyState{.icon = "people", .title = "No staff found",
                                        .message = "Add staff or clear the filters to see more people."}};
  }
  const int cards = static_cast<int>(state.staff.size());
  if (row < cards) {
    // A reference into the state's list, good for this build; the callbacks outlive it, so they
    // capture the id or a copy of the member.
    const StaffProfileListItem& member = state.staff[static_cast<std::size_t>(row)];
    const std::int64_t id = member.id;
    const bool mayRemove = read(canProvider(AppAction::staffCreate));
    return Box{.padding = EdgeInsets::only(0, 0, 0, 10),
               .child = StaffCard{.key = "staff-card-" + std::to_string(id),
                                  .member = member,
                                  .onOpen = [this, id] { openMember(id); },
                                  .onRemove = mayRemove ? std::function<void()>([this, member] { confirmRemoval(member); })
                                                        : std::function<void()>{}}};
  }
  (void)context;
  // Reached with row equal to cards, the extra row counted while loading.
  return Box{.key = "staff-more-loading", .padding = EdgeInsets::all(12),
             .child = Center{.child = CircularProgress{.size = 28, .strokeWidth = 3}}};
}

ui::Node StaffListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  watch(staffProvider);                       // the rows follow the list
  watch(canProvider(AppAction::staffCreate));  // and the rights  // the cards' removal follows the rights
  const bool superuser = staffViewerIsSuperuser(watch(authProvider));
  const bool compact = context.metrics().size.width < 640;
  auto go = [this](const char* path) {
    return [this, path] {
      if (auto* router = routerOf(this->context())) router->go(path);
    };
  };
  // Not a coroutine itself: it hands on the notifier's task, so the refresh button and the refresh
  // indicator can wait for the real reload.
  auto refresh = [this]() -> async::Task<void> { return read(staffProvider.notifier()).refresh(); };
  Nodes actions{
      WorkspaceRefreshButton{.key = "staff-refresh", .icon = "refresh", .tooltip = "Refresh", .onPressed = refresh},
      PageActionButton{.key = "staff-attendance", .icon = "schedule", .label = "Attendance", .onPressed = go("/staff/attendance")},
      PageActionButton{.key = "staff-access-control", .icon = "admin_panel_settings", .label = "Access control",
                       .tooltip = superuser ? std::optional<std::string>{} : std::optional<std::string>("Only the business owner manages access"),
                       .onPressed = superuser ? std::function<void()>(go("/system/access-control")) : std::function<void()>{}},
  };
  // The panels watch their providers here; the list's rows read the state as they are built.
  const Nodes panels{dashboardStrip(context), invitationsPanel(context), filterPanel(context)};
  // Three panels plus 20 members make 23 rows: index 0 to 2 are the panels, and index 3 becomes
  // row 0 in listRow(). The panels list must keep exactly kStaffPanelRows entries, hidden ones
  // included, or the rows shift.
  const int rows = kStaffPanelRows + listRowCount();
  const double side = compact ? 10 : 16;
  Node list = LazyList{.key = "staff-page-list",
                       .itemCount = rows,
                       .itemBuilder = [this, panels](BuildContext& c, int index) -> Node {
                         if (index >= kStaffPanelRows) return listRow(c, index - kStaffPanelRows);
                         if (!panels[static_cast<std::size_t>(index)]) return SizedBox{};  // hidden: no room taken
                         return Box{.padding = EdgeInsets::only(0, 0, 0, 12), .child = panels[static_cast<std::size_t>(index)]};
                       },
                       .estimatedExtent = 120,
                       .padding = EdgeInsets::only(side, 0, side, 0),
                       .controller = &scroll_};
  // Others still see the Access control action above, without a callback and with a tooltip giving
  // the reason, but no floating button.
  Node fab = superuser ? Node(AdaptiveFloatingActionButton{.key = "staff-manage-users",
                                                           .onPressed = go("/system/access-control"),
                                                           .icon = "admin_panel_settings",
                                                           .label = "Manage users"})
                       : Node{};
  return SnackBarHost{.child = HeaderCardPage{
                          .title = "HR & Payroll",
                          .actions = std::move(actions),
                          .body = WorkspaceRefreshIndicator{.onRefresh = refresh, .child = std::move(list)},
                          .floatingButton = std::move(fab)}};
}

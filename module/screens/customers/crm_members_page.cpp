/*
 * Shows a searchable list of customers that grows page by page, with actions to export it, save it
 * as a group, and add or remove members. The data and the writes come through callbacks in props,
 * and an action whose optional callback is absent is not drawn. Searching or reloading starts
 * again from page one under a new generation number, which lets a late answer be recognised and
 * dropped. The two dialogs write nothing themselves: they close with a value, and the page then
 * does the write. Coroutines take a lifetime token before their first wait and check it before
 * they touch the view again.
 */
#include "screens/customers/crm_members_page.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "providers/modules/crm_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/crm_rules.hpp"
#include "screens/customers/crm_widgets.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

using tones::kRed;

// ---- the customer picker ----

struct PickedCustomer {
  std::int64_t id = 0;
  std::string name = {};
  std::string phone = {};
};

// Lets the user tick customers over several searches and closes with the vector of their ids;
// Cancel closes without a value. The ticks are kept apart from the search results, so a new search
// does not lose them. The int it is built with is never read.
class _CustomerPicker final : public ui::ConsumerStatefulViewOf<int> {
 public:
  // The first search runs with an empty text, so the picker opens on a list instead of a blank
  // box.
  void initState() override { ui::spawnFor(*this, _find(), "find customers"); }
  void dispose() override { debounce_.cancel(); }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes rows;
    for (const PickedCustomer& c : results_) {
      // The tick is worked out from selection_ on each build, so a customer ticked earlier shows
      // as ticked again when a later search brings them back.
      const bool ticked = std::any_of(selection_.begin(), selection_.end(), [&](const auto& s) { return s.first == c.id; });
      // Copied out of the row because c refers into results_, which _find clears and refills while
      // the checkbox handler may still be waiting for a tap.
      const std::int64_t id = c.id;
      const std::string name = c.name;
      Nodes lines{Text{.text = c.name, .style = {.size = 14}}};
      if (!c.phone.empty()) lines.push_back(Text{.text = c.phone, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
      rows.push_back(Row{.gap = 8,
                         .children = {Checkbox{.key = "crm-picker-" + std::to_string(id), .value = ticked,
                                               .onChanged = [this, id, name](bool on) {
                                                 setState([&] {
                                                   // Erasing before adding keeps an id in selection_ at
                                                   // most once, even if the same state is reported
                                                   // twice. For an untick the erase is the whole job.
                                                   std::erase_if(selection_, [&](const auto& s) { return s.first == id; });
                                                   if (on) selection_.emplace_back(id, name);
                                                 });
                                               }},
                                      Expanded{.child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}}});
    }
    // Counts all ticks, also those the current search does not list: two ticked under one search
    // and one under the next give "Add 3".
    const std::size_t n = selection_.size();
    Nodes column{TextField{.key = "crm-picker-search", .controller = &search_, .hint = "Search name or phone", .prefixIcon = "search",
                           .autofocus = true,
                           .onChanged = [this](const std::string&) {
                             // The lifetime token is tested before this is used, because the
                             // delayed call runs later than the keystroke that set it up.
                             debounce_.call([this, alive = lifetime()] {
                               if (alive.alive()) ui::spawnFor(*this, _find(), "find customers");
                             });
                           }},
                 searching_ ? Node(LinearProgress{.height = 2}) : Node(Box{.height = 2.0}),
                 Expanded{.child = Scroll{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}}};
    // The button's handler holds its own copy of these ids, since the vector ends with this build.
    // Each tick goes through setState and so leads to a fresh copy.
    std::vector<std::int64_t> ids;
    for (const auto& s : selection_) ids.push_back(s.first);
    return AlertDialog{.title = "Add customers",
                       .content = Box{.width = 460.0, .height = 420.0,
                                      .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}},
                       .actions = {Button{.key = "crm-picker-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }},
                                   Button{.key = "crm-picker-add", .label = n == 0 ? "Add" : "Add " + std::to_string(n),
                                          .onPressed = [this, ids] { closePopup(this->context(), ids); }, .enabled = n > 0}}};
  }

 private:
  // Runs one search and replaces results_ with its answer. It serves both the opening list and the
  // debounced typing, and reads the search box when it starts, not when the key was pressed.
  async::Task<void> _find() {
    const auto alive = lifetime();
    setState([&] { searching_ = true; });
    auto repository = read(customer_provider::customerRepositoryProvider);
    const std::string text = trimText(search_.text());
    // Only the first 30 active customers are asked for and there is no way to load more here; a
    // customer further down is reached by typing a narrower search.
    CustomerRepository::ListQuery query{.page = 1, .pageSize = 30, .isActive = true};
    // With a blank or all-space text the search field is left unset, so the query lists customers
    // without a filter.
    if (!text.empty()) query.search = text;
    // Stays empty when the call throws, which differs from a call that found nobody: an empty
    // vector clears the shown rows, a missing one leaves them.
    std::optional<std::vector<CustomerListItem>> found;
    try {
      async::Task<std::vector<CustomerListItem>> list = repository->getCustomers(std::move(query));
      found = co_await std::move(list);
    } catch (const std::exception&) {
      // The previous results stay.
    }
    if (!alive.alive()) co_return;
    setState([&] {
      if (found) {
        results_.clear();
        for (const CustomerListItem& c : *found) results_.push_back({.id = c.id, .name = c.fullName, .phone = c.phone});
      }
      // Reset after success and failure alike, or the progress bar would go on running after a
      // failed search.
      searching_ = false;
    });
  }

  ui::TextController search_;
  std::vector<PickedCustomer> results_;
  // Id and name of each ticked customer, in the order of ticking; the ids are handed back in this
  // order. Unticking and ticking again moves a customer to the end.
  std::vector<std::pair<std::int64_t, std::string>> selection_;
  bool searching_ = false;
  // Waits 350 ms after typing, so a word typed quickly costs one query and not one per letter.
  async::Debouncer debounce_{std::chrono::milliseconds(350)};
};

// ---- save as group ----

class SaveAsGroupDialog final : public ui::StatefulViewOf<std::pair<std::string, std::int64_t>> {
 public:
  // The first prop is the suggested name, put in the field for the user to edit; the second is the
  // customer count quoted in the text.
  void initState() override { name_.setText(props().first); }
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    return formDialogBody(context, "bookmark_add", "Save as group",
                       Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.text = "Keeps today's " + countText(props().second, "customer") + " as a fixed list - handy for a campaign. The segment itself keeps updating."},
                                                      TextField{.key = "crm-group-name", .controller = &name_, .label = "Group name", .autofocus = true}}},
                       {Button{.key = "crm-save-group-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }},
                                   Button{.key = "crm-save-group-confirm", .label = "Save group", .onPressed = [this] { confirm(); }}},
                       std::nullopt, [this] { confirm(); });
  }

 private:
  // The group's name, which the members page saves once the dialog has closed.
  void confirm() { ui::closePopup(context(), trimText(name_.text())); }
  ui::TextController name_;
};

}  // namespace

void _MembersPage::initState() {
  // Escape closes the page for the tabs below it, as its back arrow does.
  escapeHandler_ = context().engine().addEscapeHandler([this] {
    if (props().onClose) props().onClose();
    // Reports true whether or not onClose is set.
    return true;
  });
  _reload();
}

// The escape handler captures this, so it has to be taken off the engine here; left there, it
// would run on a page that is gone.
void _MembersPage::dispose() {
  debounce_.cancel();
  context().engine().removeEscapeHandler(escapeHandler_);
}

// Starts the list over, for the first load, a new search, a retry and after members were added.
// The generation must rise and page_ and members_ must be reset before the load is spawned,
// because _loadPage reads page_ and appends to members_. total_ is left alone, so the old count
// stands until the new answer arrives.
void _MembersPage::_reload() {
  ++generation_;
  page_ = 1;
  members_.clear();
  ui::spawnFor(*this, _loadPage(), "load members");
}

// Fetches the page numbered page_ for the current search text and appends it. The caller sets
// page_ first: _reload to 1, "Load more" to the next number.
async::Task<void> _MembersPage::_loadPage() {
  const auto alive = lifetime();
  // Kept to compare after the wait. If a load starts under generation 4 and the user then types,
  // _reload makes it 5; the first answer sees 4 against 5 and leaves. It must not clear loading_
  // either, as that flag now belongs to the newer load.
  const std::uint64_t generation = generation_;
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  std::optional<CrmMembersPage> answer;
  std::string failure;
  try {
    async::Task<CrmMembersPage> fetch = props().fetchPage(page_, search_.text());
    answer = co_await std::move(fetch);
  } catch (...) {
    failure = crm::_errorText(std::current_exception());
  }
  // A newer search or reload owns the list now.
  if (!alive.alive() || generation != generation_) co_return;
  setState([&] {
    loading_ = false;
    if (!answer) {
      error_ = failure;
      return;
    }
    // Appending serves both cases: after _reload the list is empty and this fills it, while a
    // further page goes below the rows already shown.
    members_.insert(members_.end(), answer->items.begin(), answer->items.end());
    // The total comes from the answer and not from members_.size(), which counts only the pages
    // loaded so far.
    total_ = answer->total;
    hasMore_ = answer->hasMore;
  });
}

// Called for each change of the search text; the reload itself waits until the debouncer lets it
// through.
void _MembersPage::searchChanged() {
  debounce_.call([this, alive = lifetime()] {
    if (alive.alive()) _reload();
  });
}

// Fetches the CSV through its own callback instead of building it from members_, so the file does
// not depend on how many pages were loaded. Nothing is shown on success, and only an exception
// leads to a message.
async::Task<void> _MembersPage::_export() {
  const auto alive = lifetime();
  // Taken before the first wait, while the page's context is certainly usable; the other actions
  // do the same.
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  const std::string name = crm_rules::exportFileName(props().exportFileName);
  std::string failure;
  try {
    async::Task<std::string> csv = props().fetchCsv();
    std::string bytes = co_await std::move(csv);
    // If the page was closed during the download, no save dialog should appear for it.
    if (!alive.alive()) co_return;
    async::Task<std::optional<std::string>> save = FileSaveHelper::saveCsv(std::move(bytes), name, "Save " + name);
    co_await std::move(save);
  } catch (...) {
    failure = crm::_errorText(std::current_exception());
  }
  if (alive.alive() && !failure.empty()) messages.show(AppSnackBar::error(failure));
}

// Asks for a name, then hands it to onSaveAsGroup. The page, not the dialog, does the write, so
// the outcome is shown in the window's snack bars after the dialog has closed.
async::Task<void> _MembersPage::_saveAsGroup() {
  const auto alive = lifetime();
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  // The suggested name is the page title, a dash and today's date. total_ is copied as it stands
  // now, so the count in the dialog stays the same while it is open.
  const std::pair<std::string, std::int64_t> dialog{props().title + " - " + crm_rules::shortDate(wallClockNow()), total_};
  ui::OverlayBuilder builder = [dialog](ui::BuildContext&) -> ui::Node { return ui::view<SaveAsGroupDialog>(dialog); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  const std::optional<std::string> name = co_await ui::showResponsiveDialog<std::string>(context(), options, builder);
  // No name means the dialog was closed without confirming, so nothing is written.
  if (!alive.alive() || !name) co_return;
  std::string failure;
  json group;
  try {
    async::Task<json> save = props().onSaveAsGroup(*name);
    group = co_await std::move(save);
  } catch (const std::exception& error) {
    // Standard exceptions go through writeFailureText, whose result may equal
    // kMayHaveBeenRecorded; the check below relies on that text.
    failure = writeFailureText(error);
  } catch (...) {
    failure = crm::_errorText(std::current_exception());
  }
  if (!alive.alive()) co_return;
  if (!failure.empty()) {
    // With this failure the group may exist all the same, so the cached groups are dropped to be
    // read again. Other failures leave them as they are.
    if (failure == kMayHaveBeenRecorded) ui::containerOf(context()).invalidate(crm_provider::crmGroupsProvider);
    messages.show(AppSnackBar::error(failure));
    co_return;
  }
  ui::containerOf(context()).invalidate(crm_provider::crmGroupsProvider);
  // Name and count are taken from the saved group in the answer, not from the typed name or
  // total_. A key that is absent gives a null json, which the converters receive.
  messages.show(AppSnackBar::success("Saved \"" + crm::textOf(group.value("name", json())) + "\" with " +
                                     countText(crm::_int(group.value("member_count", json())), "customer")));
}

// Opens the picker, passes the chosen ids to onAddMembers, and reloads from page one so the new
// members appear where the listing places them.
async::Task<void> _MembersPage::_add() {
  const auto alive = lifetime();
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  // The picker reads the customer repository from a provider, so it is wrapped in the providers of
  // the page that opens it. The save dialog reads none and goes without.
  ui::OverlayBuilder builder = [scope = openerProviders(context())](ui::BuildContext&) -> ui::Node { return scope(ui::view<_CustomerPicker>(0)); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  const std::optional<std::vector<std::int64_t>> ids =
      co_await ui::showResponsiveDialog<std::vector<std::int64_t>>(context(), options, builder);
  if (!alive.alive() || !ids || ids->empty()) co_return;
  // failureOf turns the outcome into an optional text: no value means the write succeeded.
  async::Task<std::optional<std::string>> add = crm_widgets::failureOf(props().onAddMembers(*ids));
  const std::optional<std::string> failure = co_await std::move(add);
  if (!alive.alive()) co_return;
  if (failure) {
    // The members may have been added despite the failure, so the list is read again before the
    // error is shown.
    if (*failure == kMayHaveBeenRecorded) _reload();
    messages.show(AppSnackBar::error(*failure));
    co_return;
  }
  _reload();
  messages.show(AppSnackBar::success(crm_rules::countText(static_cast<std::int64_t>(ids->size()), "customer") + " added"));
}

// The member is taken by value because the coroutine outlives the tap: a reload during the wait
// clears members_, and a reference into it would dangle.
async::Task<void> _MembersPage::_remove(CrmMember member) {
  const auto alive = lifetime();
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  async::Task<std::optional<std::string>> remove = crm_widgets::failureOf(props().onRemoveMember(member.id));
  const std::optional<std::string> failure = co_await std::move(remove);
  if (!alive.alive()) co_return;
  if (failure) {
    if (*failure == kMayHaveBeenRecorded) _reload();
    messages.show(AppSnackBar::error(*failure));
    co_return;
  }
  // The row is taken out in place instead of reloading, so the other loaded pages stay on screen.
  // The count follows by one and stops at zero.
  setState([&] {
    std::erase_if(members_, [&](const CrmMember& m) { return m.id == member.id; });
    total_ = std::max<std::int64_t>(0, total_ - 1);
  });
  messages.show(AppSnackBar::success(member.fullName + " removed from the group"));
}

// Builds one row: initial, name, phone with last purchase, then amount spent and order count. A
// tap opens the customer's own page.
ui::Node _MembersPage::memberRow(ui::BuildContext& context, const CrmMember& member) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Only ASCII letters are raised: "amina" gives "A", while a name starting with an accented small
  // letter keeps it. An empty name gives "?".
  const std::string initial = member.fullName.empty() ? "?" : upperAscii(firstCharacters(member.fullName, 1));
  std::string subtitle = member.phone;
  const std::string bought = crm_rules::lastBought(member.lastOrderAt, wallClockNow());
  // The separator is added only when there is a phone, so a customer without one does not get a
  // line starting with a dot.
  subtitle = subtitle.empty() ? bought : subtitle + " · " + bought;
  Nodes trailing{Column{.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                        .children = {Text{.text = PriceFormatter::format(member.spent), .style = {.size = 14, .weight = 700}},
                                     Text{.text = crm_rules::countText(member.orderCount, "order"),
                                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
  if (props().onRemoveMember) {
    // The handler keeps a copy of the member, as the reference passed to this method points into
    // members_, which can change before the tap.
    trailing.push_back(IconButton{.key = "crm-member-remove-" + std::to_string(member.id), .icon = "remove_circle_outline",
                                  .onPressed = [this, member] { ui::spawnFor(*this, _remove(member), "remove member"); },
                                  .tooltip = "Remove from group", .color = kRed});
  }
  const std::string path = "/customers/" + std::to_string(member.id);
  return Tappable{.key = "crm-member-" + std::to_string(member.id),
                  .onTap = [this, path] {
                    // Outside a routed page, or with no router set, the tap does nothing.
                    if (auto* page = this->context().find<RoutePageInfo>(); page && page->router) async::spawn(page->router->push(path), "member");
                  },
                  .label = member.fullName,
                  .child = Box{.padding = EdgeInsets::symmetric(16, 10),
                               .child = Row{.gap = 12,
                                            .children = {Box{.width = 36.0, .height = 36.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                                                             .child = Center{.child = Text{.text = initial, .style = {.size = 14, .weight = 700,
                                                                                                                        .color = theme.colors.primary}}}},
                                                         Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                  .mainAxisSize = MainAxisSize::min,
                                                                                  .children = {Text{.text = member.fullName, .style = {.size = 14, .weight = 600}},
                                                                                               Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                                    .maxLines = 1}}}},
                                                         Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}}};
}

ui::Node _MembersPage::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Both permissions are watched on every build, ahead of the conditions that use them, so a
  // change of either one rebuilds the page.
  const bool mayManageGroups = watch(canProvider(AppAction::groupManage));
  const bool mayExport = watch(canProvider(AppAction::customerExport));
  Nodes actions;
  // Needs both the callback and the permission to manage groups; with an empty list the button is
  // shown but disabled.
  if (props().onSaveAsGroup && mayManageGroups) {
    actions.push_back(IconButton{.key = "crm-members-save-group", .icon = "bookmark_add",
                                 .onPressed = [this] { ui::spawnFor(*this, _saveAsGroup(), "save as group"); }, .enabled = total_ > 0,
                                 .tooltip = "Save as group"});
  }
  if (mayExport) {
    actions.push_back(IconButton{.key = "crm-members-export", .icon = "download", .onPressed = [this] { ui::spawnFor(*this, _export(), "export"); },
                                 .enabled = total_ > 0, .tooltip = "Export to CSV"});
  }
  Nodes header;
  if (!props().description.empty()) header.push_back(Text{.text = props().description, .style = theme.text.bodySmall});
  header.push_back(TextField{.key = "crm-members-search", .controller = &search_, .hint = "Search name, phone or email", .prefixIcon = "search",
                             .onChanged = [this](const std::string&) { searchChanged(); }});
  header.push_back(Text{.key = "crm-members-count", .text = crm_rules::countText(total_, "customer"), .style = {.size = 13, .weight = 600}});
  Node body;
  // The order of these branches matters. An error takes the body only when there are no rows to
  // show, the skeleton only while an empty list is loading, and the empty message only once
  // neither applies.
  if (error_ && members_.empty()) {
    body = crm_widgets::errorBox(*error_, [this] { _reload(); });
  } else if (members_.empty() && loading_) {
    body = SkeletonList{.count = 6};
  } else if (!members_.empty()) {
    Nodes rows;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (i > 0) rows.push_back(Divider{.space = 1});
      rows.push_back(memberRow(context, members_[i]));
    }
    // While a page is loading the spinner stands in place of the button, so a second tap cannot
    // raise page_ again before the first answer.
    if (hasMore_) {
      rows.push_back(Box{.padding = EdgeInsets::all(12),
                         .child = Center{.child = loading_ ? Node(CircularProgress{.key = "crm-members-more-loading"})
                                                           : Node(Button{.key = "crm-members-more", .label = "Load more",
                                                                         .variant = ButtonVariant::outlined, .onPressed = [this] {
                                                                           // page_ goes up before the spawn because _loadPage
                                                                           // reads it. The generation stays the same, so this
                                                                           // page still counts as part of the current list, and
                                                                           // a search started meanwhile makes it stale.
                                                                           ++page_;
                                                                           ui::spawnFor(*this, _loadPage(), "load more");
                                                                         }})}});
    }
    // Space below the last row, so it can be scrolled clear of the floating button that lies over
    // the list.
    rows.push_back(Box{.height = 80.0});
    body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  } else {
    // A search text explains the empty list first. Without one, a page that has no onAddMembers is
    // treated as filled by rules, and one that has it invites the user to add customers.
    const std::string message = !search_.text().empty() ? "Nobody matches your search."
                                : !props().onAddMembers ? "No customer meets these rules right now."
                                                        : "Add customers to this group.";
    body = crm_widgets::emptyCta("person_search", "No customers here", message, {});
  }
  Nodes layers{Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = {Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                          .children = std::move(header)},
                                                   std::move(body)}}}};
  // The button is a layer of the stack beside the scroll view, not inside it, so it keeps its
  // corner while the list moves.
  if (props().onAddMembers) {
    layers.push_back(Positioned{.right = 20.0, .bottom = 20.0,
                                .child = FloatingActionButton{.key = "crm-members-add", .icon = "person_add", .label = "Add customers",
                                                              .onPressed = [this] { ui::spawnFor(*this, _add(), "add members"); }}});
  }
  const auto onClose = props().onClose;
  return Column{.key = "crm-members-page", .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {AppBar{.title = props().title,
                                    .leading = IconButton{.key = "crm-members-back", .icon = "arrow_back",
                                                          .onPressed = [onClose] { if (onClose) onClose(); }, .tooltip = "Back"},
                                    .actions = std::move(actions)},
                             Expanded{.child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}}};
}

/*
 * Shows one farm record and offers what can be done with it, driven by the AgriList that describes
 * its kind. _rowChoices works out the permitted choices once for both places that offer them: the
 * row menu of a table and the buttons of AgriFacts. showAgriDetails opens a record either as a
 * small dialog or as AgriDetailsPage, which adds tabs for the analysis and the lists under the
 * record; both put AgriFacts at their centre. Choices run as coroutines, so the code checks after
 * a wait that its view still lives before touching it. The running removals and the change counter
 * are shared through the container's providers.
 */
#include "screens/verticals/agribusiness/agribusiness_details.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_analysis.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/agribusiness_table.hpp"
#include "state/container.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/popup_hold.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

constexpr Color kAgriDangerRed = Color::argb(0xFFEF4444);

// The removals running now, by resource and record: a second press while one runs does nothing.
const state::Provider<std::shared_ptr<std::set<std::string>>> agriRemovalsProvider{
    [](state::Ref&) { return std::make_shared<std::set<std::string>>(); }, {.name = "agriRemovals"}};

// Takes the record off the running removals however the removal ends.
struct AgriRemovalMark {
  // Shared ownership of the set, so the mark can still erase its key when the coroutine ends,
  // whatever became of the view that began it.
  std::shared_ptr<std::set<std::string>> running;
  std::string key;
  ~AgriRemovalMark() { running->erase(key); }
};

// Falls back to default settings while none are loaded. It reads without subscribing, so a build
// method that depends on the result must watch agriSettingsProvider itself, as the builds below
// do.
AgriSettings agriSettingsNow(state::Container& ref) {
  const auto& settings = ref.read(agriSettingsProvider);
  return settings.valueOrNull() ? *settings.valueOrNull() : AgriSettings{};
}

// Opens the form on an existing record: no starting values, just the row. Form and row are taken
// by value because they have to last in the coroutine until the form is handed them, after the
// caller's own copies may be gone.
async::Task<void> agriEditRecord(StatefulView& opener, AgriForm form, AgriRow row) {
  AgriValues noStart;
  co_await showAgriForm(opener, std::move(form), std::move(noStart), std::move(row));
}

// The index keeps the keys of the buttons apart. A colour is set only for a dangerous choice;
// otherwise the button keeps the foreground of its variant.
Node agriChoiceButton(const AgriRowChoice& choice, std::function<void()> press, std::size_t index) {
  return Button{.key = "agri-choice-" + std::to_string(index),
                .label = choice.label,
                .icon = choice.icon,
                .variant = ButtonVariant::outlined,
                .onPressed = std::move(press),
                .foreground = choice.danger ? std::optional<Color>(kAgriDangerRed) : std::nullopt};
}

}  // namespace

// ---- the choices ----

std::vector<AgriRowChoice> _rowChoices(StatefulView& opener, state::Container& ref, const AgriList& list, const AgriRow& row) {
  // The order is fixed: the list's own actions, then Edit, then Remove. The callbacks keep opener
  // and ref by reference but copy the row and the rest, so a choice may outlast the build that
  // made it but not the view or the container.
  std::vector<AgriRowChoice> choices;
  const auto& user = ref.read(authProvider).user;
  // Without a signed-in user there are no choices at all, which also makes it valid to use user->
  // below.
  if (!user) return choices;
  const AgriSettings settings = agriSettingsNow(ref);
  // Permissions are a verb plus the model name: a list whose model is "flock" asks for
  // "change_flock" to edit and "delete_flock" to remove.
  const std::string change = "change_" + list.model;
  for (const AgriAction& action : list.actions) {
    // An action has to pass three tests: it suits this row, its step, if it names one, is switched
    // on in the settings, and the user holds its permission. An action that names no permission
    // falls back to the change permission.
    if (!action.offeredFor(row)) continue;
    if (action.step && !settings.on(*action.step)) continue;
    if (!user->hasPermission(action.permission.value_or(change))) continue;
    choices.push_back(AgriRowChoice{.label = action.label, .icon = action.icon, .run = [&opener, &ref, run = action.run, row] {
                                      return run(opener, ref, row);
                                    }});
  }
  // Being editable isn't enough, as a list may have no form to open; the form is made when the
  // choice is pressed, not here.
  if (list.editable && list.form && user->hasPermission(change)) {
    choices.push_back(AgriRowChoice{.label = "Edit", .icon = "edit", .run = [&opener, form = list.form, row] {
                                      return agriEditRecord(opener, form(), row);
                                    }});
  }
  if (list.removable && user->hasPermission("delete_" + list.model)) {
    // The whole list is copied into the callback, since the removal needs its resource and its
    // title function later. The danger flag also decides how AgriFacts::_press closes the view
    // around it.
    choices.push_back(AgriRowChoice{.label = "Remove",
                                    .icon = "delete_outline",
                                    .run = [&opener, &ref, list, row] { return _confirmRemove(opener, ref, list, row); },
                                    .danger = true});
  }
  return choices;
}

// Asks first, then deletes, then refreshes the lists and reports a failure. The list and the row
// are parameters by value, so they stay valid across both waits.
async::Task<void> _confirmRemove(StatefulView& opener, state::Container& ref, AgriList list, AgriRow row) {
  // Taken before the first wait, so that the end of the coroutine can tell whether the opener is
  // still there.
  const auto alive = opener.lifetime();
  auto running = ref.read(agriRemovalsProvider);
  // For example, record 12 of the resource "flocks" becomes "flocks/12". The resource is part of
  // it because ids of different resources can be equal.
  const std::string key = list.resource + "/" + agriText(JsonFields(row).value("id"));
  // Marked before the question is asked, so a second press is ignored while the dialog is open as
  // well as while the request runs.
  if (!running->insert(key).second) co_return;
  // Created only after the insert has succeeded. If it came earlier, a refused second press would
  // erase the first one's mark on its way out. Its destructor covers every exit below, including
  // "Keep it" and an exception.
  const AgriRemovalMark mark{running, key};

  DialogOptions options{.maxWidth = 440};
  OverlayBuilder ask = [title = "Remove " + list.titleOf(row) + "?"](BuildContext& context) -> Node {
    return AlertDialog{
        .title = title,
        .content = Scroll{.child = Text{.text = "This takes it out of your records, along with anything it added to stock or costs."}},
        .actions = {Button{.key = "agri-remove-keep", .label = "Keep it", .variant = ButtonVariant::text,
                           .onPressed = [&context] { closePopup(context, false); }},
                    Button{.key = "agri-remove-confirm", .label = "Remove", .onPressed = [&context] { closePopup(context, true); },
                           .background = kAgriDangerRed, .foreground = white}}};
  };
  const std::optional<bool> answer = co_await showDialog<bool>(opener.context(), options, std::move(ask));
  // No answer, as when the dialog is closed without a button, counts the same as "Keep it".
  if (!answer || !*answer) co_return;

  auto repository = ref.read(agriRepositoryProvider);
  // The error is stored so that the refresh and the message below come after the attempt in one
  // place, whether it succeeded or not.
  std::exception_ptr failure;
  try {
    co_await repository->delete_(list.resource, AgriRepository::idOf(row));
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed, perhaps removed or refused as the record moved on: the lists show what the server holds.
  if (!failure || failureLeavesPageStale(failure)) agriRecordsWritten(ref, list.resource);
  // The refresh above goes through the container, but the message needs the opener's context, so
  // it is dropped when the opener is gone.
  if (failure && alive) AppSnackBar::showError(opener.context(), agriErrorText(failure));
}

// ---- the row menu ----

Node AgriRowMenu::build(BuildContext&) {
  // Watched for the rebuild alone: _rowChoices only reads the user and the settings, so without
  // these two lines the menu would keep old choices after a change of either.
  watch(authProvider);
  watch(agriSettingsProvider);
  auto choices = _rowChoices(*this, container(), props().list, props().row);
  // A narrow gap takes the button's place, so no menu opens without entries.
  if (choices.empty()) return SizedBox{.width = 8.0};
  return IconButton{.key = "agri-row-menu",
                    .icon = "more_vert",
                    .onPressed = [this, choices] { spawnFor(*this, _pick(choices), "row menu"); },
                    .tooltip = "What to do"};
}

// Works on its own copy of the choices, so a rebuild of the row while the menu is open can't shift
// what an entry stands for.
async::Task<void> AgriRowMenu::_pick(std::vector<AgriRowChoice> choices) {
  const auto alive = lifetime();
  MenuOptions options{.anchor = anchorOf(context()), .alignEnd = true};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The position serves as the entry's value, so two choices with the same label stay distinct.
    // Picking the third entry returns "2", which is turned back into an index below.
    options.entries.push_back(MenuEntry{.value = std::to_string(i), .label = choices[i].label, .icon = choices[i].icon,
                                        .destructive = choices[i].danger});
  }
  const std::optional<std::string> picked = co_await showMenu(context(), std::move(options));
  // Nothing runs when the menu is dismissed, or when the row has gone from the screen in the
  // meantime, since the choices refer to this view.
  if (!picked || !alive) co_return;
  const std::size_t index = std::stoul(*picked);
  if (index < choices.size()) co_await choices[index].run();
}

// ---- the facts ----

bool AgriFacts::_isTile(const AgriColumn& column) { return column.cell != AgriCell::text || column.numeric; }

// Keeps the columns that have something to say for this row. The first table column is left out
// because the dialog or page already heads the record with its title. It is matched by title, so
// any other column bearing that title is left out too.
std::vector<AgriColumn> AgriFacts::_shown(const AgriList& list, const AgriRow& row) {
  const auto table = list.tableColumns();
  const std::optional<std::string> titleColumn = table.empty() ? std::nullopt : std::optional<std::string>(table.front().title);
  std::vector<AgriColumn> shown;
  for (const AgriColumn& column : list.allColumns()) {
    if (!column.textOf || column.textOf(row).empty()) continue;
    if (titleColumn && column.title == *titleColumn) continue;
    shown.push_back(column);
  }
  return shown;
}

// Runs a choice and then closes the dialog or page around the facts if the choice changed
// something. The change counter tells: if it was 7 before and is 8 after, something was written; a
// form that was cancelled leaves it at 7 and the view stays open.
async::Task<void> AgriFacts::_press(AgriRowChoice choice) {
  const ui::PopupHold heldOpen(context());
  const auto alive = lifetime();
  // Fetched before the wait, while this view's context is sure to be valid, and used after it.
  const PopupHandle around = popupOf(context());
  // The dialog shows the row it was opened with, so after any change it would be out of date and
  // closes. The full page watches its record and can stay open after an edit, but not after a
  // removal, when there is no record left to show.
  const bool closes = !props().fullPage || choice.danger;
  state::Container& ref = container();
  const std::int64_t before = ref.read(agriChangesProvider);
  co_await choice.run();
  if (!alive || !closes) co_return;
  if (ref.read(agriChangesProvider) != before) around.close();
}

Node AgriFacts::build(BuildContext& context) {
  // Subscribes this view to the two providers that _rowChoices merely reads.
  watch(authProvider);
  watch(agriSettingsProvider);
  const KitTones tones = kitTones(context.theme());
  const AgriRow& row = props().row;
  const auto choices = _rowChoices(*this, container(), props().list, row);
  std::vector<AgriColumn> tiles;
  std::vector<AgriColumn> lines;
  // Splits the columns in one pass; each group keeps the list's column order.
  for (auto& column : _shown(props().list, row)) (_isTile(column) ? tiles : lines).push_back(std::move(column));

  Nodes parts;
  if (!choices.empty()) {
    Nodes buttons;
    for (std::size_t i = 0; i < choices.size(); ++i) {
      buttons.push_back(agriChoiceButton(choices[i], [this, choice = choices[i]] { spawnFor(*this, _press(choice), "record choice"); }, i));
    }
    parts.push_back(Wrap{.key = "agri-choices", .spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }
  if (!tiles.empty()) {
    Nodes boxes;
    for (const AgriColumn& column : tiles) {
      const std::string text = column.textOf(row);
      // A status is drawn as a coloured pill. Its colour comes from statusOf when the column has
      // one, so the text shown can differ from the status that picks the colour.
      Node value = column.cell == AgriCell::status
                       ? Node(AgriStatusPill{.text = text, .color = agriStatusColor(column.statusOf ? column.statusOf(row) : text)})
                       : Node(Text{.text = text, .style = {.size = 18, .weight = 700}, .maxLines = 1});
      boxes.push_back(Box{.key = "agri-tile-" + column.title,
                          .padding = EdgeInsets::symmetric(12, 10),
                          .minWidth = 120,
                          .border = Border{.color = tones.border, .width = 1},
                          .radius = BorderRadius::all(10),
                          .child = Column{.gap = 4,
                                          .mainAxisSize = MainAxisSize::min,
                                          .children = {std::move(value),
                                                       Text{.text = column.title, .style = {.size = 12, .color = tones.muted}}}}});
    }
    parts.push_back(Wrap{.key = "agri-tiles", .spacing = 10, .runSpacing = 10, .children = std::move(boxes)});
  }
  if (!lines.empty()) {
    // The builder copies the lines, the row and the tones, because it may run after build has
    // returned and again whenever the width changes.
    parts.push_back(LayoutBuilder{.builder = [lines, row, tones](BuildContext&, const Constraints& constraints) -> Node {
      // With no limit on the width there is nothing to divide, so 600 stands in for it.
      const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 600;
      const int count = width >= kAgriTableMinWidth ? 2 : 1;
      // The 16 is the gap between cells and has to match the Wrap's spacing below, or two cells
      // wouldn't fit side by side.
      const double cell = gridCellWidth(width, count, 16);
      Nodes entries;
      for (const AgriColumn& column : lines) {
        entries.push_back(Box{.key = "agri-line-" + column.title,
                              .width = cell,
                              .child = Row{.gap = 8,
                                           .crossAxisAlignment = CrossAxisAlignment::start,
                                           .children = {Box{.width = 130.0,
                                                            .child = Text{.text = column.title, .style = {.size = 13, .color = tones.muted}}},
                                                        Expanded{.child = Text{.text = column.textOf(row), .style = {.size = 13, .weight = 600}}}}}});
      }
      return Wrap{.spacing = 16, .runSpacing = 10, .children = std::move(entries)};
    }});
  }
  return Scroll{.key = "agri-facts",
                .padding = EdgeInsets::all(props().fullPage ? 20 : 16),
                .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(parts)}};
}

// ---- the details ----

bool agriDetailsInDialog(const AgriList& list) {
  // The dialog has no tabs, so a list with children or an analysis goes to the full page, and so
  // does one with many columns. The count takes in all columns of the list, not just those filled
  // for this row, so records of one kind open the same way.
  return !list.children && !list.analysis && list.allColumns().size() <= kAgriDialogMaxColumns;
}

// Finishes when the dialog or page has closed. Both builders copy the list and the row, and are
// wrapped in withOpenerScopes because they build in a popup, outside the opener's place in the
// tree.
async::Task<void> showAgriDetails(StatefulView& opener, AgriList list, AgriRow row) {
  BuildContext& context = opener.context();
  if (agriDetailsInDialog(list)) {
    ResponsiveDialogOptions options{.desktopMaxWidth = 620, .desktopMinWidth = 460, .desktopHeightFactor = 0.8,
                                    .mobileHeightFactor = 0.8};
    // On a screen 800 high this gives 496. The fixed height gives the Expanded part below a
    // definite space, in which long facts scroll under the header.
    const double height = context.metrics().size.height * 0.62;
    OverlayBuilder panel = withOpenerScopes(context, [list, row, height](BuildContext& here) -> Node {
      const Color primary = here.theme().colors.primary;
      return Box{.key = "agri-details-dialog",
                 .height = height,
                 .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .children = {Box{.padding = EdgeInsets::only(16, 12, 8, 4),
                                                  .child = Row{.gap = 10,
                                                               .children = {Icon{.name = list.icon, .size = 22, .color = primary},
                                                                            Expanded{.child = Text{.text = list.titleOf(row),
                                                                                                   .style = {.size = 17, .weight = 700},
                                                                                                   .maxLines = 1}},
                                                                            IconButton{.key = "agri-details-close", .icon = "close",
                                                                                       .onPressed = [&here] { closePopup(here); },
                                                                                       .tooltip = "Close"}}}},
                                              Expanded{.child = view<AgriFacts>(AgriFactsProps{.list = list, .row = row})}}}};
    });
    co_await openResponsiveDialog(context, std::move(options), std::move(panel));
    co_return;
  }
  OverlayBuilder page = withOpenerScopes(context, [list, row](BuildContext&) -> Node {
    return view<AgriDetailsPage>(AgriDetailsPageProps{.list = list, .row = row});
  });
  co_await openPopup(context, router::PopupKind::dialog, std::move(page));
}

Node AgriDetailsPage::build(BuildContext& context) {
  const AgriList& list = props().list;
  const auto& user = watch(authProvider).user;
  const auto& settingsValue = watch(agriSettingsProvider);
  const AgriSettings settings = settingsValue.valueOrNull() ? *settingsValue.valueOrNull() : AgriSettings{};
  // Looks the record up by the id of the row the page was opened with. That row fills in until the
  // provider has one, so the page has content from its first frame and moves on to the newer
  // record afterwards.
  const auto& latest = watch(agriRowProvider(AgriQuery{list.resource, json{{"id", JsonFields(props().row).value("id")}}}));
  const AgriRow record = latest.valueOrNull() ? *latest.valueOrNull() : props().row;

  std::vector<AgriList> under;
  if (list.children) {
    for (AgriList& child : list.children(record)) {
      // A child list needs the right to view its model and, if it names a step, that step switched
      // on. Without a user none are shown.
      if (!user || !user->hasPermission("view_" + child.model)) continue;
      if (child.step && !settings.on(*child.step)) continue;
      under.push_back(std::move(child));
    }
  }
  // The record's analysis follows "Details", before the lists under the record.
  const std::optional<std::pair<std::string, json>> analysis = list.analysis ? list.analysis(record) : std::nullopt;
  // Rebuilt on every build in the same order as the tab items further down. The two must stay in
  // step, since selected_ is a position in both.
  titles_ = {"Details"};
  if (analysis) titles_.push_back(kAgriAnalysisTab);
  for (const AgriList& child : under) titles_.push_back(child.title);
  // Tabs can vanish between builds, for instance when a setting is switched off. With selected_ at
  // 3 and only two titles left, it becomes 1. "Details" is always there, so the upper bound is
  // never below 0.
  selected_ = std::clamp(selected_, 0, int(titles_.size()) - 1);

  const KitTones tones = kitTones(context.theme());
  Nodes column{Box{.padding = EdgeInsets::symmetric(8, 8),
                   .color = tones.surface,
                   .border = Border{.color = tones.border, .width = 1},
                   .child = Row{.gap = 8,
                                .children = {IconButton{.key = "agri-details-back", .icon = "arrow_back",
                                                        .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Close"},
                                             Expanded{.child = Text{.text = list.titleOf(record), .style = {.size = 18, .weight = 700},
                                                                    .maxLines = 1}}}}}};
  // A lone "Details" tab would offer no choice, so the strip is left out.
  if (titles_.size() > 1) {
    std::vector<TabItem> items{TabItem{.label = "Details", .icon = "info_outline"}};
    if (analysis) items.push_back(TabItem{.label = kAgriAnalysisTab, .icon = "insights"});
    for (const AgriList& child : under) items.push_back(TabItem{.label = child.title, .icon = child.icon});
    column.push_back(Box{.padding = EdgeInsets::only(14, 8, 14, 0),
                         .child = TabStrip{.key = "agri-details-tabs", .tabs = std::move(items), .selected = selected_,
                                           .onSelected = [this](int index) { setState([this, index] { selected_ = index; }); }}});
  }
  // The position of the first child list. With an analysis the tabs run Details 0, analysis 1,
  // lists from 2, so tab 3 is under[1]; without one the lists start at 1 and tab 3 is under[2].
  // The clamp above keeps this index within the vector.
  const int firstList = analysis ? 2 : 1;
  Node body;
  if (selected_ == 0) {
    body = view<AgriFacts>(AgriFactsProps{.list = list, .row = record, .fullPage = true}, Key("agri-facts-page"));
  } else if (analysis && selected_ == 1) {
    body = view<AgriAnalysisView>(AgriAnalysisViewProps{.name = analysis->first, .extra = analysis->second, .inset = 16},
                                  Key(kAgriAnalysisTab));
  } else {
    // The tab's title is the key, which tells the table of one child list from that of another
    // when the user switches tabs.
    body = Box{.padding = EdgeInsets::only(0, 10, 0, 0),
               .child = view<AgriTable>(AgriTableProps{.list = under[std::size_t(selected_ - firstList)], .inset = 14, .embedded = true},
                                        Key(titles_[std::size_t(selected_)]))};
  }
  column.push_back(Expanded{.child = std::move(body)});
  return Box{.key = "agri-details-page", .color = tones.canvas,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}

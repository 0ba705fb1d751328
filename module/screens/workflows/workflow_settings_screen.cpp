/*
 * Builds the workflow definitions editor from two watched providers, the definitions and the
 * summary that open counts are read from. Build keeps a name-sorted copy of the definitions with a
 * search index over it, then hands pointers into that copy to the list, the cards and the detail
 * view. Both dialogs get a save callback that runs while they are open, sends under a write key,
 * and returns failure text or nothing. Successful writes end in _refresh, which invalidates both
 * providers. Coroutines take a lifetime token first and test it after a wait, before touching the
 * view again.
 */
#include "screens/workflows/workflow_settings_screen.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/workflows/workflow_definition_dialogs.hpp"
#include "screens/workflows/workflow_definition_view.hpp"
#include "screens/workflows/workflow_form_parts.hpp"
#include "screens/workflows/workflow_types.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"

using namespace workflow_editor;

namespace {

using namespace ui;
using ordered_json = nlohmann::ordered_json;

// Nothing else here refers to this object by name, so deleting it would not show up as a compile
// error in this code.
const ScreenRegistration<WorkflowSettingsScreen> kWorkflowSettingsScreen{ScreenModule::workflows};

// Compared with the width the list area is given, not with the window, so a host that shows the
// content in a narrower pane gets the single-column form.
constexpr double kSideBySideWidth = 960;
// At the 960 threshold this leaves 960 - 360 - 20 (the gap) = 580 for the detail view.
constexpr double kListWidth = 360;

// Ties a filter to its chip: value becomes part of the widget key (as in
// "workflow-filter-hasOpen"), so changing a label leaves the key alone.
struct FilterChoice {
  _WorkflowFilter member;
  const char* value;
  const char* label;
};
// The chips appear in this order. A new filter needs an entry here as well as a case in
// _passesFilter, otherwise it cannot be picked.
const std::vector<FilterChoice> kFilterChoices{
    {_WorkflowFilter::all, "all", "All"},
    {_WorkflowFilter::active, "active", "Active"},
    {_WorkflowFilter::inactive, "inactive", "Off"},
    {_WorkflowFilter::autoApproved, "autoApproved", "Auto-approved"},
    {_WorkflowFilter::hasOpen, "hasOpen", "Has open items"},
};

// With no color given, the pill takes the theme's muted tone. The one tone colors icon and text,
// and at 10% opacity the background, so a caller chooses a single color.
Node summaryPill(BuildContext& context, const std::string& key, const std::string& icon, const std::string& text,
                 std::optional<Color> color) {
  const Color tone = color.value_or(context.theme().colors.onSurfaceVariant);
  return Box{.key = key, .padding = EdgeInsets::symmetric(12, 6), .color = tone.withOpacity(0.10), .radius = BorderRadius::all(999),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 16, .color = tone},
                                       Text{.text = text, .style = {.size = 13, .weight = 600, .color = tone}}}}};
}

// Shared by the two empty outcomes in build: no definitions at all, and definitions that the
// search or filter hides. They differ in the buttons passed in, which are moved into the panel.
Node settingsPanelMessage(BuildContext& context, const Key& key, Node icon, const std::string& title, const std::string& line,
                          Nodes buttons) {
  return _Panel{.key = key, .padding = 24,
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {std::move(icon),
                                             Text{.text = title, .style = context.theme().text.titleMedium.merge({.weight = 700}),
                                                  .align = TextAlign::center},
                                             Text{.text = line, .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant},
                                                  .align = TextAlign::center},
                                             Wrap{.spacing = 10, .runSpacing = 8, .alignment = WrapAlignment::center,
                                                  .children = std::move(buttons)}}}};
}

// Definition is borrowed and must not be null, because workflowCard dereferences it straight away.
// Selected and chevron are set as opposites by list: a chevron goes with the layout where a tap
// opens a page.
struct WorkflowCardProps {
  const WorkflowDefinition* definition = nullptr;
  std::int64_t openCount = 0;
  std::optional<std::string> hint = {};
  bool selected = false;
  bool chevron = false;
  std::function<void()> onTap = {};
};

// Takes its props by value so the tap handler can be moved out. What is drawn is copied from the
// definition while the card is being built.
Node workflowCard(BuildContext& context, WorkflowCardProps card) {
  const Theme& theme = context.theme();
  const WorkflowDefinition& definition = *card.definition;
  const Color accent = definition.isActive ? theme.colors.primary : kSlate;
  // Two chips are present on every card, one for active or off and one for the approval mode; the
  // open count below adds a third when it is above zero.
  Nodes chips{definition.isActive ? _StatusChip{.label = "Active", .color = kGreen} : _StatusChip{.label = "Off", .color = kSlate},
              definition.autoApprove ? _StatusChip{.label = "Auto-approves", .color = kBlue}
                                     : _StatusChip{.label = "Needs approval", .color = kViolet}};
  if (card.openCount > 0) chips.push_back(_StatusChip{.label = std::to_string(card.openCount) + " open", .color = kAmber});
  Nodes lines{Text{.text = definition.name, .style = {.size = 15, .weight = 700}, .maxLines = 1},
              Text{.text = _plainSummary(definition), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 2},
              Wrap{.spacing = 6, .runSpacing = 4, .children = std::move(chips)}};
  // The hint is what _matchHint returned for the current query, so a card can show why it matched
  // when the word is not in its name.
  if (card.hint) {
    lines.push_back(Row{.key = "workflow-card-hint", .gap = 4,
                        .children = {Icon{.name = "search", .size = 14, .color = theme.colors.primary},
                                     Expanded{.child = Text{.text = *card.hint, .style = {.size = 12, .color = theme.colors.primary},
                                                            .maxLines = 1}}}});
  }
  Nodes row{Box{.width = 42, .height = 42, .alignment = alignment::center, .color = accent.withOpacity(0.12),
                .radius = BorderRadius::all(10), .child = Icon{.name = _workflowIcon(definition.workflowType), .size = 22, .color = accent}},
            Expanded{.child = Column{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
  if (card.chevron) row.push_back(Icon{.key = "workflow-card-chevron", .name = "chevron_right", .size = 22, .color = theme.colors.onSurfaceVariant});
  const Border border = card.selected ? Border{.color = theme.colors.primary, .width = 1.5}
                                      : Border{.color = theme.colors.outline.withOpacity(0.35), .width = 1};
  // The key carries the selection: definition 7 is "workflow-card-7", and
  // "workflow-card-7-selected" once chosen. Anything that looks a card up by key has to allow for
  // both forms.
  return Box{.key = "workflow-card-" + std::to_string(definition.id) + (card.selected ? "-selected" : ""),
             .color = card.selected ? theme.colors.primary.withOpacity(0.08) : theme.colors.surface, .border = border,
             .radius = BorderRadius::all(12),
             .child = Tappable{.onTap = std::move(card.onTap), .label = definition.name,
                               .hoverColor = theme.colors.primary.withOpacity(0.05), .radius = BorderRadius::all(12),
                               .child = Box{.padding = EdgeInsets::all(14),
                                            .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                                         .children = std::move(row)}}}};
}

// Save is the callback built by _showInitializeDialog. It returns failure text, or nothing when
// the request went through.
struct InitializeWorkflowDialogProps {
  SaveOf<_InitializeWorkflowAction> save;
};

// The dialog "Initialize Workflows": which built-in set, and whether existing definitions are rebuilt (asked
// once more over the dialog). Sent while it is open: it closes with the choice once that went through, and
// after a failure it stays with the choice and says why.
class InitializeWorkflowDialogView final : public SaveSheet<InitializeWorkflowDialogProps, StatefulViewOf<InitializeWorkflowDialogProps>> {
 public:
  // Rebuilds the option list on each pass from the shared type table, while the chosen values live
  // in the fields below and so survive a rebuild.
  Node build(BuildContext& context) override {
    // An empty value stands for the whole set. It travels unchanged as an empty workflowType, and
    // the request then leaves the type out.
    std::vector<DropdownOption> types{DropdownOption{.value = std::nullopt, .label = "All built-in workflows"}};
    for (const _WorkflowTypeOption& option : _workflowTypeOptions()) {
      // "custom" is the one table row with no content type behind it, so it is not offered as a
      // built-in set. The other 13 rows plus the "all" entry give 14 choices.
      if (option.value != "custom") types.push_back(DropdownOption{.value = option.value, .label = option.label});
    }
    Nodes fields{
        Row{.gap = 10,
            .children = {Icon{.name = "account_tree", .size = 20},
                         Expanded{.child = Dropdown{.key = "workflow-init-type", .value = workflowType_, .options = std::move(types),
                                                    .onChanged = [this](const std::optional<std::string>& value) {
                                                      setState([&] { workflowType_ = value; });
                                                    },
                                                    .label = "Workflow set"}}}},
        Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
               .children = {Checkbox{.key = "workflow-init-force", .value = force_,
                                     .onChanged = [this](bool on) { setState([&] { force_ = on; }); },
                                     .label = "Rebuild existing definitions"},
                            Text{.text = "Updates seeded states and transitions",
                                 .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}}}},
    };
    // The frame shows saving_ and failure_, the state of the running save, so a failed attempt
    // leaves the fields as they were with the reason beside them.
    return _workflowDialogBody(context, _WorkflowDialogFrame{.icon = "restore", .title = "Initialize Workflows", .form = &form_,
                                                             .fields = std::move(fields), .keyPrefix = "workflow-init",
                                                             .submitLabel = "Initialize", .submitIcon = "done",
                                                             .onSubmit = [this] { spawnFor(*this, submit(), "initializing workflows"); },
                                                             .busy = saving_, .problem = failure_});
  }

 private:
  // Sends the choice at once, or after a second question when definitions are to be rebuilt. A
  // refusal returns to the open dialog with nothing sent.
  async::Task<void> submit() {
    // Pressing submit again while a save runs or the question is open does nothing. Without
    // asking_, a second press could put another question on top of the first, since saving_ is not
    // yet set at that point.
    if (saving_ || asking_) co_return;
    // Copied before the question is asked, so what is sent is what the user confirmed, whatever
    // the fields hold afterwards.
    const _InitializeWorkflowAction action{workflowType_, force_};
    if (action.force) {
      // Taken before the wait: the dialog can be gone by the time the question is answered, and
      // its members must not be touched then.
      const auto alive = lifetime();
      setState([&] { asking_ = true; });
      const bool confirmed = co_await askToConfirm(
          context(), "workflow-rebuild", "Rebuild existing definitions?",
          "The built-in workflows are set up again from the defaults: changes made to their stages and actions are replaced.",
          "Cancel", "Rebuild", true);
      if (!alive) co_return;
      // Cleared before the answer is looked at. If it were cleared after the refusal check, one
      // "Cancel" would leave the dialog ignoring submit.
      setState([&] { asking_ = false; });
      if (!confirmed) co_return;
    }
    // The choice is passed twice: once as what save sends, once as the result the dialog closes
    // with, which _showInitializeDialog reads to word its message.
    co_await saveWhileOpen(props().save, action, action);
  }

  FormController form_;
  bool asking_ = false;  // the rebuild is being asked about
  std::optional<std::string> workflowType_;
  bool force_ = false;
};

}  // namespace

// Drops both results together, so the cards and their open counts are fetched again as a pair. The
// empty argument has to match the one build watches; with another argument, the list on screen
// would not be the one invalidated.
void WorkflowSettingsContent::_refresh() {
  invalidate(workflowDefinitionsProvider(std::nullopt));
  invalidate(workflowSummaryProvider);
}

// Opens the create dialog with a save that posts the definition while the dialog stays open, then
// selects the new definition and announces it. The dialog returns its payload, not the created
// record, so the record comes back through a shared slot.
async::Task<void> WorkflowSettingsContent::_showCreateDialog() {
  const auto alive = lifetime();
  // Read up front and captured by value, so the save callback keeps its own handle on the
  // repository.
  const auto repository = read(workflowRepositoryProvider);
  // What the dialog's save made, kept for after it closed.
  auto created = std::make_shared<std::optional<WorkflowDefinition>>();
  // Runs once per press of the dialog's save button. A returned text is a failure to show; an
  // empty result means the definition was made. The lambda uses this, which is why it checks alive
  // first and again after the request.
  _WorkflowDialogSave save = [this, alive, repository, created](ordered_json payload) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::string("Request cancelled");
    // Converting to nlohmann::json sorts object keys by name, so {"name", "code"} and {"code",
    // "name"} give the same body. The key attempt and the request then work from one form of the
    // content.
    const nlohmann::json body(payload);
    // The attempt yields the key to send under, and tells whether an earlier send with an unknown
    // outcome has to be checked in the list before anything else goes out.
    const WriteKey::Attempt attempt = _definitionKey.attempt(body);
    if (attempt.readBackFirst) {
      // The last one's answer was lost: the list shows whether the server made it; the next one is its own.
      _definitionKey.settle(WriteOutcome::recorded);
      _refresh();
      co_return std::string(kCreateMayHaveBeenRecorded);
    }
    // While _busy is set, the header disables "New workflow" and swaps its menu for a spinner.
    setState([&] { _busy = true; });
    std::optional<std::string> failure;
    // Starts as recorded, and the catch block is the one place that changes it, so reaching the
    // end of the try block counts as success.
    WriteOutcome outcome = WriteOutcome::recorded;
    bool stale = false;
    try {
      *created = co_await repository->createDefinition(body, attempt.key);
    } catch (const std::exception& error) {
      failure = _failureText(failureText(error, FailedWork::write));
      // std::current_exception gives the error only while it is being handled, so outcome and
      // staleness are worked out here and kept in locals for use after the catch.
      outcome = writeOutcomeOf(std::current_exception());
      stale = failureLeavesPageStale(std::current_exception());
    }
    // The page may have gone during the request. The text can still be returned because it is a
    // local, but the key, _busy and the providers belong to the view.
    if (!alive) co_return failure;
    // Settling tells the key how the send ended, which decides how the next attempt is treated. It
    // comes before the refresh and the return so that a retry from the open dialog sees the
    // settled state.
    _definitionKey.settle(outcome);
    setState([&] { _busy = false; });
    if (stale) _refresh();
    // An unknown outcome replaces the error's own text: the definition may exist, and a plain
    // failure message would invite a second one.
    if (outcome == WriteOutcome::unknown) failure = kMayHaveBeenRecorded;
    co_return failure;
  };
  const std::optional<ordered_json> saved = co_await showCreateWorkflowDialog(context(), std::move(save));
  // Stops when the dialog was closed without saving, when the page has gone, or when no record was
  // stored. The slot is dereferenced below, so the last check has to stay.
  if (!saved || !alive || !*created) co_return;
  // Chosen by the new id before the reload. Until the reloaded list contains that id, _selectedIn
  // falls back to the first visible definition.
  _selectedId = (*created)->id;
  _refresh();
  _showSnack(context(), (*created)->name + " created");
}

// Runs the initialize dialog with a save that sends the choice and re-reads the definitions when
// they may have changed. The message at the end appears after the dialog closed with a choice, so
// a cancelled dialog says nothing.
async::Task<void> WorkflowSettingsContent::_showInitializeDialog() {
  const auto alive = lifetime();
  const auto repository = read(workflowRepositoryProvider);
  // The dialog's one key: the same choice sent again after an unknown outcome goes under it; another choice
  // then waits until the definitions were looked at.
  auto key = std::make_shared<WriteKey>("workflow-initialize");
  SaveOf<_InitializeWorkflowAction> save = [this, alive, repository, key](_InitializeWorkflowAction action) -> async::Task<std::optional<std::string>> {
    // This content is what the key is tied to. Type "expense" with force gives {"force": true,
    // "workflow_type": "expense"}; the whole set leaves workflow_type out, so the two count as
    // different requests.
    nlohmann::json content{{"force", action.force}};
    if (action.workflowType) content["workflow_type"] = *action.workflowType;
    // Holds its own copies of the repository and the choice, so the send does not depend on the
    // page or on the enclosing callback's locals. The key text is supplied when it is called.
    std::function<async::Task<nlohmann::json>(std::string)> send = [repository, action](std::string sentKey) {
      return repository->initializeDefinitions(action.force, action.workflowType, std::move(sentKey));
    };
    // Remembered before the send, because the send can change the key's state. An earlier unknown
    // send may have changed definitions even if this attempt fails outright.
    const bool unknownBefore = key->outcomeUnknown();
    if (alive) setState([&] { _busy = true; });
    std::optional<std::string> failure;
    try {
      co_await dialogKeyedCreate<nlohmann::json>(key, std::move(content), "/api/workflows/definitions/", std::move(send));
    } catch (const std::exception& error) {
      failure = _failureText(failureText(error, FailedWork::write));
    }
    // Past this point the view's own state is used, so a page closed during the request gets the
    // result and nothing more.
    if (!alive) co_return failure;
    setState([&] { _busy = false; });
    // Made, or perhaps made: the definitions are read again.
    if (!failure || unknownBefore || key->outcomeUnknown()) _refresh();
    co_return failure;
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // Captures save by copy: the builder is handed to the dialog and may be called again for later
  // rebuilds.
  auto builder = [save](BuildContext&) -> Node { return view<InitializeWorkflowDialogView>(InitializeWorkflowDialogProps{.save = save}); };
  std::optional<_InitializeWorkflowAction> action = co_await showResponsiveDialog<_InitializeWorkflowAction>(context(), options, builder);
  if (!action || !alive) co_return;
  _showSnack(context(), action->force ? "Default workflows rebuilt" : "Default workflows restored");
}

// A dialog with no margin, no corner radius, full height and a width limit far beyond a screen, so
// it covers the window like a page. It is used when the list area is too narrow for the detail
// view beside it.
void WorkflowSettingsContent::_openDetailPage(const WorkflowDefinition& definition) {
  DialogOptions options{.minWidth = 0, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  // The page gets the id, the name for its title and the query as it is now. These are copies, so
  // later typing in the list's search does not reach an open page.
  _WorkflowDetailPage page{.definitionId = definition.id, .title = definition.name, .query = _query};
  OverlayBuilder content = [page](BuildContext&) -> Node { return SnackBarHost{.child = page}; };
  // Spawned, not awaited: the tap handler returns at once, and nothing here waits for the page to
  // close.
  async::spawn(openDialog(context(), options, withOpenerScopes(context(), content)), "workflow definition page");
}

// Needs a non-empty list, since the fallback takes the front element; build calls listArea only
// when something is visible. When the selected definition is filtered out, the first visible one
// is shown but _selectedId is kept, so clearing the filter brings the earlier choice back.
const WorkflowDefinition& WorkflowSettingsContent::_selectedIn(const std::vector<const WorkflowDefinition*>& visible) const {
  for (const WorkflowDefinition* definition : visible) {
    if (_selectedId && definition->id == *_selectedId) return *definition;
  }
  return *visible.front();
}

// Open items are counted by workflow type, not by definition: two definitions of one type pass or
// fail hasOpen together, and their cards show the same number.
bool WorkflowSettingsContent::_passesFilter(const WorkflowDefinition& definition, const ordered_json& summary) const {
  switch (_filter) {
    case _WorkflowFilter::all: return true;
    case _WorkflowFilter::active: return definition.isActive;
    case _WorkflowFilter::inactive: return !definition.isActive;
    case _WorkflowFilter::autoApproved: return definition.autoApprove;
    case _WorkflowFilter::hasOpen: return _openWorkflowCount(summary, definition.workflowType) > 0;
  }
  // Reached only if _filter held a value outside the enum. The cases above cover its five members.
  return true;
}

// The text field and _query each hold the search, so both are cleared in one state change. The "x"
// in the field passes false and keeps the chosen filter; the button on the no-matches panel passes
// true.
void WorkflowSettingsContent::clearSearch(bool andFilter) {
  setState([&] {
    _searchController.clear();
    _query.clear();
    if (andFilter) _filter = _WorkflowFilter::all;
  });
}

// Prepares the buttons now and leaves the arrangement to a layout builder, which knows the width.
// Stacking starts below 640: at 600 the buttons sit under the titles, at 640 beside them.
Node WorkflowSettingsContent::header(BuildContext&) {
  Nodes actions{
      Button{.key = "workflow-new", .label = "New workflow", .icon = "add",
             .onPressed = [this] { spawnFor(*this, _showCreateDialog(), "workflow creation"); }, .enabled = !_busy}};
  // The menu is replaced, not disabled, so neither a restore nor a refresh can be started from it
  // while a write is running.
  if (_busy) {
    actions.push_back(SizedBox{.key = "workflow-more-busy", .width = 40, .height = 40,
                               .child = Center{.child = CircularProgress{.size = 18, .strokeWidth = 2}}});
  } else {
    actions.push_back(view<RowMenuButton>(RowMenuProps{
        .actions = {RowMenuAction{.value = "inbox", .label = "Open workflow inbox", .icon = "inbox",
                                  .onSelected = [this] {
                                    // The router can be absent, for example when a host provides
                                    // none; the entry then does nothing.
                                    if (AppRouter* router = routerOf(context())) router->go("/workflows");
                                  }},
                    RowMenuAction{.value = "restore", .label = "Restore default workflows", .icon = "restore",
                                  .onSelected = [this] { spawnFor(*this, _showInitializeDialog(), "workflow defaults"); }},
                    RowMenuAction{.value = "refresh", .label = "Refresh", .icon = "refresh", .onSelected = [this] { _refresh(); }}},
        .tooltip = "More",
        .key = "workflow-more"}));
  }
  // The builder runs after header has returned, so it captures actions by value. It also copies
  // them into the row instead of moving, because it may run again when the width changes.
  return LayoutBuilder{.key = "workflow-settings-header", .builder = [actions](BuildContext& context, const Constraints& constraints) -> Node {
    Node titles = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                         .children = {Text{.text = "Workflows", .style = context.theme().text.titleLarge.merge({.weight = 700})},
                                      Text{.text = "Choose who approves what - purchase orders, stock transfers, expenses and more - "
                                                   "and what happens at each stage.",
                                           .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}}}};
    Node buttons = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = actions};
    if (constraints.maxWidth < 640) {
      return Column{.gap = 12, .mainAxisSize = MainAxisSize::min, .children = {std::move(titles), std::move(buttons)}};
    }
    return Row{.gap = 16, .children = {Expanded{.child = std::move(titles)}, std::move(buttons)}};
  }};
}

// One function serves both layouts, and selected tells them apart: with an id, a tap changes the
// selection and the matching card is highlighted; without one, cards show a chevron and a tap
// opens the detail page.
Node WorkflowSettingsContent::list(BuildContext& context, const std::vector<const WorkflowDefinition*>& visible,
                                   const ordered_json& summary, std::optional<std::int64_t> selected) {
  Nodes cards;
  for (const WorkflowDefinition* definition : visible) {
    // The tap handlers capture this copy or its id, not the pointer, because a tap can come after
    // sorted_ was refilled and the pointer no longer holds.
    const WorkflowDefinition copy = *definition;
    std::function<void()> onTap;
    if (selected) {
      onTap = [this, id = copy.id] { setState([&] { _selectedId = id; }); };
    } else {
      onTap = [this, copy] { _openDetailPage(copy); };
    }
    cards.push_back(workflowCard(context, WorkflowCardProps{.definition = definition,
                                                            .openCount = _openWorkflowCount(summary, definition->workflowType),
                                                            .hint = _matchHint(*definition, _query),
                                                            .selected = selected && *selected == definition->id,
                                                            .chevron = !selected,
                                                            .onTap = std::move(onTap)}));
  }
  return Column{.key = "workflow-list", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
}

// Decides by available width between the list alone and the list beside one definition. The
// builder copies the vector of pointers, but these still point into sorted_: they hold until build
// refills it, and that same build hands over a new set.
Node WorkflowSettingsContent::listArea(BuildContext&, const std::vector<const WorkflowDefinition*>& visible,
                                       const ordered_json& summary) {
  return LayoutBuilder{.key = "workflow-list-area", .builder = [this, visible, summary](BuildContext& context, const Constraints& constraints) -> Node {
    if (constraints.maxWidth < kSideBySideWidth) return list(context, visible, summary, std::nullopt);
    // Resolved here, not taken from _selectedId, so that the highlighted card and the detail view
    // agree even when nothing was chosen yet.
    const WorkflowDefinition& shown = _selectedIn(visible);
    return Row{.gap = 20, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {SizedBox{.width = kListWidth, .child = list(context, visible, summary, shown.id)},
                            Expanded{.child = view<_WorkflowDetailState>(_WorkflowDetail{.definitionId = shown.id, .query = _query},
                                                                         // One state per definition: a flag save
                                                                         // under way never marks another's switch.
                                                                         Key("workflow-detail-view-" + std::to_string(shown.id)))}}};
  }};
}

// Returns early with an error or loading panel; otherwise it refreshes the sorted copy if needed
// and lays out header, pills, search, filters and list from it.
Node WorkflowSettingsContent::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& summaryValue = watch(workflowSummaryProvider);
  // The page does not wait for the summary. While it is loading or after it failed, an empty
  // object stands in and the definitions are still shown.
  const ordered_json summary = summaryValue.valueOrNull() ? *summaryValue.valueOrNull() : ordered_json::object();
  const auto& definitions = watch(workflowDefinitionsProvider(std::nullopt));
  const std::vector<WorkflowDefinition>* loaded = definitions.valueOrNull();
  // Tested before the loaded value, so an error shows its panel with "Retry" even if an earlier
  // list is still at hand.
  if (definitions.hasError()) {
    return _Panel{.key = "workflow-settings-error", .padding = 24,
                  .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 40, .color = tones::kRed},
                                               Text{.text = "Could not load workflow settings",
                                                    .style = theme.text.titleMedium.merge({.weight = 700})},
                                               Text{.text = definitions.errorMessage(), .style = {.size = 13}, .align = TextAlign::center},
                                               Button{.key = "workflow-settings-retry", .label = "Retry", .icon = "refresh",
                                                      .variant = ButtonVariant::outlined, .onPressed = [this] { _refresh(); }}}}};
  }
  if (!loaded) {
    return _Panel{.key = "workflow-settings-loading", .padding = 32,
                  .child = Center{.child = CircularProgress{.size = 28, .strokeWidth = 3}}};
  }
  // Sorting and indexing happen when the content changed, not on each keystroke or selection. The
  // comparison needs loadedCopy_ in the order received, since sorted_ would differ from an
  // unsorted list each time. Testing index_ covers a first load that is empty: it equals the empty
  // loadedCopy_, yet no index exists.
  if (!index_ || loadedCopy_ != *loaded) {
    loadedCopy_ = *loaded;
    sorted_ = *loaded;
    // Lower-casing puts "expense check" before "Stock transfer", where plain comparison would put
    // capitals first. A stable sort keeps definitions with equal names in the order they were
    // received, so cards do not swap places.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const WorkflowDefinition& a, const WorkflowDefinition& b) {
      return lowerText(a.name) < lowerText(b.name);
    });
    // Built after sorting because matches is asked by position: entry i of the index has to be
    // sorted_[i].
    index_ = std::make_unique<_WorkflowSearchIndex>(sorted_);
  }

  Nodes children{header(context)};
  // No definitions at all leads to the offer to set up defaults, without pills or search.
  // Definitions that are merely hidden get a different panel further down.
  if (sorted_.empty()) {
    children.push_back(settingsPanelMessage(
        context, "workflow-settings-empty", Icon{.name = "account_tree", .size = 40, .color = theme.colors.primary},
        "No workflows yet",
        "Start with the ready-made workflows for purchases, stock and expenses, then adjust them to fit your business.",
        {Button{.key = "workflow-empty-setup", .label = "Set up default workflows", .icon = "restore",
                .onPressed = [this] { spawnFor(*this, _showInitializeDialog(), "workflow defaults"); }},
         Button{.key = "workflow-empty-refresh", .label = "Refresh", .icon = "refresh", .variant = ButtonVariant::outlined,
                .onPressed = [this] { _refresh(); }}}));
  } else {
    std::vector<const WorkflowDefinition*> visible;
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
      // Filter and search must both accept a definition. The pointers go into sorted_, which is
      // not changed for the rest of this build.
      if (_passesFilter(sorted_[i], summary) && index_->matches(i, _query)) visible.push_back(&sorted_[i]);
    }
    // The counts run over sorted_, not over the visible entries, so the pills describe the whole
    // set and stay put while the user searches or filters.
    const auto active = std::count_if(sorted_.begin(), sorted_.end(), [](const WorkflowDefinition& d) { return d.isActive; });
    const auto automatic = std::count_if(sorted_.begin(), sorted_.end(), [](const WorkflowDefinition& d) { return d.autoApprove; });
    const std::int64_t open = _openWorkflowCount(summary);
    children.push_back(Wrap{.key = "workflow-summary-line", .spacing = 8, .runSpacing = 8,
                            .children = {summaryPill(context, "workflow-pill-total", "account_tree",
                                                     countText(static_cast<double>(sorted_.size()), "workflow"), std::nullopt),
                                         summaryPill(context, "workflow-pill-active", "check_circle",
                                                     std::to_string(active) + " active", kGreen),
                                         summaryPill(context, "workflow-pill-auto", "bolt",
                                                     std::to_string(automatic) + " auto-approved", kBlue),
                                         summaryPill(context, "workflow-pill-open", "pending_actions",
                                                     countText(static_cast<double>(open), "open item"),
                                                     open > 0 ? std::optional<Color>(kAmber) : std::nullopt)}});
    // Stays an empty node when there is nothing to clear, and is passed as the field's suffix
    // either way.
    Node clear;
    // Looks at the raw text, not at _query. With two spaces typed, the trimmed query is empty and
    // the list is unfiltered, but the field still has something to clear.
    if (!_searchController.text().empty()) {
      clear = IconButton{.key = "workflow-search-clear", .icon = "close", .onPressed = [this] { clearSearch(false); },
                         .tooltip = "Clear search", .size = 32};
    }
    children.push_back(TextField{.key = "workflow-search", .controller = &_searchController,
                                 .hint = "Search workflows, stages, actions or roles", .suffix = std::move(clear),
                                 .prefixIcon = "search",
                                 .onChanged = [this](const std::string& text) { setState([&] { _query = trimText(text); }); }});
    Nodes chips;
    for (const FilterChoice& choice : kFilterChoices) {
      chips.push_back(Chip{.key = std::string("workflow-filter-") + choice.value, .label = choice.label,
                           .selected = _filter == choice.member,
                           .onPressed = [this, member = choice.member] { setState([&] { _filter = member; }); }});
    }
    // The chips keep one line and scroll sideways when they do not fit the width.
    children.push_back(SidewaysScroll{.key = "workflow-filters",
                              .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}});
    if (visible.empty()) {
      // With a query present the title names it, even if a filter also plays a part; the button
      // below resets both.
      const std::string title = _query.empty() ? "No workflows match this filter" : "No workflows match \"" + _query + "\"";
      children.push_back(settingsPanelMessage(
          context, "workflow-no-matches", Icon{.name = "search_off", .size = 40, .color = theme.colors.onSurfaceVariant}, title,
          "Try another word, such as \"approve\", \"transfer\" or a role name.",
          {Button{.key = "workflow-clear-all", .label = "Clear search and filters", .variant = ButtonVariant::outlined,
                  .onPressed = [this] { clearSearch(true); }}}));
    } else {
      children.push_back(listArea(context, visible, summary));
    }
  }
  return Column{.key = "workflow-settings", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

// Supplies the scrolling that the content leaves to its host. Expanded gives the scroll area the
// height left under the title bar.
Node WorkflowSettingsScreen::build(BuildContext& context) {
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.key = "workflow-settings-bar", .title = "Workflows"},
                                          Expanded{.child = Scroll{.key = "workflow-settings-scroll",
                                                                   .padding = EdgeInsets::only(16, 16, 16, 32),
                                                                   .child = view<WorkflowSettingsContent>()}}}}};
}

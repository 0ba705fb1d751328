/*
 * Builds the full-window page of one budget plan and carries out what its buttons start. build()
 * watches the plan of planId() and hands copies of it to the tabs, the action buttons and the
 * export menu, while run() routes a pressed action to a dialog, a confirmation or step(). A write
 * takes a key, awaits the repository and settles that key with the outcome; if the server's data
 * may have changed, the providers are invalidated and the page reads them again. The plan tab
 * keeps its own saving_ flag and reports a change to the page through onChanged. step(), the saves
 * and the export take lifetime() before they wait and test it before they touch the page again.
 */
#include "screens/accounting/budget_detail_screen.hpp"

#include <set>
#include <utility>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/accounting/budget_dialogs.hpp"
#include "screens/accounting/budget_views.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using namespace ui;
using json = nlohmann::json;

namespace accounting {

namespace {

// One name serves three uses: the step sent to the repository, the write name its key is kept
// under and the end of the button's key. Approving plan 4 sends "approve", keeps its key under
// "approve-4" and comes from the button "budget-action-approve". Actions that are not steps give
// an empty string, so they must be handled before a caller gets here, as actionKey() and run() do.
const char* stepOf(BudgetAction action) {
  switch (action) {
    case BudgetAction::submit: return "submit";
    case BudgetAction::approve: return "approve";
    case BudgetAction::sendBack: return "send-back";
    case BudgetAction::withdraw: return "withdraw";
    case BudgetAction::revise: return "revise";
    case BudgetAction::close: return "close";
    default: return "";
  }
}

std::string actionKey(BudgetAction action) {
  switch (action) {
    case BudgetAction::details: return "budget-action-details";
    case BudgetAction::notes: return "budget-action-notes";
    case BudgetAction::remove: return "budget-action-delete";
    default: return std::string("budget-action-") + stepOf(action);
  }
}

}  // namespace

// ---- the page ----

void _BudgetDetailScreen::reload() {
  // planId() is read at the moment of the call, so step() has to store a new id before it calls
  // this; otherwise the plan just left would be read again instead of the new one. The list of
  // plans is invalidated too, because a change to one plan can alter what the list shows of it.
  const std::int64_t id = planId();
  invalidate(budgetPlanProvider(id));
  invalidate(budgetVsActualProvider(id));
  invalidate(budgetPlansProvider);
}

// Turns the buttons that _budgetActions() allows for this plan into widgets, all of them disabled
// while a step runs. Each press holds its own copy of the plan, since it can come long after this
// build, when the provider may hold another value.
Nodes _BudgetDetailScreen::actions(const BudgetPlan& plan) {
  Nodes out;
  for (const auto& b : _budgetActions(plan)) {
    const BudgetAction action = b.action;
    std::function<void()> press = [this, action, plan] { spawnFor(*this, run(action, plan), "budget action"); };
    Button button{.key = actionKey(action), .label = b.label, .icon = b.icon, .onPressed = std::move(press), .enabled = !stepping_};
    // Emphasis 0 keeps the button's default variant, 1 is outlined, 2 is plain text and 3 is text
    // in red: a 3 passes both of the last two tests, so their conditions must keep overlapping.
    if (b.emphasis == 1) button.variant = ButtonVariant::outlined;
    if (b.emphasis >= 2) button.variant = ButtonVariant::text;
    if (b.emphasis == 3) button.foreground = kRed;
    out.push_back(std::move(button));
  }
  return out;
}

// Sends the action down one of four paths: the details dialog, the deletion, a step that needs a
// reason, or a step without one, which closing first confirms. The plan is taken by value because
// the coroutine outlives the build that made the button.
async::Task<void> _BudgetDetailScreen::run(BudgetAction action, BudgetPlan plan) {
  if (stepping_) co_return;
  const auto alive = lifetime();
  switch (action) {
    case BudgetAction::details:
    case BudgetAction::notes: co_await editDetails(std::move(plan)); co_return;
    case BudgetAction::remove: co_await remove(); co_return;
    case BudgetAction::sendBack:
    case BudgetAction::revise: {
      const bool back = action == BudgetAction::sendBack;
      // The reason dialog calls this each time the user sends, so a refused step can be tried
      // again without opening the dialog anew. The step's name is copied into the closure, and the
      // final true keeps step() from showing the failure in the page's bar as well as in the
      // dialog.
      SaveOf<std::string> send = [this, alive, name = std::string(stepOf(action))](std::string reason) -> async::Task<std::optional<std::string>> {
        if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
        co_return co_await step(name, std::move(reason), true);
      };
      co_await _askReason(context(), back ? "Send back" : "Revise the budget", back ? "What needs to change?" : "Why is it changing?",
                          std::move(send));
      co_return;
    }
    case BudgetAction::close: {
      const bool yes = co_await _confirmBudget(context(), "Close this budget?",
                                               "It stays available to read and export, but expenses are no longer checked against it.",
                                               "Close budget", false);
      // The page may have closed while the question was open, so its lifetime is tested before
      // step() uses any member.
      if (!alive || !yes) co_return;
      co_await step("close", "");
      co_return;
    }
    default: co_await step(stepOf(action), ""); co_return;
  }
}

// Runs one workflow step and answers in three ways: no value when it was taken, a message when it
// failed, and an empty string when another step was already running. A caller must therefore test
// whether there is a value, not whether the text is empty.
async::Task<std::optional<std::string>> _BudgetDetailScreen::step(std::string name, std::string reason, bool inDialog) {
  // A second press while a step runs (the buttons are disabled too) starts nothing.
  if (stepping_) co_return std::string();
  const auto alive = lifetime();
  const std::int64_t id = planId();
  const std::string write = name + "-" + std::to_string(id);
  // The key is asked for by step and plan, as in "submit-4", so a retry of the same step finds the
  // key of the attempt before it, while another step or another plan gets its own.
  const std::string key = keys_.attempt(write);
  const auto repository = read(accountingRepositoryProvider);
  setState([&] { stepping_ = true; });
  std::optional<BudgetPlan> answered;
  std::string failure;
  WriteOutcome outcome = WriteOutcome::recorded;
  bool movedOn = false;
  try {
    answered = co_await repository->budgetPlanStep(id, name, reason, key);
  } catch (...) {
    // The one exception is read three ways: whether the write may have been recorded, whether the
    // plan had moved on, and what to tell the user. The code after the catch needs all three, as
    // the exception is no longer current there.
    outcome = writeOutcomeOf(std::current_exception());
    movedOn = refusedAsConflict(std::current_exception());
    failure = _accountingWriteError(std::current_exception());
  }
  // From here on the code uses keys_, setState() and the context, which belong to the page, so a
  // page that has closed must leave now.
  if (!alive) co_return failure;
  keys_.settle(write, outcome);
  // Perhaps taken, or refused because the plan moved on elsewhere (a 409): the plan shows what the server holds.
  if (outcome == WriteOutcome::unknown || movedOn) reload();
  if (answered) {
    // A revision answers with another plan. If plan 4 is revised into plan 9, id_ becomes 9,
    // planId() gives 9 from then on in place of the opener's 4, and the reload() below reads plan
    // 9. Swapping these two lines would reload plan 4.
    if (answered->id != id) setState([&] { id_ = answered->id; });
    reload();
    AppSnackBar::showSuccess(context(), _budgetStepMessage(name, *answered));
  } else if (!inDialog) {
    AppSnackBar::showError(context(), failure);
  }
  // Reached after success and failure alike while the page is open; without it the action buttons
  // would stay disabled.
  setState([&] { stepping_ = false; });
  if (!answered) co_return failure;
  co_return std::nullopt;
}

// Opens the details dialog on a copy of the plan and gives it saveDetails() as its save. The
// closure keeps its own copy as well, so whether name and control may be sent is decided by the
// plan the dialog was opened on.
async::Task<void> _BudgetDetailScreen::editDetails(BudgetPlan plan) {
  // The dialog stays open while its edit is saved, and says a failure itself.
  BudgetDetailsSave save = [this, alive = lifetime(), plan](BudgetDetailsEdit edit) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    co_return co_await saveDetails(plan, std::move(edit));
  };
  co_await showBudgetDetailsDialog(context(), plan, std::move(save));
}

// Sends the details edit and tells the dialog how it went: no value closes the matter, a message
// is shown. Name and control stay unset for a plan that is not editable, so the repository
// receives only the notes as a change.
async::Task<std::optional<std::string>> _BudgetDetailScreen::saveDetails(BudgetPlan plan, BudgetDetailsEdit edit) {
  const auto alive = lifetime();
  const std::int64_t id = planId();
  std::optional<std::string> name, control;
  // Only a plan still being prepared changes its name and control; an approved one keeps notes only.
  if (plan.isEditable()) {
    name = edit.name;
    control = edit.control;
  }
  // The content given for the key mirrors the arguments of updateBudgetPlan(), with null for what
  // is not sent. A field added to the call belongs here too, or two different edits would count as
  // the same write.
  const KeyedCreate change = keyedCreate(detailsKey_, json{{"plan", id}, {"name", name ? json(*name) : json(nullptr)},
                                                          {"control", control ? json(*control) : json(nullptr)}, {"notes", edit.notes}});
  // Without a key nothing may be sent: the plan is read again to show what the server holds, and
  // the dialog gets the message that an earlier change may have been recorded.
  if (!change.key) {
    reload();
    co_return std::string(kCreateMayHaveBeenRecorded);
  }
  const std::string key = *change.key;
  const auto repository = read(accountingRepositoryProvider);
  std::string failure;
  std::exception_ptr failed;
  try {
    co_await repository->updateBudgetPlan(id, name, control, edit.notes, key);
  } catch (...) {
    failed = std::current_exception();
    failure = _accountingWriteError(failed);
  }
  if (!alive) co_return failure;
  // The plan is read again as its one record.
  settleCreate(detailsKey_, failed, "/api/accounting/budget-plans/" + std::to_string(id) + "/");
  // outcomeUnknown() is asked only after settleCreate() has given the key this result. A clear
  // refusal changed nothing on the server, so it causes no reload.
  if (!failed || detailsKey_.outcomeUnknown()) reload();
  if (failed) co_return failure;
  co_return std::nullopt;
}

// Confirms, deletes and closes the page, or shows the failure and leaves it open. The hold is a
// local object and so lasts until the coroutine ends, through both the question and the request.
async::Task<void> _BudgetDetailScreen::remove() {
  const ui::PopupHold heldOpen(context());
  const auto alive = lifetime();
  const bool yes = co_await _confirmBudget(context(), "Delete this draft budget?", "", "Delete", true);
  if (!alive || !yes) co_return;
  const std::int64_t id = planId();
  const std::string write = "delete-" + std::to_string(id);
  const std::string key = keys_.attempt(write);
  const auto repository = read(accountingRepositoryProvider);
  // The provider container and the popup handle are fetched before the request. The container is
  // used below even when the page has closed meanwhile, when the page could no longer be asked for
  // it.
  auto& providers = container();
  const PopupHandle page = popupOf(context());
  std::string failure;
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    co_await repository->deleteBudgetPlan(id, key);
  } catch (...) {
    outcome = writeOutcomeOf(std::current_exception());
    failure = _accountingWriteError(std::current_exception());
  }
  // This stands before the lifetime test on purpose: the list of plans outlives the page, and must
  // be read again after a deletion that went through or may have, even with the page gone.
  if (mayBeRecorded(outcome)) providers.invalidate(budgetPlansProvider);
  if (!alive) co_return;
  keys_.settle(write, outcome);
  if (outcome == WriteOutcome::recorded) {
    page.close();
    co_return;
  }
  AppSnackBar::showError(context(), failure);
}

// Asks for the format in a menu placed at the export button. The values "xlsx" and "pdf" go on to
// exportPlan() unchanged, and closing the menu without a choice exports nothing.
async::Task<void> _BudgetDetailScreen::chooseExport(BudgetPlan plan, Rect anchor) {
  const auto alive = lifetime();
  const MenuOptions options{.anchor = anchor, .alignEnd = true, .minWidth = 140,
                            .entries = {{.value = "xlsx", .label = "Excel"}, {.value = "pdf", .label = "PDF"}}};
  const auto format = co_await showMenu(context(), options);
  if (!alive || !format) co_return;
  co_await exportPlan(std::move(plan), *format);
}

// Fetches the file from the server and passes its bytes to the save helper. An error in either
// half lands in the same catch and is shown once. If the helper gives back no value without
// failing, neither message appears.
async::Task<void> _BudgetDetailScreen::exportPlan(BudgetPlan plan, std::string format) {
  if (exporting_) co_return;
  const auto alive = lifetime();
  const auto repository = read(accountingRepositoryProvider);
  setState([&] { exporting_ = true; });
  const std::string name = _budgetFileName(plan);
  std::optional<std::string> saved;
  std::string failure;
  try {
    std::string bytes = co_await repository->exportBudgetPlan(plan.id, format);
    if (format == "pdf") {
      saved = co_await FileSaveHelper::savePdf(std::move(bytes), name + ".pdf");
    } else {
      saved = co_await FileSaveHelper::saveExcel(std::move(bytes), name + ".xlsx");
    }
  } catch (...) {
    failure = _accountingError(std::current_exception());
  }
  if (!alive) co_return;
  if (!failure.empty()) {
    AppSnackBar::showError(context(), failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), "Exported");
  }
  setState([&] { exporting_ = false; });
}

// Shows the plan whenever there is one to show, even if the provider also reports an error; the
// error panel and the spinner are for a page without a plan. Refresh and back are offered in all
// three cases.
Node _BudgetDetailScreen::build(BuildContext& context) {
  const std::int64_t id = planId();
  const auto& value = watch(budgetPlanProvider(id));
  const BudgetPlan* plan = value.valueOrNull();
  // A plan of another id kept from before a revision switched the page is not shown as this one.
  if (plan && plan->id != id && value.isLoading()) plan = nullptr;

  Nodes barActions;
  if (plan) {
    // Copied because the closures below run after this build, when the pointer into the provider's
    // value may no longer hold. The spinner takes the button's place during an export, and the
    // Builder gives the button a context of its own to anchor the menu to.
    const BudgetPlan shown = *plan;
    Node icon = exporting_ ? Node(SizedBox{.width = 40.0, .height = 40.0,
                                           .child = Center{.child = CircularProgress{.size = 18, .strokeWidth = 2}}})
                           : Node(Builder{.builder = [this, shown](BuildContext& b) -> Node {
                               return IconButton{.key = "budget-export", .icon = "download",
                                                 .onPressed = [this, shown, &b] { spawnFor(*this, chooseExport(shown, anchorOf(b)), "budget export"); },
                                                 .tooltip = "Export"};
                             }});
    barActions.push_back(std::move(icon));
  }
  barActions.push_back(WorkspaceRefreshButton{.key = "budget-refresh", .icon = "refresh", .tooltip = "Refresh", .onPressed = [this] { reload(); }});
  Node back = IconButton{.key = "budget-back", .icon = "arrow_back", .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Back"};

  Node body;
  if (plan) {
    // tab_ lives in the page and not in the tab view, so the chosen tab survives a reload and a
    // switch to a revised plan. Index 0, like any index other than 1 and 2, falls through to the
    // plan tab.
    const BudgetPlan shown = *plan;
    body = TabView{.key = "budget-tabs",
                   .tabs = {{.label = "Plan"}, {.label = "Budget vs actual"}, {.label = "History"}},
                   .selected = tab_,
                   .onSelected = [this](int i) { setState([&] { tab_ = i; }); },
                   .pageBuilder = [this, shown](BuildContext&, int index) -> Node {
                     if (index == 1) return view<_BudgetVsActualTab>(shown, Key("budget-vs-actual-tab"));
                     if (index == 2) return _BudgetHistoryTab{.key = "budget-history", .plan = shown};
                     return view<_BudgetPlanTab>(BudgetPlanTabProps{.plan = shown,
                                                                    .header = _BudgetHeader{.key = "budget-header", .plan = shown,
                                                                                            .actions = actions(shown)},
                                                                    .onChanged = [this] { reload(); }},
                                                 Key("budget-plan-tab"));
                   }};
  } else if (value.hasError()) {
    body = Box{.padding = EdgeInsets::all(16),
               .child = _ErrorPanel{.message = _accountingError(value.errorMessage()), .onRetry = [this] { reload(); }}};
  } else {
    body = Center{.child = CircularProgress{}};
  }
  return Box{.key = "budget-detail", .color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = _budgetTitle(plan), .leading = std::move(back), .actions = std::move(barActions)},
                                          Expanded{.child = std::move(body)}}}};
}

async::Task<void> openBudgetDetail(BuildContext& context, std::int64_t planId) {
  // The plan's id is captured by value, so the builder holds no reference into this coroutine's
  // frame.
  OverlayBuilder layer = withOpenerScopes(context, [planId](BuildContext&) -> Node {
    // Its own snack bar host: the page sits above the one of the page that opened it.
    return SnackBarHost{.child = view<_BudgetDetailScreen>(BudgetDetailProps{.planId = planId}, Key("budget-detail-screen"))};
  });
  co_await openPopup(context, router::PopupKind::dialog, std::move(layer));
}

// ---- the plan tab ----

Node _BudgetPlanTab::build(BuildContext& context) {
  // Splits the lines into income and expenses in one pass, summing as it goes. With 1,000 of
  // income and 1,200 of expenses the profit card reads -200 and turns amber; at exactly zero it is
  // still blue.
  const BudgetPlan& plan = props().plan;
  double income = 0, expenses = 0;
  std::vector<BudgetPlanLine> incomeLines, expenseLines;
  for (const auto& line : plan.lines) {
    (line.isIncome() ? income : expenses) += line.total();
    (line.isIncome() ? incomeLines : expenseLines).push_back(line);
  }
  const bool editable = plan.isEditable();
  Nodes parts{props().header,
              TavrinStatsGrid{.cards = {TavrinStatCard{.label = "Planned income", .value = PriceFormatter::formatCompact(income), .icon = "trending_up", .color = kGreen},
                                        TavrinStatCard{.label = "Planned expenses", .value = PriceFormatter::formatCompact(expenses), .icon = "trending_down", .color = kRed},
                                        TavrinStatCard{.label = "Planned profit", .value = PriceFormatter::formatCompact(income - expenses), .icon = "savings",
                                                       .color = expenses <= income ? kBlue : kAmber}}}};
  Nodes hint{Expanded{.child = Text{.text = editable ? "Tap an account to change its months" : "Revise the budget to change amounts",
                                    .style = {.size = 12, .color = _mutedColor(context)}}}};
  if (saving_) hint.push_back(CircularProgress{.key = "budget-saving", .size = 18, .strokeWidth = 2});
  if (editable) {
    hint.push_back(Button{.key = "budget-add-account", .label = "Add account", .icon = "add", .variant = ButtonVariant::text,
                          .onPressed = [this] { spawnFor(*this, editLine(std::nullopt), "budget line"); }, .enabled = !saving_});
  }
  parts.push_back(Row{.gap = 8, .children = std::move(hint)});
  if (plan.lines.empty()) {
    parts.push_back(_EmptyPanel{.icon = "playlist_add", .message = "No accounts in this budget yet"});
  } else {
    // An empty onEdit is how the grid is given no editing: it stays empty for a plan that is not
    // editable and while a save runs, so a second dialog is not opened on lines about to change.
    std::function<void(const BudgetPlanLine&)> onEdit;
    if (editable && !saving_) onEdit = [this](const BudgetPlanLine& line) { spawnFor(*this, editLine(line), "budget line"); };
    parts.push_back(_BudgetGrid{.key = "budget-grid", .months = plan.months,
                                .groups = {{"Income", std::move(incomeLines)}, {"Expenses", std::move(expenseLines)}},
                                .onEdit = std::move(onEdit)});
  }
  return Scroll{.key = "budget-plan-scroll", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(parts)}};
}

// Opens the line dialog for one line, or for a new account when there is none. The accounts
// already in the plan go along so that the dialog can leave them out of its choices.
async::Task<void> _BudgetPlanTab::editLine(std::optional<BudgetPlanLine> line) {
  if (saving_) co_return;
  const BudgetPlan plan = props().plan;
  std::set<std::int64_t> accounts;
  for (const auto& l : plan.lines) accounts.insert(l.account);
  // The dialog stays open while its edit is saved, and says a failure itself.
  BudgetLineSave save = [this, lines = plan.lines, line](_LineEdit edit) {
    // The edit is applied to the lines as they stood when the dialog opened. A retry of the same
    // edit thus builds the same list, which is what lets it keep its key.
    return saveLines(_linesAfterEdit(lines, line ? &*line : nullptr, edit));
  };
  co_await showBudgetLineDialog(context(), plan.months, line, std::move(accounts), std::move(save));
}

// Replaces the plan's whole list of lines. As in step(), no value means saved, and an empty string
// means that another save was running.
async::Task<std::optional<std::string>> _BudgetPlanTab::saveLines(std::vector<BudgetPlanLine> lines) {
  // A save while one runs sends nothing, and the dialog stays as it is.
  if (saving_) co_return std::string();
  const auto alive = lifetime();
  const std::int64_t id = props().plan.id;
  const auto onChanged = props().onChanged;
  const auto repository = read(accountingRepositoryProvider);
  // Each change is its own write: its body is the whole list as it now stands.
  json content = json::array();
  // The content is built from the lines here because the repository call below moves them away.
  for (const auto& line : lines) content.push_back(line.toJson());
  const KeyedCreate change = keyedCreate(linesKey_, json{{"plan", id}, {"lines", std::move(content)}});
  // This return comes before saving_ is set, so there is no flag to clear on the way out.
  if (!change.key) {
    if (onChanged) onChanged();
    co_return std::string(kCreateMayHaveBeenRecorded);
  }
  const std::string key = *change.key;
  setState([&] { saving_ = true; });
  std::string failure;
  std::exception_ptr failed;
  try {
    co_await repository->saveBudgetLines(id, std::move(lines), key);
  } catch (...) {
    failed = std::current_exception();
    failure = _accountingWriteError(failed);
  }
  if (!alive) co_return failure;
  settleCreate(linesKey_, failed, "/api/accounting/budget-plans/" + std::to_string(id) + "/");
  // The plan is read again after a save and after one whose outcome is unknown; a plain refusal
  // leaves the shown plan as it is, with the dialog still holding the edit.
  if ((!failed || linesKey_.outcomeUnknown()) && onChanged) onChanged();
  setState([&] { saving_ = false; });
  if (failed) co_return failure;
  co_return std::nullopt;
}

}  // namespace accounting

/*
 * Shows one expense from the page's own copy of it and keeps that copy fresh. A button calls run()
 * with an action name; run() drops it if another action is under way, and otherwise starts _run(),
 * which awaits the caller's handler, reads the expense again and rebuilds the page from the
 * answer. Opening the workflow is the exception: it closes the page first and leaves the rest to
 * the handler. The busy flag is shared by the buttons, the guard in run() and the thin progress
 * line. Pulling to refresh goes straight to _run().
 */
#include "screens/expenses/expense_detail_page.hpp"

#include <map>
#include <utility>
#include <vector>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/expenses_providers.hpp"
#include "screens/expenses/expense_review.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "ui/navigation_chrome.hpp"

using namespace ui;

namespace {

using tones::kPrimaryBlue;
// Compared with the width of the window, not with that of the content, which stops growing at 960.
constexpr double kTwoColumns = 760;

}  // namespace

void _ExpenseDetailPageState::initState() {
  // The props keep the expense as it was when the page opened; later reads replace this copy, and
  // the page draws from the copy.
  _expense = props().expense;
  if (const auto onMessenger = props().onMessenger) {
    // The receiver may hold this function for longer than the page exists. The lifetime token
    // makes a late call do nothing, where it would otherwise reach for the context of a page that
    // is gone.
    onMessenger([this, alive = lifetime()](SnackBar bar) {
      if (alive) showSnackBar(context(), std::move(bar));
    });
  }
}

void _ExpenseDetailPageState::run(const std::string& action) {
  if (action == "open_workflow") {
    // Going to the workflow leaves this page: it closes first, and the screen goes there.
    const auto onAction = props().onAction;
    // Handler and expense are copied before the popup closes, as closing may end this state. The
    // lines after close() use these locals and no member.
    const Expense expense = _expense;
    popupOf(context()).close();
    // Started on its own and not through spawnFor(*this, ...), because the page that would own the
    // task is closing.
    if (onAction) async::spawn(onAction(expense, action), "expense workflow");
    return;
  }
  // A second press while an action runs is dropped, not queued, so a double tap on a transition
  // sends it once.
  if (busy_ && action != "refresh") return;
  spawnFor(*this, _run(action), "expense detail action");
}

// Takes the action by value because the coroutine goes on after run() has returned and its
// reference may be dead. Handler, repository and expense are likewise taken into locals before the
// first wait.
async::Task<void> _ExpenseDetailPageState::_run(std::string action) {
  const auto alive = lifetime();
  const auto onAction = props().onAction;
  auto repository = read(expensesRepositoryProvider);
  const Expense shown = _expense;
  setState([&] { busy_ = true; });
  std::optional<Expense> reloaded;
  try {
    // The handler has to finish before the read, or the page would fetch the expense as it was
    // before the action. If the handler throws, the read is skipped too. A refresh goes straight
    // to the read.
    if (action != "refresh" && onAction) co_await onAction(shown, action);
    reloaded = co_await repository->getExpense(shown.id);
  } catch (const std::exception&) {
    reloaded.reset();  // the page keeps what it shows; the handler has said what went wrong
  }
  // The page may be closed during either wait; members must not be touched after that.
  if (!alive) co_return;
  // The busy flag is cleared whether or not the read succeeded, so a failure does not leave the
  // buttons disabled.
  setState([&] {
    if (reloaded) _expense = std::move(*reloaded);
    busy_ = false;
  });
}

Node _ExpenseDetailPageState::header(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const Expense& e = _expense;
  // An expense without a description is titled by its number, which the line below then repeats
  // beside the date.
  Nodes children{
      Row{.gap = 12,
          .children = {Expanded{.child = Text{.key = "expense-detail-title",
                                              .text = e.description.empty() ? e.expenseNumber : e.description,
                                              .style = {.size = 22, .weight = 800, .color = tones.strong}}},
                       _ExpenseStatusPill{.status = e.status, .statusDisplay = e.statusDisplay}}},
      Text{.text = e.expenseNumber + " · " + formatLocalMediumDate(e.expenseDate), .style = {.color = tones.muted}},
      Text{.key = "expense-detail-total", .text = PriceFormatter::format(e.totalAmount),
           .style = {.size = 28, .weight = 900, .color = tones.strong}}};
  // The row of buttons is added only when there is something to offer, as an empty one would still
  // cost a gap of 8.
  if (!e.workflowActions.empty()) {
    Nodes buttons;
    for (const WorkflowAction& action : e.workflowActions) {
      // The prefix keeps server transitions apart from the page's own action names: one named
      // "approve" is run as "workflow:approve", and its button has the key
      // "expense-detail-workflow:approve". The closure copies the string, since the loop's
      // variables are gone when the button is pressed.
      const std::string key = "workflow:" + action.name;
      buttons.push_back(Button{.key = "expense-detail-" + key,
                               .label = action.name,
                               .variant = ButtonVariant::tonal,
                               .onPressed = [this, key] { run(key); },
                               .enabled = !busy_});
    }
    children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }
  return _Panel{.key = "expense-detail-header",
                .child = Column{.gap = 8,
                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

Node _ExpenseDetailPageState::section(BuildContext& context, const std::string& title,
                                      const std::vector<std::pair<std::string, std::string>>& rows) {
  const KitTones tones = kitTones(context.theme());
  Nodes lines{Text{.text = title, .style = {.size = 15, .weight = 800, .color = tones.strong}}};
  for (const auto& [label, value] : rows) {
    // Label and value are aligned at the top, so a value that wraps over several lines keeps its
    // label beside the first.
    lines.push_back(Row{.gap = 8,
                        .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {SizedBox{.width = 140.0, .child = Text{.text = label, .style = {.color = tones.muted}}},
                                     Expanded{.child = Text{.text = value,
                                                            .style = {.weight = 600, .color = tones.strong},
                                                            .selectable = true}}}});
  }
  // The title is part of the key, so two sections on the page must not share a title.
  return _Panel{.key = "expense-detail-section-" + title,
                .child = Column{.gap = 10,
                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .children = std::move(lines)}};
}

Node _ExpenseDetailPageState::receiptPanel(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const Expense& e = _expense;
  // Whether the receipt field holds a value decides; the text in it is not looked at.
  const bool has = e.receiptUrl.has_value();
  Nodes children{Icon{.name = has ? "receipt" : "receipt_long", .size = 22, .color = has ? kPrimaryBlue : tones.muted},
                 Expanded{.child = Text{.key = "expense-detail-receipt",
                                        .text = has ? "Receipt attached" : "No receipt attached",
                                        .style = {.weight = 600, .color = tones.strong}}}};
  if (has) {
    children.push_back(Button{.key = "expense-detail-receipt-view", .label = "View", .variant = ButtonVariant::text,
                              .onPressed = [this] { run("receipt"); }, .enabled = !busy_});
  }
  // A cancelled expense takes no new receipt, but one it already has can still be viewed, as the
  // View button above does not depend on the status.
  if (e.status != "cancelled") {
    children.push_back(Button{.key = "expense-detail-receipt-attach",
                              .label = has ? "Replace" : "Attach",
                              .variant = ButtonVariant::text,
                              .onPressed = [this] { run("attach_receipt"); },
                              .enabled = !busy_});
  }
  return _Panel{.key = "expense-detail-receipt-panel", .child = Row{.gap = 10, .children = std::move(children)}};
}

Node _ExpenseDetailPageState::build(BuildContext& context) {
  const Expense& e = _expense;
  Nodes actions;
  if (expenseIsEditable(e.status)) {
    actions.push_back(IconButton{.key = "expense-detail-edit", .icon = "edit", .onPressed = [this] { run("edit"); },
                                 .enabled = !busy_, .tooltip = "Edit"});
  }
  if (expenseIsCorrectable(e.status)) {
    actions.push_back(IconButton{.key = "expense-detail-correct", .icon = "published_with_changes",
                                 .onPressed = [this] { run("correct"); }, .enabled = !busy_,
                                 .tooltip = "Correct (void and re-record)"});
  }
  // This button has no busy state. It matches run(), which deals with "open_workflow" before it
  // looks at the busy flag.
  if (e.workflowInstance) {
    actions.push_back(IconButton{.key = "expense-detail-workflow", .icon = "history",
                                 .onPressed = [this] { run("open_workflow"); }, .tooltip = "Approval history"});
  }

  // Sections are filed by title so that the wide and the narrow layout can place them in different
  // orders. A section whose title is not asked for below does not appear, so a new or renamed
  // title has to be added to both layouts.
  std::map<std::string, Node> sections;
  for (const auto& found : expenseDetailSections(e)) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : found.rows) rows.emplace_back(row.label, row.value);
    sections[found.title] = section(context, found.title, rows);
  }
  // Gives an empty node for a section this expense does not have; column() drops such nodes, so
  // they leave no double gap.
  auto take = [&sections](const char* title) -> Node {
    const auto found = sections.find(title);
    return found == sections.end() ? Node{} : found->second;
  };
  auto column = [](std::vector<Node> nodes) -> Node {
    Nodes kept;
    for (auto& node : nodes) {
      if (node) kept.push_back(std::move(node));
    }
    return Column{.gap = 12,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = std::move(kept)};
  };
  Node facts;
  // A window 800 wide gets two columns, with notes under the details; one 700 wide gets a single
  // column that leads with the amount and ends with the notes.
  if (context.metrics().size.width >= kTwoColumns) {
    facts = Row{.gap = 12,
                .crossAxisAlignment = CrossAxisAlignment::start,
                .children = {Expanded{.child = column({take("Details"), take("Notes")})},
                             Expanded{.child = column({take("Amount and payment"), take("Approval"), receiptPanel(context)})}}};
  } else {
    facts = column({take("Amount and payment"), take("Details"), take("Approval"), receiptPanel(context), take("Notes")});
  }
  Nodes body;
  // The banner goes in ahead of the header, so a voided or correcting expense is marked before its
  // figures are read.
  if (const auto banner = expenseCorrectionBanner(e)) {
    body.push_back(CorrectionBanner{.text = banner->text, .voided = banner->voided});
  }
  body.push_back(header(context));
  body.push_back(std::move(facts));

  Nodes top{AppBar{.key = "expense-detail-bar",
                   .title = e.expenseNumber,
                   .leading = IconButton{.key = "expense-detail-back", .icon = "arrow_back",
                                         .onPressed = [this] { popupOf(this->context()).close(); }, .tooltip = "Back"},
                   .actions = std::move(actions)}};
  // The progress line and the blank that replaces it are both 2 high, so the page does not jump
  // when an action starts or ends.
  top.push_back(busy_ ? Node{LinearProgress{.key = "expense-detail-busy", .height = 2}} : Node{SizedBox{.height = 2.0}});
  const Size window = context.metrics().size;
  return Box{
      .width = window.width,
      .height = window.height,
      .color = context.theme().colors.background,
      .child = Column{
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .children = {Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = std::move(top)},
                       Expanded{.child = WorkspaceRefreshIndicator{
                                    .onRefresh = [this] { return _run("refresh"); },
                                    .child = Scroll{.key = "expense-detail-scroll",
                                                    .padding = EdgeInsets::all(16),
                                                    .child = Align{.alignment = alignment::topCenter,
                                                                   .heightFactor = 1,
                                                                   .child = Box{.width = infinity,
                                                                                .maxWidth = 960,
                                                                                .child = Column{.gap = 12,
                                                                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                .mainAxisSize = MainAxisSize::min,
                                                                                                .children = std::move(body)}}}}}}}}};
}

async::Task<void> openExpenseDetailPage(StatefulView& opener, Expense expense, ExpenseActionHandler onAction,
                                        std::function<void(std::function<void(SnackBar)>)> onMessenger) {
  // No margin, no rounding, full height and a maximum width beyond any window turn the dialog into
  // a full page.
  DialogOptions options{.minWidth = 0, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  _ExpenseDetailPage props{.expense = std::move(expense), .onAction = std::move(onAction), .onMessenger = std::move(onMessenger)};
  OverlayBuilder content = [props](BuildContext&) -> Node {
    // The snack bar host sits around the page's state, inside the dialog, so messages raised with
    // the state's context come up on this page and not behind it.
    return SnackBarHost{.child = view<_ExpenseDetailPageState>(props)};
  };
  co_await openDialog(opener.context(), options, withOpenerScopes(opener.context(), content));
}

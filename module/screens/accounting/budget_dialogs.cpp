/*
 * Holds the dialogs of the budget screens: creating a plan, editing one account's months, editing
 * a plan's details, asking for a reason and confirming. Each show function puts its view into a
 * popup and waits for the answer, which is empty or false when the user leaves without finishing.
 * The new-budget dialog writes to the server itself and so looks after its own key, busy state and
 * hold on the popup. The line and details dialogs check or tidy the input and pass it to a save
 * function from the caller, staying open until that succeeds. Text lives in controllers and is
 * read at the moment of saving.
 */
#include "screens/accounting/budget_dialogs.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using namespace ui;
using json = nlohmann::json;

namespace accounting {

namespace {

Node heading(BuildContext& context, std::string text) {
  return Text{.text = std::move(text), .style = context.theme().text.titleSmall.merge({.weight = 700})};
}

Node mutedText(BuildContext& context, std::string text) {
  return Text{.text = std::move(text), .style = {.size = 12, .color = _mutedColor(context)}};
}

// A dialog's message, in red above its buttons: a pop-up has no snack bar host of its own, and a sheet
// cannot hold one.
Node _dialogError(const std::string& message) {
  return Text{.key = "budget-dialog-error", .text = message, .style = {.size = 13, .weight = 600, .color = kRed}};
}

Button redButton(Key key, std::string label, std::string icon, std::function<void()> onPressed, ButtonVariant variant) {
  return Button{.key = std::move(key), .label = std::move(label), .icon = std::move(icon), .variant = variant,
                .onPressed = std::move(onPressed), .foreground = kRed};
}

}  // namespace

// Shared by the new-budget and details dialogs, so both offer the same choices. The values, not
// the labels, are kept as the plan's control and passed on when saving; a label can be reworded
// freely, a value cannot.
std::vector<DropdownOption> _budgetControlOptions() {
  return {{.value = "none", .label = "Only track it"},
          {.value = "warn", .label = "Warn whoever records the expense"},
          {.value = "block", .label = "Stop it being approved"}};
}

// ---- new budget ----

void _NewBudgetDialog::initState() {
  // The order matters: the end and the suggested name are both worked out from the start, so the
  // start has to be set first.
  draft_.start = _defaultStart(props().today);
  draft_.end = _defaultEnd(draft_.start);
  draft_.name = _budgetNameFor(draft_.start);
  name_.setText(draft_.name);
}

// The draft as it stands on screen. Name and growth are typed into controllers and not written
// back to draft_ on each keystroke, so code that needs the whole draft must come through here and
// not read draft_ directly.
NewBudgetDraft _NewBudgetDialog::current() const {
  NewBudgetDraft d = draft_;
  d.name = name_.text();
  d.growth = growth_.text();
  return d;
}

Node _NewBudgetDialog::build(BuildContext& context) {
  const auto& plans = props().plans;
  const bool idle = !busy_;
  // Makes the handler for one radio button. The inner closure copies the source's name, because it
  // is called after this build has returned.
  const auto choose = [this](std::string source) {
    return [this, source] { setState([&] { draft_.source = source; }); };
  };
  Nodes fields{
      TextField{.key = "budget-new-name", .controller = &name_, .label = "Name"},
      Button{.key = "budget-new-start", .label = "Starts " + _mediumDate(draft_.start), .icon = "calendar_today",
             .variant = ButtonVariant::outlined, .onPressed = [this] { spawnFor(*this, pickDate(true), "budget start"); },
             .enabled = idle},
      Button{.key = "budget-new-end", .label = "Ends " + _mediumDate(draft_.end), .icon = "event",
             .variant = ButtonVariant::outlined, .onPressed = [this] { spawnFor(*this, pickDate(false), "budget end"); },
             .enabled = idle},
      heading(context, "Start from")};
  struct SourceChoice {
    const char* value;
    const char* title;
    const char* subtitle;
    bool enabled;
  };
  // The first column is the value kept in draft_.source and tested below, so the names must match
  // those tests. Copying is offered only when there is a plan to copy, and an empty subtitle adds
  // no second line.
  const SourceChoice sources[] = {{"blank", "A blank budget", "Add each account and its amounts", true},
                                  {"actuals", "Last year's actual figures", "Every income and expense account, month by month", true},
                                  {"copy", "A copy of another budget", "", !plans.empty()}};
  for (const auto& s : sources) {
    Nodes choice{Radio{.key = std::string("budget-source-") + s.value, .selected = draft_.source == s.value,
                       .onSelected = choose(s.value), .enabled = s.enabled, .label = s.title}};
    if (*s.subtitle) choice.push_back(Box{.padding = EdgeInsets::only(36, 0, 0, 0), .child = mutedText(context, s.subtitle)});
    fields.push_back(Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(choice)});
  }
  if (draft_.source == "copy") {
    std::vector<DropdownOption> options;
    for (const auto& plan : plans) {
      options.push_back({.value = std::to_string(plan.id),
                         .label = fmt::format("{} v{} ({})", plan.name, plan.version, _budgetRange(plan))});
    }
    std::optional<std::string> chosen;
    // The dropdown works with text while the draft holds a number. The id is written with
    // to_string() both here and in the options, so the two compare equal, and the handler below
    // can turn it back with stoll().
    if (draft_.planToCopy) chosen = std::to_string(*draft_.planToCopy);
    fields.push_back(Dropdown{.key = "budget-new-copy", .value = chosen, .options = std::move(options),
                              .onChanged = [this](const std::optional<std::string>& value) {
                                if (!value) return;
                                setState([&] { draft_.planToCopy = std::stoll(*value); });
                              },
                              .label = "Budget to copy"});
  }
  // A blank budget has no amounts to raise or lower. Switching to it hides the field but leaves
  // the controller's text, so a typed percentage is back when another source is chosen.
  if (draft_.source != "blank") {
    fields.push_back(TextField{.key = "budget-new-growth", .controller = &growth_, .label = "Growth",
                               .helper = "Raise (or lower, with -) every amount", .suffix = Text{.text = "%"}});
  }
  fields.push_back(Dropdown{.key = "budget-new-control", .value = draft_.control, .options = _budgetControlOptions(),
                            .onChanged = [this](const std::optional<std::string>& value) {
                              if (!value) return;
                              setState([&] { draft_.control = *value; });
                            },
                            .label = "When an expense would go over budget"});
  if (!error_.empty()) fields.push_back(_dialogError(error_));
  Nodes actions{Button{.key = "budget-new-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePopup(this->context()); }, .enabled = idle},
                Button{.key = "budget-new-create", .label = busy_ ? "Preparing..." : "Create draft",
                       .onPressed = [this] { spawnFor(*this, save(), "create budget"); }, .enabled = idle}};
  return Box{.maxWidth = 480.0,
                  .child = formDialogBody(context, "savings", "New budget",
                                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                                          std::move(actions), std::nullopt, [this] { spawnFor(*this, save(), "create budget"); })};
}

// Picks either end of the period. The allowed range depends on which end is picked and on both
// present dates, so it is worked out anew for each opening.
async::Task<void> _NewBudgetDialog::pickDate(bool start) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const BudgetDateBounds bounds = _budgetPickerBounds(start, draft_.start, draft_.end);
  const DatePickerOptions options{.initial = bounds.initial, .first = bounds.first, .last = bounds.last};
  const auto picked = co_await showDatePicker(context(), options);
  if (!alive || !picked) co_return;
  setState([&] {
    if (!start) {
      draft_.end = *picked;
      return;
    }
    // Starts from current() and not from draft_, so that the name as typed is what
    // _applyPickedStart() gets to see. The text field is then written only if the name came out
    // different, which leaves an unchanged field alone.
    NewBudgetDraft d = current();
    _applyPickedStart(d, *picked);
    draft_.start = d.start;
    if (d.name != name_.text()) name_.setText(d.name);
  });
}

// Checks the draft, sends it once under a key and closes with the created plan. On failure the
// dialog stays open with its fields, its key and a message. The button and the dialog body both
// start this, so the test of busy_ at the top is what stops a second run.
async::Task<void> _NewBudgetDialog::save() {
  if (busy_) co_return;
  const NewBudgetCheck check = _checkNewBudget(current());
  if (!check.request) {
    setState([&] { error_ = check.error; });
    co_return;
  }
  const auto alive = lifetime();
  // Taken before the request, because the handle is what closes the popup with its result once the
  // answer has come.
  const PopupHandle popup = popupOf(context());
  const NewBudgetRequest r = *check.request;
  const auto repository = read(accountingRepositoryProvider);
  // Lists every value that createBudgetPlan() is given below. The key belongs to this content, so
  // a new argument to the call must be added here as well, or a changed request could go out under
  // the key of the old one.
  const KeyedCreate create = keyedCreate(key_, json{{"name", r.name}, {"start", formatIsoDate(r.start)}, {"end", formatIsoDate(r.end)},
                                                    {"control", r.control}, {"source", r.source}, {"source_plan", r.sourcePlan ? json(*r.sourcePlan) : json(nullptr)},
                                                    {"growth", r.growth}});
  setState([&] { keyedSaveBegun(create, busy_, error_); });
  // No key means nothing is sent; the list is read again so that the user can look there for a
  // plan from an earlier attempt.
  if (!create.key) {
    invalidate(budgetPlansProvider);
    co_return;
  }
  const std::string key = *create.key;
  // Held while the plan is on its way, so that Escape cannot leave its outcome unsaid.
  holdPopup(context(), true);
  std::optional<BudgetPlan> created;
  std::exception_ptr failed;
  std::string failure;
  try {
    created = co_await repository->createBudgetPlan(r.name, localMidnight(r.start), localMidnight(r.end), r.control, r.source,
                                                    r.sourcePlan, r.growth, key);
  } catch (...) {
    failed = std::current_exception();
    failure = _accountingWriteError(failed);
  }
  // Releasing the hold and settling the key both need the dialog, so its lifetime is tested first.
  // The hold must be released on success and failure alike: after a failure the user has to be
  // able to leave.
  if (!alive) co_return;
  holdPopup(context(), false);
  settleCreate(key_, failed, "/api/accounting/budget-plans/");
  if (created) {
    popup.close(*created);
    co_return;
  }
  // No answer came: the plan may be there, so the list behind reads what the server holds; the dialog keeps
  // what was typed and its key.
  const bool unknown = failed && writeOutcomeOf(failed) == WriteOutcome::unknown;
  if (unknown) invalidate(budgetPlansProvider);
  setState([&] {
    busy_ = false;
    error_ = failure;
  });
}

async::Task<std::optional<BudgetPlan>> showNewBudgetDialog(BuildContext& context, std::vector<BudgetPlan> plans) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = 520.0};
  // Today's date is read once, as the dialog opens, and fixed in the props. The default period
  // then does not shift if the dialog is still open past midnight.
  NewBudgetDialogProps props{.plans = std::move(plans), .today = localDateOf(wallClockNow())};
  OverlayBuilder builder = withOpenerScopes(context, [props](BuildContext&) -> Node {
    return view<_NewBudgetDialog>(props, Key("budget-new-dialog"));
  });
  co_return co_await showResponsiveDialog<BudgetPlan>(context, options, std::move(builder));
}

// ---- one account's months ----

std::vector<Account> _budgetAccountChoices(const std::vector<Account>& accounts, const std::set<std::int64_t>& planAccounts) {
  // Keeps the active income and expense accounts that the plan does not have yet, in the order
  // given. With account 1 (income) already planned, 2 an active expense and 3 an asset, only
  // account 2 is offered.
  std::vector<Account> out;
  for (const auto& a : accounts) {
    if (a.isActive && (a.accountType == "income" || a.accountType == "expense") && !planAccounts.contains(a.id)) out.push_back(a);
  }
  return out;
}

// Fills the fields from the line being edited; for a new account the total and the notes start
// empty. The month controllers are made once, here, and the rest of the dialog counts on there
// being one for each month of the period.
void _BudgetLineDialog::initState() {
  const auto& p = props();
  const BudgetPlanLine* line = p.line ? &*p.line : nullptr;
  if (line) {
    total_.setText(inTypedForm(twoDecimalText(line->total())));
    notes_.setText(line->notes);
  }
  // Each controller sits behind its own pointer, so its address stays the same while the vector
  // grows. The text fields are handed that raw address in build().
  for (auto& text : _monthFieldsOf(line, p.months.size())) months_.push_back(std::make_unique<TextController>(std::move(text)));
}

std::vector<std::string> _BudgetLineDialog::monthTexts() const {
  std::vector<std::string> texts;
  texts.reserve(months_.size());
  for (const auto& m : months_) texts.push_back(m->text());
  return texts;
}

// Divides the typed total over the months and overwrites whatever they held. If the total gives no
// amounts, the months stay as they are, a message is set and the answer is false.
bool _BudgetLineDialog::spread() {
  const auto fields = _spreadTotal(total_.text(), months_.size());
  if (!fields) {
    setState([&] { error_ = "Enter the total for the period first."; });
    return false;
  }
  setState([&] {
    error_.clear();
    // Relies on _spreadTotal() giving as many texts as it was asked for, one for each controller.
    for (std::size_t k = 0; k < months_.size(); ++k) months_[k]->setText((*fields)[k]);
  });
  return true;
}

// Checks the input and builds the line to send. The month fields are what counts: the total is
// only a means of filling them, and is not compared with their sum.
void _BudgetLineDialog::save() {
  const auto& p = props();
  if (!p.line && !chosen_) {
    setState([&] { error_ = "Choose an account."; });
    return;
  }
  // Stays true only while each month is empty or just spaces. A single typed month, even a 0,
  // makes it false, and the months are then taken as typed without looking at the total.
  bool blank = true;
  for (const auto& m : months_) blank = blank && trimView(m->text()).empty();
  if (blank) spread();
  const LineAmounts amounts = _lineAmounts(monthTexts());
  if (!amounts.error.empty()) {
    setState([&] { error_ = amounts.error; });
    return;
  }
  const std::string notes = trimText(notes_.text());
  BudgetPlanLine line;
  if (p.line) {
    // An existing line is copied with new amounts and notes, so the account it belongs to stays
    // the same. A new one takes its id, code, name and type from the chosen account.
    line = p.line->copyWith(amounts.amounts, notes);
  } else {
    line = BudgetPlanLine{.account = chosen_->id, .accountCode = chosen_->code, .accountName = chosen_->name,
                          .accountType = chosen_->accountType, .notes = notes, .amounts = amounts.amounts};
  }
  spawnFor(*this, send(_LineEdit{.line = std::move(line)}), "budget line save");
}

// The one way out for both saving and removing. The Remove button is not disabled during a save,
// so the test of saving_ here is what turns such a press away. An old message is cleared first, so
// that it does not stand beside a new attempt.
async::Task<void> _BudgetLineDialog::send(_LineEdit edit) {
  if (saving_ || !props().save) co_return;
  setState([&] { error_.clear(); });
  const std::function<void(const std::string&)> failed = [this](const std::string& failure) {
    setState([&] { error_ = failure; });
  };
  // The extra callback puts a failure into error_, the same place as the dialog's own input
  // messages, so one line above the buttons serves both.
  co_await saveWhileOpen(props().save, std::move(edit), true, failed);
}

Node _BudgetLineDialog::build(BuildContext& context) {
  const auto& p = props();
  const std::size_t n = p.months.size();
  Nodes fields;
  // The account list is watched only when adding, as an existing line cannot change its account. A
  // list at hand is shown first, then an error, and otherwise a progress bar.
  if (!p.line) {
    const auto& accounts = watch(accountingAccountsProvider);
    if (const auto* all = accounts.valueOrNull()) {
      const auto choices = _budgetAccountChoices(*all, p.planAccounts);
      std::vector<DropdownOption> options;
      for (const auto& a : choices) options.push_back({.value = std::to_string(a.id), .label = a.code + "  " + a.name});
      std::optional<std::string> chosen;
      if (chosen_) chosen = std::to_string(chosen_->id);
      fields.push_back(SearchableDropdownField{
          .key = "budget-line-account", .options = std::move(options), .value = chosen,
          .onChanged = [this, choices](const std::optional<std::string>& value) {
            if (!value) return;
            const std::int64_t id = std::stoll(*value);
            for (const auto& a : choices) {
              if (a.id == id) {
                setState([&] { chosen_ = a; });
                return;
              }
            }
          },
          .labelText = "Income or expense account"});
    } else if (accounts.hasError()) {
      fields.push_back(Text{.key = "budget-line-accounts-error", .text = _accountingError(accounts.errorMessage()),
                            .style = {.size = 13, .color = kRed}});
    } else {
      fields.push_back(LinearProgress{.height = 2});
    }
  }
  fields.push_back(Row{.gap = 12,
                       .children = {Expanded{.child = TextField{.key = "budget-line-total", .controller = &total_,
                                                                .label = "Total for " + countText(static_cast<double>(n), "month"),
                                                                .prefix = Text{.text = PriceFormatter::inputPrefix()}}},
                                    Button{.key = "budget-line-spread", .label = "Spread evenly", .variant = ButtonVariant::outlined,
                                           .onPressed = [this] { spread(); }}}});
  fields.push_back(heading(context, "Month by month (adjust for seasons)"));
  std::vector<std::string> labels;
  for (const auto& m : p.months) labels.push_back(_monthLabel(m));
  // The labels are copied in because this builder runs at layout time, after build() has returned.
  // They are indexed together with months_, and both have one entry for each month.
  fields.push_back(LayoutBuilder{.builder = [this, labels](BuildContext&, const Constraints& c) -> Node {
    const int columns = c.maxWidth >= 520 ? 4 : 2;
    // The gaps are taken off before dividing, so a row fits exactly. At a width of 560 there are
    // four columns of (560 - 3 * 8) / 4 = 134; at 400 there are two of (400 - 8) / 2 = 196. The 8
    // has to match the spacing of the Wrap below.
    const double width = (c.maxWidth - (columns - 1) * 8) / columns;
    Nodes cells;
    for (std::size_t k = 0; k < months_.size(); ++k) {
      cells.push_back(SizedBox{.width = width,
                               .child = TextField{.key = "budget-line-month-" + std::to_string(k), .controller = months_[k].get(),
                                                  .label = labels[k],
                                                  .onChanged = [this](const std::string&) { setState(); }}});
    }
    return Wrap{.key = columns == 4 ? "budget-line-months-4" : "budget-line-months-2", .spacing = 8, .runSpacing = 8,
                .children = std::move(cells)};
  }});
  fields.push_back(Text{.key = "budget-line-sum", .text = "Months add up to " + PriceFormatter::format(_monthlySum(monthTexts())),
                        .style = {.size = 12, .color = _mutedColor(context)}});
  fields.push_back(TextField{.key = "budget-line-notes", .controller = &notes_, .label = "How this was worked out (optional)"});

  if (!error_.empty()) fields.push_back(_dialogError(error_));
  Nodes actions;
  if (p.line) {
    // A removal carries no line, only the flag; which line it means is known to the save function,
    // which was made for the line being edited. The button is left out when adding, where there is
    // nothing to remove yet.
    actions.push_back(redButton("budget-line-remove", "Remove", "",
                                [this] { spawnFor(*this, send(_LineEdit{.removed = true}), "budget line removal"); },
                                ButtonVariant::text));
  }
  actions.push_back(Button{.key = "budget-line-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_});
  actions.push_back(Button{.key = "budget-line-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = !saving_,
                           .loading = saving_});
  const std::string title = p.line ? p.line->accountCode + "  " + p.line->accountName : std::string("Add an account");
  return Box{.maxWidth = 580.0,
                  .child = formDialogBody(context, "", title,
                                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                                          std::move(actions), std::nullopt, [this] {
                                            if (!saving_) save();
                                          })};
}

async::Task<bool> showBudgetLineDialog(BuildContext& context, std::vector<Date> months, std::optional<BudgetPlanLine> line,
                                       std::set<std::int64_t> planAccounts, BudgetLineSave save) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = 620.0};
  // All of the caller's values move into the props, and the builder keeps a copy of those, so the
  // dialog does not depend on the caller's variables while it is open.
  BudgetLineDialogProps props{.months = std::move(months), .line = std::move(line), .planAccounts = std::move(planAccounts),
                              .save = std::move(save)};
  OverlayBuilder builder = withOpenerScopes(context, [props](BuildContext&) -> Node {
    return view<_BudgetLineDialog>(props, Key("budget-line-dialog"));
  });
  // A popup closed without an answer gives no value, which is reported as false, the same as
  // nothing saved.
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

// ---- details, reasons and confirmations ----

void _BudgetDetailsDialog::initState() {
  name_.setText(props().plan.name);
  notes_.setText(props().plan.notes);
  control_ = props().plan.control;
}

// Name and control are disabled for a plan that is not editable, while the notes stay open. The
// page's saveDetails() applies the same rule when sending, so the two must be changed together.
Node _BudgetDetailsDialog::build(BuildContext& context) {
  const bool editable = props().plan.isEditable();
  Nodes fields{TextField{.key = "budget-details-name", .controller = &name_, .label = "Name", .enabled = editable},
               Dropdown{.key = "budget-details-control", .value = control_, .options = _budgetControlOptions(),
                        .onChanged = [this](const std::optional<std::string>& value) {
                          if (!value) return;
                          setState([&] { control_ = *value; });
                        },
                        .label = "When an expense would go over budget", .enabled = editable},
               TextField{.key = "budget-details-notes", .controller = &notes_, .label = "Notes and assumptions",
                         .multiline = true, .minLines = 2, .maxLines = 5}};
  // Used by both the Save button and the dialog body, so the guard sits inside it and not only in
  // the button's enabled flag. Name and notes are trimmed here, before the edit reaches the
  // caller.
  const auto save = [this] {
    if (saving_ || !props().save) return;
    BudgetDetailsEdit edit{trimText(name_.text()), control_, trimText(notes_.text())};
    // No failure callback is passed, unlike in the line dialog; the message shown here comes from
    // failure_, through the notice handed to the dialog body below.
    spawnFor(*this, saveWhileOpen(props().save, std::move(edit), true), "budget details");
  };
  Nodes actions{Button{.key = "budget-details-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                       .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                Button{.key = "budget-details-save", .label = "Save", .onPressed = save, .enabled = !saving_, .loading = saving_}};
  return Box{.maxWidth = 440.0,
                  .child = formDialogBody(context, "", "Budget details",
                                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                                          std::move(actions), failureNotice(context, "budget-details-failure", failure_), save)};
}

async::Task<bool> showBudgetDetailsDialog(BuildContext& context, BudgetPlan plan, BudgetDetailsSave save) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = 440.0};
  BudgetDetailsProps props{.plan = std::move(plan), .save = std::move(save)};
  OverlayBuilder builder = withOpenerScopes(context, [props](BuildContext&) -> Node {
    return view<_BudgetDetailsDialog>(props, Key("budget-details-dialog"));
  });
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

// Asks for a reason and sends it from within the dialog through `save`. An empty reason is refused
// with the message set here, so the caller's function does not have to check for one.
async::Task<bool> _askReason(BuildContext& context, std::string title, std::string label, SaveOf<std::string> save) {
  ReasonDialogProps props{.title = std::move(title), .fieldKey = "budget-reason", .fieldLabel = std::move(label),
                          .backKey = "budget-reason-cancel", .backLabel = "Cancel", .confirmKey = "budget-reason-continue",
                          .confirmLabel = "Continue", .failureKey = "budget-reason-failure", .empty = EmptyReason::refused,
                          .emptyError = "A reason is needed.", .minLines = 2, .maxLines = 4, .autofocus = true, .send = std::move(save)};
  const ReasonDialogOptions options{.maxWidth = 460.0, .key = "budget-reason-dialog"};
  co_return co_await askReasonAndSend(context, std::move(props), options);
}

// Asks a yes-or-no question and answers true only for the confirm button; Cancel and closing the
// popup in another way both come back as false, so a caller acts on nothing but a clear yes.
async::Task<bool> _confirmBudget(BuildContext& context, std::string title, std::string text, std::string confirmLabel,
                                 bool destructive) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = 480.0};
  OverlayBuilder builder = [title, text, confirmLabel, destructive](BuildContext&) -> Node {
    // The inner Builder supplies a context that lies inside the popup, and the buttons close the
    // popup through it. The texts are captured by value, as the builders run after this function
    // has handed them on.
    return Builder{.builder = [=](BuildContext& c) -> Node {
      Button confirm{.key = "budget-confirm-ok", .label = confirmLabel, .onPressed = [&c] { closePopup(c, true); }};
      if (destructive) {
        confirm.background = kRed;
        confirm.foreground = Color::argb(0xFFFFFFFF);
      }
      // Without an explanatory text, as when a draft is deleted, the dialog gets an empty node in
      // place of an empty line of text.
      return AlertDialog{.key = "budget-confirm", .title = title, .content = text.empty() ? Node{} : Node(Text{.text = text}),
                         .actions = {Button{.key = "budget-confirm-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                            .onPressed = [&c] { closePopup(c, false); }},
                                     confirm}};
    }};
  };
  const auto answer = co_await showResponsiveDialog<bool>(context, options, std::move(builder));
  co_return answer.value_or(false);
}

}  // namespace accounting

/*
 * Shows an account's statement lines, lets each be matched or undone, and takes in statement
 * files. The list comes from a watched provider, and lines changed here are laid over it from
 * readBack_ until the whole statement is read again. A press on a line leads through matchLine, or
 * straight, to runGuarded, which holds busy_, sends the write under a key, reads back what changed
 * and reports the outcome. Coroutines take their lifetime token, and whatever they need after
 * closing, before the first await, then test the token before touching members again.
 */
#include "screens/accounting/bank_statement_dialog.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "core/utils/client_keys.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "core/utils/text_values.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scroll.hpp"

using namespace ui;

namespace accounting {

namespace {

// The 20 of padding on each side lies inside this width, so the list gets at most 560, which is
// above kNarrowRow: the two-line row is the one seen at full size.
constexpr double kContentWidth = 600;
constexpr double kLinesHeight = 420;
// Row heights are fixed for the list, so a row's texts must fit them. At 60 the 420 of list height
// shows 7 rows, at 92 about four and a half.
constexpr double kRowExtent = 60;
// Below this width a line's amount moves under its date, and its description may take two lines.
constexpr double kNarrowRow = 480;
constexpr double kNarrowRowExtent = 92;

// A given messenger wins; without one the host is looked up from the context, which therefore must
// still be mounted.
void showOn(const std::optional<SnackBarMessenger>& messages, BuildContext& context, SnackBar bar) {
  if (messages) {
    messages->show(std::move(bar));
  } else {
    windowSnackBars(context).show(std::move(bar));
  }
}

}  // namespace

std::string _candidateAmount(const LedgerCandidate& candidate) {
  const std::string money = PriceFormatter::format(candidate.amount);
  // Zero gets no sign: the plus is added for amounts strictly above it.
  return candidate.amount > 0 ? "+" + money : money;
}

std::string _candidateTitle(const LedgerCandidate& candidate) {
  return candidate.memo.empty() ? candidate.entryNumber : candidate.memo;
}

std::string _candidateSubtitle(const LedgerCandidate& candidate) {
  return formatLocalMediumDate(candidate.date) + " · " + candidate.entryNumber;
}

std::string _statementLineSubtitle(const BankStatementEntry& line) {
  std::vector<std::string> parts{formatLocalMediumDate(line.transactionDate), line.reference};
  // A reconciled line without an entry number gets no "Matched" part, so the subtitle does not end
  // in a bare word.
  if (line.isReconciled && !line.matchedJournalEntry.empty()) parts.push_back("Matched " + line.matchedJournalEntry);
  return joinNonEmpty(parts, " · ");
}

std::vector<std::string> _statementImportLines(const StatementImportResult& result) {
  std::vector<std::string> lines{countText(static_cast<double>(result.imported), "new transaction") + " added",
                                 std::to_string(result.matched) + " matched to your accounts automatically"};
  // Left out at zero. One duplicate reads "1 was already imported and skipped", three read "3 were
  // already imported and skipped".
  if (result.duplicates > 0) {
    lines.push_back(std::to_string(result.duplicates) + (result.duplicates == 1 ? " was" : " were") + " already imported and skipped");
  }
  if (!result.problems.empty()) {
    lines.push_back("Some rows could not be read:");
    // At most five problems are listed to keep the summary short: with 8 unreadable rows the first
    // five show and the other three are not mentioned.
    for (std::size_t i = 0; i < result.problems.size() && i < 5; ++i) lines.push_back(result.problems[i]);
  }
  return lines;
}

// ---- the dialog ----

void BankStatementDialog::dispose() {
  // Lines read back one by one stood in for the listed ones: the next opening reads the statement whole.
  if (changed_ && providers_) providers_->invalidate(bankStatementLinesProvider(props().account.id));
}

void BankStatementDialog::show(SnackBar bar) { showOn(props().messages, context(), std::move(bar)); }

// The message stays under the list until the next runGuarded starts and clears it; a later failure
// replaces it.
void BankStatementDialog::fail(std::string message) {
  setState([&] { failure_ = std::move(message); });
}


// The text names the write, so the same text asks for the key of the same logical write;
// runGuarded settles it under that text.
std::string BankStatementDialog::keyFor(const std::string& write) { return keys_.attempt(write); }

Node BankStatementDialog::build(BuildContext& context) {
  // Kept for dispose, which invalidates the provider through this pointer instead of looking the
  // container up while the view is going away.
  providers_ = &container();
  const Theme& theme = context.theme();
  const AccountingBankAccount& account = props().account;
  Node controls = Wrap{
      .spacing = 8,
      .runSpacing = 8,
      .crossAxisAlignment = CrossAxisAlignment::center,
      .children = {Chip{.key = "bank-statement-unmatched",
                        .label = "Not matched yet",
                        .selected = unmatchedOnly_,
                        .onPressed = [this] { setState([&] { unmatchedOnly_ = !unmatchedOnly_; }); }},
                   Button{.key = "bank-statement-auto-match",
                          .label = "Auto-match",
                          .icon = "auto_fix_high",
                          .variant = ButtonVariant::outlined,
                          .onPressed =
                              [this] {
                                // The button is disabled while busy, but a press may arrive before
                                // the rebuild that disables it, so the flag is tested again here.
                                if (busy_) return;
                                spawnFor(*this, runGuarded(Work::autoMatch, 0, 0, "Auto-match finished"), "auto-match");
                              },
                          .enabled = !busy_},
                   Button{.key = "bank-statement-import",
                          .label = "Import",
                          .icon = "upload",
                          .variant = ButtonVariant::outlined,
                          .onPressed = [this] { spawnFor(*this, importStatement(), "statement import"); },
                          .enabled = !busy_}}};
  Nodes children{Text{.text = account.name + " — statement", .style = theme.text.titleMedium.merge({.weight = 700}),
                      .maxLines = 2, .ellipsis = true},
                 std::move(controls), SizedBox{.height = kLinesHeight, .child = linesArea(context)}};
  // Placed between the list and Close, so a failure is read where the action was taken.
  if (failure_) children.push_back(dialogFailure(theme, "bank-statement-error", *failure_));
  children.push_back(Row{.mainAxisAlignment = MainAxisAlignment::end,
                     .children = {Button{.key = "bank-statement-close", .label = "Close", .variant = ButtonVariant::text,
                                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy_}}});
  // Held while a match, an unmatch or an import is on its way: what came of it is said here.
  return heldWhileSaving(busy_, Dialog{.child = SizedBox{.width = kContentWidth,
                                                         .child = Box{.padding = EdgeInsets::all(20),
                                                                      .child = Column{.gap = 12,
                                                                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                      .mainAxisSize = MainAxisSize::min,
                                                                                      .children = std::move(children)}}}});
}

Node BankStatementDialog::linesArea(BuildContext& context) {
  // Watching ties the dialog to the provider: an invalidation from runGuarded or from an import
  // brings the fresh lines here through a rebuild.
  const auto& lines = watch(bankStatementLinesProvider(props().account.id));
  const std::vector<BankStatementEntry>* listed = lines.valueOrNull();
  // The error and the spinner appear just when there is no list to show; lines that are at hand
  // take precedence over an error.
  if (!listed) {
    if (lines.hasError()) {
      return Center{.child = Text{.text = _accountingError(lines.error()), .style = {.color = kRed}, .maxLines = 3}};
    }
    return Center{.child = CircularProgress{}};
  }
  // The lines to show, each as read back after a change of this dialog when it was.
  auto shown = std::make_shared<std::vector<BankStatementEntry>>();
  shown->reserve(listed->size());
  for (const auto& line : *listed) {
    // A line read back after a write replaces its listed copy by id and keeps its place in the
    // order.
    const auto back = readBack_.find(line.id);
    const BankStatementEntry& current = back == readBack_.end() ? line : back->second;
    // The filter tests the line as read back, not as listed. With the filter on, a line just
    // matched by hand drops out of the list at the next build although the provider's copy still
    // says it is unmatched.
    if (unmatchedOnly_ && current.isReconciled) continue;
    shown->push_back(current);
  }
  if (shown->empty()) {
    return Center{.child = Text{.key = "bank-statement-empty", .text = "Everything on the statement is matched",
                                .style = {.color = _mutedColor(context.theme())}}};
  }
  // The layout and item builders run after this method has returned, so they share ownership of
  // the filtered lines instead of referring to a local. Each build makes its own vector, so a list
  // still on screen keeps its rows unchanged.
  return LayoutBuilder{.builder = [this, shown](BuildContext&, const Constraints& c) -> Node {
    // Decided from the width the list really gets, not the window's: 479 is narrow, 480 is not.
    // Row content and row height both follow this one flag and must stay in step.
    const bool narrow = c.maxWidth < kNarrowRow;
    return LazyList{.key = "bank-statement-lines",
                    .itemCount = static_cast<int>(shown->size()),
                    .itemBuilder = [this, shown, narrow](BuildContext& itemContext, int index) {
                      return lineRow(itemContext, (*shown)[static_cast<std::size_t>(index)], narrow);
                    },
                    .itemExtent = narrow ? kNarrowRowExtent : kRowExtent};
  }};
}

Node BankStatementDialog::lineRow(BuildContext& context, const BankStatementEntry& line, bool narrow) {
  const Theme& theme = context.theme();
  const std::string id = std::to_string(line.id);
  const bool matched = line.isReconciled;
  // The key carries the action as well as the id, so "Match" and "Undo" on one line are distinct
  // buttons.
  Node action = Button{.key = (matched ? "bank-statement-undo-" : "bank-statement-match-") + id,
                       .label = matched ? "Undo" : "Match",
                       .variant = ButtonVariant::text,
                       .onPressed =
                           [this, line] {
                             // The closure holds its own copy of the line, so the press acts on
                             // the state that was drawn, even if the list has been rebuilt since.
                             if (busy_) return;
                             if (line.isReconciled) {
                               spawnFor(*this, runGuarded(Work::unmatch, line.id, 0, "Unmatched"), "unmatch");
                             } else {
                               spawnFor(*this, matchLine(line), "match");
                             }
                           },
                       .enabled = !busy_};
  // Money out is red; zero counts with money in and is green.
  Node amount = Text{.text = PriceFormatter::format(line.amount),
                     .style = {.weight = 700, .color = line.amount < 0 ? kRed : kGreen}};
  Nodes texts{Text{.text = line.description, .style = {.color = _textColor(theme)}, .maxLines = narrow ? 2 : 1,
                   .ellipsis = true},
              Text{.text = _statementLineSubtitle(line), .style = {.size = 12, .color = _mutedColor(theme)},
                   .maxLines = 1, .ellipsis = true}};
  Nodes parts{Icon{.name = matched ? "check_circle" : "radio_button_unchecked", .size = 20,
                   .color = matched ? kGreen : kAmber}};
  // The amount is moved into exactly one place: under the texts when narrow, or beside them before
  // the button when wide. Both tests read the same flag, so it cannot be moved twice.
  if (narrow) texts.push_back(std::move(amount));
  parts.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}});
  if (!narrow) parts.push_back(std::move(amount));
  parts.push_back(std::move(action));
  return Box{.key = "bank-statement-line-" + id,
             .padding = EdgeInsets::symmetric(4, 4),
             .border = {.color = _borderColor(theme), .width = 0.5},
             .child = Row{.gap = 10, .children = std::move(parts)}};
}

// Loads the ledger lines that could fit, lets the user pick one and hands the pair to runGuarded.
// The statement line is taken by value, because the coroutine goes on after the row that started
// it may have been rebuilt.
async::Task<void> BankStatementDialog::matchLine(BankStatementEntry line) {
  // One picker at a time: a second press while the candidates load does nothing.
  if (picking_) co_return;
  // Set before the first await, so that a second press already finds it.
  picking_ = true;
  const auto alive = lifetime();
  auto repository = read(accountingRepositoryProvider);
  std::vector<LedgerCandidate> candidates;
  std::exception_ptr failure;
  try {
    candidates = co_await repository->getLedgerCandidates(line.id);
  } catch (...) {
    // The exception is kept and dealt with after the handler, so that success and failure both
    // pass the lifetime test before any member is touched.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // Covers the loading alone: it is released on failure too, and before the picker opens, so
  // cancelling the picker leaves nothing to reset.
  picking_ = false;
  if (failure) {
    fail(_accountingError(failure));
    co_return;
  }
  // The builder owns a copy of the candidates, since it may run again while the picker is open.
  // The coroutine keeps its own in the same order, so an index means the same candidate in both.
  auto builder = withOpenerScopes(context(), [candidates](BuildContext& pickerContext) -> Node {
    const Theme& theme = pickerContext.theme();
    Node body;
    if (candidates.empty()) {
      body = Text{.key = "bank-statement-no-candidates",
                  .text = "Nothing in your accounts has this amount around this date. Record the transaction first "
                          "(for example an expense or a deposit), then match it.",
                  .style = {.color = _textColor(theme)}};
    } else {
      Nodes rows;
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        // A row answers with its position, not an id: tapping the third row closes the picker with
        // 2, which is looked up below.
        rows.push_back(Tappable{
            .key = "bank-statement-candidate-" + std::to_string(i),
            .onTap = [&pickerContext, i] { closePopup(pickerContext, static_cast<int>(i)); },
            .label = _candidateTitle(candidate),
            .child = Box{.padding = EdgeInsets::symmetric(6, 8),
                         .child = Row{.gap = 10,
                                      .children = {Expanded{.child = Column{
                                                                .gap = 2,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = _candidateTitle(candidate),
                                                                                  .style = {.color = _textColor(theme)},
                                                                                  .maxLines = 1, .ellipsis = true},
                                                                             Text{.text = _candidateSubtitle(candidate),
                                                                                  .style = {.size = 12, .color = _mutedColor(theme)},
                                                                                  .maxLines = 1}}}},
                                                   Text{.text = _candidateAmount(candidate),
                                                        .style = {.weight = 700, .color = _textColor(theme)}}}}}});
      }
      body = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = std::move(rows)};
    }
    return AlertDialog{.title = "Match to a recorded transaction",
                       .content = SizedBox{.width = 460.0, .child = Scroll{.child = std::move(body)}},
                       .actions = {Button{.key = "bank-statement-picker-cancel", .label = "Cancel",
                                          .variant = ButtonVariant::text,
                                          .onPressed = [&pickerContext] { closePopup(pickerContext); }}}};
  });
  DialogOptions options{.width = 500.0};
  const std::optional<int> chosen = co_await showDialog<int>(context(), options, builder);
  // Ends quietly when the dialog has gone or the picker closed without a choice. The range test
  // guards the lookup below: with 3 candidates, 0 to 2 pass.
  if (!alive || !chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= candidates.size()) co_return;
  // Other work may have started while the picker was awaited, so the flag is tested again.
  if (busy_) co_return;
  const std::int64_t journalLine = candidates[static_cast<std::size_t>(*chosen)].journalLineId;
  co_await runGuarded(Work::match, line.id, journalLine, "Matched");
}

// Runs one write from start to finish: marks the dialog busy, sends the write, reads back the
// changed line, settles the key, updates the list and reports. Auto-match passes 0 for both ids,
// which are then not used; an undo passes 0 for the journal line.
async::Task<void> BankStatementDialog::runGuarded(Work work, std::int64_t lineId, std::int64_t journalLineId,
                                                  std::string success) {
  if (busy_) co_return;
  const auto alive = lifetime();
  // The flag goes up before the first await, so no second write gets past the test above. The
  // previous failure is cleared so that it is not taken for this attempt's result.
  setState([&] {
    busy_ = true;
    failure_.reset();
  });
  // Repository, container and account id are fetched now because the dialog may be gone when the
  // server answers.
  auto repository = read(accountingRepositoryProvider);
  auto& providers = container();
  const std::int64_t accountId = props().account.id;
  const std::string write = work == Work::match     ? "match-" + std::to_string(lineId) + "-" + std::to_string(journalLineId)
                            : work == Work::unmatch ? "unmatch-" + std::to_string(lineId)
                                                    : std::string("auto-match");
  const std::string key = keyFor(write);
  std::exception_ptr failure;
  try {
    switch (work) {
      case Work::match: co_await repository->matchStatementLine(lineId, journalLineId, key); break;
      case Work::unmatch: co_await repository->unmatchStatementLine(lineId, key); break;
      case Work::autoMatch: co_await repository->autoMatchStatement(accountId, key); break;
    }
  } catch (...) {
    // C++ does not allow co_await inside a handler, so the exception is stored and the read-back
    // below happens outside it.
    failure = std::current_exception();
  }
  // A write whose answer never came may have changed the line, and one refused as a conflict met a line that had
  // moved on: it is read again as after one that went through.
  const bool mayHaveChanged = !failure || failureLeavesPageStale(failure);
  std::optional<BankStatementEntry> changed;
  if (mayHaveChanged && work != Work::autoMatch) {
    // Only the line that changed is read again; the whole statement when that read fails.
    try {
      changed = co_await repository->getStatementLine(lineId);
    } catch (...) {
      // A failed read-back does not turn the write into a failure; the empty result leads to
      // reading the whole statement again.
      changed.reset();
    }
  }
  if (!alive) {
    // With the dialog gone, its members are out of reach. The provider is still invalidated
    // through the reference taken earlier, so the next opening does not show the old state.
    if (mayHaveChanged) providers.invalidate(bankStatementLinesProvider(accountId));
    co_return;
  }
  // Settled under the same text the key was taken with, with the outcome telling whether the write
  // was recorded, so this must run for failures as well.
  keys_.settle(write, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
  if (mayHaveChanged) {
    // The answer is used when it is for the line that was asked for. Auto-match, a failed
    // read-back and an answer with another id all take the other branch.
    if (changed && changed->id == lineId) {
      setState([&] {
        readBack_[lineId] = std::move(*changed);
        // The provider's list is now behind readBack_; dispose uses this flag to have it read
        // again.
        changed_ = true;
      });
    } else {
      // The whole statement is being read again, so single lines read earlier must not cover the
      // fresh ones, and dispose has nothing left to invalidate.
      readBack_.clear();
      changed_ = false;
      providers.invalidate(bankStatementLinesProvider(accountId));
    }
  }
  if (failure) {
    // A failed write keeps its message inside the dialog, while a success goes to the snack bars.
    fail(_accountingWriteError(failure));
  } else {
    show(AppSnackBar::success(success));
  }
  // Lowered last, after both success and failure, so the buttons come back once the list and the
  // message are up to date.
  setState([&] { busy_ = false; });
}

// ---- opening and importing ----

async::Task<void> showBankStatementDialog(StatefulView& opener, AccountingBankAccount account) {
  // The messenger is taken from the opener's context, before the dialog exists, so messages reach
  // the window's snack bars.
  BankStatementDialogProps props{.account = std::move(account), .messages = windowSnackBars(opener.context())};
  auto builder = withOpenerScopes(opener.context(), [props](BuildContext&) -> Node {
    return view<BankStatementDialog>(props, "bank-statement-dialog");
  });
  ResponsiveDialogOptions options{.desktopMaxWidth = 680.0};
  co_await showResponsiveDialog(opener.context(), options, builder);
}

async::Task<void> BankStatementDialog::importStatement() {
  if (importing_) co_return;
  // Turns away a second press while the file chooser or the upload is still open. It is lowered
  // after the await if the dialog is still there.
  importing_ = true;
  const auto alive = lifetime();
  // Resolved before the import starts, as the dialog's context may be gone by the time a message
  // is due.
  const SnackBarMessenger messages = props().messages.value_or(windowSnackBars(context()));
  co_await _importBankStatement(*this, props().account, messages);
  if (!alive) co_return;
  importing_ = false;
}

// Works for any opener, so it keeps nothing in the dialog. The account and the messenger are held
// by value: a failure can be shown even after the opener has closed, whereas the summary needs the
// opener's context.
async::Task<void> _importBankStatement(StatefulView& opener, AccountingBankAccount account, SnackBarMessenger messages) {
  const auto alive = opener.lifetime();
  auto& providers = containerOf(opener.context());
  auto repository = providers.read(accountingRepositoryProvider);
  OpenFileOptions options{.typeGroups = {{.label = "Bank statement", .extensions = {"csv", "txt"}}}};
  std::optional<std::string> path;
  std::string name;
  StatementImportResult result;
  std::exception_ptr failure;
  try {
    path = co_await FileDialogs::openFile(options);
    // A cancelled chooser, or an opener closed meanwhile, ends here before anything is read or
    // sent.
    if (!path || !alive) co_return;
    name = importFileName(*path);
    std::string bytes = co_await readImportFileOffLoop(*path);
    result = co_await repository->importBankStatement(account.id, std::move(bytes), name);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    messages.show(AppSnackBar::error(_accountingWriteError(failure)));
    // The statement may have been imported: the lines are read again.
    if (failureLeavesPageStale(failure)) providers.invalidate(bankStatementLinesProvider);
    co_return;
  }
  // Comes before the lifetime test, because the import is recorded whether or not the opener is
  // still open. No account is named, so the lines of every account are read again.
  providers.invalidate(bankStatementLinesProvider);
  if (!alive) co_return;
  const std::vector<std::string> lines = _statementImportLines(result);
  // The lines are captured by value, so the builder can run again without relying on this
  // coroutine's result.
  auto builder = [lines](BuildContext& summaryContext) -> Node {
    Nodes texts;
    for (const auto& line : lines) texts.push_back(Text{.text = line});
    return AlertDialog{.title = "Statement imported",
                       .content = Scroll{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                       .actions = {Button{.key = "bank-statement-import-done", .label = "Done",
                                          .onPressed = [&summaryContext] { closePopup(summaryContext); }}}};
  };
  DialogOptions summary{.maxWidth = 480};
  co_await showDialog(opener.context(), summary, builder);
}

}  // namespace accounting

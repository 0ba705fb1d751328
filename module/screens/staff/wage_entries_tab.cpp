/*
 * Lists wage entries under a stage filter and moves them on by sending a draft for approval,
 * approving the ticked ones or paying them. `build` watches the entries and `listView` narrows
 * them by `filter_`, while `wageSelection` splits the ticked rows into those to approve and those
 * to pay. The three actions end in `_run`, which holds `busy_` while the call is out, invalidates
 * the providers and words the result. Payment takes a longer path through a dialog and `_payWith`,
 * where `payKey_` must be settled for the previous attempt before another payment goes out. Code
 * that resumes after an await checks the lifetime token before it touches the tab.
 */
#include "screens/staff/wage_entries_tab.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/staff/payroll/wage_dialog.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

namespace {

// Serves both as the snack bar's warning and as the text handed back to an open dialog.
constexpr const char* kWageOutcomeUnknown = "The server did not confirm the change - the list was reloaded to show where it stands";

// The nouns bring their own leading space: 1 with " entry" gives "1 entry", and 0 takes the
// plural, "0 entries".
std::string wageCount(std::size_t count, const char* singular, const char* plural) {
  return std::to_string(count) + (count == 1 ? singular : plural);
}

// The payment itself, settling its key with what became of the attempt.
async::Task<bool> wageEntriesPaid(std::shared_ptr<StaffRepository> repository, std::vector<std::int64_t> ids, WagePayment payment,
                                  std::string key, WriteKey* keys, async::LifetimeToken alive) {
  try {
    const bool confirmed = co_await repository->markWageEntriesPaid(std::move(ids), payment.method, payment.reference, payment.notes, key);
    // `keys` points into the tab, so it may be used only while the tab lives. An answer that does
    // not confirm counts as unknown, not as a refusal, which leaves the next attempt to find out
    // what happened.
    if (alive.alive()) keys->settle(confirmed ? WriteOutcome::recorded : WriteOutcome::unknown);
    co_return confirmed;
  } catch (...) {
    if (alive.alive()) keys->settle(writeOutcomeOf(std::current_exception()));
    // Thrown on so that `_run` can word the failure and decide whether the list must be read
    // again; settling the key does not handle the error.
    throw;
  }
}

void wageEntriesChanged(state::Container& providers) {
  providers.invalidate(wageEntriesProvider);
  providers.invalidate(staffDashboardProvider);
}

}  // namespace

// The first of each pair is the code kept in `filter_` and tested by `wageEntryShown`, the second
// the chip's label. A code added here without a branch there would show every entry.
const std::vector<std::pair<std::string, std::string>>& wageStageFilters() {
  static const std::vector<std::pair<std::string, std::string>> filters{
      {"open", "To approve"}, {"approved", "Approved, unpaid"}, {"paid", "Paid"}, {"all", "All"}};
  return filters;
}

bool wageEntryShown(const StaffWageEntry& entry, std::string_view filter) {
  if (filter == "open") return entry.isPendingApproval();
  if (filter == "approved") return entry.status == "approved";
  if (filter == "paid") return entry.status == "paid";
  // "all" has no test of its own: it and any unknown code end here.
  return true;
}

// The same two stages that `wageSelection` sorts by, so a row can be ticked only if the action bar
// has something to do with it.
bool wageEntryActionable(const StaffWageEntry& entry) { return entry.isPendingApproval() || entry.status == "approved"; }

// Goes through the rows shown, not the ticked ids, so a ticked entry that has left the list is
// dropped and the stage is read from the entry as it is now. The ids come out in list order.
WageSelection wageSelection(const std::vector<StaffWageEntry>& shown, const std::set<std::int64_t>& selected) {
  WageSelection selection;
  for (const StaffWageEntry& entry : shown) {
    if (!selected.contains(entry.id)) continue;
    if (entry.isPendingApproval()) selection.pending.push_back(entry.id);
    if (entry.status == "approved") selection.approved.push_back(entry.id);
  }
  return selection;
}

// Joins name, date, wage type and measures with " - ". Measures that are zero are left out; with
// quantity, hours and rate all zero the last part is blank and goes too.
std::string wageEntryDetail(const StaffWageEntry& entry) {
  std::vector<std::string> measures;
  if (entry.quantity > 0) {
    measures.push_back(formatWholeOrTwoDecimals(entry.quantity) + " " + wageQuantityUnit(entry.quantity, entry.unitLabel));
  }
  if (entry.hours > 0) measures.push_back(PriceFormatter::formatWithoutSymbol(entry.hours, 1) + " h");
  if (entry.rate > 0) measures.push_back("@ " + hrMoney(entry.rate));
  std::vector<std::string> parts{entry.staffName, entry.workDate.empty() ? std::string() : isoDateAsText(entry.workDate),
                                 codeTitle(entry.wageType), fmt::format("{}", fmt::join(measures, " "))};
  // Without this a missing date would leave two separators in a row: name, blank, type now reads
  // "name - type".
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return fmt::format("{}", fmt::join(parts, " - "));
}

// Runs one write and returns nothing on success, else the text to show. With `inDialog` a failure
// or an unconfirmed answer is only returned, for the dialog to show; otherwise it also goes to a
// snack bar. Nothing is returned either once the tab has gone, whatever the outcome.
async::Task<std::optional<std::string>> WageEntriesTab::_run(async::Task<bool> call, std::string success, bool inDialog) {
  const auto alive = lifetime();
  // Taken before the await because the providers are invalidated afterwards even if the tab has
  // closed meanwhile.
  state::Container& providers = container();
  setState([&] { busy_ = true; });
  std::optional<std::string> failure;
  bool confirmed = false;
  bool stale = false;
  try {
    confirmed = co_await std::move(call);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    stale = failureLeavesPageStale(std::current_exception());
  }
  // A step whose answer was lost may have been taken, or the entries moved on meanwhile: they are read again.
  if (!failure || stale) wageEntriesChanged(providers);
  // Comes after the invalidation, which concerns more than this tab, and before the first use of
  // the tab's own state.
  if (!alive.alive()) co_return std::nullopt;
  setState([&] {
    busy_ = false;
    // A failure keeps the ticks so the same entries can be tried again. An unconfirmed answer
    // clears them, as the entries may have changed stage.
    if (!failure) selected_.clear();
  });
  if (failure) {
    if (!inDialog) AppSnackBar::showError(context(), *failure);
    co_return failure;
  }
  if (!confirmed) {
    if (!inDialog) AppSnackBar::showWarning(context(), kWageOutcomeUnknown);
    co_return std::string(kWageOutcomeUnknown);
  }
  AppSnackBar::showSuccess(context(), std::move(success));
  co_return std::nullopt;
}

async::Task<void> WageEntriesTab::_submit(std::int64_t id) {
  if (busy_) co_return;
  auto repository = read(staffRepositoryProvider);
  co_await _run(repository->submitWageEntry(id), "Sent for approval");
}

async::Task<void> WageEntriesTab::_approve(std::vector<std::int64_t> ids) {
  if (busy_ || ids.empty()) co_return;
  auto repository = read(staffRepositoryProvider);
  // Counted before the ids are moved into the call, since the message needs the number afterwards.
  const std::size_t count = ids.size();
  co_await _run(repository->approveWageEntries(std::move(ids)),
                fmt::format("Approved {} - they will be on the next payslip", count));
}

async::Task<void> WageEntriesTab::_pay(std::vector<std::int64_t> ids) {
  if (busy_ || ids.empty()) co_return;
  const auto alive = lifetime();
  const std::string title = "Pay " + wageCount(ids.size(), " wage entry", " wage entries") + " now";
  // Sent with the dialog open: a refusal or a lost answer is said inside it, with what was typed kept.
  SaveOf<WagePayment> pay = [this, alive, ids](WagePayment payment) -> async::Task<std::optional<std::string>> {
    // The dialog can submit more than once, and each submission starts from the ids ticked when it
    // opened; `_payWith` takes out those paid since.
    if (!alive.alive()) co_return std::nullopt;  // the tab has gone: the dialog goes with it
    co_return co_await _payWith(ids, std::move(payment));
  };
  co_await showWagePaymentDialog(context(), title, std::move(pay));
}

// Sends the payment under a key drawn from its content. If the previous attempt's outcome is open,
// the entries are read first to settle it, and only what is still unpaid is sent.
async::Task<std::optional<std::string>> WageEntriesTab::_payWith(std::vector<std::int64_t> ids, WagePayment payment) {
  const auto alive = lifetime();
  nlohmann::json content{{"wage_entry_ids", ids},
                         {"payment_method", payment.method},
                         {"payment_reference", payment.reference},
                         {"notes", payment.notes}};
  auto repository = read(staffRepositoryProvider);
  WriteKey::Attempt attempt = payKey_.attempt(content);
  if (attempt.readBackFirst) {
    // The last payment's outcome is not known: the entries' own stage says whether it was recorded.
    std::optional<bool> paid;
    // Holds every paid entry in the list, not just those of the last payment, because the ids
    // about to be sent may differ from the ones sent then.
    std::set<std::int64_t> paidNow;
    // `value()` throws on JSON that is not an object, hence the test before it.
    const nlohmann::json last = payKey_.content().is_object() ? payKey_.content().value("wage_entry_ids", nlohmann::json::array())
                                                              : nlohmann::json::array();
    try {
      const std::vector<StaffWageEntry> entries = co_await repository->getWageEntries();
      std::size_t found = 0, done = 0;
      for (const StaffWageEntry& entry : entries) {
        if (entry.status == "paid") paidNow.insert(entry.id);
        if (std::find(last.begin(), last.end(), entry.id) == last.end()) continue;
        ++found;
        if (entry.status == "paid") ++done;
      }
      // With three entries found from the last payment, none paid means it was not recorded and
      // three paid means it was. One or two paid leaves `paid` empty, as does a failed read.
      if (done == 0) paid = false;
      if (found > 0 && done == found) paid = true;
    } catch (const std::exception&) {
    }
    if (!alive.alive()) co_return std::nullopt;
    // Undecided, so nothing is sent and the key stays unsettled: paying now could pay some entries
    // twice.
    if (!paid) co_return std::string(kCreateMayHaveBeenRecorded);
    payKey_.settle(*paid ? WriteOutcome::recorded : WriteOutcome::notRecorded);
    // Entries the last payment (or another device) paid meanwhile are not paid again, whatever the list
    // behind the dialog still showed of them.
    std::erase_if(ids, [&](std::int64_t id) { return paidNow.contains(id); });
    // All were paid already, so success is reported without another write, with the same reload
    // and cleared ticks as after a payment.
    if (ids.empty()) {
      wageEntriesChanged(container());
      setState([&] { selected_.clear(); });
      AppSnackBar::showSuccess(context(), "Marked as paid");
      co_return std::nullopt;
    }
    // The content must name what is really sent: from 4, 5 and 6 with 5 already paid, 4 and 6
    // remain. The attempt is drawn again because the earlier one belonged to the old content and
    // an unsettled key.
    content["wage_entry_ids"] = ids;
    attempt = payKey_.attempt(content);
  }
  co_return co_await _run(wageEntriesPaid(repository, std::move(ids), payment, attempt.key, &payKey_, alive), "Marked as paid", true);
}

ui::Node WageEntriesTab::row(ui::BuildContext& context, const StaffWageEntry& entry) {
  using namespace ui;
  const Theme& theme = context.theme();
  const std::string id = std::to_string(entry.id);
  const bool actionable = wageEntryActionable(entry);
  // The handlers run long after this call, when the entry referred to may be gone, so they capture
  // a copy of the id.
  const std::int64_t entryId = entry.id;
  Nodes cells;
  cells.push_back(Checkbox{.key = "wage-tick-" + id,
                           .value = selected_.contains(entry.id),
                           .onChanged = actionable ? std::function<void(bool)>([this, entryId](bool on) {
                             setState([&] {
                               if (on) {
                                 selected_.insert(entryId);
                               } else {
                                 selected_.erase(entryId);
                               }
                             });
                           })
                                                   : std::function<void(bool)>{},
                           .enabled = actionable});
  cells.push_back(Expanded{.child = Column{.gap = 2,
                                           .crossAxisAlignment = CrossAxisAlignment::start,
                                           .mainAxisSize = MainAxisSize::min,
                                           .children = {Text{.text = entry.displayTitle(), .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                        Text{.key = "wage-detail-" + id, .text = wageEntryDetail(entry),
                                                             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 2}}}});
  cells.push_back(Column{.gap = 4,
                         .crossAxisAlignment = CrossAxisAlignment::end,
                         .mainAxisSize = MainAxisSize::min,
                         .children = {Text{.key = "wage-amount-" + id, .text = hrMoney(entry.amount), .style = {.size = 14, .weight = 700}},
                                      StatusPill{.status = entry.status, .label = entry.statusDisplay}}});
  // Drafts are sent one at a time from their own row, not through the ticks and the action bar.
  if (entry.status == "draft") {
    cells.push_back(IconButton{.key = "wage-send-" + id, .icon = "send",
                               .onPressed = busy_ ? std::function<void()>{}
                                                  : std::function<void()>([this, entryId] { spawnFor(*this, _submit(entryId), "submit wage"); }),
                               .enabled = !busy_, .tooltip = "Send for approval"});
  }
  return Box{.key = "wage-" + id, .padding = EdgeInsets::symmetric(8, 0), .child = Row{.gap = 10, .children = std::move(cells)}};
}

ui::Node WageEntriesTab::listView(ui::BuildContext& context, const std::vector<StaffWageEntry>& entries) {
  using namespace ui;
  const Theme& theme = context.theme();
  std::vector<StaffWageEntry> shown;
  for (const StaffWageEntry& entry : entries) {
    if (wageEntryShown(entry, filter_)) shown.push_back(entry);
  }
  std::vector<std::int64_t> actionable;
  double total = 0;
  for (const StaffWageEntry& entry : shown) {
    // Sums all rows under the current filter, ticked or not.
    total += entry.amount;
    if (wageEntryActionable(entry)) actionable.push_back(entry.id);
  }
  Node trailing;
  if (!actionable.empty()) {
    const bool all = selected_.size() == actionable.size();
    trailing = Button{.key = "wage-select-all", .label = all ? "Clear selection" : "Select all", .variant = ButtonVariant::text,
                      .onPressed = [this, all, actionable] {
                        setState([&] { selected_ = all ? std::set<std::int64_t>{} : std::set<std::int64_t>(actionable.begin(), actionable.end()); });
                      }};
  }
  Nodes inside;
  const WageSelection selection = wageSelection(shown, selected_);
  if (!selection.pending.empty() || !selection.approved.empty()) {
    std::vector<ui::BarAction> actions;
    const auto pending = selection.pending;
    const auto approved = selection.approved;
    // `busy_` is read while building; `_run` changes it through `setState`, so the buttons are
    // rebuilt without a handler during a call and get it back afterwards.
    auto guarded = [this](std::function<void()> act) { return busy_ ? std::function<void()>{} : act; };
    if (!pending.empty()) {
      actions.push_back(ui::BarAction{.label = "Approve " + std::to_string(pending.size()), .icon = "check_circle",
                                      .onPressed = guarded([this, pending] { spawnFor(*this, _approve(pending), "approve wages"); }),
                                      .primary = true});
    }
    if (!approved.empty()) {
      // Only one button is primary. With 2 pending and 3 approved ticked, "Approve 2" is primary
      // and "Pay 3 now" plain; with approved ones alone, paying becomes primary.
      actions.push_back(ui::BarAction{.label = "Pay " + std::to_string(approved.size()) + " now", .icon = "price_check",
                                      .onPressed = guarded([this, approved] { spawnFor(*this, _pay(approved), "pay wages"); }),
                                      .primary = pending.empty()});
    }
    inside.push_back(ui::ActionBar{.key = "wage-actions", .actions = std::move(actions), .maxVisible = 3, .alignment = ui::BarAlignment::end});
  }
  if (busy_) inside.push_back(LinearProgress{.key = "wage-busy"});
  if (shown.empty()) {
    inside.push_back(Box{.key = "wages-none", .padding = EdgeInsets::all(24),
                         .child = Center{.child = Text{.text = "Nothing here.", .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) inside.push_back(Divider{.thickness = 1});
    inside.push_back(row(context, shown[i]));
  }
  Nodes rows;
  rows.push_back(ChoiceChipRow{.key = "wage-filters", .options = wageStageFilters(), .selected = filter_,
                               .onChanged = [this](const std::string& value) {
                                 setState([&] {
                                   filter_ = value;
                                   // Select all compares the number of ticks with the number of
                                   // actionable rows, so ticks carried over from another filter
                                   // would mislead it: 2 old ones against 2 new rows would read as
                                   // everything selected.
                                   selected_.clear();
                                 });
                               }});
  rows.push_back(SizedBox{.height = 12});
  rows.push_back(DetailSection{.key = "wage-section",
                               .title = wageCount(shown.size(), " entry", " entries"),
                               .subtitle = "Total " + hrMoney(total),
                               .trailing = std::move(trailing),
                               .child = Column{.gap = 0, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(inside)}});
  // The refresh handler captures the container and not the tab, so a reload that outlasts the tab
  // does not reach into it.
  state::Container* providers = &container();
  return WorkspaceRefreshIndicator{
      .onRefresh = [providers]() -> async::Task<void> { return staffValueReloaded(*providers, wageEntriesProvider); },
      .child = LazyList{.key = "wages-list",
                        .itemCount = int(rows.size()),
                        .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                        .estimatedExtent = 200,
                        .padding = hrTabPadding(context)}};
}

ui::Node WageEntriesTab::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& entries = watch(wageEntriesProvider);
  return entries.when(
      [&](const std::vector<StaffWageEntry>& list) -> Node { return listView(context, list); },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "wages-failed", .icon = "error_outline", .title = "Could not load wage entries",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "wages-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}

#include "screens/staff/payroll/pay_run_detail_screen.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/workbook_save.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/shown_failure.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/pay_run_dialogs.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "screens/staff/payroll/payroll_detail_frame.hpp"
#include "screens/staff/payroll/payslip_row.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"

namespace {

const ScreenRegistration<PayRunDetailScreen> kPayRunDetailScreen{
    ScreenModule::payroll,
    [](const ScreenRequest& request) { return ui::view<PayRunDetailScreen>(PayRunDetailProps{.id = request.id("payRunId").value_or(0)}); }};

std::optional<Date> payRunDetailDay(const std::optional<Timestamp>& at) {
  if (!at) return std::nullopt;
  return localDateOf(*at);
}

std::string payRunDetailLine(const PayRun& run) {
  std::vector<std::string> parts;
  parts.push_back(run.frequencyDisplay.empty() ? codeTitle(run.frequency) : run.frequencyDisplay);
  parts.push_back("Pay day " + hrDate(payRunDetailDay(run.payDate)));
  if (!run.approvedByName.empty()) parts.push_back("Approved by " + run.approvedByName);
  if (run.isPaid() && !run.paymentMethod.empty()) parts.push_back("Paid by " + codeTitle(run.paymentMethod));
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return fmt::format("{}", fmt::join(parts, " - "));
}

// A two-column table of labels and amounts; "-" without rows.
ui::Node payRunAmountTable(ui::BuildContext& context, const std::string& key, const std::vector<PayRunSummaryRow>& rows,
                           std::optional<ui::Color> amountColor = std::nullopt) {
  using namespace ui;
  const Theme& theme = context.theme();
  if (rows.empty()) return Text{.key = key, .text = "-", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}};
  Nodes lines;
  for (const PayRunSummaryRow& row : rows) {
    lines.push_back(Row{.gap = 12,
                        .children = {Expanded{.child = Text{.text = row.label, .style = {.size = 13, .color = theme.colors.onSurface}}},
                                     Text{.text = hrMoney(row.amount),
                                          .style = {.size = 13, .weight = 700, .color = amountColor.value_or(theme.colors.onSurface)}}}});
  }
  return Column{.key = key, .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(lines)};
}

// Waits for this run's next result; a failure is the page's to show.
async::Task<void> payRunDetailReloaded(state::Container& providers, std::int64_t id) {
  refreshPayroll(providers, id);
  co_await nextValueOf(providers, payRunDetailProvider(id));
}

// Every staff member the server lists, however many (see `StaffRepository::getAllStaff`).
async::Task<std::vector<StaffProfileListItem>> payRunAllStaff(std::shared_ptr<StaffRepository> repository) {
  co_return co_await repository->getAllStaff();
}

// After a change of run `id` failed: an action that may have been done, or that the server refused (perhaps
// as done already), leaves the shown run stale, so it is read again. One that never reached the server
// changed nothing.
void payRunFailureRead(state::Container& providers, const std::exception_ptr& failure, std::int64_t id) {
  if (writeOutcomeOf(failure) == WriteOutcome::unknown || serverAnsweredFailure(failure)) refreshPayroll(providers, id);
}

// "mark_paid" under the payment's key; the key learns the outcome while its page is open.
async::Task<PayRunActionResult> payRunMarkPaid(std::shared_ptr<PayrollRepository> repository, std::int64_t id,
                                               PayrollPayment paid, Date day, std::string key, WriteKey* keys,
                                               async::LifetimeToken alive) {
  try {
    PayRunActionResult result = co_await repository->markPaid(id, paid.notes, day, paid.method, paid.reference, key);
    if (alive.alive()) keys->settle(WriteOutcome::recorded);
    co_return result;
  } catch (...) {
    if (alive.alive()) keys->settle(writeOutcomeOf(std::current_exception()));
    throw;
  }
}

}  // namespace

void PayRunDetailScreen::initState() {
  tabListener_ = tabs_.addListener([this] {
    if (!tabs_.indexIsChanging()) setState();
  });
}

void PayRunDetailScreen::dispose() { tabs_.removeListener(tabListener_); }

ui::Node PayRunDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const std::int64_t id = props().id;
  const auto& detail = watch(payRunDetailProvider(id));
  const PayRunRights rights{.manage = watch(canProvider(AppAction::payrollManage)),
                            .approve = watch(canProvider(AppAction::payrollApprove))};
  std::string title = "Pay run";
  if (const PayRun* run = detail.valueOrNull(); run && !detail.hasError()) title = run->reference + " - " + run->name;
  state::Container* providers = &container();
  PayrollDetailFrame frame{
      .key = "pay-run",
      .title = title,
      .backTooltip = "Back to payroll",
      .failureTitle = "Could not load the pay run",
      .actions = {WorkspaceRefreshButton{.key = "pay-run-refresh", .icon = "refresh", .tooltip = "Refresh",
                                         .onPressed = [providers, id]() -> async::Task<void> { return payRunDetailReloaded(*providers, id); }}}};
  return payrollDetailFrame<PayRun>(context, detail, std::move(frame),
                                    [&](const PayRun& run) { return loaded(context, run, rights); });
}

// ---- the page ----

ui::Node PayRunDetailScreen::headerCard(ui::BuildContext& context, const PayRun& run, PayRunRights rights) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes extra;
  if (!run.isCancelled()) {
    extra.push_back(HrStepper{.key = "pay-run-stepper", .current = run.isPaid() ? 4 : run.stepIndex()});
  }
  if (run.autoApproved) {
    extra.push_back(Row{.key = "pay-run-auto-approved",
                        .gap = 8,
                        .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Icon{.name = "bolt", .size = 18, .color = tones::kBlue},
                                     Expanded{.child = Text{.text = "Approved automatically when submitted - your payroll workflow has "
                                                                    "auto-approval on. Turn it off in Settings > Workflows if a person "
                                                                    "should approve.",
                                                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}});
  }
  const PayRun shown = run;
  return payrollHeaderCard(
      context, {.key = "pay-run",
                .period = hrPeriod(payRunDetailDay(run.periodStart), payRunDetailDay(run.periodEnd)),
                .detailsKey = "pay-run-details",
                .details = payRunDetailLine(run),
                .status = run.status,
                .statusLabel = run.statusLabel(),
                .extra = std::move(extra),
                .busy = busy_,
                .actions = payrollBarActions(payRunActions(run, rights, busy_),
                                             [this, shown](PayRunAction action) { perform(shown, action); }),
                .maxVisible = 4});
}

ui::Node PayRunDetailScreen::loaded(ui::BuildContext& context, const PayRun& run, PayRunRights rights) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes top;
  top.push_back(headerCard(context, run, rights));
  top.push_back(SizedBox{.height = 14});
  top.push_back(KpiGrid{
      .key = "pay-run-figures",
      .items = {KpiTile{.label = "Employees", .value = std::to_string(run.staffCount), .icon = "groups", .color = theme.colors.primary},
                KpiTile{.label = "Gross pay", .value = hrMoney(run.grossTotal), .icon = "payments", .color = theme.colors.primary},
                KpiTile{.label = "Deductions", .value = hrMoney(run.deductionsTotal), .icon = "remove_circle_outline",
                        .color = tones::kAmber,
                        .hint = "PAYE " + hrMoney(run.payeTotal) + " - pension " + hrMoney(run.pensionEmployeeTotal)},
                KpiTile{.label = "Net pay", .value = hrMoney(run.netTotal), .icon = "account_balance_wallet", .color = tones::kGreen,
                        .hint = "Cost to business " + hrMoney(run.employerCostTotal)}},
      .columns = 4});
  top.push_back(SizedBox{.height = 14});
  top.push_back(CountedTabBar{.key = "pay-run-tabs", .controller = &tabs_,
                              .tabs = {CountedTab{.label = "Payslips", .icon = "receipt_long"}, CountedTab{.label = "Summary", .icon = "summarize"}}});
  Nodes rows = std::move(top);
  if (tabs_.index() == 0) {
    Nodes payslips = payslipsTab(context, run, rights);
    rows.insert(rows.end(), std::make_move_iterator(payslips.begin()), std::make_move_iterator(payslips.end()));
  } else {
    rows.push_back(summaryTab(context, run));
  }
  return LazyList{.key = "pay-run-list",
                  .itemCount = int(rows.size()),
                  .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                  .estimatedExtent = 80,
                  .padding = hrTabPadding(context)};
}

ui::Nodes PayRunDetailScreen::payslipsTab(ui::BuildContext& context, const PayRun& run, PayRunRights rights) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes rows{TextField{.key = "pay-run-search", .controller = &searchField_, .hint = "Search employee or department",
                       .prefixIcon = "search",
                       .onChanged = [this](const std::string& text) {
                         std::string key = payslipSearchKey(text);
                         if (key != search_) setState([&] { search_ = std::move(key); });
                       }},
             SizedBox{.height = 12}};
  const bool removable = payRunRowsRemovable(run, rights);
  const std::int64_t runId = run.id;
  bool any = false;
  for (const StaffPayrollPeriod& slip : run.payslips) {
    if (!payslipMatchesRunSearch(slip, search_)) continue;
    any = true;
    const std::int64_t slipId = slip.id;
    std::function<void()> remove;
    if (removable) {
      const std::string name = slip.displayName();
      remove = [this, runId, slipId, name] {
        auto repository = read(payrollRepositoryProvider);
        Request request = [repository, runId, slipId] { return repository->removePayslip(runId, slipId); };
        ui::spawnFor(*this, _run(std::move(request), name + " removed from this pay run"), "removing a payslip");
      };
    }
    rows.push_back(PayslipRow{.key = "payslip-" + std::to_string(slipId), .payslip = slip,
                              .onTap = [this, slipId] {
                                if (auto* router = routerOf(this->context())) async::spawn(router->push(payslipRoute(slipId)), "payslip page");
                              },
                              .onRemove = std::move(remove), .removeEnabled = !busy_});
  }
  if (!any) {
    rows.push_back(Box{.key = "pay-run-no-payslips", .padding = EdgeInsets::all(24),
                       .child = Center{.child = Text{.text = "No payslips.", .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}}});
  }
  return rows;
}

ui::Node PayRunDetailScreen::summaryTab(ui::BuildContext& context, const PayRun& run) {
  using namespace ui;
  const Theme& theme = context.theme();
  const PayRunSummary summary = payRunSummary(run.payslips);
  std::vector<PayRunSummaryRow> authorities{{"PAYE", run.payeTotal},
                                            {"Pension (employee + employer)", run.pensionEmployeeTotal + run.pensionEmployerTotal}};
  for (const PayRunSummaryRow& row : summary.employerCosts) authorities.push_back({row.label + " (on top of pay)", row.amount});
  Nodes departments;
  for (const PayRunDepartmentRow& department : summary.departments) {
    departments.push_back(Row{
        .gap = 12,
        .children = {Expanded{.child = Text{.text = fmt::format("{} ({})", department.name, department.count),
                                            .style = {.size = 13, .color = theme.colors.onSurface}}},
                     Text{.text = "Gross " + hrMoney(department.gross) + "\nNet " + hrMoney(department.net),
                          .style = {.size = 13, .weight = 600, .color = theme.colors.onSurface},
                          .align = TextAlign::end}}});
  }
  std::vector<Node> sections{
      DetailSection{.key = "summary-earnings", .title = "Earnings", .subtitle = "Total " + hrMoney(run.grossTotal),
                    .child = payRunAmountTable(context, "summary-earnings-rows", summary.earnings)},
      DetailSection{.key = "summary-deductions", .title = "Deductions", .subtitle = "Total " + hrMoney(run.deductionsTotal),
                    .child = payRunAmountTable(context, "summary-deductions-rows", summary.deductions, tones::kRed)},
      DetailSection{.key = "summary-authorities", .title = "To pay the authorities", .subtitle = "Remit by the due date after pay day",
                    .child = payRunAmountTable(context, "summary-authorities-rows", authorities)},
      DetailSection{.key = "summary-departments", .title = "By department",
                    .child = Column{.key = "summary-department-rows", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(departments)}}};
  return LayoutBuilder{.key = "pay-run-summary", .builder = [sections](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 1000;
    if (width > 900) {
      return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Row{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.child = sections[0]}, Expanded{.child = sections[1]}}},
                                 Row{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.child = sections[2]}, Expanded{.child = sections[3]}}}}};
    }
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = Nodes(sections.begin(), sections.end())};
  }};
}

// ---- the actions ----

void PayRunDetailScreen::perform(const PayRun& run, PayRunAction action) {
  auto repository = read(payrollRepositoryProvider);
  const std::int64_t id = run.id;
  auto runAs = [&](Request request, std::optional<std::string> success) {
    ui::spawnFor(*this, _run(std::move(request), std::move(success)), "pay run action");
  };
  switch (action) {
    case PayRunAction::submit:
      return runAs([repository, id] { return repository->submit(id); }, "Sent for approval");
    case PayRunAction::recalculate:
      return runAs([repository, id] { return repository->recompute(id); },
                   "Payslips recalculated with the latest hours, wages and settings");
    case PayRunAction::sendBack:
      return runAs([repository, id] { return repository->returnToDraft(id); }, "Back in draft for corrections");
    case PayRunAction::addEmployees:
      return ui::spawnFor(*this, _addEmployees(run), "adding employees");
    case PayRunAction::rename:
      return ui::spawnFor(*this, _rename(run), "renaming a pay run");
    case PayRunAction::recordPayment:
      return ui::spawnFor(*this, _recordPayment(run), "recording a payment");
    case PayRunAction::approve:
      return ui::spawnFor(*this,
                          _confirmThenRun("Approve " + run.name + "?",
                                          fmt::format("Approving records {} of pay as owed to {}, and PAYE and pension "
                                                      "as owed to the authorities.",
                                                      hrMoney(run.grossTotal), countText(run.staffCount, "employee")),
                                          "Approve", false, [repository, id] { return repository->approve(id); }, "Pay run approved"),
                          "approving a pay run");
    case PayRunAction::cancel:
      return ui::spawnFor(*this,
                          _confirmThenRun("Cancel " + run.name + "?",
                                          "Its payslips are removed so the employees can be paid for this period in a new pay run.",
                                          "Cancel pay run", true, [repository, id] { return repository->cancel(id); },
                                          "Pay run cancelled"),
                          "cancelling a pay run");
    case PayRunAction::emailPayslips:
      return ui::spawnFor(*this,
                          _confirmThenRun("Email payslips?",
                                          run.staffCount == 1 ? std::string("The employee gets their payslip as a PDF at the email on their profile.")
                                                             : fmt::format("Each of the {} employees gets their payslip as a PDF at the email on their "
                                                                           "profile.",
                                                                           run.staffCount),
                                          "Send", false, [repository, id] { return repository->emailPayslips(id); }, ""),
                          "emailing payslips");
    case PayRunAction::payrollRegister:
      return ui::spawnFor(*this, saveExcelFile(*this, [repository, id] { return repository->registerWorkbook(id); },
                                               payRunRegisterFileName(run)),
                          "payroll register");
    case PayRunAction::paymentSchedule:
      return ui::spawnFor(*this, saveExcelFile(*this, [repository, id] { return repository->paymentScheduleWorkbook(id); },
                                               payRunScheduleFileName(run)),
                          "payment schedule");
  }
}

async::Task<void> PayRunDetailScreen::_run(Request request, std::optional<std::string> success) {
  if (busy_) co_return;  // a second press while one runs
  const auto alive = lifetime();
  const std::int64_t id = props().id;
  setState([&] { busy_ = true; });
  std::optional<PayRunActionResult> result;
  std::exception_ptr failure;
  try {
    result = co_await request();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  if (failure) {
    setState([&] { busy_ = false; });
    _showFailure(failure, id);
    co_return;
  }
  refreshPayroll(container(), id);
  if (!result->skipped.empty()) {
    co_await showPayRunProblems(context(), *result);
    if (!alive.alive()) co_return;
  } else {
    AppSnackBar::showSuccess(context(), success.value_or(result->message));
  }
  setState([&] { busy_ = false; });
}

void PayRunDetailScreen::_showFailure(const std::exception_ptr& failure, std::int64_t id) {
  payRunFailureRead(container(), failure, id);
  AppSnackBar::showError(context(), writeFailureText(failure));
}

async::Task<void> PayRunDetailScreen::_confirmThenRun(std::string title, std::string message, std::string confirm, bool destructive,
                                                      Request request, std::string success) {
  const auto alive = lifetime();
  const bool confirmed = co_await confirmPayrollAction(context(), std::move(confirm), std::move(message), std::move(title), destructive);
  if (!alive.alive() || !confirmed) co_return;
  std::optional<std::string> text;
  if (!success.empty()) text = std::move(success);
  co_await _run(std::move(request), std::move(text));
}

async::Task<void> PayRunDetailScreen::_addEmployees(PayRun run) {
  if (busy_) co_return;
  const auto alive = lifetime();
  auto staffRepository = read(staffRepositoryProvider);
  setState([&] { busy_ = true; });
  std::vector<StaffProfileListItem> staff;
  auto readStaff = [&]() -> async::Task<void> { staff = co_await payRunAllStaff(staffRepository); };
  const std::exception_ptr failure = co_await caughtFailure(readStaff);
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), failureText(failure));
    co_return;
  }
  std::vector<StaffProfileListItem> candidates = addEmployeeCandidates(staff, run);
  if (candidates.empty()) {
    AppSnackBar::showWarning(context(), "Everyone is already in this pay run.");
    co_return;
  }
  const std::optional<std::vector<std::int64_t>> ticked = co_await showAddEmployeesDialog(context(), std::move(candidates));
  if (!alive.alive() || !ticked || ticked->empty()) co_return;
  auto repository = read(payrollRepositoryProvider);
  const std::int64_t id = run.id;
  const std::vector<std::int64_t> ids = *ticked;
  Request request = [repository, id, ids] { return repository->addStaff(id, ids); };
  co_await _run(std::move(request), std::nullopt);
}

async::Task<void> PayRunDetailScreen::_rename(PayRun run) {
  const auto alive = lifetime();
  const Date today = localToday();
  auto repository = read(payrollRepositoryProvider);
  state::Container* providers = &container();
  const std::int64_t id = run.id;
  // Saved with the dialog open, which keeps what was entered when the save fails.
  SaveOf<PayRunEdit> save = [repository, providers, id, alive](PayRunEdit edit) -> async::Task<std::optional<std::string>> {
    auto update = [&]() -> async::Task<void> { co_await repository->updatePayRun(id, edit.name, edit.payDay); };
    std::function<void(const std::exception_ptr&)> failed = [providers, id, alive](const std::exception_ptr& failure) {
      if (alive.alive()) payRunFailureRead(*providers, failure, id);
    };
    co_return co_await writtenOrFailureText(update, std::move(failed));
  };
  const std::optional<PayRunEdit> edit =
      co_await showEditPayRunDialog(context(), run.name, payRunEditDay(run, today), today, std::move(save));
  if (!alive.alive() || !edit) co_return;
  refreshPayroll(container(), id);
}

async::Task<void> PayRunDetailScreen::_recordPayment(PayRun run) {
  if (busy_) co_return;
  const auto alive = lifetime();
  PayrollSettings settings = PayrollSettings::defaults();
  auto loading = container().read(payrollSettingsProvider.future());
  try {
    settings = co_await std::move(loading);
  } catch (const std::exception&) {
    // The built-in settings serve.
  }
  if (!alive.alive()) co_return;
  const std::string message = fmt::format(
      "Net pay of {} to {}. Use the payment schedule for the bank or mobile money upload.", hrMoney(run.netTotal),
      countText(run.staffCount, "employee"));
  std::optional<Timestamp> firstDay;
  if (run.payDate) firstDay = localDateTime(localDateOf(*run.payDate), localTimeOfDay(wallClockNow()));
  const std::optional<PayrollPayment> payment =
      co_await showPayrollPaymentDialog(context(), settings.defaultPaymentMethod, message, "Record payment", firstDay);
  if (!alive.alive() || !payment) co_return;
  const Date day = localDateOf(payment->date);
  const nlohmann::json content{{"pay_run", run.id},
                               {"payment_date", formatIsoDate(day)},
                               {"payment_method", payment->method},
                               {"payment_reference", payment->reference},
                               {"notes", payment->notes}};
  WriteKey::Attempt attempt = paymentKey_.attempt(content);
  if (attempt.readBackFirst) {
    // An earlier payment's outcome is not known: the run's own status says whether it was recorded.
    auto repository = read(payrollRepositoryProvider);
    std::optional<PayRun> current;
    try {
      current = co_await repository->getPayRun(run.id);
    } catch (const std::exception&) {
    }
    if (!alive.alive()) co_return;
    if (!current) {
      AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
      co_return;
    }
    paymentKey_.settle(current->isPaid() ? WriteOutcome::recorded : WriteOutcome::notRecorded);
    if (current->isPaid()) {
      refreshPayroll(container(), run.id);
      AppSnackBar::showSuccess(context(), "Pay run paid");
      co_return;
    }
    attempt = paymentKey_.attempt(content);
  }
  auto repository = read(payrollRepositoryProvider);
  const std::int64_t id = run.id;
  const PayrollPayment paid = *payment;
  const std::string key = attempt.key;
  WriteKey* keys = &paymentKey_;
  Request request = [repository, id, paid, day, key, keys, alive] {
    return payRunMarkPaid(repository, id, paid, day, key, keys, alive);
  };
  co_await _run(std::move(request), "Pay run paid");
}

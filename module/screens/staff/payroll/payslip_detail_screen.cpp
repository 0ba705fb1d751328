/*
 * Shows one payslip with its figures, lines and facts, and carries out the actions of its header.
 * build watches the payslip and the payroll right and hands a loaded payslip to loaded, whose
 * buttons lead to perform. perform opens pages directly and sends anything that writes or emails
 * through _act. After a change _act invalidates the providers instead of editing the payslip held
 * here, so the page redraws from fresh data. busy_ is shared between _act, which sets it, and the
 * header, which offers its actions accordingly.
 */
#include "screens/staff/payroll/payslip_detail_screen.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/shown_failure.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/pay_runs_tab.hpp"
#include "screens/staff/payroll/payroll_detail_frame.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/overlay.hpp"

namespace {

// Registered when the program starts, which lets a request open this page without naming its
// class. A request without "payslipId" opens it with id 0.
const ScreenRegistration<PayslipDetailScreen> kPayslipDetailScreen{
    ScreenModule::payroll,
    [](const ScreenRequest& request) { return ui::view<PayslipDetailScreen>(PayslipDetailProps{.id = request.id("payslipId").value_or(0)}); }};

// Whether the two line sections of a payslip page `width` wide stand side by side.
bool payslipSectionsSideBySide(double width) { return width > 760; }

ui::Node payslipLines(ui::BuildContext& context, const std::string& key, const std::vector<PayslipLine>& lines) {
  using namespace ui;
  const Theme& theme = context.theme();
  // An empty list still gives a node under the same key, so the section reads "None" instead of
  // looking unfinished.
  if (lines.empty()) return Text{.key = key, .text = "None", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}};
  Nodes rows;
  for (const PayslipLine& line : lines) {
    Nodes label{Text{.text = line.label, .style = {.size = 13, .color = theme.colors.onSurface}}};
    if (!line.note.empty()) label.push_back(Text{.text = line.note, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}});
    // The label takes the free width and wraps there, while the amount keeps its own. An amount
    // below 0 is shown in red.
    rows.push_back(Row{.gap = 12,
                       .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(label)}},
                                    Text{.text = hrMoney(line.amount),
                                         .style = {.size = 13, .weight = 700,
                                                   .color = line.amount < 0 ? tones::kRed : theme.colors.onSurface}}}});
  }
  return Column{.key = key, .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(rows)};
}

}  // namespace

ui::Node PayslipDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& detail = watch(payslipDetailProvider(props().id));
  const bool mayManage = watch(canProvider(AppAction::payrollManage));
  std::string title = "Payslip";
  // The name is used only when a payslip is held and there is no error. A value left from an
  // earlier load does not count, so the title stays "Payslip" above a failure.
  if (const StaffPayrollPeriod* slip = detail.valueOrNull(); slip && !detail.hasError()) title = slip->displayName();
  PayrollDetailFrame frame{.key = "payslip", .title = title, .failureTitle = "Could not load the payslip"};
  return payrollDetailFrame<StaffPayrollPeriod>(context, detail, std::move(frame),
                                                [&](const StaffPayrollPeriod& slip) { return loaded(context, slip, mayManage); });
}

ui::Node PayslipDetailScreen::loaded(ui::BuildContext& context, const StaffPayrollPeriod& payslip, bool mayManage) {
  using namespace ui;
  const Theme& theme = context.theme();
  std::vector<std::string> numbers{payslip.payslipNumber, payslip.employeeId, payslip.positionName, payslip.departmentName};
  // Empty parts are dropped before joining, so no separator is left over: "A1", "", "Cashier" and
  // "" give "A1 - Cashier".
  std::erase_if(numbers, [](const std::string& part) { return part.empty(); });
  // A copy for the button handlers, which run after this call, when the payslip referred to here
  // may already have been replaced by a reread.
  const StaffPayrollPeriod shown = payslip;
  Nodes rows;
  rows.push_back(payrollHeaderCard(
      context, {.key = "payslip",
                .period = isoDateAsText(payslip.periodStart) + " - " + isoDateAsText(payslip.periodEnd),
                .periodSize = 18,
                .detailsKey = "payslip-numbers",
                .details = fmt::format("{}", fmt::join(numbers, " - ")),
                .status = payslip.status,
                .statusLabel = payslip.statusDisplay,
                .busy = busy_,
                .actions = payrollBarActions(payslipActions(payslip, mayManage, busy_),
                                             [this, shown](PayslipAction action) { perform(shown, action); })}));
  rows.push_back(SizedBox{.height = 14});
  rows.push_back(KpiGrid{.key = "payslip-figures",
                         .items = {KpiTile{.label = "Gross pay", .value = hrMoney(payslip.grossPay), .icon = "payments",
                                           .color = theme.colors.primary},
                                   KpiTile{.label = "Deductions", .value = hrMoney(payslip.deductions), .icon = "remove_circle_outline",
                                           .color = tones::kAmber},
                                   KpiTile{.label = "Net pay", .value = hrMoney(payslip.netPay), .icon = "account_balance_wallet",
                                           .color = tones::kGreen}},
                         .columns = 3});
  rows.push_back(SizedBox{.height = 14});
  Node earnings = DetailSection{.key = "payslip-earnings", .title = "Earnings", .subtitle = "Gross " + hrMoney(payslip.grossPay),
                                .child = payslipLines(context, "payslip-earning-lines", payslip.earnings())};
  Node deductions = DetailSection{.key = "payslip-deductions", .title = "Deductions", .subtitle = "Total " + hrMoney(payslip.deductions),
                                  .child = payslipLines(context, "payslip-deduction-lines", payslip.deductionLines())};
  // Both sections are captured by copy because the builder is run after the locals of this call
  // are gone.
  rows.push_back(LayoutBuilder{.key = "payslip-sections", .builder = [earnings, deductions](BuildContext&, const Constraints& constraints) -> Node {
    // An unbounded width counts as 1000, which is above the 760 needed for two columns.
    const double width = constraints.hasBoundedWidth() ? constraints.maxWidth : 1000;
    if (payslipSectionsSideBySide(width)) {
      return Row{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = earnings}, Expanded{.child = deductions}}};
    }
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {earnings, deductions}};
  }});
  rows.push_back(SizedBox{.height = 14});
  rows.push_back(DetailSection{.key = "payslip-details", .title = "Details", .child = FactList{.key = "payslip-facts", .facts = payslipFacts(payslip)}});
  return Scroll{.key = "payslip-scroll",
                .child = Box{.padding = hrTabPadding(context),
                             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(rows)}}};
}

namespace {

// The payslip and the payroll lists read again after a change of the payslip.
void payslipReread(state::Container& providers, std::int64_t id, std::optional<std::int64_t> payRun) {
  // Takes the container and plain ids instead of the screen, so that the save callback of the
  // dialog can use it too. The pay run is passed on because its totals depend on its payslips; it
  // is none for a payslip without one.
  providers.invalidate(payslipDetailProvider(id));
  refreshPayroll(providers, payRun);
}

}  // namespace

// Only the last three actions go through _act and its busy guard; the PDF and the pay run page
// change nothing on the payslip.
void PayslipDetailScreen::perform(const StaffPayrollPeriod& payslip, PayslipAction action) {
  switch (action) {
    case PayslipAction::viewPdf:
      return ui::spawnFor(*this, openDocumentPdf(context(), "payslip", payslipPdfStem(payslip), payslip.id,
                                                 "Payslip - " + payslip.displayName()),
                          "payslip PDF");
    case PayslipAction::openPayRun:
      // Does nothing without a router or a pay run; the dereference below relies on this test.
      if (auto* router = routerOf(context()); router && payslip.payRun) {
        async::spawn(router->push(payRunRoute(*payslip.payRun)), "pay run page");
      }
      return;
    case PayslipAction::email:
    case PayslipAction::oneOffDeduction:
    case PayslipAction::recalculate:
      return ui::spawnFor(*this, _act(payslip, action), "payslip action");
  }
}

// The payslip is taken by value because the coroutine goes on after perform has returned, and the
// caller's reference would not last across the waits.
async::Task<void> PayslipDetailScreen::_act(StaffPayrollPeriod payslip, PayslipAction action) {
  if (busy_) co_return;  // a second press while one runs
  const auto alive = lifetime();
  auto repository = read(payrollRepositoryProvider);
  const std::int64_t id = props().id;
  if (action == PayslipAction::oneOffDeduction) {
    // Saved with the dialog open, which keeps what was entered when the save fails.
    state::Container* providers = &container();
    const std::optional<std::int64_t> payRun = payslip.payRun;
    // What the dialog calls on "Save". It answers none when the write went through, which closes
    // the dialog, or the message to show while it stays open. Everything it needs is captured by
    // value, without the screen itself, since the screen may close meanwhile.
    SaveOf<PayrollAmount> save = [repository, providers, id, payRun, alive](PayrollAmount deduction)
        -> async::Task<std::optional<std::string>> {
      auto adjust = [&]() -> async::Task<void> { co_await repository->adjustPayslip(id, deduction.first, deduction.second); };
      std::function<void(const std::exception_ptr&)> failed = [providers, id, payRun, alive](const std::exception_ptr& failure) {
        // The lifetime is asked first because the container pointer may be used only while the
        // screen exists. The reread happens here, as the user may then cancel the dialog and the
        // code after it would not do it.
        if (alive.alive() && failureLeavesPageStale(failure)) payslipReread(*providers, id, payRun);
      };
      co_return co_await writtenOrFailureText(adjust, std::move(failed));
    };
    AmountDialogOptions options{.helper = "e.g. a shortage or damaged item. Set 0 to remove.", .initialNote = payslip.notes,
                                .withNote = true, .save = std::move(save)};
    // Opens with the current deduction and note, so saving replaces them rather than adding to
    // them: with 500 stored, typing 200 sends 200.
    const auto saved = co_await showAmountDialog(context(), "Amount", "One-off deduction", payslip.manualDeductions, std::move(options));
    // None means the dialog was cancelled, so there is nothing to reread or report.
    if (!alive.alive() || !saved) co_return;
    payslipReread(container(), id, payslip.payRun);
    AppSnackBar::showSuccess(context(), "Payslip updated");
    co_return;
  }
  // Set only for the actions without a dialog, and cleared below on success and failure alike, so
  // the header does not stay blocked.
  setState([&] { busy_ = true; });
  std::string success;
  std::exception_ptr failure;
  try {
    switch (action) {
      case PayslipAction::email:
        success = co_await repository->emailPayslip(id);
        break;
      // Only recalculate gets here: the deduction has returned above, and perform sends no other
      // action.
      default:
        co_await repository->recomputePayslip(id);
        success = "Recalculated";
        break;
    }
  } catch (...) {
    // The exception is kept instead of handled here, because three later steps need it: whether to
    // reread, whether to report an error, and with which text.
    failure = std::current_exception();
  }
  // Must come before the first use of the screen after the wait. If the page was closed, neither a
  // reread nor a message follows.
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  // A change whose answer was lost may have been made: the payslip is read again.
  if (!failure || failureLeavesPageStale(failure)) payslipReread(container(), id, payslip.payRun);
  // Comes after the reread, so a lost answer gives both fresh data and the error message. A
  // failure that does not leave the page stale shows only the message.
  if (failure) {
    AppSnackBar::showError(context(), writeFailureText(failure));
    co_return;
  }
  // For an email this is the text the repository returned, for a recalculation the fixed word set
  // above.
  AppSnackBar::showSuccess(context(), success);
}

/*
 * Shows the commissions held by commissionsProvider and sends the two decisions on them, approval
 * and payment. The build watches the provider and draws a tile for each row; a tile's button
 * spawns _approve or _markPaid, and the latter opens a dialog that sends through _payWith. Both
 * writes mark the commission in busy_, invalidate the provider whatever the outcome, and then
 * touch the page only if it is still alive. The tiles read busy_ to switch their buttons off.
 */
#include "screens/staff/commissions_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/staff/payroll/wage_dialog.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

const ScreenRegistration<CommissionsScreen> kCommissionsScreen{ScreenModule::staff};

}  // namespace

std::string commissionSubtitle(const StaffCommission& commission) {
  std::vector<std::string> parts{"Amount " + PriceFormatter::format(commission.commissionAmount),
                                 "Rate " + PriceFormatter::formatWithoutSymbol(commission.commissionRate, 2) + "%"};
  // The method is tested here because "Paid via " with nothing after it would not be empty and
  // would slip past the erase below.
  if (!commission.paymentMethod.empty()) parts.push_back("Paid via " + codeTitle(commission.paymentMethod));
  parts.push_back(commission.paymentReference);
  parts.push_back(commission.createdAt);
  // The reference and the date are pushed unchecked and dropped here when empty, so the joined
  // text never has two separators in a row.
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return fmt::format("{}", fmt::join(parts, " - "));
}

// The maker turns a decision into a client key: "mark-paid:12" asks for one under
// "commission-mark-paid:12".
CommissionsScreen::CommissionsScreen()
    : payKeys_([](const std::string& decision) { return newClientKey("commission-" + decision); }) {}

async::Task<void> CommissionsScreen::_approve(std::int64_t id) {
  if (busy_.contains(id)) co_return;  // a second press while it runs
  const auto alive = lifetime();
  state::Container& providers = container();
  // This shared owner keeps the container alive through the wait; `providers` is a plain reference
  // and is used even after the page has gone.
  const std::shared_ptr<state::Container> keep = staffContainerOwner(context());
  auto repository = read(staffRepositoryProvider);
  // Marked before the first wait, so a second press already finds the id in the set.
  setState([&] { busy_.insert(id); });
  bool approved = false;
  // This text stands when the repository answers false without throwing; an exception replaces it
  // with a fuller one.
  std::string failure = "Approval failed";
  try {
    std::vector<std::int64_t> ids{id};
    approved = co_await repository->approveCommissions(std::move(ids));
  } catch (const std::exception&) {
    // One whose answer was lost may have been approved: the list read again shows it.
    failure = writeFailureText(std::current_exception(), "Approval failed: ");
  }
  // The list is read again whether the page is still shown or not: it outlives the page.
  providers.invalidate(commissionsProvider);
  // From here on the code uses members and the context, so the check has to stay after the
  // invalidation and before setState.
  if (!alive.alive()) co_return;
  setState([&] { busy_.erase(id); });
  if (approved) {
    AppSnackBar::showSuccess(context(), "Commission approved");
  } else {
    AppSnackBar::showError(context(), failure);
  }
}

// Opens the payment dialog for one commission. The id is not put in busy_ here but in _payWith, so
// the tile is marked as running only while a payment is being sent, not while the user is still
// typing.
async::Task<void> CommissionsScreen::_markPaid(std::int64_t id) {
  if (busy_.contains(id)) co_return;
  const auto alive = lifetime();
  // Sent with the dialog open: a refusal or a lost answer is said inside it, with what was typed kept.
  SaveOf<WagePayment> pay = [this, alive, id](WagePayment payment) -> async::Task<std::optional<std::string>> {
    // The callback holds a bare `this`, so the lifetime must be tested before _payWith is entered.
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    co_return co_await _payWith(id, std::move(payment));
  };
  co_await showWagePaymentDialog(context(), "Mark commission paid", std::move(pay), "commission-payment");
}

// Sends one payment and answers the dialog: nothing when paid or when the page has gone, otherwise
// the text to show. The dialog stays in charge of what was typed, so a failure is returned and not
// shown in a snack bar.
async::Task<std::optional<std::string>> CommissionsScreen::_payWith(std::int64_t id, WagePayment payment) {
  const auto alive = lifetime();
  state::Container& providers = container();
  const std::shared_ptr<state::Container> keep = staffContainerOwner(context());
  auto repository = read(staffRepositoryProvider);
  // The decision names the commission, so each one has its own key. Sending commission 12 again
  // after a lost answer asks for the key of "mark-paid:12" again, while a payment of 13 is
  // unaffected.
  const std::string decision = "mark-paid:" + std::to_string(id);
  const std::string key = payKeys_.attempt(decision);
  setState([&] { busy_.insert(id); });
  bool paid = false;
  // Starts as unknown so that an answer of false, which throws nothing, is not settled as
  // recorded. Only a true answer sets recorded here; an exception is classified by writeOutcomeOf.
  WriteOutcome outcome = WriteOutcome::unknown;
  std::string failure = "Payment failed";
  try {
    std::vector<std::int64_t> ids{id};
    paid = co_await repository->markCommissionsPaid(std::move(ids), payment.method, payment.reference, payment.notes, key);
    if (paid) outcome = WriteOutcome::recorded;
  } catch (const std::exception&) {
    outcome = writeOutcomeOf(std::current_exception());
    failure = writeFailureText(std::current_exception(), "Payment failed: ");
  }
  // Done before the lifetime check, since a payment may have gone through even when its answer was
  // lost or the page was closed.
  providers.invalidate(commissionsProvider);
  if (!alive.alive()) co_return std::nullopt;
  // The keys belong to the page, so they are settled only after the lifetime check, and before the
  // id leaves busy_ and lets another attempt start.
  payKeys_.settle(decision, outcome);
  setState([&] { busy_.erase(id); });
  if (!paid) co_return failure;
  AppSnackBar::showSuccess(context(), "Commission paid");
  co_return std::nullopt;
}

ui::Node CommissionsScreen::tile(ui::BuildContext& context, const StaffCommission& commission) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  const std::string id = std::to_string(commission.id);
  // The press handlers run after this build, when the `commission` reference may no longer be
  // valid, so they capture this copy of the id.
  const std::int64_t commissionId = commission.id;
  const bool running = busy_.contains(commission.id);
  Nodes trailing{Chip{.label = commission.statusDisplay.empty() ? commission.status : commission.statusDisplay}};
  // The button follows the status code, not the display text of the chip: "pending" can be
  // approved, "approved" can be paid, and a tile with another status carries the chip alone.
  if (commission.status == "pending") {
    // While the action runs the handler is empty and the button disabled; the busy_ test in the
    // action still covers a press that comes before the redraw.
    trailing.push_back(IconButton{.key = "commission-approve-" + id, .icon = "check_circle_outline",
                                  .onPressed = running ? std::function<void()>{}
                                                       : std::function<void()>([this, commissionId] {
                                                           spawnFor(*this, _approve(commissionId), "approve commission");
                                                         }),
                                  .enabled = !running, .tooltip = "Approve"});
  } else if (commission.status == "approved") {
    trailing.push_back(IconButton{.key = "commission-pay-" + id, .icon = "price_check",
                                  .onPressed = running ? std::function<void()>{}
                                                       : std::function<void()>([this, commissionId] {
                                                           spawnFor(*this, _markPaid(commissionId), "mark commission paid");
                                                         }),
                                  .enabled = !running, .tooltip = "Mark paid"});
  }
  return Box{.key = "commission-" + id, .padding = EdgeInsets::all(14), .color = card.color, .border = card.border,
             .radius = card.radius,
             .child = Row{.gap = 12,
                          .children = {tintedIconBubble(context, "payments"),
                                       Expanded{.child = Column{
                                                    .gap = 2,
                                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = commission.staffName.empty() ? "Staff member" : commission.staffName,
                                                                      .style = {.size = 15, .weight = 800}, .maxLines = 1},
                                                                 Text{.key = "commission-detail-" + id, .text = commissionSubtitle(commission),
                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                       Row{.gap = 8, .children = std::move(trailing)}}}};
}

ui::Node CommissionsScreen::build(ui::BuildContext&) {
  using namespace ui;
  const auto& commissions = watch(commissionsProvider);
  state::Container* providers = &container();
  // Captures the container and not the page, and serves both the pull to refresh and the button in
  // the header.
  auto reload = [providers]() -> async::Task<void> { return staffValueReloaded(*providers, commissionsProvider); };
  Node body = commissions.when(
      [&](const std::vector<StaffCommission>& list) -> Node {
        // Tested on the whole list before any filtering, so this message means that there are no
        // commissions at all, not that a search found none.
        if (list.empty()) {
          return StaffEmptyState{.key = "commissions-none", .icon = "payments", .title = "No commissions",
                                 .message = "Sales commissions will appear here."};
        }
        // The filters are made from the whole list by status display, so narrowing the rows does
        // not take choices away. The search looks at the staff name, payment reference and status
        // display.
        return FilteredList<StaffCommission>{
            .key = "commissions-filtered",
            .items = list,
            .searchTexts = [](const StaffCommission& c) { return ListSearchValues{c.staffName, c.paymentReference, c.statusDisplay}; },
            .builder = [this, reload](BuildContext&, const std::vector<StaffCommission>& shown) -> Node {
              // Rows are built on demand by index, so the item builder holds its own copy of the
              // filtered rows instead of a reference to the argument.
              return WorkspaceRefreshIndicator{
                  .onRefresh = reload,
                  .child = LazyList{.key = "commissions-list",
                                    .itemCount = int(shown.size()),
                                    .itemBuilder = [this, shown](BuildContext& c, int index) -> Node { return tile(c, shown[std::size_t(index)]); },
                                    .estimatedExtent = 72,
                                    .gap = 8,
                                    .padding = EdgeInsets::all(16)}};
            },
            .searchHint = "Find by staff or reference",
            .filters = listFiltersBy<StaffCommission>(list, [](const StaffCommission& c) { return c.statusDisplay; }),
            .horizontalPadding = 16};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return StaffEmptyState{.key = "commissions-failed", .icon = "error_outline", .title = "Could not load commissions",
                               .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "commissions-loading", .padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
  // The header with its refresh button surrounds the loading, failed and empty bodies too, so a
  // failed load can be tried again from here.
  return SnackBarHost{.child = HeaderCardPage{
                          .title = "Commissions",
                          .actions = {WorkspaceRefreshButton{.key = "commissions-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                             .onPressed = reload}},
                          .body = std::move(body)}};
}

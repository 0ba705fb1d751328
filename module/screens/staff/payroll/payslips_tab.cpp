/*
 * Watches the payslips provider for one employee or for everybody and turns its state into a
 * skeleton, a failure message, an empty message or the list. The status chip and the search text
 * are view state: changing them rebuilds the tab, which filters the loaded payslips again. Pulling
 * to refresh invalidates the same provider entry and waits for its next result.
 */
#include "screens/staff/payroll/payslips_tab.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"
#include "screens/staff/payroll/payslip_row.hpp"
#include "ui/lists.hpp"

namespace {

// Waits for the payslips' next result; a failure is the tab's to show.
async::Task<void> payslipsTabReloaded(state::Container& providers, std::optional<std::int64_t> staffId) {
  // Invalidated before the wait, so that the result waited for is a reloaded one and not the value
  // already held.
  providers.invalidate(payslipsProvider(staffId));
  co_await nextValueOf(providers, payslipsProvider(staffId));
}

}  // namespace

ui::Node PayslipsTab::listView(ui::BuildContext& context, const std::vector<StaffPayrollPeriod>& payslips, bool more) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes rows;
  if (!props().staffId) {
    rows.push_back(TextField{.key = "payslips-search", .controller = &searchField_, .hint = "Search employee or pay run",
                             .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) {
                               std::string key = payslipSearchKey(text);
                               // Compares the cleaned key, not the raw text: a space typed after a
                               // word leaves the key as it was and causes no rebuild.
                               if (key != search_) setState([&] { search_ = std::move(key); });
                             }});
    rows.push_back(SizedBox{.height = 12});
  }
  rows.push_back(ChoiceChipRow{.key = "payslips-filters", .options = payslipStatusFilters(), .selected = status_,
                               .onChanged = [this](const std::string& value) { setState([&] { status_ = value; }); }});
  rows.push_back(SizedBox{.height = 10});
  int count = 0;
  double net = 0;
  // Rows are collected apart because the summary stands above them, yet its count and total are
  // known only after the loop.
  Nodes shown;
  for (const StaffPayrollPeriod& slip : payslips) {
    // Count and net cover the payslips that pass: with nets of 100, 250 and 400 and the last
    // filtered out, the summary has 2 payslips and 350.
    if (!payslipPassesTabFilter(slip, status_, search_)) continue;
    ++count;
    net += slip.netPay;
    const std::int64_t id = slip.id;
    shown.push_back(PayslipRow{.key = "payslip-" + std::to_string(id), .payslip = slip,
                               .onTap = [this, id] {
                                 if (auto* router = routerOf(this->context())) async::spawn(router->push(payslipRoute(id)), "payslip page");
                               },
                               .showPeriod = true});
  }
  rows.push_back(Text{.key = "payslips-summary", .text = fmt::format("{} payslip(s) - net {}", count, PriceFormatter::format(net)),
                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  if (more) {
    rows.push_back(Text{.key = "payslips-first-page", .text = "Showing the first 200 payslips",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  rows.push_back(SizedBox{.height = 10});
  rows.insert(rows.end(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
  // The refresh handler holds the container and the id instead of the view. It is a plain function
  // handing both to the coroutine, which keeps its own copy of the id while it waits.
  state::Container* providers = &container();
  const std::optional<std::int64_t> staffId = props().staffId;
  return WorkspaceRefreshIndicator{
      .onRefresh = [providers, staffId]() -> async::Task<void> { return payslipsTabReloaded(*providers, staffId); },
      .child = LazyList{.key = "payslips-list",
                        .itemCount = int(rows.size()),
                        .itemBuilder = [rows](BuildContext&, int index) -> Node { return rows[std::size_t(index)]; },
                        .estimatedExtent = 64,
                        .padding = hrTabPadding(context)}};
}

ui::Node PayslipsTab::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& payslips = watch(payslipsProvider(props().staffId));
  return payslips.when(
      [&](const PayslipList& list) -> Node {
        // Tests the loaded list, not the filtered one. When a filter matches nothing, the list
        // view still appears with its chips and a count of 0, so the filter can be changed back.
        if (list.payslips.empty()) {
          return EmptyView{.key = "payslips-empty", .icon = "receipt_long", .title = "No payslips yet",
                           .message = "Payslips appear here once a pay run includes this person."};
        }
        return listView(context, list.payslips, list.more);
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return EmptyView{.key = "payslips-failed", .icon = "error_outline", .title = "Could not load payslips",
                         .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "payslips-loading", .padding = hrTabPadding(context), .child = SkeletonList{.count = 6}}; });
}

/*
 * Builds the widget trees of the employee's six HR tabs from values watched in providers. Each
 * build method hands its main value to `when`, which picks the data view, the load-error view or
 * the skeleton, so a tab holds no state of its own and is redrawn when a watched value changes.
 * Writes never run here directly: a button captures the page pointer and an id, and calls
 * `perform`, `clock` or `editContact` on the page, which then reloads the values these tabs watch.
 * The `busy` flag in the props comes back down from the page and empties the callbacks of the
 * write buttons. The small helpers at the top give the tabs one shared column, card and withdraw
 * button.
 */
#include "screens/staff/self_service/my_hr_tabs.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/self_service_provider.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/staff/attendance/attendance_rules.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "screens/staff/payroll/advances_tab.hpp"
#include "screens/staff/payroll/payslip_row.hpp"
#include "screens/staff/self_service/my_hr_rules.hpp"
#include "screens/staff/self_service/my_hr_screen.hpp"

namespace {

using namespace ui;

// Green and amber have a second use in the attendance tab, where they tell an approved record from
// one that is not approved.
const Color kMyHrBlue = Color::rgb(0x3B82F6);
const Color kMyHrGreen = Color::rgb(0x10B981);
const Color kMyHrAmber = Color::rgb(0xF59E0B);

// The tab's scrolling column.
Node myTabColumn(BuildContext& context, const std::string& key, Nodes children) {
  // The column takes only the height of its children, which lets the surrounding Scroll decide
  // what overflows, and it stretches them so that cards fill the width. `children` is moved from,
  // so callers hand over their rows last.
  return Scroll{.key = Key(key),
                .padding = hrTabPadding(context),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

// Used as a row among others when a list is empty, so that the balances, limits or introduction
// above it stay visible.
Node myCentred(const std::string& key, const std::string& text) {
  return Box{.padding = EdgeInsets::symmetric(0, 24), .child = Center{.child = Text{.key = Key(key), .text = text, .align = TextAlign::center}}};
}

// One record as a card: the icon in a bubble, the title over the subtitle, and the trailing part.
Node myRecordCard(BuildContext& context, const std::string& key, const std::string& icon, const std::string& title,
                  const std::string& subtitle, Node trailing, int subtitleLines = 2) {
  // Only the text column is Expanded: the bubble and `trailing` take the width they need, and long
  // titles or subtitles are cut to their line limits instead of pushing the trailing part out.
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(staffUiIsDark(context));
  return Box{.key = Key(key),
             .padding = EdgeInsets::symmetric(14, 10),
             .color = card.color,
             .border = card.border,
             .radius = card.radius,
             .child = Row{.gap = 12,
                          .children = {tintedIconBubble(context, icon, std::nullopt, 18, 36),
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = title, .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                                             Text{.text = subtitle,
                                                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                  .maxLines = subtitleLines}}}},
                                       std::move(trailing)}}};
}

// The undo button of a record still undecided; disabled while a write runs.
Node myWithdrawButton(const std::string& key, bool busy, std::function<void()> withdraw) {
  // While busy the callback is emptied as well as the button disabled, so a stale press has
  // nothing to call. `withdraw` is moved only when it is used.
  return IconButton{.key = Key(key), .icon = "undo", .onPressed = busy ? std::function<void()>{} : std::move(withdraw),
                    .enabled = !busy, .tooltip = "Withdraw"};
}

// ---- Home ----

Node myHomeView(BuildContext& context, MyHrScreen* page, bool busy, const MySummary& me) {
  // Rows are pushed in the order they appear on screen. `me` belongs to the provider's value, so
  // callbacks that run after this build copy what they need from it.
  const Theme& theme = context.theme();
  Nodes rows;
  rows.push_back(DetailSection{.key = "my-profile", .title = me.name, .subtitle = myProfileSubtitle(me),
                               .trailing = StatusPill{.status = me.status, .label = me.statusDisplay},
                               .child = FactList{.key = "my-profile-facts", .facts = myProfileFacts(me)}});

  // `myClockSection` decides which buttons the current attendance state offers; the code below
  // only turns them into bar actions.
  const MyClockSection clock = myClockSection(me);
  // Ties a clock press to the record it acts on. With attendance 57, pressing "out" gives the
  // decision "out:57"; with no attendance, "in" gives "in:none". The same action on another record
  // is therefore a different decision and does not share its key.
  const std::string record = me.attendance ? std::to_string(me.attendance->id) : "none";
  std::vector<ui::BarAction> buttons;
  for (const MyClockButton& button : clock.buttons) {
    // Stays empty while a write runs. The BarAction below gets no separate enabled flag, so the
    // missing callback is what stops the press.
    std::function<void()> press;
    if (!busy) {
      // `button` refers to an element of the local `clock`, but capturing it by value copies the
      // whole MyClockButton, so the callback still works after this function has returned.
      press = [page, button, decision = button.action + ":" + record] { page->clock(button.action, button.success, decision); };
    }
    buttons.push_back(ui::BarAction{.label = button.label, .icon = button.icon, .onPressed = std::move(press), .primary = button.primary});
  }
  rows.push_back(DetailSection{.key = "my-clock", .title = clock.title, .subtitle = clock.subtitle,
                               .child = ui::ActionBar{.key = "my-clock-actions", .actions = std::move(buttons), .maxVisible = 3,
                                                      .alignment = ui::BarAlignment::start}});

  std::vector<KpiTile> figures;
  // At most the first two balances become tiles. With the two money tiles that makes four, which
  // fills the grid's four columns: three balances give 2 + 2 tiles, none gives just the money
  // tiles.
  for (std::size_t i = 0; i < me.leaveBalances.size() && i < 2; ++i) {
    const MyLeaveBalance& balance = me.leaveBalances[i];
    // The noun is chosen from the rounded number because the figure is printed without decimals:
    // 1.2 is printed as 1 and must be counted as 1 too, not as 1.2.
    figures.push_back(KpiTile{.label = balance.label + " left", .value = myRemainingFigure(balance.remaining), .icon = "beach_access",
                              .color = kMyHrBlue, .hint = fmt::format("of {:.0f} {}", balance.entitled, countNoun(std::round(balance.entitled), "day"))});
  }
  // There may be no payslip yet, so the value and the hint each test the optional before reading
  // through it.
  figures.push_back(KpiTile{.label = "Latest net pay",
                            .value = me.latestPayslip ? PriceFormatter::format(me.latestPayslip->netPay) : "-",
                            .icon = "account_balance_wallet", .color = kMyHrGreen,
                            .hint = me.latestPayslip ? isoDateAsText(me.latestPayslip->periodEnd) : "No payslip yet"});
  figures.push_back(KpiTile{.label = "Advances & loans owed", .value = PriceFormatter::format(me.moneyOwed), .icon = "savings",
                            .color = kMyHrAmber});
  rows.push_back(KpiGrid{.key = "my-figures", .items = std::move(figures), .columns = 4});

  Nodes shifts;
  for (std::size_t i = 0; i < me.upcomingShifts.size(); ++i) {
    const MyShift& shift = me.upcomingShifts[i];
    // The key is the position in the week's list, such as "my-shift-0", so it names a place in the
    // list and not a particular shift.
    shifts.push_back(Box{.key = Key("my-shift-" + std::to_string(i)),
                         .padding = EdgeInsets::symmetric(0, 6),
                         .child = Row{.gap = 10,
                                      .children = {Icon{.name = "calendar_today", .size = 18, .color = theme.colors.onSurfaceVariant},
                                                   Expanded{.child = Text{.text = attendanceDateText(shift.date)}},
                                                   Text{.text = shift.start + " - " + shift.end, .style = {.weight = 600}}}}});
  }
  // The subtitle carries the empty case and the child is then an empty Node. Both arms are spelled
  // as Node because a conditional expression needs one common type; `shifts` is moved only after
  // its emptiness has been tested.
  rows.push_back(DetailSection{.key = "my-shifts", .title = "My shifts this week",
                               .subtitle = me.upcomingShifts.empty() ? "No shifts scheduled" : "",
                               .child = shifts.empty() ? Node{}
                                                       : Node(Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(shifts)})});

  // The name alone decides whether a contact counts as set; the phone is read only beside a name.
  const std::string contact =
      me.emergencyContactName.empty() ? "Not set" : me.emergencyContactName + " - " + me.emergencyContactPhone;
  // The Edit callback copies the whole summary, so the dialog starts from the values that were on
  // screen when the button was built, even if the provider reloads in between.
  rows.push_back(DetailSection{.key = "my-contact", .title = "Emergency contact", .subtitle = "Bank and pay details are changed by HR.",
                               .trailing = Button{.key = "my-contact-edit", .label = "Edit", .variant = ButtonVariant::text,
                                                  .onPressed = busy ? std::function<void()>{} : std::function<void()>([page, me] { page->editContact(me); }),
                                                  .enabled = !busy},
                               .child = Text{.key = "my-contact-line", .text = contact}});
  // Pulling down marks every value of the page for reload, not just the summary shown here, so the
  // other tabs are brought up to date with it.
  return WorkspaceRefreshIndicator{.onRefresh = [page] { page->refreshAll(); }, .child = myTabColumn(context, "my-home", std::move(rows))};
}

}  // namespace

// The lambdas given to `when` may capture by reference because one of them produces the Node
// returned by this very build. Callbacks stored in widgets run later and must capture by value,
// which is why `page` and `busy` are taken out of the props first.
Node MyHomeTab::build(BuildContext& context) {
  const auto& summary = watch(mySummaryProvider);
  MyHrScreen* page = props().page;
  const bool busy = props().busy;
  return summary.when([&](const MySummary& me) -> Node { return myHomeView(context, page, busy, me); },
                      [&](std::exception_ptr failure, const std::string& message) -> Node { return myHrLoadError(failure, message); },
                      [&]() -> Node { return myHrLoading(context); });
}

// ---- Leave ----

namespace {

// Lays the balances out as blocks of fixed width in a Wrap, so that they flow onto further lines
// on a narrow screen.
Node myBalances(BuildContext& context, const std::vector<MyLeaveBalance>& balances) {
  const Theme& theme = context.theme();
  Nodes blocks;
  for (const MyLeaveBalance& balance : balances) {
    Nodes lines{Text{.text = balance.label, .style = {.weight = 700}, .maxLines = 1}};
    // A balance for which no share can be given gets its label and text line but no bar. The box's
    // radius of 3 is half its height of 6, which rounds the ends, and `clip` cuts the progress bar
    // to that shape.
    if (const auto share = myBalanceShare(balance)) {
      lines.push_back(Box{.key = Key("my-balance-bar-" + balance.leaveType), .height = 6, .radius = BorderRadius::all(3), .clip = true,
                          .child = LinearProgress{.value = *share, .height = 6}});
    }
    lines.push_back(Text{.text = myBalanceLine(balance), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    blocks.push_back(Box{.key = Key("my-balance-" + balance.leaveType), .width = 180,
                         .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(lines)}});
  }
  // The heading takes its year from today's local date, not from the balances themselves.
  const int year = int(localDateOf(wallClockNow()).year());
  return DetailSection{.key = "my-balances", .title = "My balances for " + std::to_string(year),
                       .child = Wrap{.spacing = 16, .runSpacing = 12, .children = std::move(blocks)}};
}

}  // namespace

// Two values are watched, but only the requests decide between data, failure and skeleton. The
// summary adds the balances when it can, so its loading or failing never hides the list of
// requests.
Node MyLeaveTab::build(BuildContext& context) {
  const auto& requests = watch(myLeaveProvider);
  const auto& summary = watch(mySummaryProvider);
  MyHrScreen* page = props().page;
  const bool busy = props().busy;
  return requests.when(
      [&](const std::vector<StaffLeaveRequest>& list) -> Node {
        Nodes rows;
        // `hasError` is asked first, so after a failed read the balances are left out whatever
        // `valueOrNull` would return. The pointer is tested before its list is read.
        if (const MySummary* me = summary.hasError() ? nullptr : summary.valueOrNull(); me && !me->leaveBalances.empty()) {
          rows.push_back(myBalances(context, me->leaveBalances));
        }
        // The message is added as a row, so an employee with no requests still sees the balances
        // above it.
        if (list.empty()) rows.push_back(myCentred("my-leave-none", "You have not asked for leave yet."));
        for (const StaffLeaveRequest& request : list) {
          Nodes trailing{StatusPill{.status = request.status, .label = request.statusDisplay}};
          if (request.isPending()) {
            // `request` refers into the provider's list, which may be replaced before the button
            // is pressed, so the callback carries its own copy of the id.
            const std::int64_t id = request.id;
            trailing.push_back(myWithdrawButton("my-leave-withdraw-" + std::to_string(id), busy, [page, id] {
              auto repository = page->repository();
              // The write is a coroutine lambda: `repository` and `id` live in the lambda object,
              // not in the coroutine's frame. Whoever runs it must keep the function object until
              // the task has finished, or the code after a suspension reads freed captures.
              page->perform([repository, id]() -> async::Task<void> { co_await repository->cancelLeave(id); }, "Request withdrawn");
            }));
          }
          // A request with a rejection reason may use three subtitle lines instead of two, which
          // leaves more room for the text.
          rows.push_back(myRecordCard(context, "my-leave-" + std::to_string(request.id), "beach_access", myLeaveTitle(request),
                                      myLeaveSubtitle(request), Row{.gap = 4, .children = std::move(trailing)},
                                      request.rejectionReason.empty() ? 2 : 3));
        }
        return WorkspaceRefreshIndicator{.onRefresh = [page] { page->refreshAll(); }, .child = myTabColumn(context, "my-leave", std::move(rows))};
      },
      [&](std::exception_ptr failure, const std::string& message) -> Node { return myHrLoadError(failure, message); },
      [&]() -> Node { return myHrLoading(context); });
}

// ---- Payslips ----

Node MyPayslipsTab::build(BuildContext& context) {
  // This tab only reads, so it uses neither the page nor the busy flag from its props.
  const auto& payslips = watch(myPayslipsProvider);
  return payslips.when(
      [&](const std::vector<StaffPayrollPeriod>& list) -> Node {
        // With no payslips the empty view replaces the whole tab, as there is no other content
        // here to keep.
        if (list.empty()) {
          return EmptyView{.key = "my-payslips-none", .icon = "receipt", .title = "No payslips yet",
                           .message = "Your payslips appear here once a pay run is approved."};
        }
        // Read and not watched: the repository is only passed on to the loaders, and a change of
        // it need not redraw the list.
        auto repository = read(selfServiceRepositoryProvider);
        Nodes rows;
        for (const StaffPayrollPeriod& slip : list) {
          // Building the row only describes the document. `payslipPdf` is called inside the
          // loader, so listing the payslips requests no PDF. The loader holds the repository and
          // the id by value because it runs after this build.
          DocumentViewerProps viewer{.title = myPayslipTitle(slip), .fileName = myPayslipFileName(slip),
                                     .loader = [repository, id = slip.id] { return repository->payslipPdf(id); }};
          // The tap handler copies the viewer description and asks for the context at the time of
          // the tap, not the one passed to this build. `spawnFor` starts the opening task on
          // behalf of this view.
          rows.push_back(PayslipRow{.key = Key("my-payslip-" + std::to_string(slip.id)), .payslip = slip,
                                    .onTap = [this, viewer] { spawnFor(*this, openDocumentViewer(this->context(), viewer), "payslip PDF"); },
                                    .showPeriod = true});
        }
        return myTabColumn(context, "my-payslips", std::move(rows));
      },
      [&](std::exception_ptr failure, const std::string& message) -> Node { return myHrLoadError(failure, message); },
      [&]() -> Node { return myHrLoading(context); });
}

// ---- Claims ----

Node MyClaimsTab::build(BuildContext& context) {
  // Shows the introduction in every data state, then either the "none" line or one card per claim.
  const auto& claims = watch(myClaimsProvider);
  MyHrScreen* page = props().page;
  const bool busy = props().busy;
  return claims.when(
      [&](const std::vector<ExpenseClaim>& list) -> Node {
        Nodes rows{Text{.text = "Paid for something for the business with your own money? Claim it back here with a photo of the receipt."}};
        if (list.empty()) rows.push_back(myCentred("my-claims-none", "No claims yet."));
        for (const ExpenseClaim& claim : list) {
          // The chip's status goes through `myClaimChipStatus`, while its label stays the claim's
          // own display text, so colour and wording are decided separately.
          Nodes trailing{Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                .children = {Text{.text = PriceFormatter::format(claim.amount), .style = {.size = 14, .weight = 800}},
                                             StatusPill{.status = myClaimChipStatus(claim.status), .label = claim.statusDisplay}}}};
          // The rule for which claims can still be withdrawn lives in `myClaimWithdrawable`; the
          // other claims get no button at all, instead of a disabled one.
          if (myClaimWithdrawable(claim)) {
            const std::int64_t id = claim.id;
            trailing.push_back(myWithdrawButton("my-claim-withdraw-" + std::to_string(id), busy, [page, id] {
              auto repository = page->repository();
              page->perform([repository, id]() -> async::Task<void> { co_await repository->cancelClaim(id); }, "Claim withdrawn");
            }));
          }
          // `floor` to days drops the time of day, so a claim at 14:30 on 5 March is shown as 5
          // March. It rounds towards the earlier day for dates before 1970 too, where a plain cast
          // would round up.
          const std::string subtitle = claim.claimNumber + " - " + formatDayMonthYear(Date{std::chrono::floor<std::chrono::days>(claim.claimDate)});
          // The icon tells at a glance whether a receipt is attached.
          rows.push_back(myRecordCard(context, "my-claim-" + std::to_string(claim.id), claim.receipt ? "attach_file" : "request_page",
                                      claim.title, subtitle, Row{.gap = 4, .children = std::move(trailing)}));
        }
        return myTabColumn(context, "my-claims", std::move(rows));
      },
      [&](std::exception_ptr failure, const std::string& message) -> Node { return myHrLoadError(failure, message); },
      [&]() -> Node { return myHrLoading(context); });
}

// ---- Advances & loans ----

Node MyMoneyTab::build(BuildContext& context) {
  // One value carries both the limits and the items, so the explanation and the list load or fail
  // together.
  const auto& money = watch(myMoneyProvider);
  MyHrScreen* page = props().page;
  const bool busy = props().busy;
  return money.when(
      [&](const MyMoney& value) -> Node {
        Nodes rows;
        rows.push_back(DetailSection{
            .key = "my-money-about",
            .title = "Advance or loan?",
            .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = {Text{.text = "Salary advance: part of pay already earned, given early - no interest, taken back in "
                                                      "full from the next payslip. Staff loan: a larger sum repaid in equal monthly "
                                                      "instalments over several months."},
                                         Text{.key = "my-money-limits", .text = myLimitsLine(value.limits), .style = {.weight = 700}}}}});
        if (value.items.empty()) rows.push_back(myCentred("my-money-none", "You have no advances or loans."));
        for (const SalaryAdvance& item : value.items) {
          // Stays empty for an item that is no longer merely requested, and the card then offers
          // no action.
          std::vector<ui::BarAction> actions;
          if (item.isRequested()) {
            const std::int64_t id = item.id;
            // The action is still listed while a write runs, but with no callback, so the card
            // keeps its layout and the press does nothing.
            std::function<void()> withdraw;
            if (!busy) {
              withdraw = [page, id] {
                auto repository = page->repository();
                page->perform([repository, id]() -> async::Task<void> { co_await repository->withdrawMoney(id); }, "Request withdrawn");
              };
            }
            actions.push_back(ui::BarAction{.label = "Withdraw request", .icon = "undo", .onPressed = std::move(withdraw)});
          }
          // The staff name is left out because every item here is the employee's own.
          rows.push_back(AdvanceCard{.key = Key("my-money-" + std::to_string(item.id)), .advance = item, .actions = std::move(actions),
                                     .showStaffName = false});
        }
        return myTabColumn(context, "my-money", std::move(rows));
      },
      [&](std::exception_ptr failure, const std::string& message) -> Node { return myHrLoadError(failure, message); },
      [&]() -> Node { return myHrLoading(context); });
}

// ---- Attendance ----

Node MyAttendanceTab::build(BuildContext& context) {
  // Another read-only tab: records are shown with their approval state, and clocking is done from
  // the Home tab.
  const auto& records = watch(myAttendanceProvider);
  return records.when(
      [&](const std::vector<StaffAttendance>& list) -> Node {
        // The summary is worked out over the whole list and is present for an empty one too, where
        // it is the only row.
        Nodes rows{Text{.key = "my-attendance-summary", .text = myAttendanceSummary(list)}};
        for (const StaffAttendance& record : list) {
          // A record without a clock-out shows "now" as its end, for example "08:00 - now".
          const std::string out = record.clockOut ? attendanceTimeText(record.clockOut) : "now";
          // The colour depends on approval alone, while the words beside it come from
          // `myAttendanceState`.
          const Color tone = record.isApproved ? kMyHrGreen : kMyHrAmber;
          Node trailing = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                 .children = {Text{.text = attendanceHoursText(record.totalWorkedHours, 1), .style = {.weight = 700},
                                                   .align = TextAlign::end},
                                              Text{.text = myAttendanceState(record), .style = {.size = 11, .color = tone},
                                                   .align = TextAlign::end}}};
          // The icon follows `isOpen`, and the title is the day of the clock-in, so a shift that
          // runs past midnight is listed under the day it began.
          rows.push_back(myRecordCard(context, "my-attendance-" + std::to_string(record.id),
                                      record.isOpen() ? "login" : "check_circle_outline", attendanceClockDayText(record.clockIn),
                                      attendanceTimeText(record.clockIn) + " - " + out, std::move(trailing)));
        }
        return myTabColumn(context, "my-attendance", std::move(rows));
      },
      [&](std::exception_ptr failure, const std::string& message) -> Node { return myHrLoadError(failure, message); },
      [&]() -> Node { return myHrLoading(context); });
}

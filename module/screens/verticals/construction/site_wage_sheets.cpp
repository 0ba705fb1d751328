// The start of a new wage sheet, its period label and the rows that list a project's sheets.

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "ui/focus.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "core/utils/screen_text.hpp"

using namespace ui;

// Goes back by the ISO weekday minus one, so the result is that day or earlier: a Thursday (4)
// goes back three days, a Monday (1) stays, and a Sunday (7) goes back six to the Monday before
// it, not on to the next one. Counting in sys_days carries the step over month and year borders.
Date weekMonday(Date day) {
  const std::chrono::sys_days days{day};
  const unsigned weekday = std::chrono::weekday{days}.iso_encoding();  // Monday 1 … Sunday 7
  return Date{days - std::chrono::days{weekday - 1}};
}

// Proposes the working week around today, Monday to Saturday, within a range that runs from 1
// January two years back to 1 January of next year.
DatePickerOptions wageSheetRangeOptions(Date today) {
  const Date monday = weekMonday(today);
  const int year = static_cast<int>(today.year());
  // On Wednesday 30 December 2026 this is 1 January 2027, while the week's Saturday is 2 January,
  // so the proposed end is cut to the 1st. The Monday needs no such cut, as it is never later than
  // today.
  const Date last = std::chrono::year(year + 1) / std::chrono::January / 1;
  // In the last days of December the week's Saturday may lie past the last day that can be picked.
  const Date saturday = std::min(Date{std::chrono::sys_days{monday} + std::chrono::days{5}}, last);
  return DatePickerOptions{.initial = monday,
                           .first = std::chrono::year(year - 2) / std::chrono::January / 1,
                           .last = last,
                           .title = "The days this sheet covers",
                           .initialRange = DateRange{.start = monday, .end = saturday},
                           .confirmText = "Save"};
}

// Names the month once when both days share it: the 5th to the 10th gives "5-" followed by the
// short form of the 10th. The year is compared too, so the same month of two different years still
// gets both days in full.
std::string periodText(Date start, Date end) {
  if (start.year() == end.year() && start.month() == end.month()) {
    return std::to_string(static_cast<unsigned>(start.day())) + "-" + shortDay(end);
  }
  return shortDay(start) + " - " + shortDay(end);
}

std::string wageSheetSubtitle(const WageSheet& sheet) {
  std::string text = countText(sheet.workers, "worker") + " · ";
  // A paid sheet that carries no payment date shows the last day of its period instead.
  if (sheet.isPaid()) return text + "paid " + shortDay(sheet.paidOn.value_or(sheet.periodEnd));
  return text + "not paid yet";
}

// Asks for the days, creates the sheet and opens it. Every wait can outlive the page, so `page` is
// asked again after each one before its context is used.
async::Task<void> startWageSheet(DeskPage page, Project project) {
  if (!page.shown()) co_return;
  const DatePickerOptions options = wageSheetRangeOptions(localDateOf(wallClockNow()));
  std::optional<DateRange> range = co_await showDateRangePicker(*page.context, options);
  // Ends here when the picker was closed without a range, when the page went away meanwhile, or
  // when there are no providers to write through.
  if (!range || !page.shown() || !page.providers) co_return;
  auto repository = page.providers->read(constructionRepositoryProvider);
  const std::int64_t projectId = project.id;
  // The same days asked again after a lost answer go under the same key: one sheet, not two.
  const DeskEntry entry = deskEntry("site-wage-sheet", projectId,
                                    nlohmann::json{{"start", formatIsoDate(range->start)}, {"end", formatIsoDate(range->end)}});
  // The key is taken before the write and settled after it with the outcome, so both calls must
  // get the same entry and key.
  const std::string key = deskEntryKey(entry);
  std::optional<WageSheet> sheet;
  // The exception is kept, not handled in the catch block, so that settling the key and refreshing
  // the project run on one path for success and failure alike.
  std::exception_ptr failure;
  try {
    sheet = co_await repository->createWageSheet(projectId, range->start, range->end, key);
  } catch (...) {
    failure = std::current_exception();
  }
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Comes before the returns below: the entry is settled even when the page closed while the
  // answer was on its way.
  settleDeskEntry(entry, key, outcome);
  // Started, perhaps started, or refused as the project moved on: the project shows what the server holds.
  if (!failure || failureLeavesPageStale(failure)) refreshProject(*page.providers, projectId);
  // A sheet is present exactly when nothing was thrown, so the code after this block can count on
  // `failure` being set. With the page gone the sheet still exists, but nothing is opened.
  if (sheet) {
    if (page.shown()) pushFromPage(*page.context, siteWageSheetRoute(sheet->id));
    co_return;
  }
  if (!page.shown()) co_return;
  const std::string said = writeFailureText(failure);
  windowSnackBars(*page.context).show(AppSnackBar::error(said));
}

namespace {

// Draws the cards for WageSheetRows. It is a stateful view because the tap handlers need a context
// that is still there after the build has returned.
class SiteWageSheetRowsView final : public StatefulViewOf<WageSheetRows> {
 public:
  Node build(BuildContext& context) override;
};

}  // namespace

Node WageSheetRows::build(BuildContext&) const { return view<SiteWageSheetRowsView>(*this); }

Node SiteWageSheetRowsView::build(BuildContext& context) {
  const std::vector<WageSheet>& sheets = props().sheets;
  const Color muted = props().muted;
  const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
  Nodes cards;
  for (const WageSheet& sheet : sheets) {
    const std::string id = std::to_string(sheet.id);
    const bool paid = sheet.isPaid();
    // One colour per state, used in full for the icon and at 13% opacity for the disc behind it.
    const Color status = paid ? Color::rgb(0x10B981) : Color::rgb(0xF59E0B);
    // The tap handler takes the id by value: `sheet` refers into the props of this build and may
    // be gone when the tap comes.
    const std::int64_t sheetId = sheet.id;
    // Each key carries the sheet's id, so a card keeps its identity when the list gains a sheet or
    // changes order.
    Node row = Row{.gap = 12,
                   .children = {Box{.key = Key("site-wage-badge-" + id), .width = 40, .height = 40, .alignment = alignment::center,
                                    .color = status.withOpacity(0.13), .radius = BorderRadius::all(20),
                                    .child = Icon{.name = paid ? "check" : "edit_note", .size = 20, .color = status}},
                                Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.key = Key("site-wage-title-" + id),
                                                                           .text = sheet.number + " · " + periodText(sheet.periodStart, sheet.periodEnd),
                                                                           .style = {.weight = 700}, .maxLines = 1},
                                                                      Text{.key = Key("site-wage-line-" + id), .text = wageSheetSubtitle(sheet),
                                                                           .style = {.size = 12, .color = muted}, .maxLines = 1}}}},
                                Text{.key = Key("site-wage-total-" + id), .text = PriceFormatter::format(sheet.total), .style = {.weight = 700}}}};
    cards.push_back(Box{.padding = EdgeInsets::only(0, 0, 0, 8),
                        .child = Tappable{.key = Key("site-wage-" + id),
                                          .onTap = [this, sheetId] { pushFromPage(this->context(), siteWageSheetRoute(sheetId)); },
                                          .label = sheet.number,
                                          .radius = look.radius,
                                          .child = Box{.padding = EdgeInsets::symmetric(14, 10), .color = look.color, .border = look.border,
                                                       .radius = look.radius, .child = std::move(row)}}});
  }
  // The caller's key goes on the outer column; without sheets the column is simply empty.
  return Column{.key = props().key, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
}

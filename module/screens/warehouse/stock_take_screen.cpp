/*
 * Shows the stock takes as a filtered, paged list and sends the user on to counting, to a report,
 * to a details sheet or to a delete. The page and its filter bar keep no copy of the list: both
 * watch stockTakesProvider and ask its notifier to load, refresh or filter, and the new state
 * redraws them. Counting works on one current take held in the container, so that take is set
 * before the counting sheet opens, and scanned codes are looked up among its lines. Work that
 * waits takes a lifetime token first and checks it before touching the view again, because the
 * page may close meanwhile.
 */
#include "core/utils/business_locale.hpp"

#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "screens/warehouse/stock_take_screen.hpp"
#include "screens/shared/value_choice.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/warehouse/create_stock_take_sheet.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "screens/warehouse/stock_take_sheet.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Built during static initialization to tie this view to ScreenModule::stockTakes. No other code
// here refers to it by name, so it can look removable when it is not.
const ScreenRegistration<StockTakeScreen> kStockTakeScreen{ScreenModule::stockTakes};

using tones::kGrey;
using tones::kDeepBlue;
constexpr Color kOrange = Color::rgb(0xEA580C);
constexpr Color kPurple = Color::rgb(0x7C3AED);
using tones::kDeepGreen;
using tones::kDeepRed;
using tones::kDeepAmber;

// One colour per status, used for the card's icon, for its tinted box and for the status label.
// Draft and any status not listed fall through to grey.
Color statusColor(const std::string& status) {
  if (status == "in_progress") return kDeepBlue;
  if (status == "counting") return kOrange;
  if (status == "reviewing") return kPurple;
  if (status == "completed") return kDeepGreen;
  if (status == "cancelled") return kDeepRed;
  return kGrey;
}

// The fallback "unknown" matches none of the status checks on this page, so such a take gets the
// grey tone and opens the details sheet unless isCountableStatus accepts it.
std::string statusOf(const json& take) { return stockTakeText(take, "status", "unknown"); }

// The date and time parts of a time stamp as written, when it reads as one.
struct WrittenStamp {
  int year = 0, month = 0, day = 0;
  std::string time;  // "14:07", "" when the text has no time
};
// Cuts the time out of the text instead of converting a moment, so no time zone shift is applied
// to it: "2024-03-05T14:07:30Z" gives 2024, 3, 5 and "14:07". Anything that is not a string, or
// that either parser rejects, gives nothing, and the callers then show their own fallback.
std::optional<WrittenStamp> writtenStamp(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = trimText(value.get<std::string>());
  const auto date = parseIsoDate(text);
  // The timestamp parse is a check and its result is dropped. A text that merely begins with a
  // date but goes on with something unreadable is refused here, before the fixed positions below
  // are trusted.
  if (!date || !parseIsoTimestamp(text)) return std::nullopt;
  WrittenStamp stamp{static_cast<int>(date->year()), static_cast<int>(static_cast<unsigned>(date->month())),
                     static_cast<int>(static_cast<unsigned>(date->day())), {}};
  // In the ISO layout position 10 holds the separator, 11 and 12 the hour, 13 the colon, 14 and 15
  // the minutes. The size checks keep substr within the text: 13 characters are enough for the
  // hour, 16 for the minutes. With an hour but no minutes in that place, the minutes become "00".
  if (text.size() >= 13 && (text[10] == 'T' || text[10] == 't' || text[10] == ' ')) {
    stamp.time = text.substr(11, 2) + ":" + (text.size() >= 16 && text[13] == ':' ? text.substr(14, 2) : std::string("00"));
  }
  return stamp;
}

// Rebuilds a Date from the plain numbers, because the business's own date format is applied to a
// Date. The casts are needed as chrono's month and day take unsigned values.
std::string dayText(const WrittenStamp& stamp) {
  return BusinessLocale::date(Date{std::chrono::year{stamp.year}, std::chrono::month{static_cast<unsigned>(stamp.month)},
                                  std::chrono::day{static_cast<unsigned>(stamp.day)}});
}

// Same formatter as dayText, so the period button and the dates on the cards read alike.
std::string periodDay(const Date& day) {
  return BusinessLocale::date(day);
}

// ---- the card ----

struct StockTakeCard {
  Key key = {};
  json take = {};
  // Handed down by the page, which has already read the theme; it picks the card's fixed
  // background and border colours.
  bool dark = false;
  std::function<void()> onTap = {};
  std::function<void()> onDelete = {};  // none: the user may not delete

  // The status is read once and gives both the tone and the label, so the two cannot disagree. The
  // middle column is expanded and its names are held to one line, which keeps the label, menu and
  // chevron at the right edge however long a name is.
  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    const std::string status = statusOf(take);
    const Color tone = statusColor(status);
    Nodes row{Box{.width = 40, .height = 40, .alignment = alignment::center, .color = tone.withOpacity(0.12),
                  .radius = BorderRadius::all(10), .child = Icon{.name = "inventory", .color = tone}},
              Expanded{.child = Column{
                           .gap = 3, .mainAxisSize = MainAxisSize::min,
                           .children = {Text{.text = stockTakeText(take, "take_number", "Unknown"), .style = {.weight = 700}, .maxLines = 1},
                                        Text{.text = stockTakeText(take, "warehouse_name", "Warehouse"),
                                             .style = {.size = 12, .color = colors.onSurfaceVariant}, .maxLines = 1},
                                        Row{.gap = 4,
                                            .children = {Icon{.name = "calendar_today", .size = 13.0, .color = colors.onSurfaceVariant},
                                                         Text{.text = stockTakeCardDate(stockTakeField(take, "created_at")),
                                                              .style = {.size = 12, .color = colors.onSurfaceVariant}},
                                                         SizedBox{.width = 8},
                                                         Icon{.name = "person", .size = 13.0, .color = colors.onSurfaceVariant},
                                                         Flexible{.child = Text{.text = stockTakeText(take, "initiated_by_name", "Unknown"),
                                                                                .style = {.size = 12, .color = colors.onSurfaceVariant},
                                                                                .maxLines = 1}}}}}}},
              Box{.padding = EdgeInsets::symmetric(8, 3), .color = tone.withOpacity(0.14), .radius = BorderRadius::all(10),
                  .child = Text{.text = stockTakeStatusLabel(status), .style = {.size = 11, .weight = 700, .color = tone}, .maxLines = 1}}};
    // An empty callback means the menu is left out altogether. It is added before the chevron so
    // that the chevron stays last in the row.
    if (onDelete) {
      row.push_back(view<RowMenuButton>(RowMenuProps{
          .actions = {RowMenuAction{.value = "delete", .label = "Delete stock take", .icon = "delete", .destructive = true, .onSelected = onDelete}}}));
    }
    row.push_back(Icon{.name = "chevron_right", .color = colors.onSurfaceVariant});
    // The key sits on the outermost node, where the list can match a card to its take between
    // rebuilds. The take number serves as the label of the whole tappable area.
    return Tappable{.key = key, .onTap = onTap, .label = stockTakeText(take, "take_number", "Unknown"), .radius = BorderRadius::all(12),
                    .child = Box{.padding = EdgeInsets::all(12),
                                 .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
                                 .border = {.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE2E8F0), .width = 1},
                                 .radius = BorderRadius::all(12),
                                 .child = Row{.gap = 12, .children = std::move(row)}}};
  }
};

// ---- the details sheet ----

struct DetailRow {
  std::string label;
  std::string value;
  // The label has a fixed width so the values of successive rows line up, and top alignment keeps
  // the label beside the first line of a long value.
  Node build(BuildContext& context) const {
    return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {SizedBox{.width = 120, .child = Text{.text = label, .style = {.color = context.theme().colors.onSurfaceVariant}}},
                            Expanded{.child = Text{.text = value, .style = {.weight = 600}}}}};
  }
};

// Returns an Expanded, so it has to be placed directly in a Row or Column; three of them in one
// Row share its width equally. Without a colour the value takes the theme's normal text colour.
Node statItem(BuildContext& context, const std::string& label, const std::string& value, std::optional<Color> color = std::nullopt) {
  return Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = value, .style = {.size = 18, .weight = 700, .color = color.value_or(context.theme().colors.onSurface)},
                                                    .maxLines = 1},
                                               Text{.text = label, .style = {.size = 11, .color = context.theme().colors.onSurfaceVariant}}}}};
}

// Read-only view of one take, passed in as its props. The page opens it for takes that are neither
// countable nor completed, since those two kinds go to the counting sheet and the report.
class StockTakeDetailsSheet final : public ui::ConsumerStatefulViewOf<json> {
 public:
  Node build(BuildContext& context) override {
    const json& take = props();
    const auto& colors = context.theme().colors;
    // Missing values are replaced by a text here, so these rows are always present and the sheet
    // keeps the same shape from take to take. Notes are the exception, handled below.
    Nodes rows{DetailRow{"Warehouse", stockTakeText(take, "warehouse_name", "N/A")},
               DetailRow{"Type", stockTakeText(take, "take_type", "full")},
               DetailRow{"Status", statusOf(take)},
               DetailRow{"Started", stockTakeDetailsDate(stockTakeField(take, "started_at"))},
               DetailRow{"Completed", stockTakeDetailsDate(stockTakeField(take, "completed_at"))},
               DetailRow{"Initiated By", stockTakeText(take, "initiated_by_name", "N/A")},
               DetailRow{"Approved By", stockTakeText(take, "approved_by_name", "N/A")},
               Box{.padding = EdgeInsets::all(12), .color = colors.surfaceContainerHighest, .radius = BorderRadius::all(10),
                   .child = Row{.gap = 12,
                                .children = {statItem(context, "Items Counted", stockTakeText(take, "total_items_counted", "0")),
                                             statItem(context, "Discrepancies", stockTakeText(take, "total_discrepancies", "0"), kDeepAmber),
                                             statItem(context, "Adjustment Value",
                                                      PriceFormatter::format(stockTakeDouble(stockTakeField(take, "total_adjustment_value"))))}}}};
    // Notes have no fallback text: an empty note adds no row rather than a label with nothing
    // beside it.
    if (const std::string notes = stockTakeText(take, "notes"); !notes.empty()) rows.push_back(DetailRow{"Notes", notes});
    // The button, title and divider stay in place while the expanded part below them scrolls, so
    // the counting sheet can be reached at any scroll position.
    return Box{.key = "stock-take-details",
               .padding = EdgeInsets::only(16, 0, 16, 16),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {Row{.mainAxisAlignment = MainAxisAlignment::end,
                                                .children = {Button{.key = "stock-take-details-sheet", .label = "Counting sheet", .icon = "print",
                                                                    .variant = ButtonVariant::outlined,
                                                                    .onPressed = [this] { spawnFor(*this, countingSheet(), "counting sheet"); }}}},
                                            Row{.gap = 10, .children = {Icon{.name = "info_outline", .color = colors.primary},
                                                                        Expanded{.child = SheetTitleBar{.title = stockTakeText(take, "take_number", "Stock Take Details")}}}},
                                            Divider{},
                                            Expanded{.child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}}}}};
  }

 private:
  // Both the take and the business name are gathered before the wait and moved into the dialog
  // call, so the dialog does not depend on this sheet's props afterwards.
  async::Task<void> countingSheet() {
    json take = props();
    std::string business = currentBusinessName(container());
    co_await showCountingSheetDialog(context(), std::move(take), std::move(business));
  }
};

}  // namespace

// ---- helpers ----

std::shared_ptr<StockTakeCountItem> stockTakeLineForCode(const StockTakeLines& lines, const std::string& code) {
  // Looks through the lines twice, from the strictest match to the loosest. The first pass takes
  // an exact SKU or a name that contains the code in any letter case. With SKUs "AB12" and "AB1"
  // in that order and names that do not contain the code, "AB1" finds the second line, because a
  // partial SKU does not count until the next pass.
  const std::string lowered = lowerText(code);
  for (const auto& line : lines.items) {
    if (line && (line->productSku == code || lowerText(line->productName).find(lowered) != std::string::npos)) return line;
  }
  // Reached when the whole first pass found nothing. Here a piece of the SKU is enough, but the
  // letter case must match, as the code is compared unlowered.
  for (const auto& line : lines.items) {
    if (line && line->productSku.find(code) != std::string::npos) return line;
  }
  // The scan handler takes null as "not part of this count" and opens nothing.
  return nullptr;
}

// The day alone, without a time; a missing or unreadable stamp reads "Unknown" so the card keeps
// its date row.
std::string stockTakeCardDate(const json& value) {
  const auto stamp = writtenStamp(value);
  return stamp ? dayText(*stamp) : "Unknown";
}

// Null is tested first because writtenStamp gives nothing for null as well as for bad text, and
// the two are worded differently here. A stamp without a time is shown with "00:00".
std::string stockTakeDetailsDate(const json& value) {
  if (value.is_null()) return "Not started";
  const auto stamp = writtenStamp(value);
  if (!stamp) return "Unknown";
  return dayText(*stamp) + " " + (stamp->time.empty() ? std::string("00:00") : stamp->time);
}

// A status that is not listed is returned as it came, so a new one from the server still appears
// on the card, in its raw form.
std::string stockTakeStatusLabel(const std::string& status) {
  if (status == "draft") return "Draft";
  if (status == "in_progress") return "In Progress";
  if (status == "counting") return "Counting";
  if (status == "reviewing") return "Reviewing";
  if (status == "completed") return "Completed";
  if (status == "cancelled") return "Cancelled";
  return status;
}

// Builds the address of the report page, whose last part is the take's id. The variance page
// shares the prefix with a word in that place, so the two are told apart by their last part.
std::string stockTakeReportRoute(std::int64_t id) { return "/warehouse/stock-takes/" + std::to_string(id); }

// ---- the page ----

void StockTakeScreen::initState() {
  // The subscription is kept in scans_ and cancelled in dispose. The callback holds a bare this,
  // so it asks the lifetime token before using it.
  scans_ = BarcodeService::instance().listenOnPage(&context(), [this, alive = lifetime()](const std::string& code) {
    if (alive.alive()) _onBarcodeScanned(code);
  });
  // A change of the tenant epoch means another business is active, so the list is loaded again;
  // otherwise the page would keep showing the takes of the previous one.
  epoch_ = listen(tenantEpochProvider, [this](const std::int64_t*, const std::int64_t&) {
    auto& notifier = read(stockTakesProvider.notifier());
    async::spawn(notifier.loadStockTakes(), "stock takes of the new business");
  });
  // Posted so that the first loads start after initState has returned and their state changes
  // cannot arrive in the middle of it. The page may be gone by the time the loop gets here, hence
  // the check.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    auto& notifier = read(stockTakesProvider.notifier());
    async::spawn(notifier.loadStockTakes(), "stock takes");
    // The warehouses are not needed for the list itself; they fill the warehouse dropdown of the
    // filter bar.
    auto& warehouses = read(warehousesProvider.notifier());
    async::spawn(warehouses.loadWarehouses(), "warehouses for stock takes");
  });
}

// Lets go of what could still call back into the page: the notice timer, the scanner and the epoch
// listener. A new subscription added in initState needs its release here too.
void StockTakeScreen::dispose() {
  noticeTimer_ = {};
  scans_.cancel();
  epoch_ = {};
}

// Navigation goes through the router of the page this view sits in. Where there is no such page or
// it has no router, the call does nothing.
void StockTakeScreen::goTo(const std::string& location) {
  const RoutePageInfo* info = context().find<RoutePageInfo>();
  if (!info || !info->router) return;
  async::spawn(info->router->push(location), "opening a stock take page");
}

// Scroll events come in quick succession, so nothing is requested while a load is running or when
// the last page has been reached. The call is the same one that loads the first page; the notifier
// knows how far it has got.
void StockTakeScreen::onScroll() {
  const auto& state = read(stockTakesProvider);
  if (!state.isLoading && state.hasMore) {
    async::spawn(read(stockTakesProvider.notifier()).loadStockTakes(), "next stock takes");
  }
}

// Passes no take along, so the sheet depends on the current take already being set in the
// container.
void StockTakeScreen::showActiveSheet() { spawnFor(*this, showActiveStockTakeSheet(context(), lifetime()), "active stock take"); }

void StockTakeScreen::createNewStockTake() { spawnFor(*this, createAndOpen(), "new stock take"); }

// Opens the counting sheet straight after a take was created. The token is taken before the wait,
// and context() is not used again until it confirms that the page still exists; closing the create
// sheet without starting a take ends here.
async::Task<void> StockTakeScreen::createAndOpen() {
  const auto alive = lifetime();
  const bool started = co_await showCreateStockTakeSheet(context());
  if (!alive.alive() || !started) co_return;
  co_await showActiveStockTakeSheet(context(), alive);
}

// The order matters: the sheet is not told which take to show, so the tapped one must be made
// current before it opens.
void StockTakeScreen::_openStockTakeForCounting(const json& take) {
  setCurrentStockTake(container(), take);
  showActiveSheet();
}

// The status decides where a tap leads: a countable take is resumed, a completed one opens its
// report page, and whatever is left, such as a cancelled take, is shown in the read-only sheet.
void StockTakeScreen::_viewStockTakeDetails(const json& take) {
  const std::string status = statusOf(take);
  if (isCountableStatus(status)) {
    _openStockTakeForCounting(take);
    return;
  }
  if (status == "completed") {
    goTo(stockTakeReportRoute(stockTakeInt(stockTakeField(take, "id"))));
    return;
  }
  SheetOptions options{.initialHeightFactor = 0.8, .maxHeightFactor = 0.8};
  // The builder runs after this method may have returned, so it holds its own copy of the take
  // rather than the reference. The opener's providers are captured now and wrapped around the
  // sheet, which is built in the overlay and not below this page. The sheet gets its own snack bar
  // host.
  OverlayBuilder builder = [take, scope = openerProviders(context())](BuildContext&) -> Node {
    return SnackBarHost{.child = scope(view<StockTakeDetailsSheet>(take))};
  };
  spawnFor(*this, showBottomSheet(context(), options, std::move(builder)), "stock take details");
}

// Asks, deletes on the server, then tidies the device, in that order, so a failed delete leaves
// the card and the current take as they were. The take is passed by value because the coroutine
// outlives the tap that started it.
async::Task<void> StockTakeScreen::deleteStockTake(json take) {
  const auto alive = lifetime();
  const std::int64_t id = stockTakeInt(stockTakeField(take, "id"));
  const std::string number = stockTakeText(take, "take_number", "this stock take");
  const bool completed = statusOf(take) == "completed";
  // The wording depends on the status at the moment of the tap: for a completed take it also warns
  // that the delete is refused if stock was adjusted.
  const std::string text =
      completed ? number + " and its counts will be removed. Stock levels are not changed. A completed stock take that adjusted stock cannot be deleted."
                : number + " and all counts recorded in it will be removed. Stock levels are not changed.";
  ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  // The text is captured by value as the builder can run again while the dialog is open. Both
  // buttons close with a bool inside std::any, which has to match the bool that
  // showResponsiveDialog is asked for below.
  OverlayBuilder builder = [text](BuildContext& inside) -> Node {
    const PopupHandle dialog = popupOf(inside);
    return AlertDialog{.key = "delete-stock-take-dialog", .icon = "delete", .title = "Delete stock take?", .content = Text{.text = text},
                       .actions = {Button{.key = "delete-stock-take-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [dialog] { dialog.close(std::any(false)); }},
                                   Button{.key = "delete-stock-take-confirm", .label = "Delete", .onPressed = [dialog] { dialog.close(std::any(true)); },
                                          .background = kDeepRed, .foreground = Color::rgb(0xFFFFFF)}}};
  };
  const auto answer = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  // A dialog dismissed without a button gives no value, which counts as "no". Nothing is deleted
  // without an explicit press on Delete.
  if (!alive.alive() || !answer.value_or(false)) co_return;
  // The local shared_ptr keeps the repository alive for the whole request, even if the provider
  // lets go of it during the wait.
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  // The catch block just records what happened; messages and refreshes wait until the page is
  // known to be alive.
  std::optional<std::string> failure;
  bool stale = false;
  try {
    co_await repository->deleteStockTake(id);
  } catch (const std::exception& error) {
    // Has to be asked inside the catch block, because std::current_exception returns null once the
    // handler has ended.
    stale = failureLeavesPageStale(std::current_exception());
    failure = writeFailureText(error);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    // Pressed again, the delete goes under its first press's key.
    if (stale) async::spawn(read(stockTakesProvider.notifier()).refresh(), "stock takes refresh");
    // Shown whether or not the list is being refreshed; the refresh is merely started and not
    // waited for, so the message appears at once.
    AppSnackBar::showError(context(), *failure);
    co_return;
  }
  // If the deleted take was the one being counted, the banner and the Continue button would go on
  // offering it; another take under way is left alone.
  if (currentStockTakeId(container()) == id) clearCurrentStockTake(container());
  // Takes the card out of the loaded list directly, so the list keeps its place and no reload is
  // needed.
  read(stockTakesProvider.notifier()).removeLocally(id);
  AppSnackBar::showSuccess(context(), number + " deleted");
}

// Runs on each scan the page receives. The lines are read and not watched, as this is an event and
// not a build. They belong to the current take, so with no matching line there is nothing to
// count.
void StockTakeScreen::_onBarcodeScanned(const std::string& code) {
  // Desktops give no haptic pulse.
  const auto line = stockTakeLineForCode(read(stockTakeItemsProvider), code);
  if (!line) return;  // "Product not found in stock take": nothing opens
  // The dialog is started without waiting for it to close, so the notice below appears right away
  // with the name of the line found.
  spawnFor(*this, showStockTakeCountDialog(context(), lifetime(), line), "stock take count");
  showBarcodeFlash("Found: " + line->productName);
}

// A new text replaces the one on screen, and the new timer takes the place of the old in
// noticeTimer_. Two quick scans therefore show the second name for its full time instead of losing
// it when the first one's time is up.
void StockTakeScreen::showBarcodeFlash(std::string text) {
  setState([&] { scanNotice_ = std::move(text); });
  noticeTimer_ = async::Loop::current().startTimer(kScanNotice, [this, alive = lifetime()] {
    if (alive.alive()) setState([&] { scanNotice_.reset(); });
  });
}

// An empty list has three meanings, told apart in this order: still loading, nothing matches the
// filters, or no takes yet. Once there are takes, they stay visible during a reload, because the
// loading test sits inside the empty case.
Node StockTakeScreen::listArea(BuildContext& context, const StockTakesState& state, bool dark, bool mayDelete) {
  const auto& colors = context.theme().colors;
  if (state.stockTakes.empty()) {
    if (state.isLoading) return Box{.padding = EdgeInsets::all(12), .child = SkeletonList{.count = 6}};
    // Without this check a filter that matches nothing would tell the user that no stock take had
    // ever been made.
    if (read(stockTakesProvider.notifier()).filters().isActive()) {
      return Center{.child = Text{.key = "stock-takes-no-match", .text = "No stock takes match these filters.",
                                  .style = {.color = colors.onSurfaceVariant}}};
    }
    return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "inventory", .size = 64.0, .color = colors.onSurfaceVariant.withOpacity(0.5)},
                                               Text{.key = "stock-takes-empty", .text = "No Stock Takes Yet", .style = {.size = 18, .weight = 700}},
                                               Text{.text = "Start your first physical inventory count", .style = {.color = colors.onSurfaceVariant}}}}};
  }
  // One extra row stands for the next page. With 20 takes loaded and more to come the count is 21,
  // and index 20 is that row.
  const int count = static_cast<int>(state.stockTakes.size()) + (state.hasMore ? 1 : 0);
  // Copied because the item builder is called later, while scrolling, when the state behind the
  // reference may already have changed. The count above belongs to this same snapshot.
  auto takes = state.stockTakes;
  const bool loading = state.isLoading;
  return LazyList{.key = "stock-takes-list",
                  .itemCount = count,
                  .itemBuilder = [this, takes, loading, dark, mayDelete](BuildContext&, int index) -> Node {
                    // The row past the last take. It spins while the next page loads and is
                    // otherwise blank at the same height, so the list does not jump when loading
                    // starts.
                    if (index >= static_cast<int>(takes.size())) {
                      return Box{.height = 48, .alignment = alignment::center,
                                 .child = loading ? Node(SizedBox{.width = 24, .height = 24, .child = CircularProgress{}}) : Node(SizedBox{})};
                    }
                    const json& take = takes[static_cast<std::size_t>(index)];
                    // Left empty without the permission, which is how the card knows to leave out
                    // its menu. The callbacks copy the take, so they do not depend on this list
                    // snapshot.
                    std::function<void()> onDelete;
                    if (mayDelete) onDelete = [this, take] { spawnFor(*this, deleteStockTake(take), "stock take delete"); };
                    // The key comes from the take's id and not from its index, so a card keeps its
                    // identity when a take above it is removed.
                    return StockTakeCard{.key = "stock-take-card-" + std::to_string(stockTakeInt(stockTakeField(take, "id"))),
                                         .take = take, .dark = dark, .onTap = [this, take] { _viewStockTakeDetails(take); },
                                         .onDelete = std::move(onDelete)};
                  },
                  .estimatedExtent = 78,
                  .gap = 10,
                  .padding = EdgeInsets::only(12, 10, 12, 12),
                  .controller = &scroll_};
}

// Everything that changes the page is watched here: the list, the current take and the two
// permissions. The rest comes from the view's own scan notice, which is changed through setState.
Node StockTakeScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const StockTakesState& state = watch(stockTakesProvider);
  const auto& current = watch(currentStockTakeProvider);
  const bool mayDelete = watch(canProvider(AppAction::stockTakeDelete));
  const bool mayCreate = watch(canProvider(AppAction::stockTake));
  Nodes actions;
  // While a take is under way it can be resumed from here and from the banner below; both lead to
  // the same sheet.
  if (current) {
    actions.push_back(PageActionButton{.key = "stock-takes-continue", .icon = "inventory", .label = "Continue",
                                       .tooltip = "Continue Stock Take", .onPressed = [this] { showActiveSheet(); }});
  }
  // The same permission governs this button and the floating one at the end, so the two appear and
  // vanish together.
  if (mayCreate) {
    actions.push_back(PageActionButton{.key = "stock-takes-new", .icon = "add", .label = "New stock take", .tooltip = "New Stock Take",
                                       .onPressed = [this] { createNewStockTake(); }});
  }
  actions.push_back(IconButton{.key = "stock-takes-variances", .icon = "analytics",
                               .onPressed = [this] { goTo("/warehouse/stock-takes/variances"); }, .tooltip = "Stock variance report"});
  actions.push_back(WorkspaceRefreshButton{.tooltip = "Refresh", .onPressed = [this] {
                                             auto& notifier = read(stockTakesProvider.notifier());
                                             async::spawn(notifier.refresh(), "stock takes refresh");
                                           }});
  Nodes column{AppBar{.title = "Stock Takes", .actions = std::move(actions)}};
  if (current) {
    column.push_back(ActiveStockTakeBanner{.key = "active-stock-take-banner", .take = *current, .onContinue = [this] { showActiveSheet(); }});
  }
  column.push_back(view<StockTakeFilterBar>());
  column.push_back(Expanded{.child = listArea(context, state, dark, mayDelete)});
  // Later layers are painted over earlier ones, so the scan notice and the floating button lie
  // above the list and take no room from it.
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  if (scanNotice_) {
    layers.push_back(Positioned{.left = 0.0, .top = 60.0, .right = 0.0,
                                .child = Center{.child = Box{.key = "stock-take-scan-notice", .padding = EdgeInsets::symmetric(14, 8),
                                                             .color = kDeepGreen, .radius = BorderRadius::all(18),
                                                             .child = Text{.text = *scanNotice_, .style = {.weight = 600, .color = Color::rgb(0xFFFFFF)}}}}});
  }
  if (mayCreate) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "stock-takes-start", .onPressed = [this] { createNewStockTake(); },
                                                                      .icon = "qr_code_scanner", .label = "Start Stock Take"}});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}

// ---- the filter bar ----

void StockTakeFilterBar::initState() { search_.setText(read(stockTakesProvider.notifier()).filters().search); }

// Drops a search that is still waiting, so closing the page right after typing starts no request.
void StockTakeFilterBar::dispose() { searchDelay_ = {}; }

// The one way filters change from this bar; callers hand over the complete set and not a
// difference. The empty setState asks for a redraw, because build gets the filters through read,
// which does not subscribe to them.
void StockTakeFilterBar::apply(StockTakeFilters filters) {
  auto& notifier = read(stockTakesProvider.notifier());
  async::spawn(notifier.applyFilters(std::move(filters)), "stock take filters");
  setState([] {});
}

// Waits for a pause in typing: a key press replaces the waiting timer, so presses at 0, 200 and
// 400 ms lead to one search at 750 ms. The text is taken from the controller when the timer fires,
// which is why the argument is unused.
void StockTakeFilterBar::onSearch(const std::string&) {
  searchDelay_ = async::Loop::current().startTimer(std::chrono::milliseconds(350), [this, alive = lifetime()] {
    if (!alive.alive()) return;
    // Read when the timer fires, not when the key was pressed, so a chip chosen during the delay
    // is kept.
    const StockTakeFilters filters = read(stockTakesProvider.notifier()).filters();
    apply(filters.copyWith({.search = trimText(search_.text())}));
  });
}

// Lets the user pick the span of creation dates. Closing the picker without a range leaves the
// filters as they are.
async::Task<void> StockTakeFilterBar::pickPeriod() {
  const auto alive = lifetime();
  const Date today = localDateOf(currentTimestamp());
  const StockTakeFilters filters = read(stockTakesProvider.notifier()).filters();
  // Opens at the start of the present period, or today when there is none. Days run from 1 January
  // ten years back up to today: on 10 June 2025 the first is 1 January 2015. Later days are not
  // offered, as no take can have been created then.
  DatePickerOptions options{.initial = filters.period ? filters.period->first : today,
                            .first = Date{today.year() - std::chrono::years(10), std::chrono::January, std::chrono::day(1)},
                            .last = today,
                            .title = "Creation dates"};
  const auto range = co_await showDateRangePicker(context(), options);
  if (!alive.alive() || !range) co_return;
  // Fetched again after the wait, as the filters may have changed while the picker was open, for
  // instance through a delayed search; using the earlier copy would undo that.
  const StockTakeFilters now = read(stockTakesProvider.notifier()).filters();
  apply(now.copyWith({.period = std::optional<std::pair<Date, Date>>(std::pair{range->start, range->end})}));
}

Node StockTakeFilterBar::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  // Rebuilt with the list, so the chips follow the notifier's filters.
  watch(stockTakesProvider);
  // A copy of the filters as they are now. The callbacks below capture it and change one field
  // each, so they rely on the bar being rebuilt after a change.
  const StockTakeFilters filters = read(stockTakesProvider.notifier()).filters();
  Node clear;
  // Stays an empty node while no filter is active, so the search field has no suffix then.
  if (filters.isActive()) {
    clear = IconButton{.key = "stock-takes-clear-filters", .icon = "close",
                       .onPressed = [this] {
                         // The field is filled from the filters in initState and not afterwards,
                         // so resetting the filters alone would leave the old words standing in
                         // it.
                         search_.clear();
                         apply(StockTakeFilters{});
                       },
                       .tooltip = "Clear filters", .size = 28};
  }
  Nodes chips{TavrinSelectableFilterChip{.key = "stock-takes-differences", .label = "With differences", .selected = filters.withDifferencesOnly,
                                         .onSelected = [this, filters] {
                                           apply(filters.copyWith({.withDifferencesOnly = !filters.withDifferencesOnly}));
                                         }}};
  // The value is what the filter is compared with and set to, the label what the user reads. The
  // values are spelled like the status texts tested elsewhere on this page.
  static constexpr ValueChoice statuses[] = {{"in_progress", "In progress"}, {"completed", "Completed"}, {"draft", "Draft"}, {"cancelled", "Cancelled"}};
  static constexpr ValueChoice types[] = {{"full", "Full"}, {"partial", "Partial"}, {"cycle", "Cycle"}};
  for (const auto& choice : statuses) {
    // With no status filter the optional is empty and equals none of the values, so no chip is
    // marked.
    const bool selected = filters.status == choice.value;
    chips.push_back(TavrinSelectableFilterChip{
        .key = std::string("stock-takes-status-") + choice.value, .label = choice.label, .selected = selected,
        .onSelected = [this, filters, selected, value = std::string(choice.value)] {
          // Pressing the marked chip takes the filter off and pressing another replaces it, so at
          // most one status is chosen. The value is owned as a string by the callback.
          apply(filters.copyWith({.status = selected ? std::optional<std::string>() : std::optional<std::string>(value)}));
        }});
  }
  // Works like the status chips but on its own field, so a status and a type can be combined, such
  // as completed cycle counts.
  for (const auto& choice : types) {
    const bool selected = filters.takeType == choice.value;
    chips.push_back(TavrinSelectableFilterChip{
        .key = std::string("stock-takes-type-") + choice.value, .label = choice.label, .selected = selected,
        .onSelected = [this, filters, selected, value = std::string(choice.value)] {
          apply(filters.copyWith({.takeType = selected ? std::optional<std::string>() : std::optional<std::string>(value)}));
        }});
  }
  const std::string periodText =
      filters.period ? periodDay(filters.period->first) + " to " + periodDay(filters.period->second) : std::string("Any date");
  Nodes periodRow{Button{.key = "stock-takes-period", .label = periodText, .icon = "date_range", .variant = ButtonVariant::outlined,
                         .onPressed = [this] { spawnFor(*this, pickPeriod(), "stock take period"); }}};
  if (filters.period) {
    periodRow.push_back(IconButton{.key = "stock-takes-period-clear", .icon = "close",
                                   .onPressed = [this, filters] {
                                     // The empty period is written out in full to mean "set to
                                     // none"; a field that is not named in copyWith keeps its
                                     // value.
                                     apply(filters.copyWith({.period = std::optional<std::pair<Date, Date>>()}));
                                   },
                                   .tooltip = "Any date", .size = 28});
  }
  // Watched because the warehouses are loaded separately and may arrive after the bar was first
  // drawn. With one warehouse or none there is nothing to choose, so the dropdown is left out.
  const WarehousesState& warehouses = watch(warehousesProvider);
  if (warehouses.warehouses.size() > 1) {
    // The first option has no value and stands for every warehouse; the others carry the id as
    // text, since the dropdown deals in strings.
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All warehouses"}};
    for (const auto& warehouse : warehouses.warehouses) options.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name});
    periodRow.push_back(SizedBox{
        .width = 220,
        .child = Dropdown{.key = "stock-takes-warehouse",
                          .value = filters.warehouseId ? std::optional<std::string>(std::to_string(*filters.warehouseId)) : std::nullopt,
                          .options = std::move(options),
                          .onChanged = [this, filters](const std::optional<std::string>& value) {
                            // Stays empty for "All warehouses", which removes the filter.
                            // Otherwise the option's text is turned back into a number: warehouse
                            // 7 was offered as "7" and is stored as 7.
                            std::optional<std::int64_t> id;
                            if (value && !value->empty()) id = stockTakeInt(json(*value));
                            apply(filters.copyWith({.warehouseId = id}));
                          },
                          .hint = "All warehouses"}});
  }
  // The search field and the chips keep one line each, with the chips scrolling sideways, while
  // the period and warehouse controls wrap onto further lines on a narrow window.
  return Box{.padding = EdgeInsets::only(12, 10, 12, 8),
             .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {TextField{.key = "stock-takes-search", .controller = &search_, .hint = "Find by number, warehouse or note",
                                                    .suffix = clear, .prefixIcon = "search",
                                                    .onChanged = [this](const std::string& text) { onSearch(text); }},
                                          TavrinHorizontalScroller{.key = "stock-takes-chips", .children = std::move(chips)},
                                          Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                               .children = std::move(periodRow)}}}};
}

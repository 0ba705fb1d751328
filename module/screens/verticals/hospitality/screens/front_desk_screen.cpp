/*
 * Lists the hotel's stays for one chosen view and lets the user check guests in and out from the
 * rows. The page keeps a view and a search text: view_ picks the provider entry to watch, and
 * query_ narrows the loaded stays in memory without loading again. The query is stored trimmed and
 * in lower case, and the matching relies on that. A row takes its button and amount from
 * stayRowButton and stayRowAmount, and its button press goes through startFlow to the check-in or
 * check-out flow.
 */
#include "screens/verticals/hospitality/screens/front_desk_screen.hpp"

#include <cmath>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/stay_actions.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// The view text is at once the key of the stays provider, the value accepted from the route and
// part of the chip's widget key.
struct FrontDeskViewLook {
  const char* view;
  const char* label;
  const char* icon;
  const char* empty;
};

// The order here is the order of the chips. The icon serves both the chip and the message of an
// empty list.
const FrontDeskViewLook kFrontDeskViews[] = {
    {"arrivals", "Arrivals", "login", "Nobody else is due to arrive today."},
    {"in_house", "In house", "hotel", "No guests are in house."},
    {"departures", "Departures", "logout", "Nobody is due to leave today."},
    {"upcoming", "Upcoming", "today", "No bookings ahead."},
    {"history", "History", "history", "No past stays yet."},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown view.
// Callers must test it.
const FrontDeskViewLook* frontDeskLookOf(const std::string& view) {
  for (const auto& look : kFrontDeskViews) {
    if (view == look.view) return &look;
  }
  return nullptr;
}

// The text alone is lowered, so a query with capitals would never match.
bool frontDeskContains(const std::string& text, const std::string& query) {
  return lowerText(text).find(query) != std::string::npos;
}

}  // namespace

// An unknown or empty view becomes the arrivals, so view_ has an entry in the table from the
// start.
std::string frontDeskView(const std::string& requested) { return frontDeskLookOf(requested) ? requested : "arrivals"; }

// Prepares typed text for frontDeskMatches. Text made of blanks alone becomes empty, which counts
// as no search.
std::string frontDeskQuery(const std::string& typed) { return lowerText(trimText(typed)); }

// Room numbers must match in full, so "12" finds room 12 but not room 112, unless another field
// contains it. The other fields match on any part, and the phone is compared as stored, with its
// spaces and signs.
bool frontDeskMatches(const StayInfo& stay, const std::string& query) {
  return frontDeskContains(stay.guestName, query) || stay.guestPhone.find(query) != std::string::npos ||
         frontDeskContains(stay.number, query) || lowerText(stay.roomNumber.value_or("")) == query ||
         frontDeskContains(stay.companyName, query);
}

// The result points into `stays` and keeps its order, so it may be used only while that vector
// lives unchanged.
std::vector<const StayInfo*> frontDeskFilter(const std::vector<StayInfo>& stays, const std::string& query) {
  std::vector<const StayInfo*> kept;
  kept.reserve(stays.size());
  for (const auto& stay : stays) {
    if (query.empty() || frontDeskMatches(stay, query)) kept.push_back(&stay);
  }
  return kept;
}

// The right is tested first, so a user who may not change stays gets no button. An arrival due
// today offers check-in; a guest in house offers check-out, today or later, which affects the
// button's look.
StayRowButton stayRowButton(const StayInfo& stay, bool mayChange) {
  if (!mayChange) return StayRowButton::none;
  if (stay.arrivesToday()) return StayRowButton::checkIn;
  if (stay.status == "checked_in") return stay.leavesToday() ? StayRowButton::checkOutToday : StayRowButton::checkOutLater;
  return StayRowButton::none;
}

// A guest in house is shown what will be due at check-out, any other stay its present balance. The
// sign is kept: below zero means paid ahead.
std::optional<double> stayRowAmount(const StayInfo& stay) {
  const double amount = stay.status == "checked_in" ? stay.folio.dueAtCheckOut : stay.folio.balance;
  // Amounts under half a cent count as nothing, so 0.004 gives no amount. Written as a negated
  // comparison, the test also rejects NaN.
  if (!(std::fabs(amount) >= 0.005)) return std::nullopt;
  return amount;
}

// ---- the row ----

Node StayRow::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const Color muted = moduleMutedColor(dark);
  const Color color = stayStatusColor(stay.status);
  const StayRowButton button = stayRowButton(stay, mayChange);
  const std::optional<double> amount = stayRowAmount(stay);
  const std::string id = std::to_string(stay.id);
  // The builder runs later, during layout, so it works on copies of the stay and the handlers and
  // does not reach back into this row object.
  const StayInfo s = stay;
  const auto onIn = onCheckIn;
  const auto onOut = onCheckOut;
  const auto open = onOpen;
  return LayoutBuilder{.key = key, .builder = [=](BuildContext&, const Constraints& constraints) -> Node {
    // A row of exactly 620 is still narrow. Narrow rows leave out the status chip, the guests and
    // the company, and show their action as an icon.
    const bool wide = constraints.maxWidth > 620;
    Nodes title{Flexible{.child = Text{.key = Key("stay-row-guest-" + id), .text = s.guestName,
                                       .style = {.size = 15, .weight = 700}, .maxLines = 1}}};
    if (wide) title.push_back(StatusChip{.key = Key("stay-row-status-" + id), .label = s.statusDisplay, .color = color,
                                         .style = kHotelChipStyle});
    // The plural covers zero too: "1 night", but "0 nights" and "3 nights".
    std::vector<std::string> parts{stayDates(s.arrivalDate, s.departureDate),
                                   std::to_string(s.nights) + " night" + (s.nights == 1 ? "" : "s"), s.roomTypeName};
    if (wide) {
      parts.push_back(s.guests());
      if (!s.companyName.empty()) parts.push_back(s.companyName);
    }
    // A stay without a room shows a dash over "no room", so the column keeps its place in the row.
    Nodes row{Box{.width = 4, .height = 56, .color = color, .radius = BorderRadius::all(2)},
              SizedBox{.width = 64,
                       .child = Column{.crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.key = Key("stay-row-room-" + id), .text = s.roomNumber.value_or("\u2014"),
                                                         .style = {.size = 20, .weight = 800}, .maxLines = 1},
                                                    Text{.text = s.roomNumber ? "room" : "no room", .style = {.size = 11, .color = muted}}}}},
              Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                       .children = {Row{.gap = 8, .children = std::move(title)},
                                                    Text{.key = Key("stay-row-line-" + id), .text = joinNonEmpty(parts),
                                                         .style = {.size = 12, .color = muted}, .maxLines = 1}}}}};
    if (amount) {
      // stayRowAmount has already removed amounts near zero, so what is not above zero here is
      // money paid ahead.
      const bool due = *amount > 0;
      row.push_back(Column{.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                           .children = {Text{.key = Key("stay-row-amount-" + id), .text = PriceFormatter::format(std::fabs(*amount)),
                                             .style = {.weight = 800, .color = due ? tones::kRed : tones::kGreen}},
                                        Text{.key = Key("stay-row-amount-caption-" + id), .text = due ? "due" : "paid ahead",
                                             .style = {.size = 11, .color = muted}}}});
    }
    if (button != StayRowButton::none) {
      const bool out = s.status == "checked_in";
      if (!wide) {
        // The icon has no room for a label, so the tooltip names the action. Check-outs for today
        // and for later look alike here.
        row.push_back(IconButton{.key = Key("stay-row-action-" + id), .icon = out ? "logout" : "login",
                                 .onPressed = out ? onOut : onIn, .tooltip = out ? "Check out" : "Check in"});
      } else if (button == StayRowButton::checkIn) {
        row.push_back(Button{.key = Key("stay-row-action-" + id), .label = "Check in", .icon = "login",
                             .variant = ButtonVariant::tonal, .onPressed = onIn});
      } else {
        // A guest leaving today gets the stronger button; an early check-out stays possible but is
        // less prominent.
        row.push_back(Button{.key = Key("stay-row-action-" + id), .label = "Check out", .icon = "logout",
                             .variant = button == StayRowButton::checkOutToday ? ButtonVariant::tonal : ButtonVariant::outlined,
                             .onPressed = onOut});
      }
    }
    const ModuleCardDecoration look = moduleCardDecoration(dark);
    // Tab stops on the row and Enter opens the stay, as a tap does; its check-in or check-out button comes next.
    return Tappable{.key = Key("stay-row-" + id), .onTap = open, .label = s.guestName, .radius = look.radius,
                    .child = Box{.padding = EdgeInsets::only(8, 10, 12, 10), .color = look.color, .border = look.border,
                                 .radius = look.radius, .shadows = look.shadows,
                                 .child = Row{.gap = 12, .children = std::move(row)}}};
  }};
}

// ---- the page ----

void FrontDeskScreen::initState() { view_ = frontDeskView(props().view); }

// A view chosen by a chip survives a rebuild with the same props. The search text is left alone
// even when the view changes.
void FrontDeskScreen::didUpdateProps(const FrontDeskScreenProps& old) {
  if (old.view != props().view) view_ = frontDeskView(props().view);
}

void FrontDeskScreen::refresh() { refreshFrontDesk(ref()); }

void FrontDeskScreen::startFlow(const StayInfo& stay, bool checkOut) {
  // Page and lifetime are taken now, while the handler runs, and handed to the flow, which may
  // wait for a long time.
  const DeskPage page = deskPage(context(), lifetime());
  // The lambda captures nothing and takes its values as parameters. These are copied into the
  // coroutine's frame, whereas captures would be lost when this method returns and the lambda is
  // destroyed.
  auto run = [](DeskPage p, StayInfo s, bool out) -> async::Task<void> {
    if (out) {
      co_await checkOutFlow(p, s);
    } else {
      co_await checkInFlow(p, s);
    }
  };
  spawnFor(*this, run(page, stay, checkOut));
}

Node FrontDeskScreen::list(BuildContext& context, bool mayChange) {
  // The view is the provider's key, so choosing another chip makes the next build watch another
  // entry.
  const auto& loaded = watch(staysProvider(view_));
  // While loading, the placeholder is shown before anything else is looked at; it also covers a
  // state with neither value nor error.
  if (loaded.isLoading() || (!loaded.hasValue() && !loaded.hasError())) {
    return ModuleSkeletonList{.key = "front-desk-loading", .count = 6};
  }
  // The error takes the page when there is no value to show. If a value is present as well, the
  // list is drawn from it.
  if (loaded.hasError() && !loaded.hasValue()) {
    return ErrorRetry{.key = "front-desk-error", .what = "the front desk", .failure = loaded.error(),
                      .onRetry = [this] { refresh(); }};
  }
  // The two returns above leave only states with a value, so the pointer is not null here.
  const std::vector<const StayInfo*> shown = frontDeskFilter(*loaded.valueOrNull(), query_);
  RefreshAction onRefresh = [this] { refresh(); };
  // The message sits inside the refresh indicator as well, so an empty list can be refreshed like
  // a full one.
  if (shown.empty()) {
    const FrontDeskViewLook* look = frontDeskLookOf(view_);
    // With a search text the message speaks of the search, since the view itself may well hold
    // stays.
    const std::string text = !query_.empty() ? "No stay matches that." : look ? look->empty : "";
    return WorkspaceRefreshIndicator{
        .onRefresh = onRefresh,
        .child = Scroll{.child = Box{.padding = EdgeInsets::all(32),
                                     .child = Center{.child = Column{
                                                         .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = {Icon{.name = look ? look->icon : "hotel", .size = 48,
                                                                           .color = tones::kGrey},
                                                                      Text{.key = "front-desk-empty", .text = text,
                                                                           .style = {.color = moduleMutedColor(context.theme().isDark())}}}}}}}};
  }
  // The filtered pointers lead into the provider's value, but rows are built later as the list
  // scrolls, so the stays are copied first.
  std::vector<StayInfo> rows;
  rows.reserve(shown.size());
  for (const StayInfo* stay : shown) rows.push_back(*stay);
  // Shared ownership lets copies of the builder use one vector and keeps it alive as long as any
  // of them exists.
  auto items = std::make_shared<std::vector<StayInfo>>(std::move(rows));
  return WorkspaceRefreshIndicator{
      .onRefresh = onRefresh,
      .child = LazyList{.key = Key("front-desk-list-" + view_), .itemCount = static_cast<int>(items->size()),
                        .itemBuilder = [this, items, mayChange](BuildContext&, int index) -> Node {
                          const StayInfo& stay = (*items)[static_cast<std::size_t>(index)];
                          const std::int64_t id = stay.id;
                          // The handlers hold the stay or its id by value, so they do not depend
                          // on the list that was shown when the row was built.
                          return StayRow{.key = Key("stay-" + std::to_string(id)), .stay = stay, .mayChange = mayChange,
                                         .onOpen = [this, id] { pushFromPage(this->context(), hotelStayRoute(id)); },
                                         .onCheckIn = [this, stay] { startFlow(stay, false); },
                                         .onCheckOut = [this, stay] { startFlow(stay, true); }};
                        },
                        .estimatedExtent = 80, .gap = 8, .padding = EdgeInsets{}}};
}

Node FrontDeskScreen::build(BuildContext& context) {
  // Booking and changing are separate rights: this one decides on the booking buttons, the next on
  // the buttons in the rows.
  const bool mayBook = watch(hasPermissionProvider("add_stay"));
  const bool mayChange = watch(hasPermissionProvider("change_stay"));
  Nodes chips;
  for (const auto& look : kFrontDeskViews) {
    const std::string view = look.view;
    // Changing the view keeps the search text, so the same search applies to the next list.
    chips.push_back(Chip{.key = Key("front-desk-view-" + view), .label = look.label, .icon = look.icon, .selected = view_ == view,
                         .onPressed = [this, view] { setState([&] { view_ = view; }); }});
  }
  // The text field keeps what was typed in search_, while query_ gets the prepared form. Calling
  // setState at each change filters the list as the user types.
  Node body = Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {SidewaysScroll{.key = "front-desk-views", .child = Row{.gap = 8, .children = std::move(chips)}},
                   TextField{.key = "front-desk-search", .controller = &search_, .hint = "Find by guest, phone, booking or room",
                             .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setState([&] { query_ = frontDeskQuery(text); }); }},
                   Expanded{.child = list(context, mayChange)}}};
  Nodes actions;
  Node floating;
  // Without the right to book, the action list and the floating button both stay empty; with it,
  // both lead to the same booking page.
  if (mayBook) {
    actions.push_back(Button{.key = "front-desk-new-booking", .label = "New booking", .icon = "add",
                             .onPressed = [this] { pushFromPage(this->context(), "/verticals/hospitality/stays/new"); }});
    floating = FloatingActionButton{.key = "front-desk-booking", .icon = "add", .label = "Booking",
                                    .onPressed = [this] { pushFromPage(this->context(), "/verticals/hospitality/stays/new"); }};
  }
  return ModulePageScaffold{.key = "front-desk", .selectedIndex = 1, .navItems = hotelNavItems(), .title = "Front desk",
                            .subtitle = "Check guests in and out, and open any stay for its bill.", .body = std::move(body),
                            .actions = std::move(actions), .floatingButton = std::move(floating),
                            .onRefresh = [this] { refresh(); }, .insetBody = true};
}

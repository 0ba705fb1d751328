// The rules of the kitchen display apart from drawing: queues and their counts, the order of the cards, a
// ticket's age and colour, the clock text, portions, the preparation dialog's starting minutes, the
// stations a mode offers and the key of the new-ticket alert; with the restaurant's table and tab words,
// the station record, the two section navigations and the entry screens' sections.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/restaurant/kitchen_station.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/kitchen_display_providers.hpp"
#include "state/container.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/bar/bar_screen.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_rules.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace kitchen_display;
using namespace std::chrono_literals;

// A fixed present for the rules that take the time as an argument, so results do not depend on
// when the tests run. The text is valid, which makes reading the optional without a check correct.
const Timestamp kNow = *parseIsoTimestamp("2026-03-05T12:00:00Z");

TEST(KitchenRules, QueuesTakeTheirStatusesAndCountTheSame) {
  // Ticket 6 has no status. It belongs to "all" and to no other queue, so it is not lost from the
  // board.
  const std::vector<json> tickets{{{"id", 1}, {"status", "new"}}, {{"id", 2}, {"status", "acknowledged"}},
                                  {{"id", 3}, {"status", "preparing"}}, {{"id", 4}, {"status", "ready"}},
                                  {{"id", 5}, {"status", "ready"}}, {{"id", 6}}};
  struct Case {
    const char* queue;
    std::vector<int> ids;
  };
  // "new" also takes acknowledged tickets, as nobody has started them: ids 1 and 2.
  const Case cases[] = {{"all", {1, 2, 3, 4, 5, 6}}, {"new", {1, 2}}, {"preparing", {3}}, {"ready", {4, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.queue);
    std::vector<int> ids;
    for (const json& ticket : tickets) {
      // The filter and the count are held to the same ids, since a chip saying 2 above three cards
      // would be the error to catch.
      if (_matchesQueue(ticket, c.queue)) ids.push_back(ticket["id"].get<int>());
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(queueCount(tickets, c.queue), static_cast<int>(c.ids.size()));
  }
  EXPECT_EQ(queueCount({}, "all"), 0);
}

TEST(KitchenRules, CardsRunOldestFirstAndUndatedLast) {
  // A missing time and a null one are treated alike. Both tickets go to the end and keep the order
  // in which they came, 1 before 4.
  const std::vector<json> tickets{{{"id", 1}, {"status", "new"}},
                                  {{"id", 2}, {"status", "new"}, {"created_at", "2026-03-05T11:50:00Z"}},
                                  {{"id", 3}, {"status", "ready"}, {"created_at", "2026-03-05T11:10:00Z"}},
                                  {{"id", 4}, {"status", "new"}, {"created_at", nullptr}},
                                  {{"id", 5}, {"status", "preparing"}, {"created_at", "2026-03-05T11:30:00Z"}}};
  std::vector<int> order;
  for (const json& ticket : queueTickets(tickets, "all")) order.push_back(ticket["id"].get<int>());
  // By time: 3 at 11:10, 5 at 11:30, 2 at 11:50, then the undated pair. The ready ticket comes
  // first because status plays no part in the order.
  EXPECT_EQ(order, (std::vector<int>{3, 5, 2, 1, 4}));
  order.clear();
  // The same order within one queue: without 3 and 5 the rest keep their places.
  for (const json& ticket : queueTickets(tickets, "new")) order.push_back(ticket["id"].get<int>());
  EXPECT_EQ(order, (std::vector<int>{2, 1, 4}));
}

TEST(KitchenRules, AgeCountsOnUnlessReadyAndSetsTheColour) {
  // An arbitrary colour unlike the other three, so a match shows that the caller's own colour was
  // passed through.
  const ui::Color primary = ui::Color::rgb(0x123456);
  const ui::Color amber = ui::Color::rgb(0xF59E0B), red = ui::Color::rgb(0xEF4444), green = ui::Color::rgb(0x10B981);
  // The age is the server's elapsed_seconds plus the seconds since that answer arrived, unless the
  // ticket is ready.
  struct Case {
    json ticket;
    std::int64_t sinceArrival;
    std::int64_t age;
    ui::Color colour;
  };
  // The borders are at 600 and 1200 seconds, and the higher colour begins on the border: 590 + 9 =
  // 599 is still the caller's colour and 1190 + 10 = 1200 is red. 590.9 + 10 gives 600, as the
  // fraction is dropped. A number sent as text is read, and a missing one counts as 0, giving 42.
  const Case cases[] = {
      {{{"status", "new"}, {"elapsed_seconds", 590}}, 9, 599, primary},
      {{{"status", "new"}, {"elapsed_seconds", 590.9}}, 10, 600, amber},
      {{{"status", "preparing"}, {"elapsed_seconds", 1199}}, 0, 1199, amber},
      {{{"status", "preparing"}, {"elapsed_seconds", "1190"}}, 10, 1200, red},
      {{{"status", "acknowledged"}}, 42, 42, primary},
      // A ready ticket shows the server's age unchanged, and is green whatever its age.
      {{{"status", "ready"}, {"elapsed_seconds", 5000}}, 30, 5000, green},
      {{{"status", "ready"}, {"elapsed_seconds", 10}}, 30, 10, green},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticket.dump());
    const std::int64_t age = ticketAge(c.ticket, c.sinceArrival);
    EXPECT_EQ(age, c.age);
    // The colour is worked out from the age just computed, as on a card, so the two rules are
    // tested together.
    EXPECT_EQ(ticketColour(c.ticket, age, primary), c.colour);
  }
}

TEST(KitchenRules, ClockTextAndPrepTimes) {
  EXPECT_EQ(_clock(0), "0:00");
  EXPECT_EQ(_clock(7), "0:07");
  EXPECT_EQ(_clock(600), "10:00");
  // 75 x 60 + 3 = 4503: the minutes run past 60 and no hour is split off.
  EXPECT_EQ(_clock(4503), "75:03");

  // One estimate with the label of the button and the minutes the dialog starts with.
  struct Case {
    json estimate;  // "estimated_ready_at", absent when null
    std::string label;
    int start;
  };
  // Without a readable estimate the dialog starts at 15. An estimate of this very moment already
  // counts as elapsed. Otherwise the remaining time is rounded up to whole minutes and kept within
  // 1 to 720: 30 seconds give 1, 10:01 gives 11, and 720:01 would give 721 but stays at 720. The
  // label is not limited and goes on to 2160:00.
  const Case cases[] = {
      {nullptr, "Set prep time", 15},
      {"not a time", "Set prep time", 15},
      {"2026-03-05T11:59:00Z", "Prep estimate elapsed", 1},
      {"2026-03-05T12:00:00Z", "Prep estimate elapsed", 1},
      {"2026-03-05T12:00:30Z", "0:30 remaining", 1},
      {"2026-03-05T12:10:00Z", "10:00 remaining", 10},
      {"2026-03-05T12:10:01Z", "10:01 remaining", 11},
      {"2026-03-06T00:00:01Z", "720:01 remaining", 720},
      {"2026-03-07T00:00:00Z", "2160:00 remaining", 720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.estimate.dump());
    json ticket{{"status", "preparing"}};
    // A null case leaves the field out entirely, so it tests a ticket that never had an estimate.
    if (!c.estimate.is_null()) ticket["estimated_ready_at"] = c.estimate;
    EXPECT_EQ(prepButtonLabel(ticket, kNow), c.label);
    EXPECT_EQ(prepStartMinutes(ticket, kNow), c.start);
  }
}

TEST(KitchenRules, PortionsSkipVoidedDishesAndAReadyTicketIsAllDone) {
  // The third dish has no quantity and counts as 1: 2 + 0.5 + 1 = 3.5. The voided 3 are in neither
  // number.
  const json items = json::array({{{"id", 1}, {"quantity", 2}, {"status", "pending"}},
                                  {{"id", 2}, {"quantity", "0.5"}, {"status", "done"}},
                                  {{"id", 3}, {"status", "sent"}},
                                  {{"id", 4}, {"quantity", 3}, {"status", "voided"}}});
  const Portions preparing = portionsOf({{"status", "preparing"}, {"items", items}});
  EXPECT_DOUBLE_EQ(preparing.total, 3.5);
  // "done" is the one dish status here that counts; "sent" does not, so 0.5 remains.
  EXPECT_DOUBLE_EQ(preparing.done, 0.5);
  const json ready{{"status", "ready"}, {"items", items}};
  const Portions all = portionsOf(ready);
  // On a ready ticket the dishes' own states no longer matter, but the voided one still stays out,
  // which gives 3.5 and not 6.5.
  EXPECT_DOUBLE_EQ(all.done, 3.5);
  EXPECT_EQ(quantityText(all.done) + " / " + quantityText(all.total), "3.5 / 3.5");
  EXPECT_TRUE(itemDone(ready, items[0]));
  // The same pending dish as above under another ticket status: the ticket, not the dish, made the
  // difference.
  EXPECT_FALSE(itemDone({{"status", "preparing"}}, items[0]));
  EXPECT_EQ(quantityText(2), "2");
  // Text that is not a number is treated like a missing quantity and becomes one portion.
  EXPECT_EQ(quantityText(itemQuantity({{"quantity", "many"}})), "1");
  // Holds for the rest of the scope, so the checks written with a point have to stay above it.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_EQ(quantityText(all.done) + " / " + quantityText(all.total), "3,5 / 3,5") << "half a portion is written with a point";
}

TEST(KitchenRules, CardTexts) {
  // The title falls through in this order: table number, notes, order number. A table number may
  // be text or a number, and empty notes count as missing, so K-1 is used.
  EXPECT_EQ(cardTitle({{"table_number", "4"}, {"notes", "Jo"}, {"order_number", "K-1"}}), "Table 4");
  EXPECT_EQ(cardTitle({{"table_number", 12}}), "Table 12");
  EXPECT_EQ(cardTitle({{"notes", "Jo"}, {"order_number", "K-1"}}), "Jo");
  EXPECT_EQ(cardTitle({{"notes", ""}, {"order_number", "K-1"}}), "K-1");
  const json ticket{{"course_label", "Mains"}, {"station", "Grill"}, {"guests", 4}, {"server_name", "Ana Maria"}};
  // The server is shown by first name alone. The bar's version of the line, below, drops the
  // course and the guests.
  EXPECT_EQ(cardSecondLine(ticket, false), "Mains · Grill · 4 guests · Ana");
  EXPECT_EQ(cardSecondLine(ticket, true), "Grill · Ana");
  // Missing and empty parts go together with their separators, so a lone station has no dot beside
  // it.
  EXPECT_EQ(cardSecondLine({{"station", "Bar"}, {"server_name", ""}}, false), "Bar");
  EXPECT_EQ(statusLabel({{"status", "acknowledged"}}), "Waiting to start");
  EXPECT_EQ(statusLabel({{"status", "preparing"}}), "Preparing");
  EXPECT_EQ(statusLabel({{"status", "ready"}}), "Ready for pickup");
}

TEST(KitchenRules, StationsOfferedByMode) {
  // The id "2" is read from text, but is_bar is stricter: the text "true" does not make Cold a bar
  // station, and so it stays with the kitchen below.
  const std::vector<KitchenStationInfo> stations{KitchenStationInfo::fromJson({{"id", 1}, {"name", "Grill"}}),
                                                 KitchenStationInfo::fromJson({{"id", "2"}, {"name", "Bar"}, {"is_bar", true}}),
                                                 KitchenStationInfo::fromJson({{"id", 3}, {"name", "Cold"}, {"is_bar", "true"}})};
  auto names = [](const std::vector<KitchenStationInfo>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.name);
    return out;
  };
  const std::set<std::string> withBar{"restaurant", "bar"}, withoutBar{"restaurant"};
  // With an active bar module its stations belong to the bar's own screen. Without one, or with
  // the modules unknown as in the nullopt case, the kitchen has to offer them or their tickets
  // could not be chosen by station.
  EXPECT_EQ(names(offeredStations(stations, false, withBar)), (std::vector<std::string>{"Grill", "Cold"}));
  EXPECT_EQ(names(offeredStations(stations, false, withoutBar)), (std::vector<std::string>{"Grill", "Bar", "Cold"}));
  EXPECT_EQ(names(offeredStations(stations, false, std::nullopt)), (std::vector<std::string>{"Grill", "Bar", "Cold"}));
  // The bar shows its own stations whatever the modules say.
  EXPECT_EQ(names(offeredStations(stations, true, withoutBar)), (std::vector<std::string>{"Bar"}));
}

TEST(KitchenRules, StationRecordReadsTolerantlyAndWritesWithoutItsId) {
  const auto station = KitchenStationInfo::fromJson(
      {{"id", "7"}, {"name", "Pass"}, {"categories", {1, "2", "x", 3.0}}, {"is_default", true}, {"is_bar", 1}});
  EXPECT_EQ(station.id, 7);
  // Entries that can be read as whole numbers are kept, "2" and 3.0 included; "x" is dropped
  // without spoiling the rest of the list.
  EXPECT_EQ(station.categories, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(station.isDefault);
  EXPECT_FALSE(station.isBar) << "only the boolean true counts";
  EXPECT_EQ(station.toJson(), (json{{"name", "Pass"}, {"categories", {1, 2, 3}}, {"is_default", true}, {"is_bar", false}}));
  // Input that is not an object gives an empty record and no exception. Its id is none and not 0,
  // so it cannot be mistaken for a real station.
  const auto empty = KitchenStationInfo::fromJson(json::array());
  EXPECT_EQ(empty.id, std::nullopt);
  EXPECT_EQ(empty.name, "");
  EXPECT_TRUE(empty.categories.empty());
}

TEST(KitchenRules, TheAlertSoundsForANewTicketOfTheSameBusinessAndStationOnly) {
  // One object sees all the steps, since each result depends on the list before it. The steps
  // cannot be reordered or run alone.
  RestaurantAlertBatch batch;
  struct Step {
    const char* what;
    std::int64_t business;
    std::optional<std::int64_t> station;
    std::vector<json> tickets;
    bool sounds;
  };
  // Within one business and station an id missing from the list before sounds: 12 after {10, 11}.
  // A ticket leaving does not. When the key changes, the first list is merely remembered, so 20 is
  // silent and 21 after it sounds, and 30 is silent again at the next business.
  const Step steps[] = {
      {"first list", 1, std::nullopt, {{{"id", 10}}, {{"id", 11}}}, false},
      {"the same list redrawn", 1, std::nullopt, {{{"id", 10}}, {{"id", 11}}}, false},
      {"a new id", 1, std::nullopt, {{{"id", 10}}, {{"id", 11}}, {{"id", 12}}}, true},
      {"one leaves", 1, std::nullopt, {{{"id", 11}}, {{"id", 12}}}, false},
      {"station switch", 1, 5, {{{"id", 20}}}, false},
      {"a new id at the station", 1, 5, {{{"id", 20}}, {{"id", 21}}}, true},
      {"business switch", 2, 5, {{{"id", 30}}}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The key carries business and station, which is how the batch tells a switch from a new
    // ticket.
    EXPECT_EQ(batch.observe(alertKey(step.business, step.station), ticketIds(step.tickets)), step.sounds);
  }
}

TEST(KitchenRules, GridColumnsFollowTheWidth) {
  // At least one column however narrow the space. The second appears at exactly 652, and very wide
  // screens stop at 6.
  EXPECT_EQ(gridColumns(100), 1);
  EXPECT_EQ(gridColumns(651), 1);
  EXPECT_EQ(gridColumns(652), 2);
  EXPECT_EQ(gridColumns(5000), 6);
}

TEST(RestaurantWords, TableStatusOrderAndTabAge) {
  EXPECT_EQ(tableStatusLabel("available"), "Available");
  EXPECT_EQ(tableStatusLabel("occupied"), "Occupied");
  EXPECT_EQ(tableStatusLabel("reserved"), "Reserved");
  EXPECT_EQ(tableStatusLabel("cleaning"), "Cleaning");
  // A status without a label of its own is shown as it came, so new ones from the server remain
  // visible; just an empty one becomes "Unknown".
  EXPECT_EQ(tableStatusLabel("out_of_order"), "out_of_order");
  EXPECT_EQ(tableStatusLabel(""), "Unknown");

  // The order number wins over the id and is trimmed. If it is blank the id is used, marked with
  // "#", and with neither the label is empty, so it can be appended as it is.
  const DiningTable numbered = DiningTable::fromJson({{"id", 1}, {"current_order_number", "  42 "}, {"current_order_id", 7}});
  EXPECT_EQ(restaurant_tables::_orderLabel(numbered), " · Order 42");
  const DiningTable blankNumber = DiningTable::fromJson({{"id", 1}, {"current_order_number", "  "}, {"current_order_id", 7}});
  EXPECT_EQ(restaurant_tables::_orderLabel(blankNumber), " · Order #7");
  EXPECT_EQ(restaurant_tables::_orderLabel(DiningTable::fromJson({{"id", 1}})), "");
  // A table sent without a status counts as available.
  EXPECT_TRUE(DiningTable::fromJson({{"id", 1}}).isAvailable());
  EXPECT_TRUE(DiningTable::fromJson({{"id", 1}, {"status", "reserved"}}).isReserved());
  EXPECT_FALSE(DiningTable::fromJson({{"id", 1}, {"status", "cleaning"}}).isOccupied());

  EXPECT_EQ(tabAge(std::nullopt, kNow), "");
  // Whole minutes are cut and not rounded, so one second short of an hour is still 59m. From 60
  // minutes on hours are split off: 135 gives 2h 15m. A tab without an opening time gives no text.
  EXPECT_EQ(tabAge(kNow - 59min - 59s, kNow), "59m");
  EXPECT_EQ(tabAge(kNow - 60min, kNow), "1h 0m");
  EXPECT_EQ(tabAge(kNow - 135min, kNow), "2h 15m");
  EXPECT_EQ(tabAge(kNow - 30s, kNow), "0m");
}

TEST(RestaurantWords, NavigationsAndTheBarTabRoute) {
  EXPECT_EQ(barTabRoute(42), "/verticals/bar/tabs/42");
  std::vector<std::string> routes;
  // Label and route go into one string so that a single comparison covers both and their order.
  // That order matters, since the position in the list is the section number the routes pass to
  // the entry screens.
  for (const auto& item : restaurantNavItems()) routes.push_back(item.label + " " + item.route);
  EXPECT_EQ(routes, (std::vector<std::string>{"Dashboard /verticals/restaurant/dashboard", "Service /verticals/restaurant/service",
                                              "Floor /verticals/restaurant/floor-plan", "Kitchen /verticals/restaurant/kitchen",
                                              "Bookings /verticals/restaurant/reservations", "Menu /verticals/restaurant/menu"}));
  routes.clear();
  for (const auto& item : barNavItems()) routes.push_back(item.label + " " + item.route);
  EXPECT_EQ(routes, (std::vector<std::string>{"Dashboard /verticals/bar/dashboard", "Tabs /verticals/bar/tabs",
                                              "Bar orders /verticals/bar/orders"}));
  // Without the report or order rights the dashboard goes; the others keep their indices.
  EXPECT_EQ(moduleVisibleNavItems(restaurantNavItems(), nullptr), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(moduleVisibleNavItems(barNavItems(), nullptr), (std::vector<int>{1, 2}));
}

TEST(RestaurantWords, EntrySectionsAndTheirPlaceholders) {
  // The restaurant has sections 0 to 5 and the bar 0 to 2. Anything outside, negative numbers
  // included, falls back to the dashboard at 0, so a bad link still opens a page.
  for (int section : {0, 6, -1, 99}) EXPECT_EQ(RestaurantScreen::shownSection(section), 0) << section;
  for (int section : {1, 2, 3, 4, 5}) EXPECT_EQ(RestaurantScreen::shownSection(section), section);
  for (int section : {0, 3, -2}) EXPECT_EQ(BarScreen::shownSection(section), 0) << section;
  // The section is wrapped as a 64-bit integer, the type the argument list holds it in.
  auto request = [](std::string_view screen, int section) {
    return ScreenRequest{.module = ScreenModule::restaurantMenu, .screen = screen, .args = {ScreenArg{"section", ScreenValue(std::int64_t{section})}}};
  };
  // 9 is no section of the restaurant, yet gives no placeholder either, which fits the fall back
  // to 0 above.
  for (int section : {0, 1, 2, 3, 4, 5, 9}) EXPECT_FALSE(showsPlaceholderPage(request("RestaurantScreen", section))) << section;
  for (int section : {0, 1, 2}) EXPECT_FALSE(showsPlaceholderPage(request("BarScreen", section))) << section;
}

}  // namespace

namespace {

TEST(KitchenProviders, TheStationChosenOutlivesItsWatchersButNotABusinessSwitch) {
  state::Container container;
  {
    // The listener lives until the closing brace. Both choices are made while it exists, and the
    // reads after the block find out whether they survive without it.
    auto watching = container.listen(_stationFilterProvider(false), [](const auto&) {});
    container.read(_stationFilterProvider(false).notifier()).setState(5);
    container.read(_stationFilterProvider(true).notifier()).setState(9);
  }
  EXPECT_EQ(container.read(_stationFilterProvider(false)), 5) << "kept with nothing watching";
  EXPECT_EQ(container.read(_stationFilterProvider(true)), 9) << "one selection per mode";
  // A changed epoch is what marks a business switch here. It has to clear both modes, because a
  // station id of one business means nothing in another.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  EXPECT_EQ(container.read(_stationFilterProvider(false)), std::nullopt);
  EXPECT_EQ(container.read(_stationFilterProvider(true)), std::nullopt);
}

}  // namespace

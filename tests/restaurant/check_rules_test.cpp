// The check screen's rules without a screen: the layout by width, what a check offers by kind and status,
// the pending line a new line joins, the add dialog's option rules, the edit quantity, the bill lines, the
// cash received, what each payment choice sends, the local document after a queued send, where sent lines
// went by their stations; and the check
// side drawn on the headless tester.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "support/typed_amounts.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "screens/verticals/restaurant/check_dialogs.hpp"
#include "screens/verticals/restaurant/check_panels.hpp"
#include "screens/verticals/restaurant/check_rules.hpp"
#include "testing/tester.hpp"

namespace {

using json = nlohmann::json;

// Each line is a "Soup" at 6.5 a unit unless the test changes it, so quantity 2 gives a line total
// of 13. Equal names and products let the join and merge rules be tested by changing one thing at
// a time.
CheckItem line(std::int64_t id, std::string status, int course = 1, double quantity = 1, std::int64_t product = 5) {
  return CheckItem{.id = id, .product = product, .name = "Soup", .quantity = quantity, .lineTotal = 6.5 * quantity,
                   .course = course, .status = std::move(status)};
}

// The counts are taken as given and not worked out from the lines, so a case that depends on
// pending, held or cooking lines has to pass them as well. The table id is set for the table kind
// only.
ServiceCheck check(std::string type, std::string status, std::vector<CheckItem> items, CheckCounts counts = {}) {
  ServiceCheck c{.id = 77, .number = "C-77", .checkType = std::move(type), .status = std::move(status), .items = std::move(items)};
  c.counts = counts;
  if (c.checkType == "table") c.table = 7;
  return c;
}

TEST(CheckLayoutTest, WidthDecidesSideBySideAndThePanelWidth) {
  struct Case {
    double width;
    CheckLayout expected;
  };
  // The rows stand on both sides of each limit: compact ends at 600 and side by side starts at
  // 900. From there the panel takes 38 percent of the width, so 900 gives 342 and 1000 gives 380,
  // while 2000 would give 760 and is held at 420.
  const Case cases[] = {{599, {.wide = false, .panelWidth = 0, .compact = true}},
                        {600, {.wide = false, .panelWidth = 0, .compact = false}},
                        {899, {.wide = false, .panelWidth = 0, .compact = false}},
                        {900, {.wide = true, .panelWidth = 342, .compact = false}},
                        {1000, {.wide = true, .panelWidth = 380, .compact = false}},
                        {2000, {.wide = true, .panelWidth = 420, .compact = false}}};
  for (const Case& c : cases) {
    const CheckLayout got = checkLayout(c.width);
    EXPECT_EQ(got.wide, c.expected.wide) << c.width;
    // The panel width is a computed fraction, so it is compared with a tolerance for rounding
    // instead of bit by bit.
    EXPECT_DOUBLE_EQ(got.panelWidth, c.expected.panelWidth) << c.width;
    EXPECT_EQ(got.compact, c.expected.compact) << c.width;
  }
}

TEST(CheckOffersTest, KindAndStatusDecideTheActions) {
  struct Case {
    const char* name;
    ServiceCheck check;
    bool busy;
    CheckOffers expected;
  };
  // Each row changes what decides an offer. Pending lines allow sending but block the bill and
  // payment; a held line puts its course in the fire list; a line in the kitchen keeps the guests
  // from leaving; with nothing but voided lines there is nothing to bill or pay.
  const Case cases[] = {
      {"open with pending lines sends and cannot pay",
       check("table", "open", {line(1, "pending"), line(2, "held", 3)}, {.pending = 1, .held = 1}), false,
       {.open = true, .canAdd = true, .send = true, .pending = 1, .fire = {3}, .bill = false, .billLabel = "Print bill",
        .pay = false, .guestsLeft = true, .sendFirstNote = true}},
      {"billed with everything sent bills again and pays, guests stay while the kitchen cooks",
       check("takeaway", "billed", {line(1, "sent")}, {.inKitchen = 1}), false,
       {.open = true, .canAdd = true, .send = false, .pending = 0, .fire = {}, .bill = true, .billLabel = "Bill again", .pay = true,
        .guestsLeft = false, .sendFirstNote = false}},
      {"a tab whose lines are all voided can neither bill nor pay",
       check("tab", "open", {line(1, "voided")}), false,
       {.open = true, .canAdd = true, .send = false, .pending = 0, .fire = {}, .bill = false, .billLabel = "Print bill", .pay = false,
        .guestsLeft = true, .sendFirstNote = false}},
      {"busy disables adding, billing and paying",
       check("table", "open", {line(1, "served")}), true,
       {.open = true, .canAdd = false, .send = false, .pending = 0, .fire = {}, .bill = false, .billLabel = "Print bill", .pay = false,
        .guestsLeft = true, .sendFirstNote = false}},
      {"a paid check offers nothing", check("table", "paid", {line(1, "served")}), false, {}},
  };
  // The whole struct is compared, so an offer that a row did not expect also fails. The paid check
  // expects a default CheckOffers, with nothing on offer.
  for (const Case& c : cases) EXPECT_EQ(checkOffers(c.check, c.busy), c.expected) << c.name;
  // Two held courses give their fire buttons in course order.
  EXPECT_EQ(check("table", "open", {line(1, "held", 3), line(2, "held", 2), line(3, "held", 3)}).heldCourses(), (std::vector<int>{2, 3}));
}

TEST(CheckJoinTest, ANewLineJoinsOnlyAMatchingPendingLine) {
  // Negative ids mark the lines that exist on this device only, and the positive id 9 is the
  // server's line. Online joining tells the two apart by this.
  CheckItem local = line(-5, "pending", 1, 2);
  local.notes = "";
  // This line is alone in course 2, so the two cases about options can match or miss on the
  // options and nothing else.
  CheckItem withOption = line(-6, "pending", 2);
  withOption.modifiers = {{.name = "Large", .id = 40}};
  CheckItem seated = line(-7, "pending", 1);
  seated.seat = 2;
  const ServiceCheck c = check("table", "open", {line(9, "pending"), line(-4, "sent"), local, withOption, seated});
  struct Case {
    const char* name;
    json line;
    bool offline;
    std::optional<std::int64_t> joins;
  };
  // For course 1 without a seat, online passes over 9 and -4 and takes -5, while offline stops at
  // 9. Asking for seat 2 skips -5 and reaches -7. In course 2 an empty option list does not match
  // the line that has option 40, so a new line is needed.
  const Case cases[] = {
      {"online joins the local pending line, not the server's", {{"product", 5}, {"course", 1}, {"quantity", 1}}, false, -5},
      {"offline any pending line, the first in order", {{"product", 5}, {"course", 1}}, true, 9},
      {"another course", {{"product", 5}, {"course", 3}}, false, std::nullopt},
      {"another note", {{"product", 5}, {"course", 1}, {"notes", "no salt"}}, false, std::nullopt},
      {"the same seat", {{"product", 5}, {"course", 1}, {"seat", 2}}, false, -7},
      {"the same options", {{"product", 5}, {"course", 2}, {"modifiers", {40}}}, false, -6},
      {"fewer options", {{"product", 5}, {"course", 2}, {"modifiers", json::array()}}, false, std::nullopt},
      {"another product", {{"product", 6}, {"course", 1}}, true, std::nullopt},
  };
  for (const Case& k : cases) {
    const auto joined = joinablePendingLine(c, k.line, k.offline);
    // The result is turned into an optional id, so joining nothing and joining the wrong line show
    // up as different failures.
    EXPECT_EQ(joined ? std::optional<std::int64_t>(joined->id) : std::nullopt, k.joins) << k.name;
  }
}

// A minimum above zero makes the group required. A maximum of zero means no upper limit, which the
// Sauce group below relies on.
ModifierGroupInfo group(std::int64_t id, std::string name, int min, int max, std::vector<ModifierOption> options) {
  return {.id = id, .name = std::move(name), .minSelect = min, .maxSelect = max, .modifiers = std::move(options)};
}
// The name is built from the id, so option 11 is "o11" in the modifier entries compared further
// down.
ModifierOption option(std::int64_t id, double price = 0, bool isDefault = false) {
  return {.id = id, .name = "o" + std::to_string(id), .price = price, .isDefault = isDefault};
}

TEST(AddItemRulesTest, DefaultsToggleLimitsAndTheMainButton) {
  // The four groups cover a required single choice with a default, an optional group whose
  // defaults already fill it, a required group with no default and no upper limit, and one with
  // more defaults than it may hold.
  const std::vector<ModifierGroupInfo> groups{
      group(1, "Size", 1, 1, {option(10, 0, true), option(11, 2)}),
      group(2, "Extras", 0, 3, {option(20, 1, true), option(21, 1, true), option(22, 1, true), option(23, 1)}),
      group(3, "Sauce", 1, 0, {option(30), option(31), option(32)}),
      group(4, "Sides", 0, 2, {option(40, 0, true), option(41, 0, true), option(42, 0, true)})};
  // The selection is keyed by the group's id and not by its place in the list, so selection[1] is
  // Size.
  OptionSelection selection = defaultSelection(groups);
  EXPECT_EQ(selection[1], (std::vector<std::int64_t>{10}));
  EXPECT_EQ(selection[2], (std::vector<std::int64_t>{20, 21, 22}));
  EXPECT_EQ(selection[4], (std::vector<std::int64_t>{40, 41})) << "only the first max_select defaults";
  // A required group without a default names itself on the button.
  EXPECT_EQ(addButton(groups, selection, 10), (AddButton{.label = "Choose sauce", .enabled = false}));

  // Size allows one option, so choosing 11 drops 10 without the guest having to clear it first. A
  // full group with a higher maximum refuses the new option instead, as the next toggle shows.
  toggleOption(selection, groups[0], 11);  // at most one: replaces
  EXPECT_EQ(selection[1], (std::vector<std::int64_t>{11}));
  toggleOption(selection, groups[1], 23);  // full at three: nothing
  EXPECT_EQ(selection[2], (std::vector<std::int64_t>{20, 21, 22}));
  // Unchoosing 21 makes room, so the same option 23 that was refused a moment ago now goes in.
  toggleOption(selection, groups[1], 21);
  toggleOption(selection, groups[1], 23);
  EXPECT_EQ(selection[2], (std::vector<std::int64_t>{20, 22, 23}));
  for (std::int64_t id : {30, 31, 32}) toggleOption(selection, groups[2], id);  // no upper limit
  EXPECT_EQ(selection[3].size(), 3u);
  EXPECT_EQ(addButton(groups, selection, 10), (AddButton{.label = "Add", .enabled = true}));
  // The base of 10 gains 2 for option 11 and 1 each for 20, 22 and 23; the chosen sauces and sides
  // cost nothing, which makes 15.
  EXPECT_DOUBLE_EQ(selectionPrice(10, groups, selection), 10 + 2 + 3);
  // The options come out group by group as one flat list, the form a new line sends.
  EXPECT_EQ(chosenOptions(groups, selection), (std::vector<std::int64_t>{11, 20, 22, 23, 30, 31, 32, 40, 41}));
  // Unchoosing the only chosen option of a required group blocks the button again.
  toggleOption(selection, groups[0], 11);
  EXPECT_FALSE(addButton(groups, selection, 10).enabled);

  // The base of 10 with a default of -12 would give -2. The group's limits are met, so it is the
  // price alone that blocks the button.
  const std::vector<ModifierGroupInfo> discount{group(5, "Deal", 0, 1, {option(50, -12, true)})};
  EXPECT_EQ(addButton(discount, defaultSelection(discount), 10), (AddButton{.label = "Price cannot be negative", .enabled = false}));
  // From bare ids the entries get back the group's name, the option's name and its price, which a
  // line needs to be shown without asking the server.
  const json entries = chosenModifierEntries(groups, {11, 30});
  EXPECT_EQ(entries, json::parse(R"([{"id":11,"group":"Size","name":"o11","price":2.0},{"id":30,"group":"Sauce","name":"o30","price":0.0}])"));

  // The quantity is rounded and then kept within 1 to 999: 0.4 would round to 0 and becomes 1,
  // 1000 becomes 999, and a half goes up, so 2.5 gives 3.
  for (auto [quantity, expected] : {std::pair{0.4, 1}, {1000.0, 999}, {2.6, 3}, {2.5, 3}}) EXPECT_EQ(editQuantity(quantity), expected) << quantity;
}

TEST(BillLinesTest, LiveLinesMergeByNameAndDetails) {
  // The note keeps this line apart from the other soups, although product and price are the same.
  CheckItem noted = line(3, "sent", 1, 1);
  noted.notes = "no salt";
  CheckItem gone = line(4, "voided", 1, 5);
  const ServiceCheck c = check("table", "billed", {line(1, "sent", 1, 2), line(2, "served", 2, 1), noted, gone});
  EXPECT_EQ(billLines(c), (std::vector<BillLine>{{.label = "Soup", .quantity = 3, .amount = 19.5},
                                                 {.label = "Soup (no salt)", .quantity = 1, .amount = 6.5}}));
}

TEST(CashReceivedTest, TheBusinessSeparatorsAndTheTotalWithinFourThousandths) {
  // The typed text is read with the business's separators, so the format is set before the first
  // amount is parsed.
  PriceFormatter::configure();
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // A comma is accepted where it groups thousands. In "1,5" and "12,5" it does not, and the text
  // is refused instead of being read as 15 or 125, which would record far too much cash.
  const Case cases[] = {{"1,000.00", 1000}, {"1,5", std::nullopt}, {"12,5", std::nullopt}, {"abc", std::nullopt}, {"25.50", 25.5}};
  for (const Case& c : cases) EXPECT_EQ(cashReceived(c.text), c.value) << c.text;
  // 25.497 is 0.003 short of 25.5 and passes; 25.495 is 0.005 short and does not. An amount that
  // could not be read never covers the total, not even a total of zero.
  EXPECT_TRUE(coversTotal(25.497, 25.5));
  EXPECT_FALSE(coversTotal(25.495, 25.5));
  EXPECT_FALSE(coversTotal(std::nullopt, 0));
}

TEST(PaymentArgumentsTest, EachChoiceSendsItsMethodNameStayAndSession) {
  // The card's id and name must travel with the payment beside its type, so that two cards of the
  // same type can be told apart.
  PaymentMethodConfig card;
  card.id = 4;
  card.name = "Visa";
  card.methodType = "card";
  const ChargeableGuest guest{.id = 31, .guestName = "Ada Phiri", .roomNumber = "12"};
  struct Case {
    const char* name;
    PaymentChoice choice;
    const char* method;
    std::optional<std::int64_t> configId;
    std::optional<std::string> methodName;
    std::optional<std::int64_t> stay;
  };
  // What is filled in decides the method: tenders make a split, a guest makes a room charge, a
  // configured method gives its own type, and none of these means cash. The stay id goes along
  // only with a guest, the config id only with a configured method.
  const Case cases[] = {
      {"cash without methods", {.paid = 30}, "cash", std::nullopt, std::nullopt, std::nullopt},
      {"a card", {.method = card, .paid = 25.5}, "card", 4, "Visa", std::nullopt},
      {"a room charge", {.guest = guest, .paid = 25.5}, "room_charge", std::nullopt, "Room 12 - Ada Phiri", 31},
      {"a split", {.paid = 25.5, .tenders = {json{{"method", "cash"}}}}, "split", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The session is the same 9 in each row, which shows that it does not depend on how the guest
    // pays.
    const auto payment = paymentOf(c.choice, 9);
    EXPECT_EQ(payment.method, c.method) << c.name;
    EXPECT_EQ(payment.methodConfigId, c.configId) << c.name;
    EXPECT_EQ(payment.methodName, c.methodName) << c.name;
    EXPECT_EQ(payment.roomStayId, c.stay) << c.name;
    EXPECT_EQ(payment.sessionId, 9) << c.name;
    EXPECT_DOUBLE_EQ(payment.amount, c.choice.paid) << c.name;
  }
  // A room charge names the room even for a table check; the other texts depend on the check's
  // kind.
  EXPECT_EQ(paymentDoneText(check("table", "open", {}), {.guest = guest}), "Charged to room 12.");
  EXPECT_EQ(paymentDoneText(check("table", "open", {}), {}), "Paid. The table is being cleared.");
  EXPECT_EQ(paymentDoneText(check("tab", "open", {}), {}), "Paid. The tab is closed.");
  EXPECT_EQ(paymentDoneText(check("takeaway", "open", {}), {}), "Paid.");
  // The guest list: an allowance below the total cannot be chosen.
  const ChargeableGuest limited{.id = 1, .departureDate = Date{std::chrono::year(2027), std::chrono::March, std::chrono::day(5)},
                                .available = 100};
  EXPECT_TRUE(guestRow(limited, 100.004).selectable);
  EXPECT_FALSE(guestRow(limited, 100.01).selectable);
  EXPECT_EQ(guestRow(limited, 50).subtitle, "Leaves 5/3");
}

TEST(QueuedSendTest, FiredCoursesGoOutTheOthersAreHeldAndSentLinesStay) {
  const json document = json::parse(R"({"id": 77, "items": [
      {"id": 1, "course": 1, "status": "pending", "quantity": 1, "line_total": 5},
      {"id": 2, "course": 3, "status": "pending", "quantity": 1, "line_total": 8},
      {"id": 3, "course": 2, "status": "held", "status_display": "Held", "quantity": 1, "line_total": 2},
      {"id": 4, "course": 1, "status": "served", "status_display": "Served", "quantity": 1, "line_total": 3},
      {"id": 5, "course": 1, "status": "voided", "status_display": "Voided", "quantity": 1, "line_total": 4}]})");
  struct Case {
    const char* name;
    // No list means every pending line goes out, which is different from a list that names some
    // courses.
    std::optional<std::vector<int>> fire;
    std::vector<std::pair<std::string, std::string>> statuses;  // per line: status, display
  };
  const Case cases[] = {
      {"the first course only", std::vector<int>{1},
       {{"sent", "Waiting to reach the kitchen"}, {"held", "Held"}, {"held", "Held"}, {"served", "Served"}, {"voided", "Voided"}}},
      {"everything", std::nullopt,
       {{"sent", "Waiting to reach the kitchen"}, {"sent", "Waiting to reach the kitchen"}, {"held", "Held"}, {"served", "Served"},
        {"voided", "Voided"}}},
  };
  for (const Case& c : cases) {
    const json sent = RestaurantServiceRepository::sentLocally(document, c.fire);
    // The sizes must agree before the loop reads by index, and no line may be dropped, not even
    // the voided one.
    ASSERT_EQ(sent["items"].size(), c.statuses.size()) << c.name;
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      EXPECT_EQ(sent["items"][i]["status"], c.statuses[i].first) << c.name << " line " << i;
      EXPECT_EQ(sent["items"][i]["status_display"], c.statuses[i].second) << c.name << " line " << i;
    }
    // The mark tells a local result from a server's answer. The pending count has to reach zero in
    // both cases, since a held line is no longer waiting to be sent.
    EXPECT_EQ(sent["_offline"], true) << c.name;
    EXPECT_EQ(sent["counts"]["pending"], 0) << c.name;
  }
}

TEST(SentDestinationTest, EachLineGoesWhereItsStationIs) {
  // The answer names a station by its name only, so the bar is recognised by looking that name up
  // here and reading isBar.
  const std::vector<KitchenStationInfo> stations{{.id = 1, .name = "Grill", .categories = {3}, .isDefault = true},
                                                 {.id = 2, .name = "Juice bar", .categories = {8}, .isBar = true}};
  // The server's answer after the send: each line with the station it went to.
  auto answer = [](const char* first, const char* second) {
    // Ids 1 and 2 are the same as those of the check shown below, which is how an answered line is
    // matched with the line that was sent. A station is put on a line only when the case names
    // one.
    json items = json::array({{{"id", 1}, {"status", "sent"}}, {{"id", 2}, {"status", "sent"}}});
    if (*first) items[0]["station_name"] = first;
    if (*second) items[1]["station_name"] = second;
    return ServiceCheck::fromJson(json{{"id", 77}, {"check_type", "table"}, {"status", "open"}, {"items", items}});
  };
  struct Case {
    const char* name;
    std::string type;
    std::optional<ServiceCheck> answered;
    std::vector<KitchenStationInfo> stations;
    std::string expected;
  };
  // Each line is placed by its station, and both words appear when the lines differ. Without a
  // station the check's kind decides: a tab goes to the bar, a table to the kitchen. "Pastry" is
  // not in the list and an empty list knows no bar, so both table cases fall back to the kitchen.
  const Case cases[] = {
      {"a juice and a steak", "table", answer("Juice bar", "Grill"), stations, "kitchen and the bar"},
      {"two juices", "table", answer("Juice bar", "Juice bar"), stations, "bar"},
      {"dishes at the grill", "table", answer("Grill", "Grill"), stations, "kitchen"},
      {"no station named", "table", answer("", ""), stations, "kitchen"},
      {"a station not listed", "table", answer("Pastry", "Pastry"), stations, "kitchen"},
      {"a tab without stations named", "tab", answer("", ""), stations, "bar"},
      {"a tab's dish at the grill", "tab", answer("Grill", "Juice bar"), stations, "kitchen and the bar"},
      {"no station list", "table", answer("Juice bar", "Juice bar"), {}, "kitchen"},
      {"no answer", "table", std::nullopt, stations, "kitchen"},
  };
  for (const Case& c : cases) {
    const ServiceCheck shown = check(c.type, "open", {line(1, "pending"), line(2, "pending")});
    // The lines passed are those that were pending when the send began; the answer, if there is
    // one, only adds where they went.
    EXPECT_EQ(sentDestination(shown, shown.items, c.answered, c.stations), c.expected) << c.name;
  }
}

TEST(CheckPanelTextTest, TheBarAndStatusChips) {
  PriceFormatter::configure();
  // One pending line of quantity 2 and one that is sent: the label counts portions and not lines,
  // so it says 2 not sent.
  ServiceCheck c = check("table", "open", {line(1, "pending", 1, 2), line(2, "sent")});
  c.totals.total = 19.5;
  EXPECT_EQ(toTheBillLabel(c), "View bill · 2 not sent · " + PriceFormatter::format(19.5));
  // With nothing pending the middle part disappears altogether instead of reading "0 not sent".
  c.items[0].status = "sent";
  EXPECT_EQ(toTheBillLabel(c), "View bill · " + PriceFormatter::format(19.5));
  // The flag chooses the bar's wording for a sent line. A cancelled line reads the same as a
  // voided one.
  EXPECT_EQ(checkLineStatusText("sent", true), "Sent to bar");
  EXPECT_EQ(checkLineStatusText("sent", false), "Cooking");
  EXPECT_EQ(checkLineStatusText("cancelled", false), "Voided");
}

}  // namespace

namespace {

namespace find = ui::testing::find;

// The check side drawn on the headless tester: a paid check is read-only under its banner; course
// headings follow the settings' names; the service charge shows its rate.
TEST(CheckPanelViewTest, ClosedBannerHeadingsAndTheServiceCharge) {
  PriceFormatter::configure();
  ui::testing::Tester t({420, 720});
  // Courses 1 and 5 test both kinds of heading: the default settings name the first, while the
  // fifth has no name and falls back to its number.
  ServiceCheck paid = check("table", "paid", {line(1, "served", 1), line(2, "served", 5)});
  paid.statusDisplay = "Paid";
  paid.orderId = 900;
  // 250 on 2000 is 12.5 percent, a rate with a decimal, so the label must neither round it nor pad
  // it.
  paid.totals = {.subtotal = 2000, .serviceCharge = 250, .serviceChargePercent = 12.5, .total = 2250};
  std::optional<std::int64_t> opened;
  CheckPanelProps props{.check = paid, .settings = ServiceSettings{}};
  props.onItem = [](const CheckItem&) { ADD_FAILURE() << "a closed check's line reacted"; };
  // Kept in an optional, so an order that was never opened differs from an order with the wrong
  // id.
  props.onOpenSale = [&](std::int64_t order) { opened = order; };
  t.pumpView(CheckPanel{.props = props});
  EXPECT_TRUE(t.exists(find::text("This check is paid.")));
  EXPECT_TRUE(t.exists(find::text("STARTERS")));
  EXPECT_TRUE(t.exists(find::text("COURSE 5")));
  EXPECT_TRUE(t.exists(find::text("Service charge (12.5%)")));
  EXPECT_FALSE(t.exists(find::key("check-pay")));
  EXPECT_FALSE(t.exists(find::key("check-guests-left")));
  t.tap(find::key("line-1"));
  t.tap(find::key("check-open-sale"));
  EXPECT_EQ(opened, 900);

  // One course named: no headings; a whole rate without decimals.
  ServiceCheck open = check("tab", "open", {line(1, "sent")}, {.inKitchen = 1});
  open.totals = {.subtotal = 2000, .serviceCharge = 200, .serviceChargePercent = 10, .total = 2200};
  t.pumpView(CheckPanel{.props = {.check = open, .settings = ServiceSettings{}.withoutCourses()}});
  EXPECT_FALSE(t.exists(find::text("ORDER")));
  EXPECT_TRUE(t.exists(find::text("Service charge (10%)")));
  {
    // The convention object lives until the end of this block, so both panels drawn inside it are
    // formatted while it is in place.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    t.pumpView(CheckPanel{.props = {.check = paid, .settings = ServiceSettings{}}});
    EXPECT_TRUE(t.exists(find::text("Service charge (12,5%)"))) << "as the business writes decimals";
    // The open tab is drawn again last, because the checks after the block look at whatever panel
    // is on the tester.
    t.pumpView(CheckPanel{.props = {.check = open, .settings = ServiceSettings{}.withoutCourses()}});
  }
  EXPECT_TRUE(t.exists(find::text("Sent to bar")));
  EXPECT_FALSE(t.exists(find::key("check-guests-left"))) << "something is in the kitchen";
}

}  // namespace

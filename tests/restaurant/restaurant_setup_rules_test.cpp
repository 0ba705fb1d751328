// The restaurant set-up's rules (the service charge rate, the settings body, the stations a mode shows, a
// modifier group's title and the checks before it is saved) and the set-up writes against the loopback
// server, their methods, paths and bodies as the server received them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/api_config.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/offline_docs.hpp"
#include "net/curl_transport.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_rules.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;

// Parsing and judging are separate steps: parseServicePercent gives an optional, and
// validServicePercent takes that optional whole, so an unreadable text and a number outside the
// range are both turned down in the same place.
TEST(RestaurantSetupRules, ARateIsBlankOrANumberFromZeroToFifty) {
  struct Case {
    const char* typed;
    bool valid;
    double value;
  };
  // Blank text is a valid rate of 0, not a missing one, and spaces around a number are ignored.
  // The upper bound is inclusive: 50 passes and 50.01 does not. NaN and Infinity are listed
  // because common number readers accept those words, and 12,5 because a comma is not a decimal
  // point here.
  for (const Case& c : {Case{"", true, 0}, Case{"  ", true, 0}, Case{"0", true, 0}, Case{"50", true, 50}, Case{" 12.5 ", true, 12.5},
                        Case{"50.01", false, 0}, Case{"-1", false, 0}, Case{"NaN", false, 0}, Case{"Infinity", false, 0},
                        Case{"abc", false, 0}, Case{"12,5", false, 0}}) {
    const std::optional<double> percent = parseServicePercent(c.typed);
    EXPECT_EQ(validServicePercent(percent), c.valid) << c.typed;
    // The value is read only for the valid rows; for a refused text the optional may hold nothing,
    // and dereferencing it would be undefined.
    if (c.valid) {
      EXPECT_DOUBLE_EQ(*percent, c.value) << c.typed;
    }
  }
  // Zero turns back into an empty field, matching the blank that reads as 0, while any other rate
  // is written with two decimals.
  EXPECT_EQ(servicePercentText(0), "");
  EXPECT_EQ(servicePercentText(10), "10.00");
}

TEST(RestaurantSetupRules, TheSettingsBodyTrimsAndLeavesTheCoursesOutInTheBar) {
  // A label of nothing but spaces falls back to "Service charge", course names are trimmed, and
  // the rate travels as a string with two decimals, 12.5 becoming "12.50". Both sides are compared
  // as parsed JSON, so the order of the keys does not matter.
  const ServiceSettingsForm restaurant{.percent = 12.5, .label = "   ", .courses = {" Soup ", "Mains"}, .requireVoidReason = false};
  EXPECT_EQ(serviceSettingsBody(restaurant), json::parse(R"({"service_charge_percent": "12.50", "service_charge_label": "Service charge",
                                                             "course_names": ["Soup", "Mains"], "require_void_reason": false})"));
  // The copy still holds the two courses, so it is the isBar flag alone that keeps course_names
  // out of the body. A rate of 0 is sent as "0.00", unlike the field text, where 0 is blank.
  ServiceSettingsForm bar = restaurant;
  bar.isBar = true;
  bar.percent = 0;
  bar.label = " Tip ";
  EXPECT_EQ(serviceSettingsBody(bar), json::parse(R"({"service_charge_percent": "0.00", "service_charge_label": "Tip",
                                                      "require_void_reason": false})"));
}

TEST(RestaurantSetupRules, StationsShownByModeAndBarModule) {
  // Grill leaves isBar at its default and so counts as a kitchen station.
  const std::vector<KitchenStationInfo> stations{{.id = 1, .name = "Grill"}, {.id = 2, .name = "Cocktails", .isBar = true}};
  auto names = [&](bool isBar, bool barOn) {
    std::vector<std::string> shown;
    for (const auto& station : stationsShown(stations, isBar, barOn)) shown.push_back(station.name);
    return shown;
  };
  // With the bar module on, the restaurant leaves bar stations to the bar's own set-up. With it
  // off, the restaurant lists both kinds, as they would otherwise be shown nowhere. The bar mode
  // lists bar stations alone, whichever way the module is set.
  EXPECT_EQ(names(false, true), (std::vector<std::string>{"Grill"}));
  EXPECT_EQ(names(false, false), (std::vector<std::string>{"Grill", "Cocktails"}));
  EXPECT_EQ(names(true, true), (std::vector<std::string>{"Cocktails"}));
  EXPECT_EQ(names(true, false), (std::vector<std::string>{"Cocktails"}));

  // The default station is marked in its title as the one taking everything else, and a station
  // without categories says so instead of showing an empty line.
  const KitchenStationInfo rest{.name = "Pass", .isDefault = true};
  EXPECT_EQ(stationTitle(rest), "Pass  (everything else)");
  EXPECT_EQ(stationSubtitle(rest, {}), "No categories");
  // Category names come from the map passed in. Id 3 is found there and reads "Grills"; id 9 is
  // not, so it is shown as "#9" rather than dropped.
  EXPECT_EQ(stationSubtitle({.categories = {3, 9}}, {{3, "Grills"}}), "Grills, #9");
}

TEST(RestaurantSetupRules, GroupTitlesAndSubtitles) {
  // The formatter is set up first because the expected subtitle further down is built with it too;
  // the test therefore does not depend on how an amount is written.
  PriceFormatter::configure();
  struct Case {
    int min;
    int max;
    bool active;
    const char* title;
  };
  // A minimum of 1 or more adds "required". A maximum of 0 means no limit and reads "any number",
  // a maximum of 1 adds nothing, and a larger one adds "up to". The last row, 2 to 3 and inactive,
  // fixes the order of the parts: required, inactive, then the limit.
  for (const Case& c : {Case{0, 1, true, "Ice"}, Case{1, 1, true, "Ice  · required"}, Case{0, 0, true, "Ice  · any number"},
                        Case{2, 3, false, "Ice  · required · inactive  · up to 3"}}) {
    EXPECT_EQ(modifierGroupTitle({.name = "Ice", .minSelect = c.min, .maxSelect = c.max, .isActive = c.active}), c.title);
  }
  // The three options cover a surcharge, a reduction that is also a default, and a free option
  // that is both default and inactive.
  const ModifierGroupInfo group{.products = {5, 6},
                                .categories = {2, 8},
                                .modifiers = {{.name = "Cheese", .price = 500},
                                              {.name = "Salad", .price = -250, .isDefault = true},
                                              {.name = "Egg", .isDefault = true, .isActive = false}}};
  // A reduction is written with the minus sign U+2212 in front of the positive amount, so -250
  // shows as that sign and the format of 250. Egg costs nothing and shows no amount, and its
  // "(inactive)" takes the place of "(default)". Categories are named, or numbered when unknown,
  // while products are only counted.
  EXPECT_EQ(modifierGroupSubtitle(group, {{2, "Burgers"}}),
            "Cheese +" + PriceFormatter::format(500) + ", Salad \u2212" + PriceFormatter::format(250) + " (default), Egg (inactive)\n" +
                "For: Burgers, #8\n2 products");
  // An empty group gives an empty text, without a "For:" line or a count of 0 products.
  EXPECT_EQ(modifierGroupSubtitle({}, {}), "");
}

// A form that passes all the checks, which the tests below change one step at a time. Its limits
// are tight on purpose: exactly one choice, one default option and one category, so that a single
// change is enough to break a rule. The blank price stands for 0.
ModifierGroupForm steakForm() {
  return {.name = " Cooking ", .minimum = "1", .maximum = "1", .categories = {4},
          .options = {{.id = 10, .name = "Rare", .price = "", .isDefault = true}, {.name = "Well done", .price = "1.50"}}};
}

// The choice counts are whole numbers typed under the business's separators.
TEST(RestaurantSetupRules, ChoiceCountsReadUnderTheBusinessSeparators) {
  using namespace typed_amounts;
  // The same typed texts are run under each convention, since a text that is a whole number under
  // one may be unreadable or another number under the next.
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : wholeCases()) {
      ModifierGroupForm form = steakForm();
      form.maximum = c.text;
      form.options[1].price = "";  // the steak's "1.50" reads under one convention only
      const ModifierGroupCheck checked = checkModifierGroup(form);
      const std::string where = c.text + " under " + nameOf(convention);
      // The group must be accepted exactly when the case has a value under this convention. The
      // ASSERT also guards the two dereferences below, which need both sides to be present.
      ASSERT_EQ(checked.group.has_value(), c.under(convention).has_value()) << where << ": " << checked.error;
      if (checked.group) {
        EXPECT_EQ(checked.group->maxSelect, static_cast<int>(*c.under(convention))) << where;
      }
    }
  }
}

// Each row applies one change to a fresh steak form and names the message it must give. The second
// row breaks the name and the minimum together, and the name's message wins.
TEST(RestaurantSetupRules, AGroupIsCheckedInOrderBeforeItIsSaved) {
  struct Case {
    const char* what;
    std::function<void(ModifierGroupForm&)> change;
    const char* error;
  };
  // Some rows lean on the base form's numbers. A minimum of 2 is above its maximum of 1; a second
  // default makes 2 defaults against that same maximum; with no options left, 0 active ones fall
  // short of the minimum of 1. A row with a price but no name is not blank, so it is reported
  // instead of skipped.
  const std::vector<Case> cases{
      {"no name", [](auto& f) { f.name = "  "; }, "Enter a group name."},
      {"no name comes first", [](auto& f) { f.name = ""; f.minimum = "x"; }, "Enter a group name."},
      {"unreadable minimum", [](auto& f) { f.minimum = "1.5"; }, "Enter valid minimum and maximum choices. Use 0 for no maximum."},
      {"minimum above maximum", [](auto& f) { f.minimum = "2"; }, "Enter valid minimum and maximum choices. Use 0 for no maximum."},
      {"negative maximum", [](auto& f) { f.maximum = "-1"; }, "Enter valid minimum and maximum choices. Use 0 for no maximum."},
      {"active without targets", [](auto& f) { f.categories.clear(); }, "Choose at least one product or category for an active group."},
      {"price without name", [](auto& f) { f.options.push_back({.price = "2"}); }, "Give each option a different name."},
      {"same name in another case", [](auto& f) { f.options[1].name = "rare"; }, "Give each option a different name."},
      {"comma price", [](auto& f) { f.options[1].price = "1,5"; }, "Enter a valid price for Well done."},
      {"no options", [](auto& f) { f.options.clear(); }, "Add enough active options for the minimum choices."},
      {"fewer active than minimum",
       [](auto& f) {
         f.minimum = "2";
         // Lifting the limit keeps the minimum of 2 from being above the maximum, which would give
         // the message about the counts instead of the one this row is after.
         f.maximum = "0";
         // Only Rare stays active, one option against a minimum of 2.
         f.options[1].isActive = false;
       },
       "Add enough active options for the minimum choices."},
      {"too many defaults", [](auto& f) { f.options[1].isDefault = true; }, "There are more default options than the maximum choices."},
  };
  for (const Case& c : cases) {
    ModifierGroupForm form = steakForm();
    c.change(form);
    const ModifierGroupCheck checked = checkModifierGroup(form);
    EXPECT_FALSE(checked.group) << c.what;
    EXPECT_EQ(checked.error, c.error) << c.what;
  }

  // Accepted: a blank row is skipped; an inactive group needs no targets nor enough active options; an
  // inactive default does not count against the maximum.
  ModifierGroupForm form = steakForm();
  form.options.push_back({.name = "  ", .price = " "});
  // With Rare this makes two defaults under a maximum of 1; the form still passes because Blue is
  // inactive.
  form.options.push_back({.name = "Blue", .isDefault = true, .isActive = false});
  ModifierGroupCheck checked = checkModifierGroup(form);
  ASSERT_TRUE(checked.group) << checked.error;
  EXPECT_EQ(checked.group->name, "Cooking");
  // Four rows went in and three come out: Rare, Well done and Blue, with the blank row gone.
  ASSERT_EQ(checked.group->modifiers.size(), 3u);
  // An existing option keeps its id, by which the server can tell an edit from a new option, and
  // its blank price has become 0.
  EXPECT_EQ(checked.group->modifiers[0], (ModifierOption{.id = 10, .name = "Rare", .price = 0, .isDefault = true}));
  EXPECT_DOUBLE_EQ(checked.group->modifiers[1].price, 1.5);
  EXPECT_TRUE(checked.group->modifiers[2].isDefault);
  form = steakForm();
  form.isActive = false;
  form.categories.clear();
  // Two options could never meet a minimum of 3 in an active group. The maximum of 0 is again
  // needed so that the counts themselves are valid.
  form.minimum = "3";
  form.maximum = "0";
  EXPECT_TRUE(checkModifierGroup(form).group);
}

// Runs the repositories over a real HTTP transport against a server in this process, so the tests
// compare what arrived there and not what the client meant to send.
class RestaurantSetupWritesTest : public ServicesTest {
 protected:
  RestaurantSetupWritesTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    OfflineDocs::reset();
    signIn("acme");
    // Built only once the transport, the address and the sign-in are in place. The optional lets
    // the destructor end the repository at a chosen point, before the services it works with.
    service.emplace();
    auto ok = [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); };
    // The answer is fixed and does not echo the request, so a test that reads the saved settings
    // sees what was parsed from the answer.
    server.patch("/api/verticals/restaurant/settings/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"course_names": ["Soup", "Mains"], "service_charge_percent": "10.00"})", "application/json");
    });
    // Before the general routes, which would take it first.
    server.del("/api/verticals/restaurant/dining-areas/9/", [](const httplib::Request&, httplib::Response& response) {
      response.status = 400;
      response.set_content(R"({"detail": "Move the tables out of this area first."})", "application/json");
    });
    for (const char* base : {"/api/verticals/restaurant/dining-areas/", "/api/verticals/restaurant/stations/",
                             "/api/verticals/restaurant/modifier-groups/"}) {
      server.post(base, ok);
      server.patch(std::string(base) + R"(\d+/)", ok);
      server.del(std::string(base) + R"(\d+/)", ok);
    }
  }
  // The order matters: owed work is settled while the repository still exists, the databases are
  // drained once it is gone, and the server stops last, after the fixture has let go of its
  // transport.
  ~RestaurantSetupWritesTest() override {
    settleOwedWork(loop);
    service.reset();
    drainDatabases(loop);
    endServices();
    transport.reset();
    server.stop();
  }

  // One line per request in the order of arrival. A request without a body leaves the space after
  // its path, which is why the expected DELETE lines end in one.
  std::vector<std::string> received() const {
    std::vector<std::string> lines;
    for (const auto& request : server.requests()) lines.push_back(request.method + " " + request.path + " " + request.body);
    return lines;
  }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  std::optional<RestaurantServiceRepository> service;
};

// Each write is awaited before the next begins, so the order in which the server receives them is
// fixed and the whole list can be compared at once.
TEST_F(RestaurantSetupWritesTest, EachWriteSendsItsMethodPathAndBody) {
  const ServiceSettings saved = loop.await(service->saveSettings(json{{"service_charge_percent", "10.00"}, {"course_names", {"Soup", "Mains"}}}));
  EXPECT_EQ(saved.courseNames, (std::vector<std::string>{"Soup", "Mains"}));
  // Without an id the area is created with a POST; with one, as in the next call, it is changed
  // with a PATCH on its own path. Stations and modifier groups follow the same rule.
  loop.await(service->saveDiningArea(std::nullopt, "Terrace"));
  loop.await(service->saveDiningArea(4, "Hall"));
  loop.await(service->deleteDiningArea(4));
  loop.await(service->saveStation({.name = "Cocktails", .categories = {3, 1}, .isDefault = false, .isBar = true}));
  loop.await(service->saveStation({.id = 6, .name = "Grill", .categories = {}, .isDefault = true}));
  loop.await(service->deleteStation(6));
  // The product names are for display and must not reach the body. Rare has an id and Blue has
  // none, which shows that the id is left out for a new option rather than sent as null.
  ModifierGroupInfo group{.id = 2, .name = "Cooking", .minSelect = 1, .maxSelect = 0, .products = {5}, .categories = {4},
                          .productNames = {{5, "Steak"}}, .isActive = true, .displayOrder = 3,
                          .modifiers = {{.id = 10, .name = "Rare", .price = -250}, {.name = "Blue", .price = 0, .isDefault = true}}};
  loop.await(service->saveModifierGroup(group));
  // The same group without its id goes out as a new one, and its emptied options must still be
  // sent, as an empty list.
  group.id.reset();
  group.modifiers.clear();
  loop.await(service->saveModifierGroup(group));
  loop.await(service->deleteModifierGroup(2));

  // The bodies are compared as text. The JSON library keeps an object's keys sorted, hence the
  // alphabetical order, while lists keep the order given, as with categories 3 and 1. Prices are
  // strings with two decimals, -250 becoming "-250.00".
  EXPECT_EQ(received(),
            (std::vector<std::string>{
                R"(PATCH /api/verticals/restaurant/settings/ {"course_names":["Soup","Mains"],"service_charge_percent":"10.00"})",
                R"(POST /api/verticals/restaurant/dining-areas/ {"name":"Terrace"})",
                R"(PATCH /api/verticals/restaurant/dining-areas/4/ {"name":"Hall"})",
                "DELETE /api/verticals/restaurant/dining-areas/4/ ",
                R"(POST /api/verticals/restaurant/stations/ {"categories":[3,1],"is_bar":true,"is_default":false,"name":"Cocktails"})",
                R"(PATCH /api/verticals/restaurant/stations/6/ {"categories":[],"is_bar":false,"is_default":true,"name":"Grill"})",
                "DELETE /api/verticals/restaurant/stations/6/ ",
                R"(PATCH /api/verticals/restaurant/modifier-groups/2/ {"categories":[4],"display_order":3,"is_active":true,"max_select":0,)"
                R"("min_select":1,"modifiers":[{"id":10,"is_active":true,"is_default":false,"name":"Rare","price":"-250.00"},)"
                R"({"is_active":true,"is_default":true,"name":"Blue","price":"0.00"}],"name":"Cooking","products":[5]})",
                R"(POST /api/verticals/restaurant/modifier-groups/ {"categories":[4],"display_order":3,"is_active":true,"max_select":0,)"
                R"("min_select":1,"modifiers":[],"name":"Cooking","products":[5]})",
                "DELETE /api/verticals/restaurant/modifier-groups/2/ ",
            }));
}

TEST_F(RestaurantSetupWritesTest, TheTableWritesSendTheirMethodPathAndBody) {
  // Echoes the body with an id added, so the created table can only have its id from the server's
  // answer.
  const auto table = [](const httplib::Request& request, httplib::Response& response) {
    json answer = json::parse(request.body);
    answer["id"] = 14;
    response.set_content(answer.dump(), "application/json");
  };
  const auto ok = [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); };
  server.post("/api/verticals/restaurant/tables/", table);
  server.patch(R"(/api/verticals/restaurant/tables/\d+/)", table);
  // Takes the actions below the tables path, such as mark_cleaning and arrange. The pattern needs
  // at least one more character, so it cannot match the plain path that creates a table.
  server.post(R"(/api/verticals/restaurant/tables/.+)", ok);
  server.del(R"(/api/verticals/restaurant/tables/\d+/)", ok);
  RestaurantRepository tables;
  const DiningTable added = loop.await(tables.createTable({.capacity = 3, .name = "Window", .number = "T1", .section = "Bar"}));
  EXPECT_EQ(added.id, 14);
  EXPECT_EQ(added.section, "Bar");
  // Emptied texts are sent as empty strings; left out of a PATCH, they would keep their old values
  // on the server.
  loop.await(tables.updateTable(14, {.capacity = 8, .name = "", .number = "T1", .section = ""}));
  loop.await(tables.markTableCleaning(14));
  loop.await(tables.markTableAvailable(14));
  loop.await(tables.deleteTable(14));
  // The whole floor plan goes in a single request, as a list under "tables", not as one write per
  // table.
  loop.await(tables.arrangeTables({{.id = 14, .section = "Main floor", .col = 2, .row = 1}}));
  EXPECT_EQ(received(),
            (std::vector<std::string>{
                R"(POST /api/verticals/restaurant/tables/ {"capacity":3,"name":"Window","number":"T1","section":"Bar"})",
                R"(PATCH /api/verticals/restaurant/tables/14/ {"capacity":8,"name":"","number":"T1","section":""})",
                "POST /api/verticals/restaurant/tables/14/mark_cleaning/ {}",
                "POST /api/verticals/restaurant/tables/14/mark_available/ {}",
                "DELETE /api/verticals/restaurant/tables/14/ ",
                R"(POST /api/verticals/restaurant/tables/arrange/ {"tables":[{"col":2,"id":14,"row":1,"section":"Main floor"}]})",
            }));
}

TEST_F(RestaurantSetupWritesTest, ARefusalComesOutWithTheServersMessage) {
  try {
    loop.await(service->deleteDiningArea(9));
    // FAIL records the failure and returns from the test, so the handler below is reached only by
    // what the repository throws.
    FAIL() << "the refusal passed";
  } catch (const std::exception& error) {
    // Looks for the server's text inside the message, leaving room for other words around it.
    EXPECT_NE(std::string(error.what()).find("Move the tables out of this area first."), std::string::npos) << error.what();
  }
}

}  // namespace

// The industry modules under "/verticals/". A detail route here never falls back to a list: an identifier
// that does not read passes 0, also to an edit form, which then finds no record.

#include "screens/shared/route_table.hpp"
#include "screens/verticals/agribusiness/agribusiness_screen.hpp"
#include "screens/verticals/bakery/bakery_screen.hpp"
#include "screens/verticals/bar/bar_screen.hpp"
#include "screens/verticals/construction/certificate_screen.hpp"
#include "screens/verticals/construction/construction_screen.hpp"
#include "screens/verticals/construction/project_screen.hpp"
#include "screens/verticals/construction/wage_sheet_screen.hpp"
#include "screens/verticals/health/health_screen.hpp"
#include "screens/verticals/hospitality/screens/booking_form_screen.hpp"
#include "screens/verticals/hospitality/screens/event_form_screen.hpp"
#include "screens/verticals/hospitality/screens/event_screen.hpp"
#include "screens/verticals/hospitality/screens/events_screen.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "screens/verticals/hospitality/screens/stay_screen.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_screen.hpp"
#include "screens/verticals/logistics/logistics_screen.hpp"
#include "screens/verticals/manufacturing/screens/manufacturing_screen.hpp"
#include "screens/verticals/manufacturing/screens/work_order_screen.hpp"
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurer_details_screen.hpp"
#include "screens/verticals/restaurant/check_screen.hpp"
#include "screens/verticals/restaurant/menu/recipe_details_screen.hpp"
#include "screens/verticals/restaurant/restaurant_screen.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_screen.hpp"
#include "screens/verticals/salon/salon_screen.hpp"

namespace pos_routes {

using route_params::pathNumber;
using route_params::queryNumber;
using route_params::queryText;
using M = ScreenModule;

namespace {

// Builds the page function of a detail route: at each visit the path's ":id" is read and handed to
// the screen under `idName`. The closure copies the two views but not their characters, so both
// must refer to text that lives as long as the route table, as string literals do.
Describe recordOrZero(ScreenModule module, std::string_view name, std::string_view idName) {
  // An ":id" of "42" passes 42, while one such as "abc" passes 0. The screen is thus still opened
  // with a definite record number and not with an empty one.
  return [=](const State& s) { return screen(module, name, {arg(idName, pathNumber(s, "id").value_or(0))}); };
}

// Restaurant and bar share one function because they share screens: the check screen serves both,
// and so does the setup screen.
void addRestaurantAndBar(RouteTable& table) {
  // `byArgument` fixes the module, the screen and the argument name, and leaves the value open:
  // `restaurant(3)` describes RestaurantScreen with "section" 3. The number must agree with the
  // section that screen shows for it, so a change of order there has to be carried over to the
  // calls below.
  auto restaurant = byArgument<int>(M::restaurantMenu, screenName<RestaurantScreen>(), "section");
  auto bar = byArgument<int>(M::restaurantMenu, screenName<BarScreen>(), "section");
  // One setup screen for both trades. `setup(false)` is the restaurant's configuration page and
  // `setup(true)` the bar's.
  auto setup = byArgument<bool>(M::restaurantMenu, screenName<RestaurantSetupScreen>(), "isBar");
  // Kept in a variable because two routes use it: "/verticals/restaurant/checks/7" and
  // "/verticals/bar/tabs/7" both open CheckScreen with "checkId" 7. It belongs to the
  // `restaurantService` module, whereas the section pages and the setup belong to
  // `restaurantMenu`.
  auto check = recordOrZero(M::restaurantService, screenName<CheckScreen>(), "checkId");
  table.page(148, "/verticals/restaurant/dashboard", "vertical-restaurant", restaurant(0));
  table.page(149, "/verticals/restaurant/service", "vertical-restaurant-service", restaurant(1));
  table.page(150, "/verticals/restaurant/checks/:id", "vertical-restaurant-check", check);
  table.page(151, "/verticals/restaurant/configuration", "vertical-restaurant-setup", setup(false));
  // The section numbers go on from the service page here: the check and configuration routes in
  // between open screens of their own and use up no section.
  table.page(152, "/verticals/restaurant/floor-plan", "vertical-restaurant-floor-plan", restaurant(2));
  table.page(153, "/verticals/restaurant/kitchen", "vertical-restaurant-kitchen", restaurant(3));
  table.page(154, "/verticals/restaurant/reservations", "vertical-restaurant-reservations", restaurant(4));
  table.page(155, "/verticals/restaurant/menu", "vertical-restaurant-menu", restaurant(5));
  table.page(156, "/verticals/restaurant/menu/:id", "vertical-restaurant-recipe",
             recordOrZero(M::restaurantMenu, screenName<RecipeDetailsScreen>(), "recipeId"));
  // `withWebsiteRequests` takes the bar's key and the finished page description, so it goes around
  // `bar(0)` and leaves the section argument alone. The other bar sections are registered without
  // it.
  table.page(169, "/verticals/bar/dashboard", "vertical-bar", withWebsiteRequests("bar", bar(0)));
  table.page(170, "/verticals/bar/tabs", "vertical-bar-tabs", bar(1));
  // A bar tab is a check.
  table.page(171, "/verticals/bar/tabs/:id", "vertical-bar-tab", check);
  table.page(172, "/verticals/bar/orders", "vertical-bar-orders", bar(2));
  table.page(186, "/verticals/bar/configuration", "vertical-bar-setup", setup(true));
}

// The hotel's sections, events and stays. Literal paths such as "events/new" also fit the pattern
// "events/:id", where "new" would not read as a number and would give record 0, so the two kinds
// must stay separate routes.
void addHotel(RouteTable& table) {
  auto hotel = byArgument<int>(M::hotel, screenName<HospitalityScreen>(), "section");
  // Like `hotel`, but the page also takes its "view" from the query at each visit. Only `section`
  // is fixed at registration, so it is captured by value: the inner function runs long after this
  // call has ended.
  auto hotelWithView = [](int section) {
    return [section](const State& s) {
      // The view is passed on as the optional that was read. Without "view" in the address the
      // screen gets an empty value and has to choose for itself, unlike the events page below,
      // where the route fills in the default.
      return screen(M::hotel, screenName<HospitalityScreen>(), {arg("section", section), arg("view", queryText(s, "view"))});
    };
  };
  table.page(157, "/verticals/hospitality/dashboard", "vertical-hospitality", hotel(0));
  // Of the sections of HospitalityScreen, only the front desk is registered with a view. The
  // others go through `hotel`, so a "view" in their address is not passed on.
  table.page(158, "/verticals/hospitality/front-desk", "vertical-hospitality-front-desk", hotelWithView(1));
  table.page(159, "/verticals/hospitality/reservations", "vertical-hospitality-reservations", hotel(2));
  table.page(160, "/verticals/hospitality/rooms", "vertical-hospitality-rooms", hotel(3));
  // The events page reads its view from the query itself ("week" when none is given).
  table.page(161, "/verticals/hospitality/events", "vertical-hospitality-events", [](const State& s) {
    return screen(M::hotel, screenName<EventsScreen>(), {arg("view", queryText(s, "view").value_or("week"))});
  });
  // Shares EventFormScreen and the argument name "eventId" with the edit route below. What tells
  // the two uses apart is the value passed, so a new event must not be registered through
  // `recordOrZero`.
  table.page(162, "/verticals/hospitality/events/new", "vertical-hospitality-new-event",
             newRecordForm(M::hotel, screenName<EventFormScreen>(), "eventId"));
  table.page(163, "/verticals/hospitality/events/:id", "vertical-hospitality-event",
             recordOrZero(M::hotel, screenName<EventScreen>(), "eventId"));
  // An edit path whose identifier does not read opens the form for record 0, which is not found, rather
  // than a form that would create a new record.
  table.page(164, "/verticals/hospitality/events/:id/edit", "vertical-hospitality-event-edit",
             recordOrZero(M::hotel, screenName<EventFormScreen>(), "eventId"));
  table.page(165, "/verticals/hospitality/configuration", "vertical-hospitality-setup", screen(M::hotel, screenName<HotelSetupScreen>()));
  // A new booking can be filled in beforehand from the address, for example with
  // "?arrival=2030-05-01T14:00:00Z&room=12". Both parts are optional and read independently of
  // each other.
  table.page(166, "/verticals/hospitality/stays/new", "vertical-hospitality-new-booking", [](const State& s) {
    const auto arrival = queryText(s, "arrival");
    // The empty `stayId` marks a booking that does not exist yet. An arrival that is missing and
    // one that cannot be parsed both end as an empty optional, so a bad date opens the form
    // without an arrival and does not stop it from opening.
    return screen(M::hotel, screenName<BookingFormScreen>(),
                  {arg("stayId", std::optional<Id>()), arg("arrival", arrival ? parseIsoTimestamp(*arrival) : std::nullopt),
                   arg("room", queryNumber(s, "room"))});
  });
  table.page(167, "/verticals/hospitality/stays/:id", "vertical-hospitality-stay",
             recordOrZero(M::hotel, screenName<StayScreen>(), "stayId"));
  table.page(168, "/verticals/hospitality/stays/:id/edit", "vertical-hospitality-stay-edit", [](const State& s) {
    // The same form for an existing stay. Arrival and room are passed empty, so query values for
    // them are ignored here. The stay number is definite, with 0 for an unreadable one, which
    // keeps a broken edit address from becoming a new booking.
    return screen(M::hotel, screenName<BookingFormScreen>(),
                  {arg("stayId", pathNumber(s, "id").value_or(0)), arg("arrival", std::optional<Timestamp>()),
                   arg("room", std::optional<Id>())});
  });
}

// Two industries with the same layout: the bare path redirects to the dashboard, numbered tabs
// follow, and detail pages are reached by ":id".
void addConstructionAndManufacturing(RouteTable& table) {
  // These screens call their argument "tab" where the restaurant, hotel and pharmacy screens call
  // it "section". The name has to match what the screen reads, so the describers cannot be
  // swapped.
  auto construction = byArgument<int>(M::construction, screenName<ConstructionScreen>(), "tab");
  auto manufacturing = byArgument<int>(M::production, screenName<ManufacturingScreen>(), "tab");
  table.redirect(173, "/verticals/construction", "", "/verticals/construction/dashboard");
  table.page(174, "/verticals/construction/dashboard", "vertical-construction",
             withWebsiteRequests("construction", construction(0)));
  table.page(175, "/verticals/construction/projects", "vertical-construction-projects", construction(1));
  // Written out and not made with `recordOrZero` because ProjectScreen takes a second argument.
  // The route passes tab 0 every time, so a "tab" in the query has no effect here.
  table.page(176, "/verticals/construction/projects/:id", "vertical-construction-project", [](const State& s) {
    return screen(M::construction, screenName<ProjectScreen>(), {arg("projectId", pathNumber(s, "id").value_or(0)), arg("tab", 0)});
  });
  table.page(177, "/verticals/construction/certificates", "vertical-construction-billing", construction(2));
  table.page(178, "/verticals/construction/certificates/:id", "vertical-construction-certificate",
             recordOrZero(M::construction, screenName<CertificateScreen>(), "certificateId"));
  table.page(179, "/verticals/construction/wage-sheets/:id", "vertical-construction-wage-sheet",
             recordOrZero(M::construction, screenName<WageSheetScreen>(), "wageSheetId"));
  table.redirect(180, "/verticals/manufacturing", "", "/verticals/manufacturing/dashboard");
  table.page(181, "/verticals/manufacturing/dashboard", "vertical-manufacturing",
             withWebsiteRequests("manufacturing", manufacturing(0)));
  table.page(182, "/verticals/manufacturing/work-orders", "vertical-manufacturing-work-orders", manufacturing(1));
  table.page(183, "/verticals/manufacturing/work-orders/:id", "vertical-manufacturing-work-order",
             recordOrZero(M::production, screenName<WorkOrderScreen>(), "workOrderId"));
  table.page(184, "/verticals/manufacturing/planning", "vertical-manufacturing-planning", manufacturing(2));
  table.page(185, "/verticals/manufacturing/products", "vertical-manufacturing-products", manufacturing(3));
}

// The pharmacy's pages are numbered sections of one screen, apart from the services redirect and
// the insurer's detail page.
void addPharmacy(RouteTable& table) {
  auto pharmacy = byArgument<int>(M::pharmacy, screenName<PharmacyScreen>(), "section");
  table.page(188, "/verticals/pharmacy/dashboard", "vertical-pharmacy", withWebsiteRequests("pharmacy", pharmacy(0)));
  table.page(189, "/verticals/pharmacy/drug-profiles", "vertical-pharmacy-drug-profiles", pharmacy(1));
  table.page(190, "/verticals/pharmacy/prescriptions", "vertical-pharmacy-prescriptions", pharmacy(2));
  table.page(191, "/verticals/pharmacy/batches", "vertical-pharmacy-batches", pharmacy(3));
  table.page(192, "/verticals/pharmacy/dispensary-log", "vertical-pharmacy-dispensary-log", pharmacy(4));
  // The pharmacy's services are the business services.
  table.redirect(193, "/verticals/pharmacy/services", "vertical-pharmacy-services", "/services/catalog");
  // The sections go from 4 to 6 here: the services path redirects, so no route in this function
  // asks for section 5. The numbers after it must not be closed up, since they select sections of
  // PharmacyScreen.
  table.page(194, "/verticals/pharmacy/insurers", "vertical-pharmacy-insurers", pharmacy(6));
  table.page(195, "/verticals/pharmacy/insurers/:id", "vertical-pharmacy-insurer-details",
             recordOrZero(M::pharmacyClaims, screenName<InsurerDetailsScreen>(), "insurerId"));
  table.page(196, "/verticals/pharmacy/insurer-prices", "vertical-pharmacy-insurer-prices", pharmacy(7));
  table.page(197, "/verticals/pharmacy/prescribers", "vertical-pharmacy-prescribers", pharmacy(8));
  table.page(198, "/verticals/pharmacy/facilities", "vertical-pharmacy-facilities", pharmacy(9));
  table.page(199, "/verticals/pharmacy/employers", "vertical-pharmacy-employers", pharmacy(10));
  table.page(200, "/verticals/pharmacy/claims", "vertical-pharmacy-claims", pharmacy(11));
  table.page(201, "/verticals/pharmacy/prior-auth", "vertical-pharmacy-prior-auth", pharmacy(12));
  table.page(202, "/verticals/pharmacy/refills", "vertical-pharmacy-refills", pharmacy(13));
  table.page(203, "/verticals/pharmacy/controlled-substance-log", "vertical-pharmacy-controlled-substance-log", pharmacy(14));
  table.page(204, "/verticals/pharmacy/patient-history", "vertical-pharmacy-patient-history", pharmacy(15));
}

// Most agribusiness pages are one screen told apart by a text key, not by a section number. The
// key is also the last part of the path for the workspaces registered in the loop.
void addAgribusiness(RouteTable& table) {
  // Makes the page function for one workspace. The closure keeps the bare pointer `name`, so it
  // must be given a string literal or other text that never goes away; the characters of a
  // temporary string would be gone by the first visit.
  auto workspace = [](const char* name, bool withTab = true) {
    return [name, withTab](const State& s) {
      // With `withTab` false the tab is empty whatever the query says. Otherwise the "tab" of the
      // address is passed on, empty when there is none.
      return screen<AgribusinessScreen>(M::agribusiness,
                                        {arg("key", name), arg("tab", withTab ? queryText(s, "tab") : std::nullopt)});
    };
  };
  const std::string base = "/verticals/agribusiness/";
  table.page(206, base + "dashboard", "vertical-agribusiness", workspace("", false));
  table.redirect(207, base + "getting-started", "vertical-agribusiness-getting-started", base + "dashboard");
  // Counts through the loop: "crops" gets 208 and "extension", the twelfth name, gets 219. The
  // sales page below has 220 written out, so a name added to the list would run into that number.
  int no = 208;
  for (const char* name : {"crops", "livestock", "poultry", "dairy", "aquaculture", "beekeeping", "mushrooms",
                           "aggregation", "farm-inputs", "labour", "produce", "extension"}) {
    // `name` is turned into a string first because two character pointers cannot be added. For
    // "dairy" this registers the path "/verticals/agribusiness/dairy" under the name
    // "vertical-agribusiness-dairy".
    table.page(no++, base + name, "vertical-agribusiness-" + std::string(name), workspace(name));
  }
  // Here the wrapper is on the sales workspace, whereas the other industries wrapped in these
  // functions have it on their dashboard.
  table.page(220, base + "sales", "vertical-agribusiness-sales", withWebsiteRequests("farm", workspace("sales")));
  table.page(221, base + "configuration", "vertical-agribusiness-configuration", workspace("configuration", false));
  table.page(222, base + "reports", "vertical-agribusiness-reports", workspace("reports"));
  // Old paths that now open a workspace on a tab.
  table.redirect(223, base + "seasons", "", base + "farms?tab=Seasons");
  // The space in the tab's name is written as "%20" because the target is an address. These
  // targets work only while the workspace they name is registered with its tab, as "crops" and
  // "farms" are.
  table.redirect(224, base + "activities", "", base + "crops?tab=Field%20work");
  table.redirect(225, base + "harvests", "", base + "crops?tab=Harvests");
  table.page(226, base + "planning", "vertical-agribusiness-planning", workspace("planning"));
  table.page(227, base + "farms", "vertical-agribusiness-farms", workspace("farms"));
  table.page(228, base + "farmers", "vertical-agribusiness-farmers", workspace("farmers"));
}

// Industries with a single dashboard each. The screens take no arguments, so the descriptions are
// ready values and nothing is read from the address.
void addSmallVerticals(RouteTable& table) {
  table.page(187, "/verticals/salon/dashboard", "vertical-salon", screen(M::services, screenName<SalonScreen>()));
  table.page(205, "/verticals/bakery/dashboard", "vertical-bakery",
             withWebsiteRequests("bakery", screen(M::restaurantMenu, screenName<BakeryScreen>())));
  table.page(229, "/verticals/health/dashboard", "vertical-health", screen(M::services, screenName<HealthScreen>()));
  table.page(230, "/verticals/logistics/dashboard", "vertical-logistics",
             withWebsiteRequests("logistics", screen(M::services, screenName<LogisticsScreen>())));
}

// The functions above are local to this file and are reached only through these objects. A new
// `add` function therefore contributes no route until it has a registration of its own here.
const RouteRegistration kRestaurantAndBarRoutes{RouteShell::business, addRestaurantAndBar};
const RouteRegistration kHotelRoutes{RouteShell::business, addHotel};
const RouteRegistration kConstructionAndManufacturingRoutes{RouteShell::business, addConstructionAndManufacturing};
const RouteRegistration kPharmacyRoutes{RouteShell::business, addPharmacy};
const RouteRegistration kAgribusinessRoutes{RouteShell::business, addAgribusiness};
const RouteRegistration kSmallVerticalsRoutes{RouteShell::business, addSmallVerticals};

}  // namespace

}  // namespace pos_routes

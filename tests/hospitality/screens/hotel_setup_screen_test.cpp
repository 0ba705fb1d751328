// The hotel configuration page on the headless tester against the loopback server: reached through its
// route, six tabs opening on "Property"; the property form filled once, refusing a levy above 100% and an
// unreadable credit limit before anything is sent; two gallery pictures sent in one request and shown after
// the reload, and a refused addition reported in the dialog; a rate plan's prices in room type order, an
// unreadable price refused under its field, and its removal asked first; a function room's unreadable rate
// refused and a changed room sent without its description; and the package dialog saying why it does not
// save.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedding/channel_registry.hpp"
#include "screens/shared/screen_registry.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/controls.hpp"

namespace {

namespace find = ui::testing::find;
namespace fs = std::filesystem;
using json = nlohmann::json;
using testsupport::answer;

fs::path writePng(const fs::path& folder, const std::string& name) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 48, 32);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.2, 0.5, 0.8);
  cairo_paint(cr);
  cairo_destroy(cr);
  const fs::path file = folder / name;
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return file;
}

class HotelSetupScreenTest : public LoopbackScreenTest {
 protected:
  HotelSetupScreenTest() : LoopbackScreenTest({"change_hospitalitysettings", "view_room"}) {
    const std::string base = "/api/verticals/hospitality/";
    // Captures a pointer to the fixture's member rather than a copy, so each read answers the rows
    // as they are when the request comes in. A gallery upload or a settings change therefore shows
    // in the next GET.
    auto list = [this](const json* rows) {
      return [this, rows](const httplib::Request&, httplib::Response& res) {
        std::lock_guard guard(lock);
        answer(res, 200, *rows);
      };
    };
    server.get(base + "settings/", list(&settings));
    server.get(base + "floors/", list(&floors));
    server.get(base + "room-types/", list(&roomTypes));
    server.get(base + "rate-plans/", list(&ratePlans));
    server.get(base + "venues/", list(&venues));
    server.get(base + "event-packages/", list(&packages));
    server.patch(base + "settings/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      // The next read answers other times than the form holds.
      settings = json::parse(req.body);
      // The form holds 14:00 when it saves, so a page that refilled itself from the following read
      // would show 15:00.
      settings["check_in_time"] = "15:00";
      answer(res, 200, settings);
    });
    server.post(base + R"(room-types/(\d+)/gallery/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      // Refuses before any room type is touched, so a refused request leaves the stored galleries
      // as they were.
      if (refuseGallery) {
        answer(res, 400, {{"detail", "A room type holds at most 12 photos."}});
        return;
      }
      for (auto& type : roomTypes) {
        if (std::to_string(type["id"].get<int>()) != req.matches[1].str()) continue;
        // Both pictures arrive under the same field name; the multimap holding the parts keeps
        // equal names in the order they were sent.
        for (const auto& [name, file] : req.files) {
          // The id is taken from the gallery's size before the picture is added: with an empty
          // gallery the first gets 100 and the second 101, the keys the gallery test waits for.
          const int id = 100 + static_cast<int>(type["gallery"].size());
          type["gallery"].push_back({{"id", id}, {"image", "http://127.0.0.1:1/media/" + file.filename}});
        }
      }
      // The answer carries no gallery, so the page can learn the new ids only by reading the room
      // types again.
      answer(res, 201, json::object());
    });
    // Echoes the body and changes nothing in the fixture, so it needs no lock. A list read after
    // such a save still gives the old rows.
    auto saved = [](const httplib::Request& req, httplib::Response& res) { answer(res, 200, json::parse(req.body)); };
    server.patch(base + R"(rate-plans/(\d+)/)", saved);
    // Removes nothing from ratePlans: the test counts the DELETE request and does not look for the
    // card to vanish.
    server.del(base + R"(rate-plans/(\d+)/)", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.patch(base + R"(venues/(\d+)/)", saved);
    server.post(base + "venues/", saved);
    server.post(base + "event-packages/", saved);
    ApiEndpoints::setBaseUrl(server.url());
    // Takes the place of the system's file dialog. The pictures are written anew on each call, and
    // their order in the array, lobby then bath, is the order the upload is checked against.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [this](const std::string& method, const json&) -> async::Task<json> {
          if (method != "openFiles") co_return nullptr;
          co_return json::array({writePng(folder.path(), "lobby.png").string(), writePng(folder.path(), "bath.png").string()});
        });
  }
  // Ends the screen here and not in the base class, while the JSON and the mutex its requests use
  // still exist. The registry outlives the fixture and its handler holds this, so the handler has
  // to be removed before the object is gone.
  ~HotelSetupScreenTest() override {
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  void open() {
    auto page = [](const router::RouteState& state) -> ui::Node {
      const ScreenRequest request{.module = ScreenModule::hotel, .screen = "HotelSetupScreen", .route = state.path};
      // Finds the page through the registry as a route would. Without a registration the page is a
      // plain text, so the wait below fails and its message prints "not registered".
      const ScreenBuilder* builder = findRegisteredScreen(request);
      return builder ? (*builder)(request) : ui::Node(ui::Text{.text = "not registered"});
    };
    startRouter({{.path = "/verticals/hospitality/configuration", .builder = page},
                 {.path = "/home", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "home page"}; }}},
                "/verticals/hospitality/configuration");
    ASSERT_TRUE(waitFor(find::key("property-save"))) << shownTexts();
  }
  // Waits until the target can be tapped, so a test may press a button in a dialog that is still
  // opening without a wait of its own. The pump afterwards lets the page react before the next
  // step.
  void press(const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  // The key sits on the field around the editor, so the editor is looked up inside it. The new
  // text replaces the old: "7.5" typed after "100.01" is sent as 7.50.
  void type(const std::string& key, const std::string& text) {
    tester.enterText(find::type<ui::EditableText>().inside(find::key(key)), text);
    tester.pump();
  }
  // Reads the text the editor's controller holds, which is what the user would go on editing.
  std::string field(const std::string& key) {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key)))).controller().text();
  }
  // Reads and saves share one path, such as settings/, so the method tells them apart. An empty
  // result is how the tests prove that a refused form sent nothing.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requestsTo("/api/verticals/hospitality/" + path)) {
      if (request.method == method) found.push_back(std::move(request));
    }
    return found;
  }
  // A button counts as enabled only with both its flag set and a callback to run. The key must be
  // on the Button itself, since its node is read as one.
  bool enabled(const std::string& key) {
    const auto& button = tester.one(find::key(key)).node().as<ui::Button>();
    return button.enabled && static_cast<bool>(button.onPressed);
  }

  // Guards refuseGallery and the JSON below it between the server's threads and the test. Take it
  // for a change made once the page is open.
  std::mutex lock;
  bool refuseGallery = false;
  json settings = {{"check_in_time", "14:00"}, {"check_out_time", "10:00"}, {"room_tax_percent", "0.00"},
                   {"room_tax_label", ""},      {"default_credit_limit", "0.00"}, {"require_guest_id", true}};
  json floors = json::array({{{"id", 1}, {"name", "Ground"}, {"rooms", 3}}});
  json roomTypes = json::array({{{"id", 2}, {"name", "Deluxe"}, {"code", "DLX"}, {"base_rate", "100.00"}, {"gallery", json::array()}},
                                {{"id", 3}, {"name", "Suite"}, {"code", "STE"}, {"base_rate", "200.00"}, {"gallery", json::array()}}});
  // Prices only room type 3, so type 2 has to fall back to its own base rate. The lower-case code
  // and the description are there to show what a save changes and what it leaves out.
  json ratePlans = json::array({{{"id", 5}, {"name", "Corporate"}, {"code", "corp"}, {"meal_plan", "bed_breakfast"},
                                 {"description", "Kept on the server"}, {"prices", json::array({{{"room_type", 3}, {"price", "250.00"}}})}}});
  json venues = json::array({{{"id", 7}, {"name", "Shire Hall"}, {"description", "Kept on the server"}, {"capacity_theatre", 120},
                              {"full_day_rate", "1500.00"}, {"turnaround_minutes", 30}}});
  json packages = json::array();
};

TEST_F(HotelSetupScreenTest, TheRouteShowsSixTabsOnPropertyWhoseFormRefusesTyposAndIsFilledOnce) {
  open();
  for (const char* tab : {"Property", "Floors", "Room types & photos", "Rates", "Function rooms", "Packages"}) {
    EXPECT_TRUE(tester.exists(find::text(tab))) << tab;
  }
  // A levy and a credit limit of 0 show empty.
  EXPECT_EQ(field("property-levy"), "");
  EXPECT_EQ(field("property-credit-limit"), "");

  // Just above the limit, so a check that rounded to a whole percent would let it through.
  type("property-levy", "100.01");
  press(find::key("property-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a room levy between 0 and 100%."))) << shownTexts();
  type("property-levy", "7.5");
  type("property-credit-limit", "abc");
  press(find::key("property-save"));
  ASSERT_TRUE(waitFor(find::text("Enter the most a guest may charge as an amount, or leave it empty for no limit."))) << shownTexts();
  // Covers both refusals at once: neither the levy nor the credit limit reached the server.
  EXPECT_TRUE(sent("PATCH", "settings/").empty());

  type("property-credit-limit", "1,500");
  press(find::key("property-save"));
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  ASSERT_EQ(sent("PATCH", "settings/").size(), 1u);
  // Compares the whole body, so an extra or missing field fails too. 7.5 becomes "7.50", "1,500"
  // loses its comma and becomes "1500.00", and the empty levy label goes out as "Tourism levy".
  EXPECT_EQ(json::parse(sent("PATCH", "settings/")[0].body),
            (json{{"check_in_time", "14:00"}, {"check_out_time", "10:00"}, {"room_tax_percent", "7.50"},
                  {"room_tax_label", "Tourism levy"}, {"default_credit_limit", "1500.00"}, {"require_guest_id", true}}));
  // The settings are read again; the form keeps what it holds.
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "settings/").size() >= 2; }));
  tester.pump();
  // The second read answered 15:00, so 14:00 here shows that the form was filled once and not
  // again.
  EXPECT_EQ(field("property-check-in"), "14:00");

  // Left on another tab, the page opens on "Property" again.
  press(find::text("Floors"));
  // The text comes from the floors list and proves that the tab really changed before the page is
  // left.
  ASSERT_TRUE(waitFor(find::text("3 rooms"))) << shownTexts();
  appRouter->go("/home");
  ASSERT_TRUE(waitFor(find::text("home page")));
  appRouter->go("/verticals/hospitality/configuration");
  ASSERT_TRUE(waitFor(find::key("property-save"))) << shownTexts();
}

TEST_F(HotelSetupScreenTest, TwoGalleryPicturesGoInOneRequestAndTheReloadedGalleryShowsThem) {
  open();
  press(find::text("Room types & photos"));
  press(find::key("room-type-photos-2"));
  ASSERT_TRUE(waitFor(find::text("Deluxe photos"))) << shownTexts();
  press(find::key("gallery-add"));
  // Waits for 101, the last id given out, so that both pictures are in the reloaded gallery and
  // 100 can be checked at once.
  ASSERT_TRUE(waitFor(find::key("gallery-photo-101"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("gallery-photo-100")));
  const auto posts = sent("POST", "room-types/2/gallery/");
  ASSERT_EQ(posts.size(), 1u);
  std::vector<std::pair<std::string, std::string>> parts;
  for (const auto& file : posts[0].files) parts.emplace_back(file.name, file.filename);
  // The picker gave PNG files, yet the parts are named .jpg: the page converts the pictures before
  // it sends them. Both use the field name "images" and keep the picker's order.
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{{"images", "lobby.jpg"}, {"images", "bath.jpg"}}));
  // FF D8 are the two bytes a JPEG starts with, so the content was converted and not just the
  // name.
  for (const auto& file : posts[0].files) EXPECT_EQ(file.content.substr(0, 2), "\xFF\xD8") << "a JPEG";

  {
    // The page is open and the server is running, so the flag is set under the mutex its handler
    // takes.
    std::lock_guard guard(lock);
    refuseGallery = true;
  }
  press(find::key("gallery-add"));
  ASSERT_TRUE(waitFor(find::text("A room type holds at most 12 photos."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("gallery-dialog")));
  EXPECT_TRUE(enabled("gallery-done"));
}

TEST_F(HotelSetupScreenTest, ARatePlanSendsItsPricesInRoomTypeOrderAndRefusesAnUnreadableOne) {
  open();
  press(find::text("Rates"));
  ASSERT_TRUE(waitFor(find::key("rate-plan-card-5"))) << shownTexts();
  // The plan has no price for DLX, so its base rate of 100 shows; for STE the plan's 250 is shown
  // in place of the base rate of 200.
  EXPECT_TRUE(waitFor(find::text("Bed & breakfast · DLX MK 100 · STE MK 250"))) << shownTexts();
  press(find::key("rate-plan-card-5"));
  ASSERT_TRUE(waitFor(find::text("Edit Corporate"))) << shownTexts();
  EXPECT_EQ(field("rate-plan-price-2"), "");
  EXPECT_EQ(field("rate-plan-price-3"), "250.00");
  // The last two characters are capital letters O, not zeros. The price must be refused as a whole
  // and not read as 1 or 12.
  type("rate-plan-price-2", "1,2OO");
  press(find::key("rate-plan-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a price, or leave it empty to sell at the nightly rate."))) << shownTexts();
  EXPECT_TRUE(sent("PATCH", "rate-plans/5/").empty());
  type("rate-plan-price-2", "1,200");
  press(find::key("rate-plan-save"));
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  ASSERT_EQ(sent("PATCH", "rate-plans/5/").size(), 1u);
  const json body = json::parse(sent("PATCH", "rate-plans/5/")[0].body);
  // Type 2 comes first although the plan had stored only type 3: the order follows the room types,
  // not the order in which prices were entered.
  EXPECT_EQ(body["prices"], json::parse(R"([{"room_type": 2, "price": "1200.00"}, {"room_type": 3, "price": "250.00"}])"));
  EXPECT_EQ(body["code"], "CORP");
  EXPECT_FALSE(body.contains("description")) << "the server keeps its text";

  // Removing asks first; only "Remove" sends it.
  press(find::key("rate-plan-remove-5"));
  ASSERT_TRUE(waitFor(find::text("Remove Corporate?"))) << shownTexts();
  press(find::key("hotel-remove-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("hotel-remove-dialog")); }));
  EXPECT_TRUE(sent("DELETE", "rate-plans/5/").empty());
  // The second press waits for the button to be free of the cancelled dialog, and the next one for
  // the new dialog to open.
  press(find::key("rate-plan-remove-5"));
  press(find::key("hotel-remove-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sent("DELETE", "rate-plans/5/").size() == 1; })) << shownTexts();
}

TEST_F(HotelSetupScreenTest, AFunctionRoomRefusesAnUnreadableRateAndAChangeKeepsTheStoredDescription) {
  open();
  press(find::text("Function rooms"));
  press(find::key("venue-card-7"));
  ASSERT_TRUE(waitFor(find::key("venue-dialog"))) << shownTexts();
  EXPECT_EQ(field("venue-turnaround"), "30");
  // Letters O again in place of zeros, this time in a rate that may also be left empty.
  type("venue-half", "8OO");
  press(find::key("venue-save"));
  ASSERT_TRUE(waitFor(find::text("Enter the rate as an amount, or leave it empty."))) << shownTexts();
  EXPECT_TRUE(sent("PATCH", "venues/7/").empty());
  type("venue-half", "800");
  type("venue-seats-banquet", "80");
  press(find::key("venue-save"));
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  ASSERT_EQ(sent("PATCH", "venues/7/").size(), 1u);
  const json body = json::parse(sent("PATCH", "venues/7/")[0].body);
  EXPECT_FALSE(body.contains("description"));
  EXPECT_EQ(body["half_day_rate"], "800.00");
  // Not touched in the dialog but still sent: the change carries the stored rate along. Rates
  // travel as text with two decimals, seats and minutes as numbers.
  EXPECT_EQ(body["full_day_rate"], "1500.00");
  EXPECT_EQ(body["capacity_banquet"], 80);
  EXPECT_EQ(body["turnaround_minutes"], 30);

  // Without a layout of 1 seat or more the dialog cannot be saved.
  press(find::key("venue-add"));
  ASSERT_TRUE(waitFor(find::text("New function room"))) << shownTexts();
  type("venue-name", "Garden");
  // A name alone is not enough, and 0 seats in the step after counts as no layout; 150 seats in
  // one layout enable the button.
  EXPECT_FALSE(enabled("venue-save"));
  type("venue-seats-cocktail", "0");
  EXPECT_FALSE(enabled("venue-save"));
  type("venue-seats-cocktail", "150");
  EXPECT_TRUE(enabled("venue-save"));
}

TEST_F(HotelSetupScreenTest, ThePackageDialogSaysWhyItDoesNotSave) {
  open();
  press(find::text("Packages"));
  ASSERT_TRUE(waitFor(find::key("packages-empty"))) << shownTexts();
  press(find::key("package-add"));
  ASSERT_TRUE(waitFor(find::text("New delegate package"))) << shownTexts();
  // The button can be pressed on an empty form, unlike the function room's, and the press brings
  // up the reason. The name is asked for before the price.
  press(find::key("package-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a name for the package."))) << shownTexts();
  type("package-name", "Full-day conference");
  type("package-price", "-5");
  press(find::key("package-save"));
  ASSERT_TRUE(waitFor(find::text("Enter the price a person as an amount of 0 or more."))) << shownTexts();
  EXPECT_TRUE(sent("POST", "event-packages/").empty());
  // 0 is the lowest price allowed, so a free package is saved and sent as "0.00".
  type("package-price", "0");
  press(find::text("Half day"));
  press(find::key("package-save"));
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  ASSERT_EQ(sent("POST", "event-packages/").size(), 1u);
  const json body = json::parse(sent("POST", "event-packages/")[0].body);
  EXPECT_EQ(body["session"], "half_day");
  EXPECT_EQ(body["price_per_person"], "0.00");
}

}  // namespace

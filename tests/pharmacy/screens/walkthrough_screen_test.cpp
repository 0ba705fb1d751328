// The walkthrough in the hub against the loopback server: it starts by itself on a fresh profile, moves
// across the sections' routes, is skipped and continued after a restart from the stored progress, asks
// before continuing, finishes, is skipped by the back action, and shows the services in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/widgets/dismiss_on_back.hpp"
#include "pharmacy_hub_test.hpp"
#include "testing/recording_painter.hpp"
#include "screens/services/services_workspace_screen.hpp"
#include "screens/verticals/pharmacy/screens/walkthrough_rules.hpp"

namespace {

namespace find = ui::testing::find;
using testsupport::answer;

// These three stored values are all the tests read or write of the tour's progress, so a renamed
// key or another meaning of the index breaks them. The index counts from zero: a stored 4 is shown
// as "Step 5 of 18".
constexpr const char* kSeen = "tavrin_pharmacy_vertical_coach_seen_v1";
constexpr const char* kCompleted = "tavrin_pharmacy_vertical_coach_completed_v1";
constexpr const char* kIndex = "tavrin_pharmacy_vertical_coach_progress_index_v1";

// Each test gets its own hub whose dashboard read is answered with an empty object, so the tour
// has to run without dashboard figures. Nothing is shown until a test calls start(), which leaves
// room to store progress first.
class PharmacyWalkthroughTest : public PharmacyHubTest {
 protected:
  PharmacyWalkthroughTest() : PharmacyHubTest({"view_prescription"}, false) {
    server.get("/api/verticals/pharmacy/dashboard/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, nlohmann::json::object());
    });
  }

  // Gives the hub six routes, each opening the same screen on a different section number, so a
  // tour step that changes section can be checked by the router's location. The services route is
  // a plain text instead of a hub, which makes leaving the hub for it easy to see.
  void start(const std::string& initial = "/verticals/pharmacy/dashboard") {
    std::vector<router::Route<ui::Node>> routes;
    for (const auto& [path, section] : std::vector<std::pair<std::string, int>>{{"/verticals/pharmacy/dashboard", 0},
                                                                                {"/verticals/pharmacy/prescriptions", 2},
                                                                                {"/verticals/pharmacy/dispensary-log", 4},
                                                                                {"/verticals/pharmacy/prescribers", 8},
                                                                                {"/verticals/pharmacy/claims", 11},
                                                                                {"/verticals/pharmacy/patient-history", 15}}) {
      // The builder is called after this loop has ended, so it captures its own copy of the
      // number; a reference to the loop's pair would dangle.
      const int index = section;
      routes.push_back({.path = path, .builder = [index](const router::RouteState&) -> ui::Node {
                          return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = index});
                        }});
    }
    routes.push_back({.path = "/services/catalog",
                      .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Services catalogue"}; }});
    startRouter(std::move(routes), initial);
  }

  // A new program over the same preferences: the screens and the preferences store are taken down, and the
  // store is read again from its file.
  void restart(const std::string& initial = "/verticals/pharmacy/dashboard") {
    // An empty view goes in first so that the hub's screens are gone before the router they are
    // shown through is destroyed.
    tester.pumpView(ui::Box{});
    appRouter.reset();
    // Writes still under way must reach the file before the store is reset, or init() could read
    // progress older than what the test last saw.
    tester.loop().await(StorageService::whenSaved());
    StorageService::reset(folder.path());
    tester.loop().await(StorageService::init());
    start(initial);
  }

  // Sets the seen flag too, so the tour does not start by itself and the test opens it from the
  // button. It can be called before start() or while the hub is already showing.
  void storeProgress(bool completed, long long index) {
    tester.loop().await(StorageService::saveBool(kSeen, true));
    tester.loop().await(StorageService::saveBool(kCompleted, completed));
    tester.loop().await(StorageService::saveInt(kIndex, index));
  }

  // Waits for the title and then for the card; if the title never comes, the second wait is not
  // tried and the result is false.
  bool showsStep(const std::string& title) { return waitFor(find::text(title)) && waitFor(find::key("coach-card")); }
  // Pumps once after the tap and does not wait for the outcome, so callers follow it with
  // showsStep() or pumpUntil().
  void press(const std::string& key) {
    tester.tap(find::key(key));
    tester.pump();
  }
  bool settledAt(const std::string& location) {
    return pumpUntil([&] { return appRouter->location() == location; });
  }
};

TEST_F(PharmacyWalkthroughTest, StartsOnAFreshProfileAndContinuesAfterARestartWhereItWasSkipped) {
  start();
  ASSERT_TRUE(showsStep("Start from the pharmacy dashboard")) << shownTexts();
  // The percentage counts the current step as done and is rounded: 1 / 18 = 5.6, shown as 6.
  EXPECT_TRUE(tester.exists(find::text("Step 1 of 18 • 6%")));
  EXPECT_FALSE(tester.exists(find::key("coach-back")));
  EXPECT_FALSE(tester.exists(find::text("Continue pharmacy walkthrough?")));
  // The seen flag is already stored while the first step is showing, not at the end of the tour.
  // That is why a tour broken off early does not start by itself after the restart below.
  EXPECT_EQ(StorageService::getBool(kSeen), true);
  EXPECT_EQ(StorageService::getBool(kCompleted), false);
  EXPECT_EQ(StorageService::getInt(kIndex), 0);

  // The card stands below the framed title, as the geometry places it in the 1280 x 720 window.
  const ui::Rect title = tester.one(find::key("pharmacy-title")).globalRect();
  // The expected place comes from the same function and the title's real rectangle, so this checks
  // that the card is put where the geometry says. Only the width below is compared with a fixed
  // number.
  const pharmacy::CoachGeometry expected = pharmacy::coachGeometry(title, "bottom", {1280, 720});
  const ui::Rect card = tester.one(find::key("coach-card")).globalRect();
  EXPECT_DOUBLE_EQ(card.x, expected.card.x);
  EXPECT_DOUBLE_EQ(card.y, expected.card.y);
  EXPECT_DOUBLE_EQ(card.width, 390);
  EXPECT_TRUE(tester.exists(find::key("coach-frame")));
  EXPECT_TRUE(tester.exists(find::key("coach-arrow-arrow_upward")));
  const ui::Rect scrim = tester.rectOf(find::key("coach-scrim"));
  EXPECT_EQ(scrim.width, 1280);
  EXPECT_EQ(scrim.height, 720);
  // As painted: black at 62 % over the whole window, after the page (its title) and before the card.
  const ui::testing::RecordingPainter painted = ui::testing::recordPaint(tester);
  const std::vector<ui::testing::RecordedOp>& ops = painted.ops();
  // Operations are recorded in painting order, so a position in the list tells what lies on top.
  // The alpha 0x9E is 158, and 158 / 255 is about 0.62.
  const auto dimmed = std::find_if(ops.begin(), ops.end(), [](const ui::testing::RecordedOp& op) {
    return op.kind == ui::testing::RecordedOp::Kind::box && op.paint.color == ui::Color::argb(0x9E000000);
  });
  ASSERT_NE(dimmed, ops.end());
  EXPECT_EQ(dimmed->bounds(), (ui::Rect{0, 0, 1280, 720}));
  EXPECT_DOUBLE_EQ(dimmed->opacity, 1);
  // Finds the first text painted inside the widget's rectangle, or ops.end() if there is none. Its
  // result can be ordered against `dimmed` because both point into the same list.
  auto textIn = [&](const std::string& key) {
    const ui::Rect rect = tester.one(find::key(key)).globalRect();
    return std::find_if(ops.begin(), ops.end(), [&](const ui::testing::RecordedOp& op) {
      return op.kind == ui::testing::RecordedOp::Kind::text && rect.contains(op.textOrigin);
    });
  };
  // A title that was not painted gives ops.end(), which lies after `dimmed`, so this fails in that
  // case as well.
  EXPECT_LT(textIn("pharmacy-title"), dimmed);
  const auto cardTitle = textIn("coach-title");
  // Here ops.end() would pass the order check by itself, so it is ruled out separately.
  EXPECT_TRUE(cardTitle > dimmed && cardTitle != ops.end());

  press("coach-next");
  ASSERT_TRUE(showsStep("Use the dashboard as the pharmacy control room")) << shownTexts();
  press("coach-next");
  ASSERT_TRUE(showsStep("Capture prescriptions first")) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/prescriptions");
  press("coach-next");
  ASSERT_TRUE(showsStep("Dispense medicines from the dispensary log")) << shownTexts();
  press("coach-next");
  ASSERT_TRUE(showsStep("Review patient pharmacy history")) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/patient-history");
  // Four presses of Next lead from index 0 to 4, and the index is stored on the way, not only when
  // the tour is left.
  EXPECT_EQ(StorageService::getInt(kIndex), 4);

  press("coach-skip");
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("coach-card")); }));
  EXPECT_FALSE(PharmacyScreen::coachInProgress());
  // Gives a late navigation time to happen; without the wait, the location check could pass before
  // the skip had moved the user elsewhere.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/patient-history");
  EXPECT_EQ(StorageService::getBool(kCompleted), false);
  EXPECT_EQ(StorageService::getInt(kIndex), 4);

  restart();
  ASSERT_TRUE(waitFor(find::key("pharmacy-tour"))) << shownTexts();
  // The absence of the card means something only after the tour has had time to start by itself.
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_FALSE(tester.exists(find::key("coach-card"))) << "a seen tour started by itself";
  tester.tap(find::key("pharmacy-tour"));
  ASSERT_TRUE(waitFor(find::text("Continue pharmacy walkthrough?"))) << shownTexts();
  // Stored index 4 is the fifth step, and 5 / 18 = 27.8, rounded to 28. The card shows the same
  // figure once the tour goes on.
  EXPECT_TRUE(tester.exists(find::text(
      "You paused this walkthrough at 28%. Do you want to continue where you left off or restart from the beginning?")));
  tester.tap(find::key("coach-ask-continue"));
  ASSERT_TRUE(showsStep("Review patient pharmacy history")) << shownTexts();
  // The restart opened the dashboard, so continuing must itself move to the route of the stored
  // step.
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/patient-history");
  EXPECT_TRUE(tester.exists(find::text("Step 5 of 18 • 28%")));
  EXPECT_TRUE(tester.exists(find::key("coach-back")));

  // The application's back action skips the tour.
  EXPECT_TRUE(DismissOnBack::handleBack());
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("coach-card")); }));
  EXPECT_FALSE(PharmacyScreen::coachInProgress());
  EXPECT_EQ(StorageService::getBool(kCompleted), false);
}

TEST_F(PharmacyWalkthroughTest, TheQuestionCancelsOrRestartsAndAFinishedTourStartsAtTheFirstStep) {
  storeProgress(false, 40);  // beyond the last step: the last step
  start();
  ASSERT_TRUE(waitFor(find::key("pharmacy-tour"))) << shownTexts();
  tester.tap(find::key("pharmacy-tour"));
  ASSERT_TRUE(waitFor(find::textContaining("You paused this walkthrough at 100%."))) << shownTexts();
  tester.tap(find::key("coach-ask-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Continue pharmacy walkthrough?")); }));
  pumpFor(std::chrono::milliseconds(400));
  EXPECT_FALSE(tester.exists(find::key("coach-card")));
  // The index is limited to the last step only for showing: the question says 100%, yet cancelling
  // leaves the stored 40 as it was.
  EXPECT_EQ(StorageService::getInt(kIndex), 40);

  tester.tap(find::key("pharmacy-tour"));
  ASSERT_TRUE(waitFor(find::text("Continue pharmacy walkthrough?"))) << shownTexts();
  tester.tap(find::key("coach-ask-continue"));
  ASSERT_TRUE(showsStep("Restart this guide any time")) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Step 18 of 18 • 100%")));
  EXPECT_TRUE(tester.exists(find::text("Finish")));
  EXPECT_TRUE(tester.exists(find::key("coach-frame")));
  press("coach-next");
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("coach-card")); }));
  EXPECT_TRUE(pumpUntil([] { return StorageService::getBool(kCompleted) == true; }));
  // Finishing stores the index of the step really shown, 17 for step 18, in place of the 40.
  EXPECT_EQ(StorageService::getInt(kIndex), 17);

  tester.tap(find::key("pharmacy-tour"));
  ASSERT_TRUE(showsStep("Start from the pharmacy dashboard")) << shownTexts();
  // The completed flag decides here: the index is still 17, but a finished tour has nothing to
  // continue, so no question is asked.
  EXPECT_FALSE(tester.exists(find::text("Continue pharmacy walkthrough?")));
  press("coach-skip");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("coach-card")); }));

  // The hub stays open while the stored values change under it, so the question appears only if
  // the button reads the store when tapped.
  storeProgress(false, 4);
  tester.tap(find::key("pharmacy-tour"));
  ASSERT_TRUE(waitFor(find::text("Continue pharmacy walkthrough?"))) << shownTexts();
  tester.tap(find::key("coach-ask-restart"));
  ASSERT_TRUE(showsStep("Start from the pharmacy dashboard")) << shownTexts();
  // Restarting overwrites the stored 4 at once, before a further step is taken.
  EXPECT_EQ(StorageService::getInt(kIndex), 0);
  press("coach-skip");
}

TEST_F(PharmacyWalkthroughTest, AFreshProfileOnAnotherSectionFirstOpensTheDashboard) {
  start("/verticals/pharmacy/claims");
  ASSERT_TRUE(showsStep("Start from the pharmacy dashboard")) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/dashboard");
  press("coach-skip");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("coach-card")); }));
}

TEST_F(PharmacyWalkthroughTest, TheServicesStepShowsTheServicesInPlaceAndTheTourGoesOn) {
  // Index 13 is the services step, the fourteenth of 18.
  storeProgress(false, 13);
  start("/verticals/pharmacy/claims");
  ASSERT_TRUE(waitFor(find::key("pharmacy-tour"))) << shownTexts();
  tester.tap(find::key("pharmacy-tour"));
  ASSERT_TRUE(waitFor(find::text("Continue pharmacy walkthrough?"))) << shownTexts();
  tester.tap(find::key("coach-ask-continue"));
  ASSERT_TRUE(showsStep("Record pharmacy services")) << shownTexts();
  // The services step has no route of its own in the hub: the services screen is shown while the
  // location stays where the tour came from.
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/claims");
  EXPECT_TRUE(tester.exists(find::type<ServicesScreen>()));
  EXPECT_TRUE(tester.exists(find::key("coach-frame")));

  // Back to the claims, the section of the route the hub stands on, and on again.
  press("coach-back");
  ASSERT_TRUE(showsStep("Manage insurance claims")) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/claims");
  press("coach-next");
  ASSERT_TRUE(showsStep("Record pharmacy services")) << shownTexts();

  press("coach-next");
  ASSERT_TRUE(showsStep("Maintain prescribers")) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/prescribers");
  press("coach-back");
  ASSERT_TRUE(showsStep("Record pharmacy services")) << shownTexts();
  // Reached backwards from the prescribers, the same step keeps their location, where it kept that
  // of the claims before. The location alone therefore does not tell which step is showing.
  EXPECT_EQ(appRouter->location(), "/verticals/pharmacy/prescribers");

  // Skipped on the services, the user stays on them.
  press("coach-skip");
  // Leaving the tour here does change the route, to the services' own page, whose plain text shows
  // that the hub has been left.
  EXPECT_TRUE(settledAt("/services/catalog")) << appRouter->location();
  EXPECT_TRUE(waitFor(find::text("Services catalogue")));
}

}  // namespace

/*
 * Checks which parts of a page run when a shared controller is asked to refresh what is visible.
 * Pages place buttons and refresh areas below a scope that carries the controller, and
 * refreshVisiblePage() runs the ones that are live on screen, with buttons taking precedence over
 * areas. The tests note each run in a log and compare it after the returned task is ready. They
 * change what is visible by replacing the page, pushing a route over it or hiding a tab. The last
 * test looks at the offstage holder alone, without a controller.
 */
#include "core/widgets/workspace_refresh.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "testing/tester.hpp"
#include "ui/offstage.hpp"
#include "ui/router_view.hpp"

namespace {

namespace find = ui::testing::find;
using namespace std::chrono_literals;

// The pages' callbacks keep a reference to this log, so tests declare it before the tester that
// holds the pages.
struct Calls {
  std::vector<std::string> log;
};

// Builds a page with an optional button followed by the given number of areas. With buttonAction
// false the button is there but has an empty action.
ui::Node page(Calls& calls, bool withButton, int areas, bool buttonAction = true) {
  std::vector<ui::Node> children;
  if (withButton) {
    children.push_back(WorkspaceRefreshButton{
        .tooltip = "Refresh", .onPressed = buttonAction ? RefreshAction([&calls] { calls.log.push_back("button"); })
                                                        : RefreshAction()});
  }
  // The index is captured by value, since the callback runs long after the loop variable has gone.
  for (int i = 0; i < areas; ++i) {
    children.push_back(ui::Expanded{.child = WorkspaceRefreshIndicator{
                                        .onRefresh = [&calls, i] { calls.log.push_back("area " + std::to_string(i)); },
                                        .child = ui::Text{.text = "list"}}});
  }
  return ui::Column{.children = std::move(children)};
}

// Starts the refresh, pumps until it is done and then reads the task, which rethrows a failure
// from a target. Reading comes after the check because the result is not there before.
void refresh(ui::testing::Tester& t, WorkspaceRefreshController& controller) {
  auto task = controller.refreshVisiblePage();
  t.pumpAndSettle();
  ASSERT_TRUE(task.ready());
  task.get();
}

TEST(WorkspaceRefresh, ButtonsWinOverAreasAndAreasRunWithoutAButton) {
  struct Case {
    bool button;
    int areas;
    bool buttonAction;
    std::vector<std::string> expected;
  };
  // With a button and an area just "button" is logged, so the area does not run a second refresh.
  // Two areas without a button both run, in page order. A page without targets is no error: the
  // task completes and the log stays empty.
  const Case cases[]{
      {true, 1, true, {"button"}},
      {false, 2, true, {"area 0", "area 1"}},
      // A button without an action is disabled and skipped; the area behind it runs.
      {true, 1, false, {"area 0"}},
      {false, 0, true, {}},
  };
  for (const Case& c : cases) {
    Calls calls;
    auto controller = std::make_shared<WorkspaceRefreshController>();
    ui::testing::Tester t;
    t.pumpView(WorkspaceRefreshScope{.controller = controller, .child = page(calls, c.button, c.areas, c.buttonAction)});
    refresh(t, *controller);
    EXPECT_EQ(calls.log, c.expected);
  }
}

TEST(WorkspaceRefresh, PressingTheButtonRunsItsActionAndTargetsLeaveWithTheirPage) {
  Calls calls;
  auto controller = std::make_shared<WorkspaceRefreshController>();
  ui::testing::Tester t;
  t.pumpView(WorkspaceRefreshScope{.controller = controller, .child = page(calls, true, 0)});
  t.tap(find::tooltip("Refresh"));
  EXPECT_EQ(calls.log, std::vector<std::string>{"button"});
  t.pumpView(WorkspaceRefreshScope{.controller = controller, .child = ui::Text{.text = "other page"}});
  // The press above has already logged "button"; without clearing, the check after the page change
  // would see that old entry.
  calls.log.clear();
  refresh(t, *controller);
  EXPECT_TRUE(calls.log.empty());
}

// The first area fails after 10 ms and the second finishes after 50 ms. At 20 ms the failure has
// happened but the task is not ready, since the slow area is still running. At 70 ms both are
// done, and the error comes out when the task is read.
TEST(WorkspaceRefresh, AFailureComesAfterEveryTargetFinished) {
  auto controller = std::make_shared<WorkspaceRefreshController>();
  bool slowDone = false;
  ui::testing::Tester t;
  auto failing = []() -> async::Task<void> {
    co_await async::sleep(10ms);
    throw std::runtime_error("page failed");
  };
  auto slow = [&slowDone]() -> async::Task<void> {
    co_await async::sleep(50ms);
    slowDone = true;
  };
  t.pumpView(WorkspaceRefreshScope{
      .controller = controller,
      .child = ui::Column{.children = {
                              ui::Expanded{.child = WorkspaceRefreshIndicator{.onRefresh = failing, .child = ui::Text{.text = "a"}}},
                              ui::Expanded{.child = WorkspaceRefreshIndicator{.onRefresh = slow, .child = ui::Text{.text = "b"}}},
                          }}});
  auto task = controller->refreshVisiblePage();
  t.pump(20ms);
  EXPECT_FALSE(task.ready());
  t.pump(50ms);
  // Stops the test if the task is unfinished, as the last line reads its result.
  ASSERT_TRUE(task.ready());
  EXPECT_TRUE(slowDone);
  EXPECT_THROW(task.get(), std::runtime_error);
}

TEST(WorkspaceRefresh, APageUnderAPushedPageIsSkipped) {
  Calls calls;
  auto controller = std::make_shared<WorkspaceRefreshController>();
  using Route = router::Route<ui::Node>;
  // The shell wraps both routes in a scope with the same controller, so the list and the detail
  // page differ in visibility and not in whom they report to.
  ui::AppRouter appRouter({
      .routes = {Route{.shell = [controller](const router::RouteState&, ui::Node content) -> ui::Node {
                         return WorkspaceRefreshScope{.controller = controller, .child = content};
                       },
                       .routes = {Route{.path = "/list", .builder = [&](const router::RouteState&) { return page(calls, true, 0); }},
                                  Route{.path = "/detail", .builder = [&](const router::RouteState&) {
                                          return ui::Node(ui::Text{.text = "detail"});
                                        }}}}},
      .initialLocation = "/list",
      .errorBuilder = [](const router::RouteState& s) { return ui::Text{.text = s.error}; },
  });
  appRouter.start();
  ui::testing::Tester t;
  t.pumpView(ui::routerView(appRouter));
  // Pushing puts the detail page on top and keeps the list page beneath it. Its button still
  // exists, so an empty log shows that being covered is enough to be skipped.
  auto pushed = appRouter.push("/detail");
  t.pumpAndSettle();
  refresh(t, *controller);
  EXPECT_TRUE(calls.log.empty());
  // Going back makes the same button count again, without the view being pumped anew.
  appRouter.pop();
  t.pumpAndSettle();
  refresh(t, *controller);
  EXPECT_EQ(calls.log, std::vector<std::string>{"button"});
}

TEST(WorkspaceRefresh, HiddenTabsAreSkippedAndTheVisibleOneRuns) {
  // Two tabs kept alive: the hidden one behind an offstage holder (or with its animations off) is not
  // live on screen, so only the shown tab refreshes; showing the other tab turns the choice round.
  struct Case {
    // Wraps one tab in the kind of holder under test and hides it when asked.
    const char* name;
    std::function<ui::Node(bool hidden, ui::Node tab)> hold;
  };
  const Case cases[]{
      {"offstage", [](bool hidden, ui::Node tab) { return ui::Node(ui::Offstage{.offstage = hidden, .child = std::move(tab)}); }},
      {"ticker mode", [](bool hidden, ui::Node tab) { return ui::Node(ui::TickerMode{.enabled = !hidden, .child = std::move(tab)}); }},
      // An offstage holder further out hides everything below it, whatever is nearer.
      {"offstage outside a live ticker",
       [](bool hidden, ui::Node tab) {
         return ui::Node(ui::Offstage{.offstage = hidden, .child = ui::TickerMode{.enabled = true, .child = std::move(tab)}});
       }},
  };
  for (const Case& c : cases) {
    // Adds the holder's name to a failure, as the checks are the same for the three kinds.
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto controller = std::make_shared<WorkspaceRefreshController>();
    ui::testing::Tester t;
    // A tab is hidden when its index is not the shown one: tabs(0) hides tab 1 and tabs(1) hides
    // tab 0. Both are built either way, so a wrong choice would show up as another or an extra
    // entry in the log.
    auto tabs = [&](int shown) {
      ui::Nodes children;
      for (int i = 0; i < 2; ++i) {
        children.push_back(ui::Expanded{.child = c.hold(i != shown, WorkspaceRefreshButton{
            .tooltip = "Refresh " + std::to_string(i),
            .onPressed = [&log, i] { log.push_back("tab " + std::to_string(i)); }})});
      }
      return WorkspaceRefreshScope{.controller = controller, .child = ui::Column{.children = std::move(children)}};
    };
    t.pumpView(tabs(0));
    refresh(t, *controller);
    EXPECT_EQ(log, std::vector<std::string>{"tab 0"});
    // Cleared so that the second check sees just the refresh made after the switch.
    log.clear();
    t.pumpView(tabs(1));
    refresh(t, *controller);
    EXPECT_EQ(log, std::vector<std::string>{"tab 1"});
  }
}

TEST(WorkspaceRefresh, AnOffstageChildKeepsItsStateButTakesNoTaps) {
  int taps = 0;
  ui::testing::Tester t;
  // The tree has the same shape for both values, so the second pump changes the flag on the holder
  // and leaves the button in place.
  auto view = [&](bool hidden) {
    return ui::Offstage{.offstage = hidden,
                        .child = ui::Button{.label = "Tap me", .onPressed = [&taps] { ++taps; }}};
  };
  t.pumpView(view(true));
  // The finder also sees offstage children. The check stops the test here because the next step
  // needs the button's position.
  ASSERT_TRUE(t.exists(find::text("Tap me")));
  // The button is built and laid out where it would be, but the point passes through.
  t.tapAt(t.one(find::text("Tap me")).globalRect().center());
  EXPECT_EQ(taps, 0);
  t.pumpView(view(false));
  t.tap(find::text("Tap me"));
  // The count goes from 0 to 1, so the earlier tap was not kept and delivered late.
  EXPECT_EQ(taps, 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "app/navigation/browser_back_button.hpp"
#include "app/navigation/navigation_history.hpp"
#include "core/widgets/dismiss_on_back.hpp"
#include "testing/tester.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;
using namespace std::chrono_literals;

std::vector<std::string> locations(const NavigationHistory& history) {
  std::vector<std::string> out;
  for (const auto& page : history.entries()) out.push_back(page.location);
  return out;
}

using Locations = std::vector<std::string>;

TEST(NavigationHistoryTest, RecordsVisitsOnce) {
  NavigationHistory h;
  for (auto l : {"/a", "/b", "/c"}) h.visit({l, {}});
  EXPECT_EQ(locations(h), (Locations{"/a", "/b", "/c"}));
  h.visit({"/b", {}});  // back to the page before: the history shortens
  EXPECT_EQ(locations(h), (Locations{"/a", "/b"}));
  h.visit({"/b?tab=2", {}});  // the same path with another query counts once
  EXPECT_EQ(locations(h), (Locations{"/a", "/b?tab=2"}));
  h.visit({"/a", {}});
  EXPECT_EQ(locations(h), (Locations{"/a"}));
  h.visit({"/auth/login?redirect=%2Fa", {}});
  EXPECT_TRUE(h.entries().empty());

  for (int i = 0; i < 51; ++i) h.visit({"/page/" + std::to_string(i), {}});
  ASSERT_EQ(h.entries().size(), 50u);
  EXPECT_EQ(h.entries().front().location, "/page/1");
  EXPECT_EQ(h.current()->path(), "/page/50");
}

// A page with a panel that the back action may close.
class PanelPage final : public ui::StatefulViewOf<std::string> {
 public:
  bool open = false;
  int dismissed = 0;
  void openPanel() { setState([this] { open = true; }); }
  ui::Node build(ui::BuildContext&) override {
    return ui::view<DismissOnBack>({.open = open,
                                    .onDismiss = [this] { setState([this] { open = false, ++dismissed; }); },
                                    .child = ui::Text{.text = props() + (open ? " with panel" : "")}});
  }
};

struct BackFixture {
  ui::AppRouter appRouter{{
      .routes = {router::Route<ui::Node>{.path = "/auth/login", .builder = page("Sign in")},
                 router::Route<ui::Node>{.path = "/home", .builder = page("Home")},
                 router::Route<ui::Node>{.path = "/a", .builder = page("A")},
                 router::Route<ui::Node>{.path = "/b", .builder = page("B")},
                 router::Route<ui::Node>{.path = "/c", .builder = page("C")}},
      .initialLocation = "/home",
  }};
  ui::testing::Tester t;  // after the router: its views leave first
  int exits = 0;

  static std::function<ui::Node(const router::RouteState&)> page(std::string title) {
    return [title](const router::RouteState&) { return ui::view<PanelPage>(title); };
  }

  // The desktop host gives no way to exit (`canExit` false).
  explicit BackFixture(bool canExit = true) {
    appRouter.start();
    t.pumpView(ui::view<BrowserBackButton>({.router = &appRouter,
                                            .homeRoute = [] { return std::string("/home"); },
                                            .exitApplication = canExit ? std::function<void()>([this] { ++exits; })
                                                                       : std::function<void()>{},
                                            .child = ui::routerView(appRouter)}));
    t.pumpAndSettle();
  }
  // Alt+Left; the mouse's back button with `mouse`.
  void back(bool mouse = false) {
    if (mouse) {
      t.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = {10, 10}, .button = 8});
      t.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = {10, 10}, .button = 8});
    } else {
      t.sendKey(ui::keys::arrowLeft, {.alt = true});
    }
    t.pump();
    t.pump(16ms);
  }
  bool shows(const std::string& text) { return t.exists(find::text(text)); }
};

TEST(BackNavigationTest, ReturnsThroughVisitedPagesThenHome) {
  BackFixture f;
  for (auto l : {"/a", "/b", "/c"}) f.appRouter.go(l);
  f.t.pump();
  f.back();
  EXPECT_EQ(f.appRouter.location(), "/b");
  f.back(/*mouse=*/true);
  EXPECT_EQ(f.appRouter.location(), "/a");
  f.back();
  EXPECT_EQ(f.appRouter.location(), "/home");
  EXPECT_EQ(f.exits, 0);

  // A single recorded page that is not home: back goes home.
  f.appRouter.go("/auth/login");
  f.appRouter.go("/c");
  f.back();
  EXPECT_EQ(f.appRouter.location(), "/home");
}

TEST(BackNavigationTest, AtHomeASecondPressWithinTwoSecondsExits) {
  BackFixture f;
  f.back();
  EXPECT_TRUE(f.shows("Press back again to exit"));
  f.t.pump(1900ms);
  f.back();
  EXPECT_EQ(f.exits, 1);

  f.t.pump(5s);
  f.back();  // a new first press
  EXPECT_EQ(f.exits, 1);
  f.t.pump(2s);
  f.back();  // exactly two seconds later: the prompt again
  EXPECT_EQ(f.exits, 1);
  f.t.pump(500ms);
  f.back();
  EXPECT_EQ(f.exits, 2);

  // On a sign-in page nothing is recorded: the exit prompt too.
  f.appRouter.go("/auth/login");
  f.t.pump(5s);
  f.back();
  EXPECT_EQ(f.appRouter.location(), "/auth/login");
  EXPECT_EQ(f.exits, 2);
}

TEST(BackNavigationTest, WithoutAWayToExitBackAtHomeNeverPromptsNorCloses) {
  BackFixture f(/*canExit=*/false);
  for (int i = 0; i < 3; ++i) {
    f.back(/*mouse=*/true);
    f.t.pump(500ms);
  }
  EXPECT_FALSE(f.shows("Press back again to exit"));
  EXPECT_EQ(f.appRouter.location(), "/home");
  // Away from home back still returns there.
  f.appRouter.go("/a");
  f.t.pump();
  f.back(/*mouse=*/true);
  EXPECT_EQ(f.appRouter.location(), "/home");
}

TEST(BackNavigationTest, ClosesWhatIsOnTopFirst) {
  BackFixture f;
  f.appRouter.go("/a");
  f.t.pump();
  auto pushed = f.appRouter.push("/b");
  f.t.pumpAndSettle();
  auto& b = f.t.view<PanelPage>(find::type<PanelPage>().last());
  b.openPanel();
  f.t.pump();
  EXPECT_TRUE(f.shows("B with panel"));

  // A dialog over the page: back closes the dialog only, even with a panel open beneath it.
  auto& context = b.context();
  ui::DialogOptions options{};
  auto dialog = ui::showDialog<int>(context, options, [](ui::BuildContext&) { return ui::Text{.text = "A dialog"}; });
  f.t.pump();
  ASSERT_TRUE(f.shows("A dialog"));
  f.back();
  f.t.pumpAndSettle();
  EXPECT_FALSE(f.shows("A dialog"));
  EXPECT_TRUE(f.shows("B with panel"));

  f.back();  // the panel
  EXPECT_EQ(b.dismissed, 1);
  EXPECT_TRUE(f.shows("B"));
  f.back();  // the pushed page
  EXPECT_EQ(f.appRouter.location(), "/a");
  f.t.pumpAndSettle();
  EXPECT_TRUE(f.shows("A"));
}

TEST(BackNavigationTest, APanelRebuiltClosedIsNoLongerClosedByBack) {
  BackFixture f;
  f.appRouter.go("/a");
  f.t.pumpAndSettle();
  auto& a = f.t.view<PanelPage>();
  a.openPanel();
  f.t.pump();
  EXPECT_TRUE(DismissOnBack::handleBack());
  f.t.pump();
  EXPECT_EQ(a.dismissed, 1);
  EXPECT_FALSE(DismissOnBack::handleBack());  // rebuilt closed: no longer registered
}

}  // namespace

// One frame's rebuild pass when a single provider change both dirties a page that watches it and makes an
// ancestor replace that page: the replaced page leaves the tree and must not be rebuilt afterwards.

#include <gtest/gtest.h>

#include <string>

#include "state/provider.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using ui::testing::Tester;
namespace find = ui::testing::find;

inline const state::StateProvider stepProvider{[](state::Ref&) { return 0; }, {.name = "step"}};

int pageBuilds = 0;
int pageDisposals = 0;

// Watches the step and shows it; counts its builds and its end.
class WatchingPage : public ui::ConsumerStatefulViewOf<std::string> {
 public:
  ui::Node build(ui::BuildContext&) override {
    ++pageBuilds;
    const int step = watch(stepProvider);
    // Nested a little, so the page's element sits well below the view that replaces it.
    return ui::Column{.children = {ui::Box{.padding = ui::EdgeInsets::all(4),
                                           .child = ui::Text{.text = fmt::format("{} {}", props(), step)}}}};
  }

 protected:
  void dispose() override { ++pageDisposals; }
};

enum class Replacement { byKind, byKey };

// Watches the same step: a watching page while it is 0, and something else once it is not.
class Switcher : public ui::ConsumerStatefulViewOf<Replacement> {
 public:
  ui::Node build(ui::BuildContext&) override {
    const int step = watch(stepProvider);
    if (props() == Replacement::byKind) {
      if (step == 0) return ui::view<WatchingPage>(std::string("page"));
      return ui::Text{.text = "other"};
    }
    const std::string name = step == 0 ? "first" : "second";
    return ui::view<WatchingPage>(name, ui::Key(name));
  }
};

// `newPages`: watching pages the replacement itself brings (each built once when it comes).
void expectReplacedOnce(Tester& t, const std::string& shown, int newPages) {
  const int builds = pageBuilds;
  const int disposals = pageDisposals;
  auto& container = ui::containerOf(t.one(find::type<WatchingPage>()));
  container.read(stepProvider.notifier()).setState(1);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text(shown)));
  EXPECT_FALSE(t.exists(find::textContaining(" 0")));
  EXPECT_EQ(pageDisposals, disposals + 1) << "the replaced page ends once";
  EXPECT_EQ(pageBuilds, builds + newPages) << "the replaced page is not rebuilt after it left the tree";

  // The tree keeps working afterwards: the replacement hears later changes.
  container.read(stepProvider.notifier()).setState(2);
  t.pumpAndSettle();
  EXPECT_EQ(pageDisposals, disposals + 1);
}

TEST(RebuildPass, PageReplacedByAnotherKindInTheFrameItsProviderChanges) {
  Tester t;
  t.pumpView(ui::providerScope(ui::view<Switcher>(Replacement::byKind)));
  ASSERT_TRUE(t.exists(find::text("page 0")));
  expectReplacedOnce(t, "other", 0);
}

TEST(RebuildPass, PageReplacedUnderANewKeyInTheFrameItsProviderChanges) {
  Tester t;
  t.pumpView(ui::providerScope(ui::view<Switcher>(Replacement::byKey)));
  ASSERT_TRUE(t.exists(find::text("first 0")));
  expectReplacedOnce(t, "second 1", 1);
  EXPECT_TRUE(t.exists(find::text("second 2")));
}

// The page's provider change also sends the router elsewhere: the router view replaces the page in the
// same frame the page is dirty.
class RoutedApp : public ui::ConsumerStatefulViewOf<ui::AppRouter*> {
 public:
  ui::Node build(ui::BuildContext&) override { return ui::routerView(*props()); }

 protected:
  void initState() override {
    following_ = listen(stepProvider, [this](const int& step) {
      if (step == 1) props()->go("/done");
    });
  }

 private:
  state::ProviderSubscription following_;
};

TEST(RebuildPass, RoutedPageReplacedByGoInTheFrameItsProviderChanges) {
  using Route = router::Route<ui::Node>;
  ui::AppRouter appRouter({
      .routes = {Route{.path = "/watch", .builder = [](const router::RouteState&) { return ui::view<WatchingPage>(std::string("routed")); }},
                 Route{.path = "/done", .builder = [](const router::RouteState&) { return ui::Text{.text = "done"}; }}},
      .initialLocation = "/watch",
  });
  appRouter.start();
  Tester t;
  t.pumpView(ui::providerScope(ui::view<RoutedApp>(&appRouter)));
  ASSERT_TRUE(t.exists(find::text("routed 0")));
  expectReplacedOnce(t, "done", 0);
}

}  // namespace

// One frame's rebuild pass when a single provider change both dirties a page that watches it and makes an
// ancestor replace that page: the replaced page leaves the tree and must not be rebuilt afterwards. And a
// resize that swaps a side-by-side layout for a narrow one in the frame an inner layout builder updated a
// view of the removed side: nothing the engine keeps for later frames points at the removed elements.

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

int labelDisposals = 0;

// Shows its props; counts its end.
class WidthLabel : public ui::StatefulViewOf<std::string> {
 public:
  ui::Node build(ui::BuildContext&) override { return ui::Text{.text = props()}; }

 protected:
  void dispose() override { ++labelDisposals; }
};

// Side by side from 980 wide, else one toggled pane. The inner builder reads the window's width, so a
// resize first lays it out again on its own (deepest first), updating the label and mounting a fresh
// autofocused control, before the outer builder sees the narrow width and drops that whole side.
ui::Node responsivePage() {
  using namespace ui;
  return LayoutBuilder{.builder = [](BuildContext&, const Constraints& c) -> Node {
    if (c.maxWidth < 980) return Column{.children = {Text{.text = "toggled"}}};
    return Row{.children = {Expanded{.child = LayoutBuilder{.builder = [](BuildContext& inner, const Constraints&) -> Node {
                              const auto width = fmt::format("{}", inner.metrics().size.width);
                              return Column{.children = {ui::view<WidthLabel>(width),
                                                         Focus{.key = Key(width), .autofocus = true, .child = Text{.text = "field"}}}};
                            }}},
                            SizedBox{.width = 300, .child = Text{.text = "preview"}}}};
  }};
}

TEST(RebuildPass, ResizeThatSwapsTheLayoutForgetsTheViewsItRemoved) {
  Tester t({1280, 720});
  t.pumpView(responsivePage());
  ASSERT_TRUE(t.exists(find::text("1280")));
  labelDisposals = 0;

  t.setWindowSize({600, 720});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("toggled")));
  EXPECT_FALSE(t.exists(find::type<WidthLabel>()));
  EXPECT_EQ(labelDisposals, 1);
  EXPECT_EQ(t.focused(), nullptr) << "the removed control takes no focus";

  // Back to wide and narrow again: the tree goes on working.
  t.setWindowSize({1280, 720});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("1280")));
  t.setWindowSize({700, 720});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("toggled")));
  EXPECT_EQ(labelDisposals, 2);
}

}  // namespace

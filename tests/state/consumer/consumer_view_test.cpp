/*
 * Mounts views that watch providers and checks the text they show, how often they build and what
 * they release. Changes come from a tap or straight through the container, and the tree is pumped
 * before the result is read. State lives in the container of each test, so the providers declared
 * here can be shared.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/provider.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

inline const state::StateProvider counterProvider{[](state::Ref&) { return 0; }, {.name = "counter"}};
inline const state::StateProvider labelProvider{[](state::Ref&) { return std::string("count"); }};

// Unlike provider state, this counter belongs to the whole program, so the test that checks it
// sets it to 0 first.
int disposals = 0;
inline const state::Provider<int> temporaryProvider{[](state::Ref& ref) {
                                                      ref.onDispose([] { ++disposals; });
                                                      return 5;
                                                    },
                                                    {.autoDispose = true}};

class CounterScreen : public ui::ConsumerStatefulView {
 public:
  int builds = 0;
  bool showTemporary = true;

  ui::Node build(ui::BuildContext&) override {
    ++builds;
    const int count = watch(counterProvider);
    const std::string& label = watch(labelProvider);
    // Watches follow the latest build: once the flag is false this provider is not asked for,
    // loses its only watcher and is disposed.
    const int extra = showTemporary ? watch(temporaryProvider) : 0;
    return ui::Column{.children = {
                          ui::Text{.text = fmt::format("{} {} {}", label, count, extra)},
                          ui::Button{.label = "Add", .onPressed = [this] { read(counterProvider.notifier()).update([](int c) { return c + 1; }); }},
                      }};
  }
};

TEST(ConsumerView, RebuildsOncePerFrameWhenWatchedProvidersChange) {
  disposals = 0;
  ui::testing::Tester t;
  t.pumpView(ui::providerScope(ui::view<CounterScreen>()));
  EXPECT_TRUE(t.exists(find::text("count 0 5")));
  auto& screen = t.view<CounterScreen>();
  const int builds = screen.builds;

  t.tap(find::text("Add"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("count 1 5")));

  auto& container = ui::containerOf(screen.context());
  container.read(counterProvider.notifier()).setState(10);
  container.read(labelProvider.notifier()).setState("total");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("total 10 5")));
  // One build for the tap and one for the counter and label together, since both changed before
  // the next pump.
  EXPECT_EQ(screen.builds, builds + 2) << "two changes in one step rebuild once";

  screen.showTemporary = false;  // stops watching the auto-dispose provider
  // The flag is a plain member and rebuilds nothing by itself; this change causes the build that
  // reads it.
  container.read(counterProvider.notifier()).setState(11);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("total 11 0")));
  EXPECT_EQ(disposals, 1);
  EXPECT_FALSE(container.exists(temporaryProvider));
}

TEST(ConsumerView, InlineConsumerAndOverriddenScope) {
  ui::testing::Tester t;
  t.pumpView(ui::providerScope(ui::consumer([](ui::BuildContext&, state::ConsumerRef& ref) {
                                 return ui::Text{.text = fmt::format("{}", ref.watch(counterProvider))};
                               }),
                               {counterProvider.overrideWithValue(42)}));
  // The provider's own initial value is 0, so 42 can only come from the scope's override.
  EXPECT_TRUE(t.exists(find::text("42")));
}

TEST(ConsumerView, ViewsLeavingTheTreeStopWatching) {
  ui::testing::Tester t;
  // Owned by the test rather than by the tree, so it can still be asked about its providers after
  // the screen is gone.
  state::Container container;
  t.pumpView(ui::view<ui::ProviderScope>({.container = &container, .child = ui::view<CounterScreen>()}));
  EXPECT_GT(container.read(counterProvider.notifier()).state() + 1, 0);
  // Same container, different child: only the watching view leaves, which is enough to dispose the
  // temporary provider.
  t.pumpView(ui::view<ui::ProviderScope>({.container = &container, .child = ui::Text{.text = "gone"}}));
  container.read(counterProvider.notifier()).setState(3);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("gone")));
  EXPECT_FALSE(container.exists(temporaryProvider));
}

}  // namespace

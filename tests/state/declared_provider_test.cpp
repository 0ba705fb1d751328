// Providers declared at namespace scope, as the program declares them: constants whose recipe is made on
// first use. `constinit` makes the build fail should one of them need code at load again.

#include <gtest/gtest.h>

#include <string>

#include "async/manual_loop.hpp"
#include "state/provider.hpp"

namespace {

// Counts the runs of counter's recipe in the whole process. Nothing resets it, so the expectation
// of 1 below holds only while no earlier code has built counter.
int counterBuilds = 0;

// The Ref comes by value because a coroutine copies its parameters into its frame, where a
// reference could be left dangling.
async::Task<int> loadTotal(state::Ref) { co_return 7; }

constinit const state::StateProvider counter{[](state::Ref&) {
                                               ++counterBuilds;
                                               return 1;
                                             },
                                             {.name = "counter", .autoDispose = true}};
constinit const state::Provider doubled{[](state::Ref& ref) { return ref.watch(counter) * 2; }};
constinit const state::FutureProvider<int> total{loadTotal, {.name = "total"}};
constinit const state::Provider<std::string> greeting{[](state::Ref&) { return "hello"; }};
constinit const state::ProviderFamily<std::string, int> label{
    [](state::Ref&, const int& n) { return std::to_string(n); }, {.name = "label", .familyLimit = 2}};
constinit const state::FutureProviderFamily<int, int> square{
    [](state::Ref, int n) -> async::Task<int> { co_return n* n; }};

// Copies taken before anything used the originals: they are the same providers.
const state::StateProvider<int> counterCopy = counter;
const state::ProviderFamily<std::string, int> labelCopy = label;

TEST(DeclaredProvider, CopiesShareOneIdentityAndTheOptionsHold) {
  async::ManualLoop loop;
  state::Container container;
  auto sub = container.listen(counterCopy, [](const int&) {});
  // The write goes in through the copy and is read back through the original, and doubled, which
  // watches the original, follows with 5 * 2 = 10.
  container.read(counterCopy.notifier()).setState(5);
  EXPECT_EQ(container.read(counter), 5);
  EXPECT_EQ(container.read(doubled), 10);
  EXPECT_EQ(counterBuilds, 1) << "the copy made a provider of its own";
  EXPECT_EQ(counter.name(), "counter");
  EXPECT_EQ(label.name(), "label");
  EXPECT_EQ(container.read(greeting), "hello");

  // This container builds counter for itself, which raises counterBuilds to 2, so the check for 1
  // has to stand above.
  state::Container other;
  auto watched = other.listen(counter, [](const int&) {});
  watched.cancel();
  loop.runUntilIdle();
  EXPECT_FALSE(other.exists(counterCopy)) << "auto-dispose was lost";

  EXPECT_EQ(container.read(labelCopy(1)), "1");
  // With members 1, 2 and 3 built and a limit of 2, the oldest, 1, goes when the loop runs.
  container.read(label(2));
  container.read(label(3));
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(label(1))) << "the family limit was lost";
  EXPECT_TRUE(container.exists(labelCopy(3)));
}

TEST(DeclaredProvider, FunctionBuildersLoadAndOverridesReplaceBeforeFirstUse) {
  async::ManualLoop loop;
  {
    state::Container container({total.overrideWithValue(40), square(3).overrideWithValue(-1)});
    container.read(total);
    container.read(square(3));
    loop.runUntilIdle();
    EXPECT_EQ(container.read(total).value(), 40);
    EXPECT_EQ(container.read(square(3)).value(), -1);
  }
  // The overrides belonged to the container of the inner block. Here the same providers run their
  // own recipes, giving 7 and 4 * 4 = 16.
  state::Container container;
  container.read(total);
  container.read(square(4));
  loop.runUntilIdle();
  EXPECT_EQ(container.read(total).value(), 7);
  EXPECT_EQ(container.read(square(4)).value(), 16);
}

}  // namespace

/*
 * Exercises the provider container through small graphs: lazy caching, rebuilding when a watched
 * provider changes, selection, automatic disposal, invalidation, overrides and errors. A write
 * marks what depends on it, and the rebuilds and notifications follow when the test runs the
 * ManualLoop, though a read in between already gives the fresh value. Recipes count their builds
 * and disposals in locals captured by reference, so those locals must outlive the container. In
 * each test the loop is declared first and so is destroyed last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "state/provider.hpp"

namespace {

struct Session {
  bool loggedIn = false;
  int tenantId = 0;
  std::string note = {};
  // This equality is what lets the container drop a write of an equal Session. A new field takes
  // part in it without further code.
  bool operator==(const Session&) const = default;
};

struct Counters {
  int builds = 0;
  int disposals = 0;
};

// A view stand-in: counts how often it was told to rebuild.
struct FakeView final : state::ProviderSubscriber {
  int changes = 0;
  void providersChanged() override { ++changes; }
};

TEST(Provider, IsCreatedLazilyOnceAndCached) {
  async::ManualLoop loop;
  Counters counters;
  state::Provider answer{[&](state::Ref&) {
    ++counters.builds;
    return 42;
  }};
  state::Container container;
  // exists() only looks and builds nothing, so it can be used to check for absence.
  EXPECT_FALSE(container.exists(answer));
  EXPECT_EQ(counters.builds, 0);
  EXPECT_EQ(container.read(answer), 42);
  EXPECT_EQ(container.read(answer), 42);
  EXPECT_EQ(counters.builds, 1);
  EXPECT_TRUE(container.exists(answer));

  state::Container other;  // each container has its own values
  EXPECT_EQ(other.read(answer), 42);
  EXPECT_EQ(counters.builds, 2);
}

TEST(Provider, RebuildsWhenAWatchedProviderChangesAndNotifiesAfterTheStep) {
  async::ManualLoop loop;
  state::StateProvider count{[](state::Ref&) { return 1; }};
  int doubledBuilds = 0;
  state::Provider doubled{[&](state::Ref& ref) {
    ++doubledBuilds;
    return ref.watch(count) * 2;
  }};
  state::Container container;
  std::vector<std::pair<int, int>> heard;
  auto sub = container.listen(doubled, [&](const int* previous, const int& next) {
    // On a change the previous value is given by pointer, which can be null. The -1 would show
    // such a call in the expected pairs.
    heard.emplace_back(previous ? *previous : -1, next);
  });
  EXPECT_EQ(doubledBuilds, 1);

  auto& controller = container.read(count.notifier());
  controller.setState(2);
  // Both writes fall in one step, so doubled goes from 1 * 2 = 2 straight to 3 * 2 = 6. The 4 in
  // between is never computed or heard.
  controller.setState(3);
  EXPECT_TRUE(heard.empty()) << "listeners hear of changes after the step";
  loop.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{2, 6}}));
  EXPECT_EQ(doubledBuilds, 2) << "two writes in one step rebuild once";

  controller.update([](int v) { return v + 1; });
  // The count is now 4, and the read rebuilds doubled at once to 8. The flush after it still tells
  // the listener of 6 to 8 but does not build again, so the builds end at 3.
  EXPECT_EQ(container.read(doubled), 8) << "a read sees the new value before the flush";
  loop.runUntilIdle();
  EXPECT_EQ(heard.back(), std::make_pair(6, 8));
  EXPECT_EQ(doubledBuilds, 3);
}

TEST(Provider, GivesServiceObjectsForTheirNonConstMembers) {
  async::ManualLoop loop;
  struct Repository {
    int calls = 0;
    int load() { return ++calls; }
  };
  state::Provider repository{[](state::Ref&) { return Repository(); }};
  // watch() gives access to the one cached Repository, not to a copy. The call counter inside it
  // lives on, so this recipe sees 1 and the later direct call sees 2.
  state::Provider<int> firstLoad{[&](state::Ref& ref) { return ref.watch(repository).load(); }};
  state::Container container;
  EXPECT_EQ(container.read(firstLoad), 1);
  EXPECT_EQ(container.read(repository).load(), 2);
}

TEST(Provider, DiamondDependencyRebuildsOncePerChange) {
  async::ManualLoop loop;
  state::StateProvider source{[](state::Ref&) { return 1; }};
  state::Provider left{[&](state::Ref& ref) { return ref.watch(source) + 1; }};
  state::Provider right{[&](state::Ref& ref) { return ref.watch(source) * 10; }};
  int sumBuilds = 0;
  state::Provider sum{[&](state::Ref& ref) {
    ++sumBuilds;
    return ref.watch(left) + ref.watch(right);
  }};
  state::Container container;
  auto sub = container.listen(sum, [](const int&) {});
  container.read(source.notifier()).setState(2);
  loop.runUntilIdle();
  // With source at 2, left is 3 and right is 20, which makes 23. Both inputs of sum changed, yet
  // sum was built just twice: once at the start and once for the change.
  EXPECT_EQ(container.read(sum), 23);
  EXPECT_EQ(sumBuilds, 2);
}

TEST(Provider, UnobservedDependentRebuildsOnlyWhenRead) {
  async::ManualLoop loop;
  state::StateProvider source{[](state::Ref&) { return 1; }};
  int builds = 0;
  state::Provider derived{[&](state::Ref& ref) {
    ++builds;
    return ref.watch(source);
  }};
  state::Container container;
  container.read(derived);
  // Nothing listens to derived, so the write only leaves it out of date. The loop runs without
  // building it, and the next read does.
  container.read(source.notifier()).setState(5);
  loop.runUntilIdle();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(container.read(derived), 5);
  EXPECT_EQ(builds, 2);
}

TEST(Provider, EqualValueDoesNotNotify) {
  async::ManualLoop loop;
  state::StateProvider session{[](state::Ref&) { return Session{}; }};
  state::Container container;
  int heard = 0;
  auto sub = container.listen(session, [&](const Session&) { ++heard; });
  // This Session is a different object but equal to the current one, so no listener is called.
  container.read(session.notifier()).setState(Session{});
  loop.runUntilIdle();
  EXPECT_EQ(heard, 0);
  container.read(session.notifier()).setState(Session{.loggedIn = true});
  loop.runUntilIdle();
  EXPECT_EQ(heard, 1);
}

TEST(Provider, SelectFiresOnlyWhenThePickChanges) {
  async::ManualLoop loop;
  state::StateProvider session{[](state::Ref&) { return Session{}; }};
  int gateBuilds = 0;
  state::Provider gate{[&](state::Ref& ref) {
    ++gateBuilds;
    // gate depends on the picked flag alone, so a change to the tenant or the note does not
    // rebuild it.
    return ref.watch(session.select([](const Session& s) { return s.loggedIn; }));
  }};
  state::Container container;
  std::vector<int> tenants;
  // Custom equality: tenants compared by parity only.
  auto sub = container.listen(
      session.select([](const Session& s) { return s.tenantId; }, [](int a, int b) { return a % 2 == b % 2; }),
      [&](const int* previous, const int& next) {
        // Without the request to fire at once, the listener is called only on a change, so there
        // is a previous pick to show.
        EXPECT_NE(previous, nullptr);
        tenants.push_back(next);
      });
  auto gateSub = container.listen(gate, [](bool) {});
  auto& controller = container.read(session.notifier());

  controller.setState(Session{.note = "only the note"});
  loop.runUntilIdle();
  EXPECT_EQ(gateBuilds, 1);
  EXPECT_TRUE(tenants.empty());

  // The tenant goes from 0 to 2. Both are even, so the custom equality calls the picks the same
  // and the listener stays quiet.
  controller.setState(Session{.tenantId = 2, .note = "same parity"});
  loop.runUntilIdle();
  EXPECT_TRUE(tenants.empty());

  // Now both picks change: the flag turns true, which rebuilds gate, and the tenant becomes 3,
  // which is odd where the last one was even.
  controller.setState(Session{.loggedIn = true, .tenantId = 3});
  loop.runUntilIdle();
  EXPECT_EQ(gateBuilds, 2);
  EXPECT_TRUE(container.read(gate));
  EXPECT_EQ(tenants, std::vector<int>{3});
}

TEST(Provider, ListenCanFireImmediately) {
  async::ManualLoop loop;
  state::StateProvider value{[](state::Ref&) { return 7; }};
  state::Container container;
  std::vector<std::string> heard;
  // The final true asks for a call during listen() itself. There is no earlier value then, so
  // previous is null and the text shows 0 for it.
  auto sub = container.listen(
      value, [&](const int* previous, const int& next) { heard.push_back(fmt::format("{}->{}", previous ? *previous : 0, next)); },
      true);
  auto sel = container.listen(
      value.select([](int v) { return v > 5; }), [&](const bool* previous, const bool& next) {
        heard.push_back(fmt::format("sel {}->{}", previous ? "set" : "none", next));
      },
      true);
  EXPECT_EQ(heard, (std::vector<std::string>{"0->7", "sel none->true"}));
  // With the first listener cancelled, the change from 7 to 1 reaches the selection alone. Its
  // pick 1 > 5 is false where it was true, so one entry is added and the total is 3.
  sub.cancel();
  container.read(value.notifier()).setState(1);
  loop.runUntilIdle();
  EXPECT_EQ(heard.back(), "sel set->false");
  EXPECT_EQ(heard.size(), 3u);
}

TEST(Provider, AutoDisposeIsDecidedAtTheEndOfTheStep) {
  async::ManualLoop loop;
  Counters counters;
  state::Provider temporary{[&](state::Ref& ref) {
                              ++counters.builds;
                              ref.onDispose([&] { ++counters.disposals; });
                              return 1;
                            },
                            {.name = "temporary", .autoDispose = true}};
  state::Container container;
  // The consumer holds on to the view, so the view is declared first and is destroyed after it.
  FakeView view;
  state::ConsumerRef consumer(container, view);

  // A watch counts for the build it is made in. One that is not renewed between beginBuild() and
  // endBuild() is dropped, which the empty builds below use to let go of temporary.
  consumer.beginBuild();
  consumer.watch(temporary);
  consumer.endBuild();
  loop.runUntilIdle();
  EXPECT_TRUE(container.exists(temporary));

  // Unwatched, then watched again within the same step: kept.
  consumer.beginBuild();
  consumer.endBuild();
  consumer.beginBuild();
  consumer.watch(temporary);
  consumer.endBuild();
  loop.runUntilIdle();
  EXPECT_EQ(counters.disposals, 0);

  consumer.beginBuild();
  consumer.endBuild();
  EXPECT_TRUE(container.exists(temporary)) << "disposal waits for the end of the step";
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(temporary));
  EXPECT_EQ(counters.disposals, 1);

  // Only read: gone after the step; the next read builds it again.
  container.read(temporary);
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(temporary));
  EXPECT_EQ(counters.builds, 2);
}

TEST(Provider, AutoDisposeCascadesAndKeptAliveProvidersStay) {
  async::ManualLoop loop;
  Counters inner, kept;
  state::Provider innerProvider{[&](state::Ref& ref) {
                                  ref.onDispose([&] { ++inner.disposals; });
                                  return 1;
                                },
                                {.autoDispose = true}};
  // This watch is the only thing that holds innerProvider. When outer is disposed, innerProvider
  // becomes unused as well and goes in the same run of the loop.
  state::Provider outer{[&](state::Ref& ref) { return ref.watch(innerProvider) + 1; }, {.autoDispose = true}};
  state::Provider keptProvider{[&](state::Ref& ref) {
    ref.onDispose([&] { ++kept.disposals; });
    return 0;
  }};
  state::Container container;
  {
    auto sub = container.listen(outer, [](int) {});
    // keptProvider is merely read and has no listener. It stays because it does not ask for
    // autoDispose.
    container.read(keptProvider);
    loop.runUntilIdle();
    EXPECT_TRUE(container.exists(innerProvider));
  }
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(outer));
  EXPECT_FALSE(container.exists(innerProvider));
  EXPECT_EQ(inner.disposals, 1);
  EXPECT_TRUE(container.exists(keptProvider));
  EXPECT_EQ(kept.disposals, 0);
}

TEST(Provider, InvalidateRebuildsAndRunsDisposers) {
  async::ManualLoop loop;
  Counters counters;
  state::Provider clock{[&](state::Ref& ref) {
    ref.onDispose([&] { ++counters.disposals; });
    // The build number is the value, so a rebuild always gives a different one and cannot be
    // passed over as equal.
    return ++counters.builds;
  }};
  state::Container container;
  std::vector<int> heard;
  auto sub = container.listen(clock, [&](const int& v) { heard.push_back(v); });
  container.invalidate(clock);
  // Two invalidations in one step make one rebuild: the disposer runs once, and the listener hears
  // only 2.
  container.invalidate(clock);
  loop.runUntilIdle();
  EXPECT_EQ(heard, std::vector<int>{2});
  EXPECT_EQ(counters.disposals, 1);
}

TEST(Provider, ConsumerRefAsksForOneRebuildPerBuild) {
  async::ManualLoop loop;
  state::StateProvider a{[](state::Ref&) { return 0; }};
  state::StateProvider b{[](state::Ref&) { return 0; }};
  state::Container container;
  FakeView view;
  state::ConsumerRef consumer(container, view);
  consumer.beginBuild();
  // The second watch of a joins the first, so three calls leave two watches.
  EXPECT_EQ(consumer.watch(a) + consumer.watch(b) + consumer.watch(a), 0);
  consumer.endBuild();
  EXPECT_EQ(consumer.watchCount(), 2u);

  container.read(a.notifier()).setState(1);
  container.read(b.notifier()).setState(1);
  loop.runUntilIdle();
  // Two watched providers changed in the step, but the view is told once.
  EXPECT_EQ(view.changes, 1);

  consumer.beginBuild();  // rebuilt, now watching only b
  consumer.watch(b);
  consumer.endBuild();
  // The last build did not watch a, so this write no longer reaches the view and the count stays
  // at 1.
  container.read(a.notifier()).setState(2);
  loop.runUntilIdle();
  EXPECT_EQ(view.changes, 1);
  container.read(b.notifier()).setState(2);
  loop.runUntilIdle();
  EXPECT_EQ(view.changes, 2);
}

TEST(Provider, WritingStateDuringABuildIsDeferredUntilTheBuildEnds) {
  async::ManualLoop loop;
  state::StateProvider log{[](state::Ref&) { return std::string(); }};
  std::string seenInsideBuild;
  state::Provider noisy{[&](state::Ref& ref) {
    // The recipe uses read(), not watch(), so noisy does not come to depend on the log it writes
    // to.
    ref.read(log.notifier()).setState("written by a build");
    seenInsideBuild = ref.read(log);
    return 1;
  }};
  state::Container container;
  EXPECT_EQ(container.read(log), "");
  container.read(noisy);
  // The write was held back while noisy was being built, so its own read still saw the old empty
  // text. It took effect once the build was over.
  EXPECT_EQ(seenInsideBuild, "");
  EXPECT_EQ(container.read(log), "written by a build");
}

TEST(Provider, FailuresAndCyclesAreErrorsNotCrashes) {
  async::ManualLoop loop;
  state::Provider<int> broken{[](state::Ref&) -> int { throw std::runtime_error("Failed to load"); }};
  state::Container container;
  // EXPECT_THROW checks only the type, so the inner try compares the message and then throws the
  // same exception on.
  EXPECT_THROW(
      {
        try {
          container.read(broken);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Failed to load");
          throw;
        }
      },
      std::runtime_error);

  // The recipe calls through this variable, captured by reference, so the self-reference can be
  // filled in once loopy exists. Reading loopy then watches loopy in the middle of its own build,
  // which must end in a StateError and not in endless recursion.
  std::function<int(state::Ref&)> selfRead;
  state::Provider<int> loopy{[&](state::Ref& ref) { return selfRead(ref); }};
  selfRead = [&](state::Ref& ref) { return ref.watch(loopy) + 1; };
  EXPECT_THROW(container.read(loopy), async::StateError);
}

TEST(Provider, OverridesReplaceValuesAndBuilders) {
  async::ManualLoop loop;
  state::Provider base{[](state::Ref&) { return std::string("real"); }};
  state::StateProvider counter{[](state::Ref&) { return 0; }};
  state::Provider derived{[&](state::Ref& ref) { return ref.watch(base) + "!"; }};
  // The two kinds of override are given together: a fixed value for base and another recipe for
  // counter. derived is not overridden but watches base, so it gives "fake!" here and "real!" in
  // the plain container.
  state::Container container({base.overrideWithValue("fake"), counter.overrideWith([](state::Ref&) { return 10; })});
  EXPECT_EQ(container.read(derived), "fake!");
  EXPECT_EQ(container.read(counter), 10);
  state::Container plain;
  EXPECT_EQ(plain.read(derived), "real!");
}

TEST(Provider, DestroyingTheContainerDisposesEverythingAndSubscriptionsMayOutliveIt) {
  async::ManualLoop loop;
  Counters counters;
  state::Provider tracked{[&](state::Ref& ref) {
    ref.onDispose([&] { ++counters.disposals; });
    return 1;
  }};
  // Declared outside the block so that it outlives the container. It must then report itself
  // inactive, and cancel() is called when there is nothing left to cancel.
  state::ProviderSubscription sub;
  {
    state::Container container;
    sub = container.listen(tracked, [](int) {});
    EXPECT_TRUE(sub.active());
  }
  // tracked does not ask for autoDispose and still has a listener, so it is the container's
  // destruction that runs its disposer, without a turn of the loop.
  EXPECT_EQ(counters.disposals, 1);
  EXPECT_FALSE(sub.active());
  sub.cancel();
}

}  // namespace

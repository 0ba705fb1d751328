/*
 * Runs providers on a loop driven by hand, so a test decides when a load answers and when time
 * moves. Provider bodies suspend on ScriptedLoads or on the loop's clock, and the checks read the
 * resulting AsyncValue, in which a value, an error and the loading state can be present together.
 * A change or an invalidation takes effect as the loop runs, so the tests run or advance it before
 * they look at the reload. The last part chains announced notices through a word filter and a
 * burst merger into a counter, whose new values make a provider invalidate itself.
 */
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/manual_loop.hpp"
#include "async/stream.hpp"
#include "state/provider.hpp"

using namespace std::chrono_literals;

namespace {

// Loads that the test finishes by hand, in any order.
struct ScriptedLoads {
  // Entries are never removed, so an index is the order in which the loads started, counted from
  // 0. A deque grows at its end without moving the completers already in it.
  std::deque<async::Completer<int>> pending;
  int started = 0;
  // A plain function, not a coroutine: the count and the new completer exist as soon as it is
  // called, before its task is awaited.
  async::Task<int> next() {
    ++started;
    pending.emplace_back();
    return pending.back().task();
  }
  // at() throws std::out_of_range for a load that has not started, so the loop must have run the
  // reload first.
  void finish(std::size_t index, int value) { pending.at(index).complete(value); }
  void fail(std::size_t index, const std::string& message) {
    pending.at(index).failWith(std::runtime_error(message));
  }
};

// Value and error are added independently: a failed reload that kept its value reads "settled
// value=5 error=...".
std::string describe(const state::AsyncValue<int>& v) {
  std::string text = v.isLoading() ? "loading" : "settled";
  if (v.hasValue()) text += " value=" + std::to_string(v.value());
  if (v.hasError()) text += " error=" + v.errorMessage();
  return text;
}

TEST(FutureProvider, LoadsKeepsThePreviousValueWhileReloadingAndOnFailure) {
  async::ManualLoop loop;
  ScriptedLoads loads;
  state::FutureProvider orders{[&](state::Ref) -> async::Task<int> { co_return co_await loads.next(); }};
  state::Container container;
  std::vector<std::string> seen;
  auto sub = container.listen(orders, [&](const state::AsyncValue<int>& v) { seen.push_back(describe(v)); });
  EXPECT_EQ(describe(container.read(orders)), "loading");

  loads.finish(0, 5);
  loop.runUntilIdle();
  container.invalidate(orders);
  loop.runUntilIdle();
  // Refreshing is loading with something to show: load 1 is pending while the 5 of load 0 is still
  // held.
  EXPECT_TRUE(container.read(orders).isRefreshing());
  loads.fail(1, "Could not reach the server");
  loop.runUntilIdle();
  container.invalidate(orders);
  loop.runUntilIdle();
  loads.finish(2, 7);
  loop.runUntilIdle();

  // The initial loading state is missing because the listener hears only what changes after it
  // subscribed. The 5 outlives the failure, the error stays through the next reload, and the 7
  // replaces both.
  EXPECT_EQ(seen, (std::vector<std::string>{"settled value=5", "loading value=5",
                                            "settled value=5 error=Could not reach the server",
                                            "loading value=5 error=Could not reach the server", "settled value=7"}));
  const auto& latest = container.read(orders);
  // The error and loading branches return -1 and 0, so 7 can only come from the value branch.
  EXPECT_EQ(latest.when([](int v) { return v; }, [](auto, const std::string&) { return -1; }, [] { return 0; }), 7);
}

TEST(FutureProvider, DropsTheLateResultOfAnOverriddenLoad) {
  async::ManualLoop loop;
  ScriptedLoads loads;
  state::FutureProvider value{[&](state::Ref) -> async::Task<int> { co_return co_await loads.next(); }};
  state::Container container;
  auto sub = container.listen(value, [](const state::AsyncValue<int>&) {});
  container.invalidate(value);
  loop.runUntilIdle();
  // Load 0 is still suspended when the invalidation starts load 1, so both are pending. The
  // assertion stops the test here because finish(1, ...) needs the second load to exist.
  ASSERT_EQ(loads.started, 2);
  loads.finish(1, 2);  // the newer load answers first
  loop.runUntilIdle();
  loads.finish(0, 1);  // the older one's answer arrives late
  loop.runUntilIdle();
  EXPECT_EQ(container.read(value).value(), 2);
}

TEST(FutureProvider, WatchersAwaitAnotherProvidersFutureAndFollowItsReloads) {
  async::ManualLoop loop;
  state::StateProvider tenantEpoch{[](state::Ref&) { return 0; }};
  state::FutureProvider currency{[&](state::Ref ref) -> async::Task<std::string> {
    // Read before the sleep, so the epoch belongs to this build: a later change starts another
    // build and does not alter this one's answer.
    const int epoch = ref.watch(tenantEpoch);
    co_await async::sleep(10ms);
    co_return epoch == 0 ? std::string("USD") : std::string("EUR");
  }};
  int labelBuilds = 0;
  state::FutureProvider label{[&](state::Ref ref) -> async::Task<std::string> {
    ++labelBuilds;
    // What is watched is the future, not the loading state. A reload of currency hands out a new
    // future and so rebuilds this provider; that future completing only resumes the await.
    auto code = co_await ref.watch(currency.future());
    co_return "Prices in " + code;
  }};
  state::Container container;
  auto sub = container.listen(label, [](const state::AsyncValue<std::string>&) {});
  loop.advance(10ms);
  EXPECT_EQ(container.read(label).value(), "Prices in USD");
  EXPECT_EQ(loop.await(container.read(label.future())), "Prices in USD");

  container.read(tenantEpoch.notifier()).setState(1);
  loop.advance(10ms);
  EXPECT_EQ(container.read(label).value(), "Prices in EUR");
  // One build for the first load and one for the epoch change. Were the settling of currency to
  // count as a change too, there would be more.
  EXPECT_EQ(labelBuilds, 2) << "a settled load of the watched future does not rebuild the watcher again";
}

TEST(FutureProvider, AChangedScopeStartsItsWatchersAndTheirWatchersAfreshWhereAnyOtherChangeKeepsTheirValues) {
  async::ManualLoop loop;
  ScriptedLoads loads;
  // The scope option is the only difference between business and filter; customers watches both in
  // the same way, so the differing results below come from it.
  state::StateProvider business{[](state::Ref&) { return 0; }, {.scope = true}};
  state::StateProvider filter{[](state::Ref&) { return 0; }};
  state::FutureProvider customers{[&](state::Ref ref) -> async::Task<int> {
    ref.watch(business);
    ref.watch(filter);
    co_return co_await loads.next();
  }};
  state::FutureProvider label{[&](state::Ref ref) -> async::Task<int> {
    // Watches neither business nor filter, so it learns of their changes only through customers.
    // The added 100 tells the two providers' values apart: 5 here becomes 105.
    co_return 100 + co_await ref.watch(customers.future());
  }};
  state::Container container;
  auto sub = container.listen(label, [](const state::AsyncValue<int>&) {});
  loads.finish(0, 5);
  loop.runUntilIdle();
  ASSERT_EQ(describe(container.read(label)), "settled value=105");

  container.read(filter.notifier()).setState(1);
  loop.runUntilIdle();
  EXPECT_EQ(describe(container.read(customers)), "loading value=5") << "another change keeps the value while loading";
  EXPECT_EQ(describe(container.read(label)), "loading value=105");
  loads.fail(1, "Could not reach the server");
  loop.runUntilIdle();
  EXPECT_EQ(describe(container.read(customers)), "settled value=5 error=Could not reach the server");

  // At this point customers holds both the 5 and the error of load 1; the scope change drops the
  // two together.
  container.read(business.notifier()).setState(1);
  loop.runUntilIdle();
  EXPECT_EQ(describe(container.read(customers)), "loading") << "nothing of the business left behind";
  EXPECT_EQ(describe(container.read(label)), "loading") << "nor down the line";
  loads.finish(2, 8);
  loop.runUntilIdle();
  EXPECT_EQ(describe(container.read(label)), "settled value=108");

  container.invalidate(customers);
  loop.runUntilIdle();
  EXPECT_EQ(describe(container.read(customers)), "loading value=8") << "a reload in the same business keeps it again";
  loads.finish(3, 9);
  loop.runUntilIdle();
  EXPECT_EQ(describe(container.read(label)), "settled value=109");
}

TEST(FutureProvider, RetriesOnlyWhenAskedTo) {
  async::ManualLoop loop;
  int calls = 0;
  // Throws on calls 1 and 2 and returns 1 on call 3. Both providers share the counter, which is
  // why it goes back to 0 before the second one is read.
  auto flaky = [&](state::Ref) -> async::Task<int> {
    if (++calls < 3) throw std::runtime_error("Server response timeout");
    co_return 1;
  };
  state::FutureProvider plain{flaky};
  state::FutureProvider retried{flaky, {.retry = state::Retry{.maxAttempts = 3, .initialDelay = 100ms}}};
  state::Container container;
  // The first read runs the body at once, so the error is there without running the loop.
  EXPECT_TRUE(container.read(plain).hasError());
  EXPECT_EQ(calls, 1);

  calls = 0;
  EXPECT_TRUE(container.read(retried).isLoading());
  loop.advance(100ms);
  EXPECT_EQ(calls, 2);
  // A failed attempt is not shown as an error while another is due: the state stays loading until
  // the third call succeeds.
  EXPECT_TRUE(container.read(retried).isLoading());
  loop.advance(200ms);
  EXPECT_EQ(container.read(retried).value(), 1);
}

TEST(FutureProvider, AFailureBeforeTheFirstSuspensionIsAnError) {
  async::ManualLoop loop;
  // With no co_await or co_return in it this lambda is not a coroutine: the exception leaves the
  // call itself instead of arriving through a returned task.
  state::FutureProvider<int> broken{[](state::Ref) -> async::Task<int> { throw std::invalid_argument("bad id"); }};
  state::Container container;
  const auto& v = container.read(broken);
  EXPECT_FALSE(v.isLoading());
  EXPECT_EQ(v.errorMessage(), "bad id");
  // The original exception is kept, not just its message: value() and the awaited future both
  // throw the same type.
  EXPECT_THROW(v.value(), std::invalid_argument);
  auto future = container.read(broken.future());
  EXPECT_THROW(loop.await(future), std::invalid_argument);
}

TEST(FutureProvider, DisposalWhileLoadingDropsTheResult) {
  async::ManualLoop loop;
  ScriptedLoads loads;
  state::FutureProvider value{[&](state::Ref ref) -> async::Task<int> {
                                int v = co_await loads.next();
                                // Disposal does not stop the coroutine. It resumes when load 0 is
                                // finished, finds its ref no longer mounted, and the 3 it returns
                                // does not bring the provider back.
                                EXPECT_FALSE(ref.mounted());
                                co_return v;
                              },
                              {.autoDispose = true}};
  state::Container container;
  { auto sub = container.listen(value, [](const state::AsyncValue<int>&) {}); }
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(value));
  loads.finish(0, 3);
  loop.runUntilIdle();
  EXPECT_FALSE(container.exists(value));
}

TEST(FutureProvider, AnOvertakenBuildThatOutlivesItsProviderIsRefusedCleanly) {
  async::ManualLoop loop;
  // The build waiting on load 0 outlives the container's block, so everything it captures by
  // reference is declared outside that block.
  ScriptedLoads loads;
  state::Provider repository{[](state::Ref&) { return 1; }};
  std::vector<std::string> outcomes;
  state::FutureProvider value{[&](state::Ref ref) -> async::Task<int> {
    const int v = co_await loads.next();
    try {
      ref.read(repository);
      // A successful read does not make the build current: mounted() tells a build whose result
      // counts from one replaced while its container still lived.
      outcomes.push_back(ref.mounted() ? "read, current" : "read, overtaken");
    } catch (const async::StateError&) {
      outcomes.push_back("refused");
    }
    co_return v;
  }};
  {
    state::Container container;
    auto sub = container.listen(value, [](const state::AsyncValue<int>&) {});
    container.invalidate(value);
    loop.runUntilIdle();
    loads.finish(1, 1);
    loop.runUntilIdle();
    EXPECT_EQ(container.read(value).value(), 1);
  }
  loads.finish(0, 0);  // the first build resumes after its provider and container are gone
  loop.runUntilIdle();
  // Load 1 is finished first, inside the block, and reads as the current build; load 0 resumes
  // after it, when the read throws StateError.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"read, current", "refused"}));
}

TEST(StreamProvider, EveryEventNotifiesEvenWithoutAValue) {
  async::ManualLoop loop;
  async::Broadcast<async::Unit> outboxSynced;
  state::StreamProvider offlineSynced{[&](state::Ref ref) {
    auto controller = std::make_shared<async::StreamController<async::Unit>>();
    auto subscription = std::make_shared<async::Subscription>(
        outboxSynced.listen([controller](const async::Unit& u) { controller->add(u); }));
    // The callback keeps the subscription's handle beyond this function, and the listener likewise
    // keeps the controller.
    ref.onDispose([subscription] { subscription->cancel(); });
    return controller->stream();
  }};
  int reloads = 0;
  state::Provider dependent{[&](state::Ref& ref) {
    ref.watch(offlineSynced);
    return ++reloads;
  }};
  state::Container container;
  auto sub = container.listen(dependent, [](int) {});
  EXPECT_TRUE(container.read(offlineSynced).isLoading());
  for (int i = 0; i < 3; ++i) {
    outboxSynced.announce({});
    loop.runUntilIdle();
  }
  // One build at the start and one for each of three events. The events carry equal Units, so
  // comparing values would have hidden the later ones.
  EXPECT_EQ(reloads, 4);
  EXPECT_TRUE(container.read(offlineSynced).hasValue());
  // Rebuilding the dependent did not run the stream's own body again, which would have added a
  // listener.
  EXPECT_EQ(outboxSynced.listenerCount(), 1u);
}

// ---- change notices merged per burst, reloading the providers that follow them ----

struct Notice {
  std::string type;
};

class ChangeFeed {
 public:
  void notify(std::string type) { broadcast_.announce(Notice{std::move(type)}); }
  // Takes a space-separated list and matches whole words, so "invoices" does not pass a list with
  // "invoice". A notice of type "*" passes every list, even an empty one.
  async::Stream<Notice> changesFor(const std::string& types) {
    std::set<std::string> words;
    std::istringstream in(types);
    for (std::string word; std::getline(in, word, ' ');) words.insert(word);
    auto controller = std::make_shared<async::StreamController<Notice>>();
    auto subscription = std::make_shared<async::Subscription>(broadcast_.listen([controller, words](const Notice& n) {
      if (n.type == "*" || words.count(n.type)) controller->add(n);
    }));
    controller->onCancel([subscription] { subscription->cancel(); });
    return controller->stream();
  }

 private:
  async::Broadcast<Notice> broadcast_;
};

// The family's lambda keeps this pointer, so a Feeds must stay in place and outlive the container
// using its providers; the test declares it before the container.
struct Feeds {
  ChangeFeed feed;
  // One counter per type list, ticking 400 ms after the first notice of a burst.
  state::StreamProviderFamily<int, std::string> relatedChanges{[this](state::Ref ref, std::string types) {
    auto controller = std::make_shared<async::StreamController<int>>();
    auto merger = std::make_shared<async::BurstMerger>(400ms);
    auto count = std::make_shared<int>(0);
    auto subscription = std::make_shared<async::Subscription>(feed.changesFor(types).listen([=](const Notice&) {
      // The count goes up when the merged call fires, not per notice. Each tick thus carries a
      // number not seen before, which is what refreshOnChanges compares.
      merger->call([controller, count] { controller->add(++*count); });
    }));
    // The merger is cancelled first, so that a tick still waiting does not reach the controller
    // after it is closed.
    ref.onDispose([=] {
      merger->cancel();
      subscription->cancel();
      controller->close();
    });
    return controller->stream();
  }};

  void refreshOnChanges(const state::Ref& ref, const std::string& types) {
    ref.listen(relatedChanges(types), [ref](const state::AsyncValue<int>* previous, const state::AsyncValue<int>& next) {
      if (!next.hasValue()) return;
      // The first tick has no earlier value to compare with and counts as a change; a later state
      // reloads only if its number differs.
      const int* before = previous ? previous->valueOrNull() : nullptr;
      if (!before || *before != next.value()) ref.invalidateSelf();
    });
  }
};

TEST(RefreshOnChanges, MergesABurstIntoOneReloadAfterItsFirstNotice) {
  async::ManualLoop loop;
  Feeds feeds;
  std::vector<long> reloadTimes;
  const auto start = loop.now();
  state::FutureProvider orderList{[&](state::Ref ref) -> async::Task<int> {
    feeds.refreshOnChanges(ref, "order invoice payment");
    reloadTimes.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - start).count());
    co_return static_cast<int>(reloadTimes.size());
  }};
  // Another type list means another counter: its ticks reload this provider and add nothing to
  // reloadTimes.
  state::FutureProvider otherList{[&](state::Ref ref) -> async::Task<int> {
    feeds.refreshOnChanges(ref, "order payment");
    co_return 0;
  }};
  state::Container container;
  auto a = container.listen(orderList, [](const state::AsyncValue<int>&) {});
  auto b = container.listen(otherList, [](const state::AsyncValue<int>&) {});
  loop.runUntilIdle();
  EXPECT_EQ(reloadTimes, std::vector<long>{0}) << "setting up does not reload";

  // Notices go out at 0, 30, ... 270 ms and the clock ends at 300. If later notices restarted the
  // wait, the tick would come at 670 ms instead of 400.
  for (int i = 0; i < 10; ++i) {
    feeds.feed.notify(i % 2 ? "invoice" : "order");
    loop.advance(30ms);
  }
  loop.advance(100ms);  // 400 ms after the first notice
  EXPECT_EQ(reloadTimes, (std::vector<long>{0, 400}));
  loop.advance(50ms);
  feeds.feed.notify("invoices");  // not a listed type
  feeds.feed.notify("order");     // at 450 ms
  // The new burst starts at 450 ms, so its tick falls at 850.
  loop.advance(400ms);
  EXPECT_EQ(reloadTimes, (std::vector<long>{0, 400, 850}));
  EXPECT_EQ(container.read(orderList).value(), 3);
}

}  // namespace

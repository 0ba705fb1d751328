/*
 * Checks how a provider and the notifier object it holds live together: state set on the notifier
 * reaches the listeners, a changed dependency replaces the notifier, and disposal unmounts it. The
 * tests reach the notifier through read(provider.notifier()) and keep it beyond its provider with
 * shared_from_this(). They then set state on it after disposal, which the safe base accepts and
 * the plain one refuses with an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "state/provider.hpp"

using namespace std::chrono_literals;

namespace {

struct AuthState {
  bool isLoading = false;
  bool isLoggedIn = false;
  std::string user = {};
};

class AuthNotifier : public state::SafeStateNotifier<AuthState> {
 public:
  // The counter is borrowed and may be null, in which case disposals go uncounted. When given, it
  // must outlive the notifier.
  explicit AuthNotifier(int* disposals = nullptr) : SafeStateNotifier(AuthState{}), disposals_(disposals) {}

  async::Task<void> signIn(std::string user) {
    auto self = shared_from_this();  // the load may finish after disposal
    setState(AuthState{.isLoading = true});
    co_await async::sleep(50ms);
    setState(AuthState{.isLoggedIn = true, .user = std::move(user)});
  }
  void set(AuthState next) { setState(std::move(next)); }

 protected:
  void dispose() override {
    if (disposals_) ++*disposals_;
  }

 private:
  int* disposals_;
};

class StrictNotifier : public state::StateNotifier<int> {
 public:
  StrictNotifier() : StateNotifier(0) {}
  void set(int v) { setState(v); }
};

TEST(StateNotifier, EverySetStateNotifiesTheWatchers) {
  async::ManualLoop loop;
  state::StateNotifierProvider auth{[](state::Ref&) { return std::make_shared<AuthNotifier>(); }};
  state::Container container;
  std::vector<std::string> heard;
  auto sub = container.listen(auth, [&](const AuthState* previous, const AuthState& next) {
    heard.push_back(std::string(previous && previous->isLoading ? "was loading, " : "") + (next.isLoggedIn ? next.user : "out"));
  });
  auto task = container.read(auth.notifier()).signIn("ana");
  loop.runUntilIdle();
  container.read(auth.notifier()).set(AuthState{});  // equal to the start, still a change
  loop.advance(50ms);
  // The loading state has no user yet, so it gives "out". The reset follows a loading state and
  // gives "was loading, out". The sign-in ending at 50 ms follows the reset, so it gives just
  // "ana".
  EXPECT_EQ(heard, (std::vector<std::string>{"out", "was loading, out", "ana"}));
  EXPECT_TRUE(task.ready());
}

TEST(StateNotifier, RebuildsWithANewHolderWhenAWatchedProviderChanges) {
  async::ManualLoop loop;
  int disposals = 0;
  state::StateProvider tenantEpoch{[](state::Ref&) { return 0; }};
  state::StateNotifierProvider cart{[&](state::Ref& ref) {
    ref.watch(tenantEpoch);
    return std::make_shared<AuthNotifier>(&disposals);
  }};
  state::Container container;
  auto sub = container.listen(cart, [&](const AuthState&) {});
  // Holding the first notifier keeps its memory from being reused, so the address comparison below
  // really proves that a new one was made.
  auto first = std::static_pointer_cast<AuthNotifier>(container.read(cart.notifier()).shared_from_this());
  first->set(AuthState{.user = "kept until the switch"});
  // Raising the epoch from 0 to 1 reruns the recipe. The new notifier starts from AuthState{}, so
  // the user set on the first one is gone.
  container.read(tenantEpoch.notifier()).update([](int e) { return e + 1; });
  loop.runUntilIdle();
  EXPECT_EQ(disposals, 1);
  EXPECT_FALSE(first->mounted());
  EXPECT_NE(&container.read(cart.notifier()), first.get());
  EXPECT_EQ(container.read(cart).user, "");
}

TEST(SafeStateNotifier, StateGivenAfterDisposalIsKeptAndNobodyHears) {
  async::ManualLoop loop;
  state::StateNotifierProvider auth{[](state::Ref&) { return std::make_shared<AuthNotifier>(); },
                                    {.autoDispose = true}};
  // The notifier and the task are declared outside the block because both must outlive the
  // container, which is destroyed while signIn is still in its 50 ms sleep.
  std::shared_ptr<AuthNotifier> kept;
  async::Task<void> signIn;
  int heard = 0;
  {
    state::Container container;
    auto sub = container.listen(auth, [&](const AuthState&) { ++heard; });
    auto& notifier = container.read(auth.notifier());
    kept = std::static_pointer_cast<AuthNotifier>(notifier.shared_from_this());
    signIn = notifier.signIn("late");
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);  // the loading state
  }
  loop.advance(50ms);
  EXPECT_TRUE(signIn.ready());
  EXPECT_NO_THROW(signIn.get());
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(kept->mounted());
  EXPECT_EQ(kept->state().user, "late");
  EXPECT_TRUE(kept->state().isLoggedIn);
}

TEST(StateNotifier, PlainNotifierRefusesStateAfterDisposal) {
  async::ManualLoop loop;
  state::StateNotifierProvider strict{[](state::Ref&) { return std::make_shared<StrictNotifier>(); }};
  std::shared_ptr<StrictNotifier> kept;
  {
    state::Container container;
    kept = std::static_pointer_cast<StrictNotifier>(container.read(strict.notifier()).shared_from_this());
  }
  // The refused write leaves the state untouched, so it still reads 0.
  EXPECT_THROW(kept->set(1), async::StateError);
  EXPECT_EQ(kept->state(), 0);
}

}  // namespace

/*
 * Checks that a router judges its location again when chosen parts of a state provider change, and
 * stays quiet when other parts do. A notifier listens to two selected session values and passes
 * their changes to the router, whose redirect then reads the whole session afresh from the
 * container. Each state change is followed by a run of the loop before anything is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "router/router.hpp"
#include "state/provider.hpp"

namespace {

struct Session {
  bool isLoggedIn = false;
  int tenantId = 0;
  std::string note = {};
};

// A refresh source that fires when selected parts of the session change, compared by value.
class SessionChanges : public router::ChangeNotifier {
 public:
  // The callbacks capture this, so the object must stay at its address while it listens; a copy
  // would still notify through the old one.
  SessionChanges(state::Container& container, const state::StateProvider<Session>& session) {
    subscriptions_.push_back(container.listen(session.select([](const Session& s) { return s.isLoggedIn; }),
                                              [this](const bool&) { notifyListeners(); }));
    subscriptions_.push_back(container.listen(session.select([](const Session& s) { return s.tenantId; }),
                                              [this](const int&) { notifyListeners(); }));
  }

 private:
  std::vector<state::ProviderSubscription> subscriptions_;
};

TEST(RouterRefresh, FollowsSelectedSessionValuesOnly) {
  async::ManualLoop loop;
  state::StateProvider session{[](state::Ref&) { return Session{}; }};
  state::Container container;
  // Declared before the router, which is given its address, so it is destroyed after it.
  SessionChanges changes(container, session);
  int redirects = 0;
  auto page = [](const router::RouteState& s) { return s.path; };
  router::Router<std::string> r({
      .routes = {{.path = "/auth/login", .builder = page}, {.path = "/home/:tenant", .builder = page}},
      .initialLocation = "/auth/login",
      .redirect = [&](const router::RouteState& s) -> std::optional<std::string> {
        ++redirects;
        const Session& now = container.read(session);
        // Both branches answer nullopt once the page is the wanted one, which ends the chain of
        // redirects.
        if (!now.isLoggedIn) return s.path == "/auth/login" ? std::nullopt : std::optional<std::string>("/auth/login");
        const std::string home = "/home/" + std::to_string(now.tenantId);
        return s.path == home ? std::nullopt : std::optional(home);
      },
      .refresh = &changes,
  });
  r.start();
  auto& controller = container.read(session.notifier());

  controller.setState(Session{.isLoggedIn = true, .tenantId = 4});
  loop.runUntilIdle();
  EXPECT_EQ(r.location(), "/home/4");

  // The location would be /home/4 with or without a refresh, so only the number of redirect runs
  // can show that none took place.
  const int before = redirects;
  controller.setState(Session{.isLoggedIn = true, .tenantId = 4, .note = "unrelated"});
  loop.runUntilIdle();
  EXPECT_EQ(redirects, before) << "same selected values: no refresh";

  controller.setState(Session{.isLoggedIn = true, .tenantId = 9});  // a business switch
  loop.runUntilIdle();
  EXPECT_EQ(r.location(), "/home/9");
}

}  // namespace

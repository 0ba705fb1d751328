// A provider's read that failed, wrapped in readAgainOnServerReturn, over the real server access services
// and a scripted server: read again when the server is reached again only when it failed with the server
// out of reach (no connection, a gateway's 502-504), never after the server's own refusal or an answer
// that could not be read.

#include <string>
#include <vector>

#include "data/services/write_outcome.hpp"
#include "providers/refresh_on_changes.hpp"
#include "services/services_fixture.hpp"
#include "state/provider.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// The status of the answer to a read of `path`, a room of its own for each case (a copy the saved reads
// kept of one case's answer would stand in for the next case's failure). Under ".../judged/" the read takes
// every answer in and turns one that is not a success into the failure of that status, as a repository
// that reads the server's words does.
const state::FutureProviderFamily<int, std::string> roomStatusProvider{
    [](state::Ref ref, std::string path) -> async::Task<int> {
      auto read = [](std::string path) -> async::Task<int> {
        ApiCall call;
        const bool judged = path.ends_with("/judged/");
        if (judged) call.options.acceptStatus = acceptEveryStatus;
        const ApiResponse answer = co_await ApiService::instance().get(path, std::move(call));
        if (judged && (answer.status < 200 || answer.status > 299)) throw AnsweredFailure("The server said no", answer.status);
        co_return answer.status;
      };
      co_return co_await readAgainOnServerReturn(ref, read(std::move(path)));
    },
    {.name = "roomStatus", .autoDispose = true}};

class ReadAgainTest : public ServicesTest {
 protected:
  ReadAgainTest() {
    signIn();
    connectivity().markReachable();
  }
  ~ReadAgainTest() override {
    watching.clear();
    loop.runUntilIdle();
  }
  state::Container container;
  std::vector<state::ProviderSubscription> watching;
};

TEST_F(ReadAgainTest, OnlyAReadThatFoundTheServerOutOfReachIsMadeAgainWhenItIsReached) {
  struct Case {
    const char* name;
    const char* path;
    bool outOfReach;  // the server stopped: no answer at all
    int status;       // else the answer's status
    json body;
    bool readAgain;
  };
  const std::vector<Case> cases{
      {"the server stopped", "/api/verticals/hospitality/rooms/1/", true, 0, nullptr, true},
      {"a gateway's 503", "/api/verticals/hospitality/rooms/2/", false, 503, {{"detail", "Service unavailable"}}, true},
      {"a gateway's 502 judged by its reader", "/api/verticals/hospitality/rooms/3/judged/", false, 502, {{"detail", "Bad gateway"}}, true},
      {"a 403", "/api/verticals/hospitality/rooms/4/", false, 403, {{"detail", "You do not have permission to perform this action."}}, false},
      {"a 404 judged by its reader", "/api/verticals/hospitality/rooms/5/judged/", false, 404, {{"detail", "Not found."}}, false},
      {"a 400", "/api/verticals/hospitality/rooms/6/", false, 400, {{"detail", "Bad request."}}, false},
      {"an answer that is not JSON", "/api/verticals/hospitality/rooms/7/", false, 200, "<html>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reads = [&] { return http->requestsTo(c.path).size(); };
    const auto& provider = roomStatusProvider(c.path);
    if (c.outOfReach) {
      serverGone();
    } else if (c.body.is_string()) {
      http->on(Method::get, c.path).replyText(c.status, c.body.get<std::string>(), {{"Content-Type", "application/json"}});
    } else {
      http->on(Method::get, c.path).reply(c.status, c.body);
    }
    watching.push_back(container.listen(provider, [](const auto&) {}));
    loop.runUntil([&] { return !container.read(provider).isLoading(); });
    EXPECT_TRUE(container.read(provider).hasError()) << "the failed read was not said as failed";
    const std::size_t failedReads = reads();
    EXPECT_GE(failedReads, c.outOfReach ? 0u : 1u);

    // The server answers again; a notice that it was away and is reached again.
    http->on(Method::get, c.path).reply(200, json::array({{{"id", 1}, {"number", "101"}}}));
    if (c.outOfReach) {
      serverBack();
    } else {
      connectivity().markOffline();
      connectivity().markReachable();
    }
    loop.runUntilIdle();
    const auto& shown = container.read(provider);
    if (c.readAgain) {
      EXPECT_EQ(reads(), failedReads + 1);
      ASSERT_NE(shown.valueOrNull(), nullptr) << "the read made again did not show the server's answer";
      EXPECT_EQ(*shown.valueOrNull(), 200);
      // Read and answered: a later return reads nothing more.
      connectivity().markOffline();
      connectivity().markReachable();
      loop.runUntilIdle();
      EXPECT_EQ(reads(), failedReads + 1);
    } else {
      EXPECT_EQ(reads(), failedReads) << "a refused read was made again when the server returned";
      EXPECT_TRUE(shown.hasError()) << "the refusal is no longer said";
    }
    watching.clear();
    loop.runUntilIdle();
  }
}

}  // namespace

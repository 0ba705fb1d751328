// The API client on the scripted transport: headers, business rules, the shared token refresh, the
// authentication generation and the message of every failure.
#include <regex>
#include <set>

#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/write_outcome.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::FailureKind;
using net::Method;

// Requests end in the scripted transport `http`, where a route gives its replies in order and then
// repeats the last one. Time moves by loop.advance(), so a reply with after(1s) stays in flight
// until a test lets that second pass, and a test can act in between.
class ApiServiceTest : public ServicesTest {
 protected:
  std::string header(const net::FakeTransport::SentRequest& sent, const std::string& name) {
    return sent.request.headers.get(name).value_or("<none>");
  }
  // The message of a GET of a path the saved reads do not cover.
  std::string messageOfAnswer(int status, const std::string& body, const std::string& type = "application/json") {
    // A path covered by the saved reads could answer a 503 with an earlier copy, or add a sentence
    // about the missing copy to the message, and either would blur the text under test.
    http->on(Method::get, "/api/products/").replyText(status, body, {{"Content-Type", type}});
    return failureOf(api().get("/api/products/"));
  }
};

TEST_F(ApiServiceTest, RequestsCarryTokenBusinessHeadersAndRequestId) {
  signIn("acme");
  loop.setWallTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)));
  http->on(Method::get, "/api/products/").reply(200, {{"count", 0}}, {{"Content-Type", "application/json"}, {"x-server-time", "t1"}});
  // The page is given as a number and must reach the query as the text "2".
  auto answer = loop.await(api().get("/api/products/", {.queryParameters = {{"page", 2}, {"search", "x"}}}));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.data, (json{{"count", 0}}));
  // The reply spelt this header in lower case, so finding it here shows that header names are
  // matched without regard to case.
  EXPECT_EQ(answer.headers.get("X-Server-Time"), "t1");

  const auto& sent = http->requests().back();
  // rfind() with position 0 tests for a prefix: the relative path was joined to the configured
  // base address.
  EXPECT_EQ(sent.request.url.rfind(ApiEndpoints::baseUrl(), 0), 0u);
  EXPECT_EQ(sent.query, (net::QueryParameters{{"page", "2"}, {"search", "x"}}));
  EXPECT_EQ(header(sent, "Authorization"), "Bearer access-1");
  EXPECT_EQ(header(sent, "X-Tenant-Schema"), "acme");
  EXPECT_EQ(header(sent, "X-Tenant-Slug"), "acme");
  // The pattern is a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
  // b.
  EXPECT_TRUE(std::regex_match(header(sent, "X-Request-ID"),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << header(sent, "X-Request-ID");
  EXPECT_EQ(header(sent, "Accept"), "application/json");
  // The call named no timeouts, so these are the defaults: 8 seconds to connect and 20 to receive.
  EXPECT_EQ(sent.request.connectTimeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(sent.request.receiveTimeout, std::chrono::milliseconds(20000));
  EXPECT_FALSE(sent.request.followRedirects);
  EXPECT_TRUE(connectivity().isConnected());  // the answer marked the server reachable
}

TEST_F(ApiServiceTest, NoTwoRequestsShareARequestId) {
  // Hundreds of requests within one millisecond of the clock, and the repeats after a refresh.
  signIn("acme");
  // The clock is set once and the calls overlap, so ids built from the time alone would repeat.
  loop.setWallTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)));
  http->on(Method::get, "/api/products/").reply(200, {{"count", 0}});
  auto& orders = http->on(Method::get, "/api/orders/");
  // The two calls to this path take one 401 apiece, and their repeats after the refresh get the
  // 200.
  orders.reply(401, {{"detail", "Token expired"}}).reply(401, {{"detail", "Token expired"}}).reply(200, json::object());
  http->on(Method::post, "/api/auth/token/refresh/").reply(200, {{"access", "access-2"}});
  std::vector<async::Task<ApiResponse>> calls;
  // The calls are collected before any is awaited, so they are under way together.
  for (int i = 0; i < 300; ++i) calls.push_back(api().get("/api/products/"));
  calls.push_back(api().get("/api/orders/"));
  calls.push_back(api().get("/api/orders/"));
  for (auto& call : calls) EXPECT_EQ(loop.await(std::move(call)).status, 200);

  std::set<std::string> ids;
  std::size_t stamped = 0;
  for (const auto& sent : http->requests()) {
    // The token refresh is the client's own request to the sign-in area and is left out of the
    // count.
    if (sent.request.url.find("/api/auth/") != std::string::npos) continue;
    ++stamped;
    ids.insert(header(sent, "X-Request-ID"));
  }
  // 300 product reads, two order reads and the two repeats of those after their 401 make 304.
  EXPECT_EQ(stamped, 304u);
  EXPECT_EQ(ids.size(), stamped);
}

TEST_F(ApiServiceTest, ASessionReadsItsTokenFromTheKeyringOnce) {
  // A stored session, as a new run finds it.
  keyring.entries = {{"auth_token", "access-1"}, {"refresh_token", "refresh-1"}, {"tenant_schema", "acme"}};
  http->on(Method::get, "/api/products/").reply(200, {{"count", 0}});
  std::vector<async::Task<ApiResponse>> calls;
  // The 50 calls want the token before the first read of it has ended, and have to share that read
  // instead of starting their own.
  for (int i = 0; i < 50; ++i) calls.push_back(api().get("/api/products/"));  // at once, before any read ended
  for (auto& call : calls) EXPECT_EQ(loop.await(std::move(call)).status, 200);
  for (int i = 0; i < 50; ++i) loop.await(api().get("/api/products/"));  // one after another
  // One read served 100 calls, half of them overlapping and half in sequence.
  EXPECT_EQ(keyring.count("read auth_token"), 1);
  EXPECT_EQ(header(http->requests().back(), "Authorization"), "Bearer access-1");

  // A refreshed token is written once and used from memory; writing it again writes nothing.
  http->on(Method::get, "/api/orders/").reply(401, {{"detail", "Token expired"}}).reply(200, json::object());
  http->on(Method::post, "/api/auth/token/refresh/").reply(200, {{"access", "access-2"}});
  loop.await(api().get("/api/orders/"));
  // This is the token the refresh has just stored. Saving an equal value must not reach the
  // keyring, so the write count below stays at the refresh's single write.
  loop.await(StorageService::saveToken("access-2"));
  loop.await(api().get("/api/products/"));
  EXPECT_EQ(header(http->requests().back(), "Authorization"), "Bearer access-2");
  EXPECT_EQ(keyring.count("write auth_token"), 1);
  EXPECT_EQ(keyring.count("read auth_token"), 1);

  // After the keyring is cleared the next session's token is read again.
  loop.await(StorageService::clearSecure());
  // Again set behind the service's back, as if another session had stored it. The reset that
  // follows starts the storage service afresh, so access-3 can only come from a second keyring
  // read.
  keyring.entries["auth_token"] = "access-3";
  StorageService::reset(folder.path());
  loop.await(api().get("/api/products/"));
  EXPECT_EQ(header(http->requests().back(), "Authorization"), "Bearer access-3");
  EXPECT_EQ(keyring.count("read auth_token"), 2);
}

TEST_F(ApiServiceTest, PublicPathsAndCallsWithoutBusinessFollowTheirRules) {
  // No token: the sign-in area's public paths are sent without one, every other path is refused.
  http->on(Method::post, "/api/auth/register/").reply(201, {{"ok", true}});
  // With requiresTenant off the call may go out although no business has been chosen.
  loop.await(api().post("/api/auth/register/", json{{"email", "a@b.c"}}, {.requiresTenant = false}));
  EXPECT_EQ(header(http->requests().back(), "Authorization"), "<none>");
  EXPECT_EQ(failureOf(api().get("/api/me/", {.requiresTenant = false})), "Login required.");
  // A token of nothing but spaces counts as no token.
  loop.await(StorageService::saveToken("   "));
  EXPECT_EQ(failureOf(api().get("/api/me/", {.requiresTenant = false})), "Login required.");
  // The registration is the only request that went out; the two refused calls failed before
  // reaching the transport.
  EXPECT_EQ(http->requests().size(), 1u);

  // A business in use never reaches a call that needs none.
  signIn("acme");
  // A business is deliberately in use here, so the missing headers below come from requiresTenant
  // being off and not from there being no business to name.
  api().setTenantSchema("acme");
  http->on(Method::get, "/api/tenants/mine/").reply(200, json::array());
  loop.await(api().get("/api/tenants/mine/", {.requiresTenant = false}));
  EXPECT_EQ(header(http->requests().back(), "X-Tenant-Schema"), "<none>");
  EXPECT_EQ(header(http->requests().back(), "X-Tenant-Slug"), "<none>");

  // The public business, however written, is no business.
  for (const char* stored : {"  PUBLIC Tenant ", "public", "   "}) {
    // The client still holds "acme" from above. A fresh one has to take the business from storage,
    // where the next line puts the value under test. The token saved by signIn() stays, so the
    // refusal is about the business and not the login.
    ApiService::reset(http);
    loop.await(StorageService::saveCurrentTenantSchema(stored));
    http->clearRequests();
    EXPECT_EQ(failureOf(api().get("/api/accounting/accounts/")), "Select a business to continue.") << stored;
    EXPECT_EQ(failureOf(api().put("/api/accounting/accounts/1/", json::object())), "Select a business to continue.");
    // Both the read and the write were stopped before anything was sent.
    EXPECT_TRUE(http->requests().empty());
  }
}

// Two calls meet an expired token at the same time. The first 401 starts the refresh, the second
// waits for that same one, and both calls are then sent again with the new token.
TEST_F(ApiServiceTest, ConcurrentUnauthorisedCallsShareOneRefreshAndRepeatOnceEach) {
  signIn();
  auto& accounts = http->on(Method::get, "/api/accounting/accounts/");
  accounts.reply(401, {{"detail", "Token expired"}}).reply(401, {{"detail", "Token expired"}}).reply(200, {{"count", 1}});
  auto& refresh = http->on(Method::post, "/api/auth/token/refresh/");
  // The delay keeps the refresh in flight while the second 401 arrives. An immediate answer might
  // be over by then, and the sharing would go untested.
  refresh.reply(200, {{"access", "access-2"}}).after(1s);

  auto first = api().get("/api/accounting/accounts/");
  auto second = api().get("/api/accounting/accounts/", {.queryParameters = {{"page", 2}}});
  loop.advance(2s);
  EXPECT_EQ(loop.await(first).data, (json{{"count", 1}}));
  EXPECT_EQ(loop.await(second).data, (json{{"count", 1}}));
  EXPECT_EQ(refresh.hits(), 1u);
  // Two first attempts answered 401 and one repeat of each make four.
  EXPECT_EQ(accounts.hits(), 4u);
  EXPECT_EQ(keyring.entries["auth_token"], "access-2");
  EXPECT_EQ(keyring.entries["refresh_token"], "refresh-1");  // no new refresh token: the old one stays
  const auto refreshSent = http->requestsTo("/api/auth/token/refresh/").front();
  EXPECT_EQ(json::parse(refreshSent.body), (json{{"refresh", "refresh-1"}}));
  // The refresh identifies itself by the refresh token in its body, and the expired access token
  // is not sent along.
  EXPECT_EQ(header(refreshSent, "Authorization"), "<none>");
  EXPECT_EQ(header(http->requests().back(), "Authorization"), "Bearer access-2");
}

TEST_F(ApiServiceTest, RefusedRefreshSignsOutButUnansweredRefreshDoesNot) {
  signIn();
  int signOuts = 0;
  // The client calls this hook when the session cannot be continued. Here it just counts, so
  // nothing in the keyring changes on its account.
  api().onUnauthorized = [&signOuts]() -> async::Task<void> {
    ++signOuts;
    co_return;
  };
  http->on(Method::get, "/api/accounting/accounts/").reply(401, {{"detail", "Token expired"}});

  struct Case {
    const char* name;
    std::function<void(net::FakeRoute&)> script;
    std::string message;
    int signOuts;
  };
  // A refresh succeeds only with status 200 and an access token, so a 201 carrying one is a
  // refusal, and so is a 200 without one. A refusal signs out and reports the first call's "Token
  // expired", not the refresh's own text. Without an answer nothing is known about the session, so
  // it is kept and the message tells of the connection.
  const std::vector<Case> cases{
      {"refused", [](net::FakeRoute& r) { r.reply(401, {{"detail", "Token is blacklisted"}}); }, "Token expired", 1},
      {"status 201", [](net::FakeRoute& r) { r.reply(201, {{"access", "a"}}); }, "Token expired", 1},
      {"no access", [](net::FakeRoute& r) { r.reply(200, {{"refresh", "r"}}); }, "Token expired", 1},
      {"unreachable", [](net::FakeRoute& r) { r.fail(FailureKind::connectionError); },
       "Could not reach the Tavrin server. Check your connection and try again.", 0},
      {"timed out", [](net::FakeRoute& r) { r.fail(FailureKind::receiveTimeout); },
       "Server response timeout. Please try again.", 0},
  };
  for (const auto& c : cases) {
    signOuts = 0;
    c.script(http->on(Method::post, "/api/auth/token/refresh/"));
    // Only the beginning is compared, because this path is covered by the saved reads and an
    // unreachable server's message can go on to say that no saved copy exists.
    EXPECT_EQ(failureOf(api().get("/api/accounting/accounts/")).rfind(c.message, 0), 0u) << c.name;
    EXPECT_EQ(signOuts, c.signOuts) << c.name;
  }
  // None of the five outcomes may touch the stored token; in particular the "a" sent with status
  // 201 was not saved.
  EXPECT_EQ(keyring.entries["auth_token"], "access-1");

  // No refresh token at all is a refusal too (a session that starts from a keyring without one).
  keyring.entries.erase("refresh_token");
  // The storage service may still hold the refresh token in memory, so it is started afresh to
  // find the keyring without one.
  StorageService::reset(folder.path());
  signOuts = 0;
  EXPECT_EQ(failureOf(api().get("/api/accounting/accounts/")), "Token expired");
  EXPECT_EQ(signOuts, 1);
}

TEST_F(ApiServiceTest, UnauthorisedWithoutRefreshOnAuthPathsAndOnTheRepeat) {
  signIn();
  int signOuts = 0;
  api().onUnauthorized = [&signOuts]() -> async::Task<void> {
    ++signOuts;
    co_return;
  };
  auto& refresh = http->on(Method::post, "/api/auth/token/refresh/");
  // This refresh would succeed if asked for, so the zero hits below show that a 401 from login or
  // logout does not ask for it. There the 401 concerns the credentials just given, and its own
  // message has to reach the user.
  refresh.reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}});
  http->on(Method::post, "/api/auth/login/").reply(401, {{"detail", "Invalid credentials"}});
  http->on(Method::post, "/api/auth/logout/").reply(401, {{"detail", "Not signed in"}});
  EXPECT_EQ(failureOf(api().post("/api/auth/login/", json::object(), {.requiresTenant = false})), "Invalid credentials");
  EXPECT_EQ(failureOf(api().post("/api/auth/logout/", json::object(), {.requiresTenant = false})), "Not signed in");
  EXPECT_EQ(refresh.hits(), 0u);

  // The first 401 leads to a refresh and a repeat. The repeat's 401 is final: its message is
  // reported and no second refresh starts, which keeps a server that goes on refusing from causing
  // an endless loop.
  http->on(Method::get, "/api/accounting/accounts/").reply(401, {{"detail", "first"}}).reply(401, {{"detail", "again"}});
  EXPECT_EQ(failureOf(api().get("/api/accounting/accounts/")), "again");
  EXPECT_EQ(refresh.hits(), 1u);
  // The refresh itself was granted, so the session still stands and nobody is signed out.
  EXPECT_EQ(signOuts, 0);
  // When the refresh answer brings a new refresh token, it replaces the stored one.
  EXPECT_EQ(keyring.entries["refresh_token"], "refresh-2");
}

TEST_F(ApiServiceTest, ACallKeepsTheBusinessItStartedInAndIsDroppedAfterASwitch) {
  signIn("acme");
  // A read answered after the switch: sent as the first business, dropped, and not saved as its copy.
  http->on(Method::get, "/api/accounting/accounts/").reply(200, {{"count", 1}}).after(1s);
  auto read = api().get("/api/accounting/accounts/");
  // Gives the request time to leave as "acme" before the business changes, while its answer is
  // still 900 ms away.
  loop.advance(100ms);
  api().setTenantSchema("shop");
  loop.advance(1s);
  EXPECT_EQ(failureOf(std::move(read)), "Request cancelled");
  ASSERT_EQ(http->requestsTo("/api/accounting/accounts/").size(), 1u);
  EXPECT_EQ(header(http->requestsTo("/api/accounting/accounts/").front(), "X-Tenant-Schema"), "acme");
  // Any save under way must end before the folder is checked, or the check could pass simply by
  // being too early.
  loop.await(ApiReadCache::instance().whenSaved());
  EXPECT_FALSE(std::filesystem::exists(folder / "saved_reads"));

  // A write whose token is refreshed while the business changes is not repeated for the new business.
  api().setTenantSchema("acme");
  http->on(Method::post, "/api/expenses/expenses/").reply(401, {{"detail", "Token expired"}});
  http->on(Method::post, "/api/auth/token/refresh/").reply(200, {{"access", "access-2"}}).after(1s);
  auto write = api().post("/api/expenses/expenses/", json{{"amount", 5}});
  loop.advance(100ms);
  api().setTenantSchema("shop");
  loop.advance(1s);
  EXPECT_EQ(failureOf(std::move(write)), "Request cancelled");
  // The single request is the first attempt, the one answered 401. Repeating it after the switch
  // would record the expense of 5 in the wrong business.
  EXPECT_EQ(http->requestsTo("/api/expenses/expenses/").size(), 1u);

  // Calls that need no business are not tied to one.
  http->on(Method::get, "/api/tenants/mine/").reply(200, json::array()).after(1s);
  // With requiresTenant off the same switch in mid-flight leaves the answer valid.
  auto unscoped = api().get("/api/tenants/mine/", {.requiresTenant = false});
  loop.advance(100ms);
  api().setTenantSchema("acme");
  loop.advance(1s);
  EXPECT_EQ(loop.await(std::move(unscoped)).status, 200);
}

TEST_F(ApiServiceTest, AnswersOfAnEndedSessionAreCancelled) {
  signIn();
  http->on(Method::get, "/api/accounting/accounts/").reply(200, {{"count", 1}}).after(1s);
  auto call = api().get("/api/accounting/accounts/");
  loop.advance(100ms);
  // With no refresh under way there is nothing to wait for, and the result is empty. Further down
  // it holds the running refresh, so that a caller can wait for it to end.
  EXPECT_FALSE(api().invalidateAuthentication());  // no refresh runs
  loop.advance(1s);
  EXPECT_EQ(failureOf(std::move(call)), "Request cancelled");

  // A refresh in flight when the session ends saves nothing, repeats nothing and signs nobody out.
  int signOuts = 0;
  api().onUnauthorized = [&signOuts]() -> async::Task<void> {
    ++signOuts;
    co_return;
  };
  signIn();  // a new session: the one that ended sends nothing more
  http->on(Method::get, "/api/accounting/accounts/").reply(401, {{"detail", "Token expired"}});
  http->on(Method::post, "/api/auth/token/refresh/").reply(200, {{"access", "access-2"}}).after(1s);
  auto expired = api().get("/api/accounting/accounts/");
  loop.advance(100ms);
  auto running = api().invalidateAuthentication();
  // An assertion, because the result is dereferenced two lines below.
  ASSERT_TRUE(running);
  loop.advance(1s);
  // The server did grant the refresh, but its session had ended meanwhile, so the outcome is false
  // and access-2 is thrown away.
  EXPECT_FALSE(loop.await(*running));
  // This call already had its 401 when the session ended, so it reports that answer, whereas the
  // call above was still waiting and was cancelled.
  EXPECT_EQ(failureOf(std::move(expired)), "Token expired");
  EXPECT_EQ(keyring.entries["auth_token"], "access-1");
  // Ending the session was deliberate, so the failed refresh must not trigger a sign-out on top of
  // it.
  EXPECT_EQ(signOuts, 0);
}

// The service replaced while its calls wait (a test's teardown, a new session's client): whatever comes
// back afterwards, a failure, an answer or a refreshed token, ends the call as cancelled and touches nothing
// of the old service (AddressSanitizer sees any read of it).
TEST_F(ApiServiceTest, ACallWhoseServiceIsReplacedWhileItWaitsIsCancelled) {
  struct Case {
    const char* name;
    const char* path;
    // Scripts its route and starts the call in one go. It runs after the case's own reset, sign-in
    // and clearing of requests, so these do not count towards the requests checked at the end.
    std::function<async::Task<ApiResponse>()> start;
  };
  const std::vector<Case> cases{
      {"a failure", "/api/expenses/expenses/", [this] {
         http->on(Method::post, "/api/expenses/expenses/").fail(FailureKind::connectionError).after(1s);
         return api().post("/api/expenses/expenses/", json{{"amount", 5}});
       }},
      {"an answer", "/api/accounting/accounts/", [this] {
         http->on(Method::get, "/api/accounting/accounts/").reply(200, {{"count", 1}}).after(1s);
         return api().get("/api/accounting/accounts/");
       }},
      {"a refresh", "/api/expenses/expenses/", [this] {
         http->on(Method::post, "/api/expenses/expenses/").reply(401, {{"detail", "Token expired"}});
         http->on(Method::post, "/api/auth/token/refresh/").reply(200, {{"access", "access-2"}}).after(1s);
         return api().post("/api/expenses/expenses/", json{{"amount", 5}});
       }},
  };
  for (const auto& c : cases) {
    ApiService::reset(http);
    signIn("acme");
    http->clearRequests();
    auto call = c.start();
    loop.advance(100ms);
    // The call is still suspended inside the service that this line replaces; what it awaits comes
    // back during the advance that follows.
    ApiService::reset(http);
    loop.advance(1s);
    EXPECT_EQ(failureOf(std::move(call)), "Request cancelled") << c.name;
    // Nothing was repeated and no refreshed token was saved.
    EXPECT_EQ(http->requestsTo(c.path).size(), 1u) << c.name;
    EXPECT_EQ(keyring.entries["auth_token"], "access-1") << c.name;
  }
}

// A write naming a record made on this device (an id of twelve digits or more below zero, in its path or at
// any depth of its body) goes with the server's id once the sync has learnt it; before that nothing is sent
// and the write fails plainly, as not sent. Reads and ordinary negative numbers are left as they are.
TEST_F(ApiServiceTest, AWriteNamingARecordMadeOnThisDeviceGoesWithItsServerIdOrNotAtAll) {
  signIn("acme");
  constexpr std::int64_t customer = -100000000042;
  constexpr std::int64_t product = -100000000043;
  http->on(Method::post, "/api/sales/orders/").reply(201, {{"id", 1}});
  http->on(Method::patch, "/api/crm/customers/77/").reply(200, {{"id", 77}});
  // The product id sits in an object inside a list, to show that the body is searched in depth,
  // and the quantity of -3 is there to stay as it is.
  const json order{{"customer", customer}, {"lines", {{{"product", product}, {"quantity", -3}}}}};
  struct Refused {
    const char* name;
    std::function<async::Task<ApiResponse>()> send;
  };
  const std::vector<Refused> refused{
      {"the body names an unsent record", [&] { return api().post("/api/sales/orders/", order); }},
      {"the path names an unsent record",
       [&] { return api().patch("/api/crm/customers/-100000000042/", json{{"name", "Ann"}}); }},
  };
  for (const auto& write : refused) {
    SCOPED_TRACE(write.name);
    // The exception is kept as a pointer because it is examined twice, once for the text shown to
    // the user and once for what became of the write.
    std::exception_ptr failure;
    try {
      loop.await(write.send());
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failureText(failure, FailedWork::write),
              "This uses a record made on this device that has not reached the server yet. Try again once it has synced.");
    // Unsent is a firm answer: the server did not see the write, so trying again cannot apply it
    // twice.
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unsent);
    // The path after << is evaluated only if the check fails, and then the list has a last
    // element.
    EXPECT_TRUE(http->requests().empty()) << http->requests().back().path;
  }

  // Stands in for the sync learning the server's ids. The same two writes that were refused above
  // now go through.
  loop.await(OfflineIds::remember(customer, 77));
  loop.await(OfflineIds::remember(product, 78));
  EXPECT_EQ(loop.await(api().post("/api/sales/orders/", order)).status, 201);
  EXPECT_EQ(loop.await(api().patch("/api/crm/customers/-100000000042/", json{{"name", "Ann"}})).status, 200);
  ASSERT_EQ(http->requests().size(), 2u);
  // Both ids were replaced, at the top and inside the lines, and the quantity was left alone.
  EXPECT_EQ(json::parse(http->requests()[0].body),
            (json{{"customer", 77}, {"lines", {{{"product", 78}, {"quantity", -3}}}}}));
  EXPECT_EQ(http->requests()[1].path, "/api/crm/customers/77/");

  http->on(Method::get, "/api/crm/customers/").reply(200, {{"count", 0}});
  // A read is sent with the device's own id unchanged, even though the server's id for it is known
  // by now.
  loop.await(api().get("/api/crm/customers/", {.queryParameters = {{"id", customer}}}));
  EXPECT_EQ(http->requests().back().query, (net::QueryParameters{{"id", "-100000000042"}}));
}

TEST_F(ApiServiceTest, MessageOfEveryFailure) {
  signIn();
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // Lists are joined with ", ". A field name becomes a label, so gross_weight reads "Gross
  // weight", while detail, error and non_field_errors get none. Details follow after a blank line
  // unless they repeat the error or are the stock unknown-error text. Fields keep the server's
  // order, "b" before "a". A list or a web page with a 5xx status gives just the status, and a
  // body that claims to be JSON but cannot be parsed gives the invalid-response text, even with
  // status 200.
  const std::vector<Case> answers{
      {400, R"({"errors": ["First", "Second"]})", "First, Second"},
      {400, R"({"name": ["This field is required."]})", "Name: This field is required."},
      {422, R"({"gross_weight": ["The scale reads more than it holds."]})", "Gross weight: The scale reads more than it holds."},
      {400, R"({"non_field_errors": ["Bad pair."]})", "Bad pair."},
      {400, R"({"error": "Declined", "details": "Card expired"})", "Declined\n\nCard expired"},
      {400, R"({"detail": "Same", "details": "Same"})", "Same"},
      {400, R"({"error": "Declined", "details": "An unknown error occurred"})", "Declined"},
      {400, R"({"message": null, "code": 7})", "Message: An unknown error occurred\nCode: 7"},
      {400, R"({"b": "second key", "a": "first key"})", "B: second key\nA: first key"},
      {400, R"({"detail": {"detail": "Nested", "qty": [1.5, true]}})", "Nested\nQty: 1.5, true"},
      {400, R"({})", "An unknown error occurred"},
      {500, R"(["a list"])", "Server error: 500"},
      {502, "<html>Bad gateway</html>", "Server error: 502"},
      {200, "{not json", "The server returned an invalid response. Please try again."},
      {500, "{not json", "The server returned an invalid response. Please try again."},
  };
  for (const auto& c : answers) {
    // The web page has to be sent as text/html. Labelled as JSON it would be a body that cannot be
    // parsed, which is what the last two rows are for.
    const std::string type = c.body.starts_with("<") ? "text/html" : "application/json";
    EXPECT_EQ(messageOfAnswer(c.status, c.body, type), c.message) << c.body;
  }

  struct Failure {
    FailureKind kind;
    std::string message;
  };
  // The two ways of not reaching the server share one text, and the kinds without a text of their
  // own, such as a send timeout, fall back to the general one.
  for (const auto& f : {Failure{FailureKind::connectTimeout, "Connection timeout. Please check your internet."},
                        Failure{FailureKind::receiveTimeout, "Server response timeout. Please try again."},
                        Failure{FailureKind::cancelled, "Request cancelled"},
                        Failure{FailureKind::notConnected, "Could not reach the Tavrin server. Check your connection and try again."},
                        Failure{FailureKind::connectionError, "Could not reach the Tavrin server. Check your connection and try again."},
                        Failure{FailureKind::sendTimeout, "An unexpected error occurred. Please try again."},
                        Failure{FailureKind::badCertificate, "An unexpected error occurred. Please try again."},
                        Failure{FailureKind::unknown, "An unexpected error occurred. Please try again."}}) {
    // A write is used so that the saved reads, which serve GET requests, play no part in the
    // message.
    http->on(Method::post, "/api/orders/").fail(f.kind);
    EXPECT_EQ(failureOf(api().post("/api/orders/", json::object())), f.message);
  }
  // A text given with the cancellation takes the place of the standard "Request cancelled".
  http->on(Method::post, "/api/orders/").fail(FailureKind::cancelled, {}, "Upload stopped");
  EXPECT_EQ(failureOf(api().post("/api/orders/", json::object())), "Upload stopped");
}

TEST_F(ApiServiceTest, FailuresCarryTheTransportFailureBehindTheMessage) {
  signIn();
  http->on(Method::get, "/api/products/").reply(403, {{"detail", "No access"}});
  // Caught by hand because failureOf() gives back the message alone, and the status has to be
  // checked as well.
  try {
    loop.await(api().get("/api/products/"));
    // Reached if the call does not throw; without it, a 403 treated as success would pass
    // unnoticed.
    FAIL();
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "No access");
    EXPECT_EQ(error.status(), 403);
  }
}

}  // namespace

namespace {

// Adds nothing to the shared fixture; it gives the tests below a suite name of their own.
class ApiBodiesTest : public ServicesTest {};

TEST_F(ApiBodiesTest, BodiesAndTheDesktopPushServiceSendNothingUnexpected) {
  signIn();
  http->on(Method::patch, "/api/accounting/accounts/3/").reply(200, {{"id", 3}});
  http->on(Method::post, "/api/uploads/").reply(201, {{"ok", true}});
  loop.await(api().patch("/api/accounting/accounts/3/", json{{"name", "Cash"}}));
  EXPECT_EQ(json::parse(http->requests().back().body), (json{{"name", "Cash"}}));

  net::Multipart form;
  form.field("title", "Logo").fileBytes("file", "logo.png", "PNG");
  // The form is moved into the call, so it must not be used afterwards.
  loop.await(api().post("/api/uploads/", std::move(form)));
  // A form has to stay multipart on its way through the client and not be turned into JSON like
  // the body above.
  EXPECT_EQ(http->requests().back().request.body.kind(), net::Body::Kind::multipart);

  // On the desktop the push service is inactive and never reaches the server.
  auto& push = AndroidPushService::instance();
  EXPECT_FALSE(loop.await(push.initialize()));
  // Asking a second time must give the same answer as the first.
  EXPECT_FALSE(loop.await(push.initialize()));
  const auto sent = http->requests().size();
  loop.await(push.registerDevice("token", true, 7, "acme"));
  loop.await(push.release(true));
  // Registering and releasing a device were both accepted without an error, yet the number of
  // requests is the same as before them.
  EXPECT_EQ(http->requests().size(), sent);
}

}  // namespace

// The base of the repositories: messages of failures, the offline test and the offline cache entries.
#include "core/utils/json_fields.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/repositories/notification_repository.hpp"
#include "providers/safe_state_notifier.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Fixture for the tests that need a repository; the fake HTTP client, the event loop and the
// sign-in helper come from ServicesTest.
class RepositoryTest : public ServicesTest {
 protected:
  // Every test starts online, so a later isConnected() of false can only come from what the test
  // itself did.
  RepositoryTest() { connectivity().markReachable(); }
  BaseRepository repository;
};

// Wraps a value as if it had been thrown and caught. E need not derive from std::exception, which
// lets the message table pass a plain 42 and reach the fallback text.
template <typename E>
std::exception_ptr failureOfType(E error) {
  return std::make_exception_ptr(std::move(error));
}

// Builds the failure of a request that the server did answer, with an error status. The kind is
// errorStatus, so the device counts as online whatever the status is.
std::exception_ptr answered(int status, const std::string& body) {
  net::Response response;
  response.status = status;
  response.body = body;
  return failureOfType(net::HttpFailure(net::FailureKind::errorStatus, std::make_shared<net::Request>(), response));
}

TEST_F(RepositoryTest, MessagesOfFailures) {
  struct Case {
    std::exception_ptr failure;
    std::string message;
  };
  // The bodies pin how field errors become text: an empty "detail" is skipped in favour of the
  // next field, "unit_price" is labelled "Unit price", and "_", which leaves no usable label,
  // becomes "Error". Entries of "non_field_errors" get no label and are joined by a line break.
  const std::vector<Case> cases{
      {failureOfType(ApiException("  Failed to load ")), "Failed to load"},
      {failureOfType(std::runtime_error("Exception: Failed to save")), "Failed to save"},
      {answered(400, R"({"detail": "", "name": ["Required"]})"), "Name: Required"},
      {answered(400, R"({"non_field_errors": ["One", "Two"]})"), "One\nTwo"},
      {answered(400, R"({"_": "Bad"})"), "Error: Bad"},
      {answered(400, R"({"unit_price": "Too low"})"), "Unit price: Too low"},
      {failureOfType(net::HttpFailure(net::FailureKind::connectionError, std::make_shared<net::Request>())),
       "Could not reach the Tavrin server. Check your connection and try again."},
      {failureOfType(net::HttpFailure(net::FailureKind::notConnected, std::make_shared<net::Request>())),
       "Could not reach the Tavrin server. Check your connection and try again."},
      {failureOfType(JsonReadError("\"id\" is missing")), "The server returned an invalid response. Please try again."},
      {failureOfType(42), "An unknown error occurred"},
  };
  for (const auto& c : cases) EXPECT_EQ(repository.handleError(c.failure), c.message);
}

// isOfflineFailure does more than answer: when it returns true it also marks the device offline,
// so each call is followed up by a look at the connection state.
TEST_F(RepositoryTest, OfflineFailuresMarkTheDeviceOffline) {
  EXPECT_FALSE(repository.isOfflineFailure(failureOfType(ApiException("Select a business to continue."))));
  // A 503 is still an answer, so the server was reached.
  EXPECT_FALSE(repository.isOfflineFailure(answered(503, "{}")));
  EXPECT_TRUE(connectivity().isConnected());
  // The words of a message decide nothing; the kind of the request failure behind it does.
  EXPECT_FALSE(repository.isOfflineFailure(failureOfType(ApiException("Server response timeout. Please try again."))));
  EXPECT_FALSE(repository.isOfflineFailure(failureOfType(std::runtime_error("socket unreachable"))));
  EXPECT_TRUE(connectivity().isConnected());
  // Same words as the ApiException above, but this one carries a receiveTimeout as its cause, and
  // that alone turns the result to true.
  EXPECT_TRUE(repository.isOfflineFailure(failureOfType(ApiException(
      "Server response timeout. Please try again.",
      net::HttpFailure(net::FailureKind::receiveTimeout, std::make_shared<net::Request>())))));
  EXPECT_FALSE(connectivity().isConnected());
  // Back online first; otherwise the last check would pass on the state left by the previous
  // failure.
  connectivity().markReachable();
  EXPECT_TRUE(repository.isOfflineFailure(
      failureOfType(net::HttpFailure(net::FailureKind::connectTimeout, std::make_shared<net::Request>()))));
  EXPECT_FALSE(connectivity().isConnected());
}

TEST_F(RepositoryTest, RethrownFailuresKeepTheirKindStatusAndBody) {
  // Runs rethrowTyped and hands back what it threw, so the result can be examined or passed on
  // like any other failure.
  const auto rethrown = [this](std::exception_ptr failure) -> std::exception_ptr {
    try {
      repository.rethrowTyped(failure);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  try {
    std::rethrow_exception(rethrown(answered(409, R"({"detail": "Already recorded"})")));
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "Already recorded");
    EXPECT_EQ(error.status(), 409);
    // ASSERT rather than EXPECT, because the next line dereferences the failure.
    ASSERT_TRUE(error.failure());
    EXPECT_EQ(error.failure()->response()->body, R"({"detail": "Already recorded"})");
  }
  const auto unreachable = rethrown(
      failureOfType(net::HttpFailure(net::FailureKind::connectionError, std::make_shared<net::Request>())));
  EXPECT_TRUE(repository.isOfflineFailure(unreachable)) << "still offline once a repository passed it on";
  connectivity().markReachable();
  try {
    std::rethrow_exception(rethrown(failureOfType(JsonReadError("\"id\" is missing"))));
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "The server returned an invalid response. Please try again.");
    // Unreadable JSON has no request failure behind it, so none is attached.
    EXPECT_FALSE(error.failure());
  }
}

TEST_F(RepositoryTest, OfflineCacheEntriesExpireAndAreKeyedByBusiness) {
  // The saved schema becomes the first part of the key, which keeps the entries of two businesses
  // apart.
  loop.await(StorageService::saveCurrentTenantSchema("shop"));
  // nlohmann::json sorts object keys, so {"b", "a"} is written as {"a", "b"} and the order in
  // which parameters are given does not change the key. An empty object adds no third part.
  const auto key = loop.await(repository.offlineCacheKey("customers.detail", json{{"b", 1}, {"a", 2}}));
  EXPECT_EQ(key, R"(shop:customers.detail:{"a":2,"b":1})");
  EXPECT_EQ(loop.await(repository.offlineCacheKey("customers.detail", json::object())), "shop:customers.detail");

  loop.await(repository.cacheOfflineData(key, json{{"id", 7}}, std::chrono::seconds(60)));
  EXPECT_EQ(loop.await(repository.getOfflineData(key)), (json{{"id", 7}}));
  // The stored entry is an object, so asking for an array yields nothing even though it has not
  // expired.
  EXPECT_FALSE(loop.await(repository.getOfflineData(key, json::value_t::array)));
  // One second past the 60 second lifetime given above.
  loop.advance(61s);
  EXPECT_FALSE(loop.await(repository.getOfflineData(key)));
  EXPECT_FALSE(StorageService::getString("offline.cache." + key));  // the expired entry is gone
}

// The flag picks the scope: true uses the platform path and sends no tenant header, false uses the
// business path and names the signed-in business in X-Tenant-Schema.
TEST_F(RepositoryTest, PushDevicesRegisterInTheirScope) {
  signIn("acme");
  http->on(net::Method::post, NotificationRepository::kPlatformDevicePath).reply(201, json::object());
  http->on(net::Method::delete_, NotificationRepository::kBusinessDevicePath).reply(403, {{"detail", "No access"}});
  NotificationRepository notifications;
  loop.await(notifications.registerPushDevice(true, "device-1"));
  // A copy, so the request made further down cannot affect it.
  const auto sent = http->requests().back();
  EXPECT_EQ(json::parse(sent.body), (json{{"device_token", "device-1"}, {"platform", "android"}}));
  EXPECT_FALSE(sent.request.headers.contains("X-Tenant-Schema"));
  EXPECT_EQ(failureOf(notifications.unregisterPushDevice("device-1", false)), "No access");
  EXPECT_EQ(http->requests().back().request.headers.get("X-Tenant-Schema"), "acme");
}

struct Counter {
  int value = 0;
};
class CounterNotifier : public SafeStateNotifier<Counter> {
 public:
  CounterNotifier() : SafeStateNotifier(Counter{}) {}
  // Replaces the whole state with a new Counter instead of changing the current one in place.
  void set(int value) { setState(Counter{value}); }
};

TEST(SafeStateNotifierAlias, IsTheContainersSafeHolder) {
  CounterNotifier notifier;
  notifier.set(3);
  EXPECT_EQ(notifier.state().value, 3);
}

TEST(PaginatedApiResponseTest, ComparesByValue) {
  PaginatedApiResponse<int> a{.results = {1, 2}, .count = 2, .next = std::nullopt, .previous = std::nullopt, .totalPages = 1, .page = 1};
  auto b = a;
  EXPECT_EQ(a, b);
  // One differing optional field is enough to make the pages unequal, and changing b leaves a as
  // it was.
  b.next = "https://h/api/x/?page=2";
  EXPECT_NE(a, b);
}

}  // namespace

// What a refused replay says, whether it is final, what kind of problem it is, and which failures only
// mean that the server could not be reached.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/models/offline/sync_issue.hpp"
#include "data/services/api_service.hpp"
#include "data/services/sync_refusals.hpp"
#include "net/http_failure.hpp"

namespace {

using json = nlohmann::json;

struct ClassifyCase {
  std::string message;
  std::optional<int> status;
  SyncProblem problem;
};

TEST(SyncRefusals, ClassifiesByTheFirstRuleThatHolds) {
  const ClassifyCase cases[] = {
      {"This terminal is BLOCKED by MRA", 409, SyncProblem::terminalBlocked},
      {"whatever", 401, SyncProblem::signIn},
      {"Authentication credentials were not provided.", 403, SyncProblem::signIn},
      {"The session is closed", 400, SyncProblem::sessionClosed},
      {"Insufficient stock for Sugar", 409, SyncProblem::insufficientStock},
      {"A unit with this name already exists", 403, SyncProblem::duplicate},
      {"Nope", 403, SyncProblem::permission},
      {"You are not allowed to do this", std::nullopt, SyncProblem::permission},
      {"Server returned 404", 404, SyncProblem::missingRecord},
      {"Invalid pk \"9\" - object does not exist.", 400, SyncProblem::missingRecord},
      {"Connection reset", 500, SyncProblem::serverError},
      {"Connection timeout. Please check your internet.", std::nullopt, SyncProblem::connection},
      {"Invalid quantity", 400, SyncProblem::validation},
      {"Server returned 503", std::nullopt, SyncProblem::serverError},
      {"Server error: 500", std::nullopt, SyncProblem::validation},
      {"   ", std::nullopt, SyncProblem::unknown},
      {"", std::nullopt, SyncProblem::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toString(classifySyncError(c.message, c.status)), toString(c.problem)) << c.message;
  }
  EXPECT_EQ(toString(SyncProblem::insufficientStock), "SyncProblem.insufficientStock");
}

TEST(SyncRefusals, FinalRefusalsAreTheListedStatusesOrABlockedTerminal) {
  for (int status : {400, 403, 404, 405, 409, 410, 422}) EXPECT_TRUE(isPermanentSyncFailure(status, "x")) << status;
  for (int status : {401, 408, 429, 500, 503}) EXPECT_FALSE(isPermanentSyncFailure(status, "x")) << status;
  EXPECT_FALSE(isPermanentSyncFailure(500, "terminal is blocked"));
  EXPECT_TRUE(isPermanentSyncFailure(std::nullopt, "The Terminal Is Blocked"));
  EXPECT_FALSE(isPermanentSyncFailure(std::nullopt, "Invalid quantity"));
}

TEST(SyncRefusals, ReadsTheRefusalTextOfAnAnswer) {
  const auto reason = [](int status, nlohmann::ordered_json body) {
    ApiResponse answer;
    answer.status = status;
    answer.data = std::move(body);
    return refusalReason(answer);
  };
  EXPECT_EQ(reason(400, json{{"detail", "Invalid quantity"}}), "Invalid quantity");
  EXPECT_EQ(reason(400, json{{"error", {{"detail", "inner"}}}, {"detail", "outer"}}), "inner");
  EXPECT_EQ(reason(400, json{{"unit_price", {"Must be positive."}}}), "unit price: Must be positive.");
  EXPECT_EQ(reason(400, json{{"unit_price", {"A."}}, {"warehouse_id", {"B."}}}), "unit price: A.; warehouse id: B.");
  // Field errors in the order the server sent them, not sorted.
  EXPECT_EQ(reason(400, nlohmann::ordered_json::parse(R"({"warehouse_id":["B."],"unit_price":["A."]})")),
            "warehouse id: B.; unit price: A.");
  EXPECT_EQ(reason(400, json(R"({"warehouse_id":{"z":"B.","a":"C."},"unit_price":"A."})")),
            "warehouse id: z: B.; a: C.; unit price: A.");
  EXPECT_EQ(reason(400, json{{"non_field_errors", {"One", "Two"}}}), "One Two");
  EXPECT_EQ(reason(409, json("{\"message\": \"Already recorded\"}")), "Already recorded");
  EXPECT_EQ(reason(502, json("<html><body>Bad gateway</body></html>")), "Server returned 502");
  EXPECT_EQ(reason(404, json(nullptr)), "Server returned 404");
  EXPECT_EQ(reason(400, json::object()), "Server returned 400");
  EXPECT_EQ(reason(400, json(42)), "Server returned 400");
  EXPECT_EQ(reason(400, json(std::string(500, 'x'))), std::string(400, 'x'));
  EXPECT_EQ(toString(classifySyncError(reason(404, json("")), 404)), toString(SyncProblem::missingRecord));
}

TEST(SyncRefusals, UnreachableFailures) {
  const auto request = std::make_shared<const net::Request>();
  const auto failure = [&](net::FailureKind kind, std::optional<int> status = std::nullopt) {
    std::optional<net::Response> response;
    if (status) {
      response.emplace();
      response->status = *status;
    }
    return std::make_exception_ptr(ApiException("message", net::HttpFailure(kind, request, response)));
  };
  EXPECT_TRUE(isUnreachableFailure(failure(net::FailureKind::notConnected)));
  EXPECT_TRUE(isUnreachableFailure(failure(net::FailureKind::connectionError)));
  EXPECT_TRUE(isUnreachableFailure(failure(net::FailureKind::connectTimeout)));
  EXPECT_TRUE(isUnreachableFailure(failure(net::FailureKind::receiveTimeout)));
  EXPECT_TRUE(isUnreachableFailure(failure(net::FailureKind::unknown)));
  EXPECT_TRUE(isUnreachableFailure(failure(net::FailureKind::errorStatus, 503)));
  EXPECT_FALSE(isUnreachableFailure(failure(net::FailureKind::errorStatus, 500)));
  EXPECT_FALSE(isUnreachableFailure(failure(net::FailureKind::cancelled)));

  // Decided on kind and status: the words of a message say nothing.
  EXPECT_FALSE(isUnreachableFailure(std::make_exception_ptr(std::runtime_error("Failed host lookup: api"))));
  EXPECT_FALSE(isUnreachableFailure(std::make_exception_ptr(ApiException("Could not reach the Tavrin server."))));
  EXPECT_FALSE(isUnreachableFailure(std::make_exception_ptr(ApiException("Invalid quantity"))));
}

}  // namespace

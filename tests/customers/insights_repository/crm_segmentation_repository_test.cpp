// The customer insights repository over a scripted server: the paths, queries and bodies it sends, the
// shapes of answer it accepts, member pages, exports, the messages it fails with, and the tolerant value
// readers every insights screen uses.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "data/repositories/crm_segmentation_repository.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Query parameters are a list of pairs, so comparing them depends on their order. Sorting a copy
// of both sides makes a check independent of the order in which the repository adds them.
net::QueryParameters sorted(net::QueryParameters query) {
  std::sort(query.begin(), query.end());
  return query;
}

// Exercises the repository without a provider or screen: each test scripts an answer, awaits one
// call, and checks both the result and the request that was recorded.
class CrmSegmentationRepositoryTest : public ServicesTest {
 protected:
  CrmSegmentationRepositoryTest() {
    signIn();
    connectivity().markReachable();
  }

  // At least one request must have been sent before this is called, as back() on an empty list is
  // undefined.
  const net::FakeTransport::SentRequest& last() const { return http->requests().back(); }
  // Parsing without exceptions turns a malformed body into a discarded value, which fails the
  // comparison instead of ending the test with a parse error.
  json lastBody() const { return json::parse(last().body, nullptr, false); }

  CrmSegmentationRepository repository;
};

TEST(CrmValueReadersTest, NumbersAndTextsReadTolerantly) {
  EXPECT_EQ(crm::_int(json(12.9)), 12);
  // Fractions are cut towards zero: rounding down would give -13 here.
  EXPECT_EQ(crm::_int(json(-12.9)), -12);
  EXPECT_EQ(crm::_int(json("12")), 12);
  // A text must be a whole number to count as one, so "12.5" reads as 0 although the number 12.9
  // reads as 12.
  EXPECT_EQ(crm::_int(json("12.5")), 0);
  EXPECT_EQ(crm::_int(json()), 0);
  EXPECT_EQ(crm::_int(json("")), 0);
  // Too large for 64 bits, and read as 0 instead of wrapping round or throwing.
  EXPECT_EQ(crm::_int(json("99999999999999999999")), 0);
  EXPECT_EQ(crm::_double(json("12.50")), 12.5);
  EXPECT_EQ(crm::_double(json("twelve")), 0);
  EXPECT_EQ(crm::_double(json()), 0);
  EXPECT_EQ(crm::_double(json(3)), 3);
  // Just the prefix at the start is removed; the same word later in the message stays.
  EXPECT_EQ(crm::_errorText("Exception: Not allowed. Exception: kept"), "Not allowed. Exception: kept");
  EXPECT_EQ(crm::_errorText("Plain message"), "Plain message");
}

TEST_F(CrmSegmentationRepositoryTest, SegmentListsAcceptABareListOrAPageAndDropWhatIsNoObject) {
  // The 5 between the two objects is dropped without failing the whole list.
  http->on(Method::get, "/api/customers/customer-segments/").reply(200, json::array({{{"id", 1}}, 5, {{"id", 2}}}));
  EXPECT_EQ(loop.await(repository.getSegments()), (std::vector<json>{{{"id", 1}}, {{"id", 2}}}));
  EXPECT_EQ(last().query, (net::QueryParameters{{"page_size", "200"}}));

  // The same kind of call accepts the paged form, where the rows lie under "results".
  http->on(Method::get, "/api/customers/customer-groups/").reply(200, {{"count", 1}, {"results", {{{"id", 3}, {"name", "VIP club"}}}}});
  EXPECT_EQ(loop.await(repository.getGroups()), (std::vector<json>{{{"id", 3}, {"name", "VIP club"}}}));

  // An object without results is no list.
  http->on(Method::get, "/api/customers/customer-segments/templates/").reply(200, {{"detail", "odd"}});
  EXPECT_EQ(failureOf(repository.templates()), "The server returned an invalid response. Please try again.");
  // A refusal passes on the server's own words, while the lost connection below has no answer to
  // quote and gets a fixed message.
  http->on(Method::get, "/api/customers/customer-segments/overview/").reply(403, {{"detail", "You may not see the figures."}});
  EXPECT_EQ(failureOf(repository.overview()), "You may not see the figures.");
  http->on(Method::get, "/api/customers/customer-segments/overview/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.overview()), "Could not reach the Tavrin server. Check your connection and try again.");
}

TEST_F(CrmSegmentationRepositoryTest, WritesGoToTheirPathsWithTheCallersBodies) {
  http->on(Method::post, "/api/customers/customer-segments/").reply(201, {{"id", 9}});
  http->on(Method::patch, "/api/customers/customer-segments/9/").reply(200, {{"id", 9}});
  // Without an id the segment is created by POST; with one, as below, it is changed by PATCH on
  // its own path. The null is sent as null and not left out.
  loop.await(repository.saveSegment(json{{"name", "Big spenders"}, {"min_orders", nullptr}}, std::nullopt, "segment-1"));
  EXPECT_EQ(last().request.method, Method::post);
  EXPECT_EQ(lastBody(), (json{{"name", "Big spenders"}, {"min_orders", nullptr}}));
  EXPECT_EQ(last().request.headers.get("X-Idempotency-Key"), "segment-1");
  loop.await(repository.saveSegment(json{{"name", "Bigger"}}, 9, "segment-2"));
  EXPECT_EQ(last().request.method, Method::patch);
  EXPECT_EQ(last().request.headers.get("X-Idempotency-Key"), "segment-2");
  EXPECT_EQ(http->requestsTo("/api/customers/customer-segments/9/").size(), 1u);
  http->on(Method::post, "/api/customers/customer-groups/").reply(201, {{"id", 3}});
  EXPECT_EQ(loop.await(repository.saveGroup(json{{"name", "VIP club"}}, std::nullopt, "group-1"))["id"], 3);
  EXPECT_EQ(last().request.headers.get("X-Idempotency-Key"), "group-1");
  // A form's write goes under its form's key, or not at all.
  const std::size_t sent = http->requests().size();
  // An empty key is rejected before anything goes out, as the unchanged request count shows.
  // failureOf yields "(no failure)" for a call that succeeded, so any other text means it failed.
  EXPECT_NE(failureOf(repository.saveGroup(json{{"name", "VIP club"}}, 3, "")), "(no failure)");
  EXPECT_EQ(http->requests().size(), sent);

  http->on(Method::post, "/api/customers/customer-segments/preview/").reply(200, {{"member_count", 4}, {"share", 12.5}});
  EXPECT_EQ(loop.await(repository.preview(json::object())), (json{{"member_count", 4}, {"share", 12.5}}));
  EXPECT_EQ(lastBody(), json::object());

  http->on(Method::post, "/api/customers/customer-segments/9/save-as-group/").reply(201, {{"id", 3}, {"name", "Campaign"}});
  EXPECT_EQ(loop.await(repository.saveSegmentAsGroup(9, "Campaign"))["id"], 3);
  EXPECT_EQ(lastBody(), (json{{"name", "Campaign"}}));

  http->on(Method::post, "/api/customers/customer-groups/3/add-members/").reply(200, json::object());
  loop.await(repository.addGroupMembers(3, {7, 8}));
  // The inner braces become a JSON array because their elements are plain numbers. The single {7}
  // further down is likewise a list of one, so the server gets the same shape for one member as
  // for several.
  EXPECT_EQ(lastBody(), (json{{"customer_ids", {7, 8}}}));
  http->on(Method::post, "/api/customers/customer-groups/3/remove-members/").reply(200, json::object());
  loop.await(repository.removeGroupMembers(3, {7}));
  EXPECT_EQ(lastBody(), (json{{"customer_ids", {7}}}));
  // An answer with no content counts as success for a delete.
  http->on(Method::delete_, "/api/customers/customer-groups/3/").reply(204, nullptr);
  loop.await(repository.deleteGroup(3));
  EXPECT_EQ(last().request.method, Method::delete_);

  http->on(Method::post, "/api/customers/customer-referrals/4/claim-reward/").reply(200, json::object());
  loop.await(repository.claimReferralReward(4));
  // A write with nothing to say still sends an empty object as its body.
  EXPECT_EQ(lastBody(), json::object());
}

// A write whose answer was lost leaves the device online; pressed again, the same decision goes under its
// first key, and another decision under a key of its own.
TEST_F(CrmSegmentationRepositoryTest, ADecisionWhoseAnswerWasLostGoesAgainUnderItsKey) {
  // The two outcomes are used in turn: the first request gets no answer in time, the repeat
  // succeeds.
  http->on(Method::post, "/api/customers/customer-groups/3/add-members/")
      .fail(net::FailureKind::receiveTimeout)
      .reply(200, json::object());
  EXPECT_NE(failureOf(repository.addGroupMembers(3, {7, 8})), "(no failure)");
  // A timeout while waiting for the answer must not mark the device as offline.
  EXPECT_TRUE(connectivity().isConnected());
  loop.await(repository.addGroupMembers(3, {7, 8}));
  http->on(Method::post, "/api/customers/customer-groups/3/remove-members/").reply(200, json::object());
  loop.await(repository.removeGroupMembers(3, {7}));
  http->on(Method::delete_, "/api/customers/customer-segments/5/").reply(503, {{"detail", "busy"}}).reply(204, nullptr);
  EXPECT_NE(failureOf(repository.deleteSegment(5)), "(no failure)");
  loop.await(repository.deleteSegment(5));

  // A missing header gives an empty key, which is why the first key is checked for being non-empty
  // before the others are compared with it.
  const auto keyOf = [](const net::FakeTransport::SentRequest& request) { return request.request.headers.get("X-Idempotency-Key").value_or(""); };
  const auto added = http->requestsTo("/api/customers/customer-groups/3/add-members/");
  // The segment is read again after the 503 (its delete's outcome unknown); only the deletes carry a key.
  std::vector<net::FakeTransport::SentRequest> deleted;
  for (auto& request : http->requestsTo("/api/customers/customer-segments/5/")) {
    if (request.request.method == Method::delete_) deleted.push_back(std::move(request));
  }
  ASSERT_EQ(added.size(), 2u);
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_FALSE(keyOf(added[0]).empty());
  EXPECT_EQ(keyOf(added[1]), keyOf(added[0]));
  EXPECT_EQ(keyOf(deleted[1]), keyOf(deleted[0]));
  // Removing members is another decision, even for the same group, so its key must differ from the
  // one used for adding.
  EXPECT_NE(keyOf(http->requestsTo("/api/customers/customer-groups/3/remove-members/").at(0)), keyOf(added[0]));
}

TEST_F(CrmSegmentationRepositoryTest, MemberPagesAreTypedAndKnowWhetherMoreFollow) {
  http->on(Method::get, "/api/customers/customer-segments/4/members/")
      .reply(200, {{"count", 31},
                   {"results", {{{"id", 7}, {"full_name", "Ann Banda"}, {"phone", "0999"}, {"order_count", "3"}, {"spent", "250.50"},
                                 {"last_order_at", "2026-03-05T09:07:00Z"}},
                                {{"id", "8"}, {"last_order_at", "yesterday"}}}}});
  // A search of blanks is trimmed to nothing and left out of the query.
  const CrmMembersPage first = loop.await(repository.segmentMembers(4, 1, "   "));
  EXPECT_EQ(sorted(last().query), sorted({{"page", "1"}, {"page_size", "30"}}));
  // Decided by the total and not by the rows received: page 1 of 30 covers 30 of 31, so one more
  // page follows although just two rows came.
  EXPECT_TRUE(first.hasMore);
  EXPECT_EQ(first.total, 31);
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0], (CrmMember{.id = 7, .fullName = "Ann Banda", .phone = "0999", .orderCount = 3, .spent = 250.5,
                                       .lastOrderAt = parseIsoTimestamp("2026-03-05T09:07:00Z")}));
  // The text "8" is read as a number, and "yesterday" leaves the date unset instead of failing the
  // page.
  EXPECT_EQ(first.items[1], (CrmMember{.id = 8}));

  http->on(Method::get, "/api/customers/customer-groups/3/members/").reply(200, {{"count", 60}, {"results", json::array()}});
  // Two pages of 30 cover exactly 60, so nothing follows. The search is sent without its
  // surrounding blanks.
  EXPECT_FALSE(loop.await(repository.groupMembers(3, 2, " ann ")).hasMore);
  EXPECT_EQ(sorted(last().query), sorted({{"page", "2"}, {"page_size", "30"}, {"search", "ann"}}));

  // The members answer must be an object.
  http->on(Method::get, "/api/customers/customer-groups/5/members/").reply(200, json::array());
  EXPECT_EQ(failureOf(repository.groupMembers(5, 1, "")), "The server returned an invalid response. Please try again.");
}

TEST_F(CrmSegmentationRepositoryTest, ExportsAreTheFilesBytesAndTheCustomerSummaryMustBeAnObject) {
  // The answer is plain text and comes back unchanged, final line break included; it is not parsed
  // as JSON.
  http->on(Method::get, "/api/customers/customer-segments/4/export/").replyText(200, "id,name\n7,Ann\n", {{"Content-Type", "text/csv"}});
  EXPECT_EQ(loop.await(repository.exportSegment(4)), "id,name\n7,Ann\n");
  // A failed export still answers in JSON, and its detail becomes the message instead of being
  // returned as file content.
  http->on(Method::get, "/api/customers/customer-groups/3/export/").reply(500, {{"detail", "Export failed."}});
  EXPECT_EQ(failureOf(repository.exportGroup(3)), "Export failed.");

  http->on(Method::get, "/api/customers/customers/7/crm/").reply(200, {{"order_count", 2}, {"segments", json::array()}});
  EXPECT_EQ(loop.await(repository.customerCrm(7))["order_count"], 2);
  // A summary or a referral list of the wrong shape reads as the server's invalid answer.
  http->on(Method::get, "/api/customers/customers/8/crm/").reply(200, json::array());
  EXPECT_EQ(failureOf(repository.customerCrm(8)), "The server returned an invalid response. Please try again.");
  // An object without "results" is no list, even though the status is 200, so the detail text is
  // not shown.
  http->on(Method::get, "/api/customers/customer-referrals/").reply(200, {{"detail", "Moved."}});
  EXPECT_EQ(failureOf(repository.getReferrals()), "The server returned an invalid response. Please try again.");
}

}  // namespace

/*
 * Turns typed arguments into JSON queries and bodies, sends them through the inherited `_send` and
 * reduces each answer to one object, a page or a list of rows. The engagement and follow-up list
 * reads carry `today_until`, worked out from the clock when the call runs, so the day's limit
 * follows the operator's local day. The whole list goes through `consoleAllPages` instead of
 * `_send` and therefore hands its failures to `consoleFail` itself. Logged contacts and e-mails
 * share one helper for the follow-up they carry out and the next one.
 */
#include "data/repositories/modules/follow_ups_repository.hpp"

#include <chrono>

#include "data/services/local_time.hpp"

using nlohmann::json;

namespace {

constexpr const char* kEngagementPath = "/api/tenants/engagement/";
constexpr const char* kFollowUpsPath = "/api/tenants/follow-ups/";

// A chosen moment as the server takes it: UTC, milliseconds, "Z".
std::string followUpMoment(Timestamp moment) {
  // Floor drops the finer digits towards the earlier moment: 10:15:30.123987 goes out as
  // 10:15:30.123, never as .124.
  return formatIsoTimestamp(std::chrono::floor<std::chrono::milliseconds>(moment));
}

// The keys every follow-up contact may add: the follow-up it carries out and the next one asked for.
void addFollowUpNext(json& body, const std::optional<std::int64_t>& followUp, const std::optional<Timestamp>& nextAt,
                     const std::optional<std::string>& nextChannel) {
  // Each key is tested for presence, not for its value: an absent one is left out of the body
  // instead of being sent as null, and a next channel without a next moment is sent just so.
  if (followUp) body["follow_up"] = *followUp;
  if (nextAt) body["next_follow_up_at"] = followUpMoment(*nextAt);
  if (nextChannel) body["next_channel"] = *nextChannel;
}

}  // namespace

// The local date is taken first, then the end of that date. On a device at UTC+3, Monday 22:30 UTC
// is already Tuesday 01:30, so the result is Tuesday 21:00 UTC, not Monday's.
std::string FollowUpsRepository::_localDayEnd(Timestamp now) { return localDayEndUtcIso(localDateOf(now)); }

std::string FollowUpsRepository::_localDayEnd() { return _localDayEnd(wallClockNow()); }

async::Task<json> FollowUpsRepository::engagement(std::string state, std::string search,
                                                  std::optional<std::int64_t> tenantId) {
  json query{{"state", state}, {"today_until", _localDayEnd()}};
  if (tenantId) query["tenant"] = *tenantId;
  if (!search.empty()) query["search"] = search;
  ConsoleRequest request{.path = kEngagementPath, .query = std::move(query)};
  const ApiResponse answer = co_await _send(std::move(request));
  // Stricter than the `consoleMap` of the writes below, which has no list to look for.
  co_return consoleListMap(answer.data);
}

async::Task<ConsolePage> FollowUpsRepository::_followUpsPage(std::optional<std::string> due, std::int64_t page,
                                                             int pageSize, std::optional<std::int64_t> tenantId) {
  // Computed anew for each single page, so pages fetched on both sides of local midnight carry
  // different day ends.
  json query{{"page", page}, {"page_size", pageSize}, {"today_until", _localDayEnd()}};
  if (tenantId) query["tenant"] = *tenantId;
  if (due) query["due"] = *due;
  ConsoleRequest request{.path = kFollowUpsPath, .query = std::move(query)};
  const ApiResponse answer = co_await _send(std::move(request));
  // The requested `page` goes along because the next page's number is derived from it together
  // with the answer.
  co_return ConsolePage{.nextPage = consoleNextPage(answer.data, page), .rows = consoleRows(answer.data)};
}

async::Task<FollowUpsRepository::Rows> FollowUpsRepository::followUps(std::optional<std::string> due,
                                                                      std::optional<std::int64_t> tenantId) {
  // Set once before the walk starts, so a long run of pages keeps one day end even when it crosses
  // midnight. The page size travels in the walk, not in this query.
  json query{{"today_until", _localDayEnd()}};
  if (tenantId) query["tenant"] = *tenantId;
  if (due) query["due"] = *due;
  PageWalk walk{.path = kFollowUpsPath, .query = std::move(query), .pageSize = kPageSize};
  try {
    // The await has to stay inside the `try`: handing the task back unawaited would let its
    // failure pass the handler by.
    co_return co_await consoleAllPages(std::move(walk));
  } catch (...) {
    // Must throw, since no value is returned after it and a coroutine with a result may not run
    // off its end.
    consoleFail(*this, std::current_exception(), false);
  }
}

async::Task<ConsolePage> FollowUpsRepository::followUpHistoryPage(std::int64_t page) {
  // No coroutine of its own: the caller gets the task of `_followUpsPage`, whose parameters are by
  // value and so don't depend on this call's frame.
  return _followUpsPage(std::string("done"), page, kHistoryPageSize);
}

async::Task<json> FollowUpsRepository::schedule(std::int64_t tenant, std::string channel, Timestamp scheduledFor,
                                                std::string notes, std::string idempotencyKey) {
  // Empty notes are sent as an empty string, unlike the optional keys elsewhere, which are left
  // out.
  json body{{"tenant", tenant}, {"channel", channel}, {"scheduled_for", followUpMoment(scheduledFor)}, {"notes", notes}};
  ConsoleRequest request{.method = net::Method::post, .path = kFollowUpsPath, .body = std::move(body),
                         .idempotencyKey = std::move(idempotencyKey)};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<void> FollowUpsRepository::cancel(std::int64_t followUpId, std::string reason,
                                              std::optional<std::string> idempotencyKey) {
  // Follow-up 7 gives "/api/tenants/follow-ups/7/cancel/". The key is optional here, while the
  // other writes that take one require it.
  ConsoleRequest request{.method = net::Method::post,
                         .path = std::string(kFollowUpsPath) + std::to_string(followUpId) + "/cancel/",
                         .body = json{{"reason", reason}},
                         .idempotencyKey = std::move(idempotencyKey)};
  // The answer's content is dropped, but the await still brings a failure to the caller.
  co_await _send(std::move(request));
}

async::Task<json> FollowUpsRepository::log(FollowUpContact contact, std::string idempotencyKey) {
  json body{{"tenant", contact.tenant}, {"channel", contact.channel}, {"outcome", contact.outcome},
            {"contact", contact.contact}, {"notes", contact.notes},     {"message", contact.message}};
  // A duration of 0 minutes is present and is sent as 0; only a missing one leaves the key out.
  if (contact.durationMinutes) body["duration_minutes"] = *contact.durationMinutes;
  addFollowUpNext(body, contact.followUp, contact.nextFollowUpAt, contact.nextChannel);
  ConsoleRequest request{.method = net::Method::post, .path = std::string(kFollowUpsPath) + "log/",
                         .body = std::move(body), .idempotencyKey = std::move(idempotencyKey)};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<json> FollowUpsRepository::sendEmail(FollowUpEmail email, std::string idempotencyKey) {
  json body{{"tenant", email.tenant}, {"to", email.to}, {"subject", email.subject}, {"body", email.body}};
  addFollowUpNext(body, email.followUp, email.nextFollowUpAt, email.nextChannel);
  ConsoleRequest request{.method = net::Method::post, .path = std::string(kFollowUpsPath) + "send-email/",
                         .body = std::move(body), .idempotencyKey = std::move(idempotencyKey)};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<FollowUpsRepository::Rows> FollowUpsRepository::templates(std::int64_t tenant) {
  ConsoleRequest request{.path = std::string(kFollowUpsPath) + "templates/", .query = json{{"tenant", tenant}}};
  const ApiResponse answer = co_await _send(std::move(request));
  // An answer that is no object, or has no "templates", counts as an empty list and not as a
  // failure, unlike the engagement read.
  if (!answer.data.is_object()) co_return Rows{};
  const auto found = answer.data.find("templates");
  co_return found == answer.data.end() ? Rows{} : consoleObjects(*found);
}

async::Task<void> FollowUpsRepository::refresh() {
  ConsoleRequest request{.method = net::Method::post, .path = std::string(kEngagementPath) + "refresh/",
                         .body = json::object()};
  co_await _send(std::move(request));
}

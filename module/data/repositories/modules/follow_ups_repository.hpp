#pragma once
// The platform console's client of the server's engagement and follow-up endpoints: one request per
// operation (a run of page requests for a whole list), sent without the business headers, answers handed
// on as decoded objects. Nothing is kept: no cache, no offline copy, no retry.
//
//   const json answer = co_await repository.engagement("attention");
//   const auto due = co_await repository.followUps("today");
//
// Every failure is thrown as an `ApiException` whose text is `handleError`'s message. The writes that send
// mail or record a contact take the caller's idempotency key ("X-Idempotency-Key"; one key per logical
// write, the same on a retry), and one whose outcome is unknown fails as `ConsoleOutcomeUnknown`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/modules/console_calls.hpp"

// A contact the operator made (a call or a WhatsApp message).
struct FollowUpContact {
  std::int64_t tenant = 0;
  std::string channel;  // "call", "whatsapp" or "email"
  std::string outcome;
  std::string contact;
  std::string notes;
  std::string message;
  std::optional<std::int64_t> durationMinutes = std::nullopt;
  std::optional<std::int64_t> followUp = std::nullopt;  // the scheduled follow-up it carries out
  std::optional<Timestamp> nextFollowUpAt = std::nullopt;
  std::optional<std::string> nextChannel = std::nullopt;
};

// An e-mail the server sends to a business.
struct FollowUpEmail {
  std::int64_t tenant = 0;
  std::string to;
  std::string subject;
  std::string body;
  std::optional<std::int64_t> followUp = std::nullopt;
  std::optional<Timestamp> nextFollowUpAt = std::nullopt;
  std::optional<std::string> nextChannel = std::nullopt;
};

class FollowUpsRepository : public ConsoleRepository {
 public:
  using ConsoleRepository::ConsoleRepository;

  static constexpr int kPageSize = 200;
  static constexpr int kHistoryPageSize = 40;

  // The engagement answer for a state filter ("attention", "dormant", "at_risk", "never_started", "all");
  // an empty search is not sent. An answer that is no object holding its "results" list fails the read.
  async::Task<nlohmann::json> engagement(std::string state, std::string search = "",
                                         std::optional<std::int64_t> tenantId = std::nullopt);
  // Every follow-up row of the filter ("overdue", "today", "upcoming", "done"), page after page to the end.
  async::Task<Rows> followUps(std::optional<std::string> due = std::nullopt,
                              std::optional<std::int64_t> tenantId = std::nullopt);
  // One page of follow-ups.
  async::Task<ConsolePage> _followUpsPage(std::optional<std::string> due, std::int64_t page, int pageSize = kPageSize,
                                          std::optional<std::int64_t> tenantId = std::nullopt);
  // One page of the done follow-ups, 40 a page.
  async::Task<ConsolePage> followUpHistoryPage(std::int64_t page = 1);

  async::Task<nlohmann::json> schedule(std::int64_t tenant, std::string channel, Timestamp scheduledFor,
                                       std::string notes, std::string idempotencyKey);
  async::Task<void> cancel(std::int64_t followUpId, std::string reason,
                           std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<nlohmann::json> log(FollowUpContact contact, std::string idempotencyKey);
  async::Task<nlohmann::json> sendEmail(FollowUpEmail email, std::string idempotencyKey);
  // The message templates offered for the business.
  async::Task<Rows> templates(std::int64_t tenant);
  // Asks the server to recount activity; the new figures come with a later read.
  async::Task<void> refresh();

  // The end of the operator's local day at `now`: the next local midnight, in UTC with milliseconds and "Z".
  static std::string _localDayEnd(Timestamp now);
  static std::string _localDayEnd();
};

#pragma once
// The client of the server's mobile-money merchant resources, with two sides:
// - the operator's (the console's business payments page): figures over all businesses, the lists of
//   merchant accounts, collections and payouts, and the actions on them, under /api/tenants/ and without
//   the business headers;
// - the business's own (its payment settings): its merchant account and payout settings, payout requests,
//   its collection and payout history and the platform payment methods it offers, with the business
//   headers (ordinary business reads, so they take part in the saved-reads cache).
//
//   const auto payouts = co_await repository.adminList("payouts");
//   co_await repository.adminAction("payouts", 12, "approve", json{{"method", "manual"}, {"reference", ""}}, key);
//
// Answers are handed on as decoded objects (an empty one for an answer of another shape) or lists of
// them. Every failure is thrown as an `ApiException` whose text is `handleError`'s message; the writes that
// move money take the caller's idempotency key ("X-Idempotency-Key"), and one whose outcome is unknown fails
// as `ConsoleOutcomeUnknown`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/modules/console_calls.hpp"

class MerchantPaymentsRepository : public ConsoleRepository {
 public:
  using ConsoleRepository::ConsoleRepository;

  // The business's collection and its payouts, which its page reads again after a payout whose answer was lost.
  static constexpr const char* kPlatformCollectionPath = "/api/payments/platform-airtel/";

  static constexpr int kAdminPageSize = 100;
  static constexpr int kAdminMaxPages = 200;
  static constexpr int kHistoryLimit = 200;

  // ---- the operator's side; `kind` is "accounts", "collections" or "payouts" ----
  async::Task<nlohmann::json> summary();
  // Every row of the list, page after page (at most 200 pages of 100).
  async::Task<Rows> adminList(std::string kind);
  async::Task<nlohmann::json> adminAction(std::string kind, std::int64_t id, std::string action, nlohmann::json data,
                                          std::string idempotencyKey);
  async::Task<nlohmann::json> updateAccount(std::int64_t accountId, nlohmann::json changes);

  // ---- the business's side ----
  async::Task<nlohmann::json> overview();
  async::Task<nlohmann::json> saveSettings(nlohmann::json settings);
  // The amount goes out with exactly two decimals; without one the body is an empty object.
  async::Task<nlohmann::json> requestPayout(std::optional<double> amount, std::string idempotencyKey);
  async::Task<Rows> payouts();
  async::Task<Rows> collections(std::optional<std::string> status = std::nullopt);
  async::Task<Rows> offeredMethods();
  // Switching a platform method on or off goes under the caller's key, kept across a retry of the same
  // choice.
  async::Task<void> setOffered(std::string methodKey, bool activate, bool useAtTill, bool useOnline,
                               std::string idempotencyKey);

  // The full address of an operator path under /api/tenants/.
  static std::string _admin(std::string_view path);

 private:
  // The rows of the business's history `request` reads (`consoleRows`), judged before the saved reads keep
  // the answer: one that holds no list fails the read and leaves the copy saved before.
  async::Task<Rows> _history(ConsoleRequest request);
};

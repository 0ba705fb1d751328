#pragma once
// The client of /api/accounting/owner-tax-entries/: the owner, grant and tax adjustments listed, recorded
// one at a time, cancelled, and imported from a spreadsheet in batches. Online only: no cache of its own
// (reads fall back on the API client's saved reads) and nothing is queued. Every failure is thrown as an
// `ApiException` carrying the message of `handleError`.
//
//   OwnerTaxRepository owners;
//   auto entries = co_await owners.getEntries();
//   co_await owners.cancel(entries.front().id, key);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/accounting/owner_tax_entry.hpp"
#include "data/repositories/base_repository.hpp"

struct OwnerTaxDraft {
  Timestamp date = {};  // its local calendar day is sent
  std::string description = {};
  std::string kind = {};
  std::optional<std::int64_t> moneyAccount = {};
  std::string offset = "receivable";  // the withholding outcome, sent for every kind
  double amount = 0;
  std::string party = {};
  std::string reference = {};
};

class OwnerTaxRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr int kPageSize = 500;
  // A guard against a server whose pages never end.
  static constexpr int kMaxPages = 200;

  // Every entry in the server's order. The first page is asked for with "page_size" 500 alone; while an
  // answer names a next page ("next", or "links" / "next") the following pages are read too, so that the
  // totals of the page are taken over every entry.
  async::Task<std::vector<OwnerTaxEntry>> getEntries();
  async::Task<OwnerTaxEntry> create(OwnerTaxDraft draft, std::string idempotencyKey);
  async::Task<OwnerTaxEntry> cancel(std::int64_t id, std::string idempotencyKey);
  // One row result per row object sent, in the server's order.
  async::Task<std::vector<nlohmann::json>> importHistorical(nlohmann::json rows, bool dryRun);

  // The body of `create`.
  static nlohmann::json createBody(const OwnerTaxDraft& draft);
  // The object elements of a list answer (an object's "results" taken instead); anything else gives none.
  static std::vector<nlohmann::json> listOf(const nlohmann::json& answer);
};

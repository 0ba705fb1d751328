#pragma once
// The construction area's one client of the server: every read and write below /api/verticals/construction
// (projects, bills of quantities, budgets, costs, site materials, variations, wage sheets, payment
// certificates, the dashboard overview and the contract defaults).
//
// It works online and keeps no state: reads go through the API client, whose saved-reads cache answers a
// read made before on this device while the server cannot be reached; writes go to the server at once and
// are never queued. Every failure reaches the caller as an `ApiException` whose message is `handleError`'s
// (the request failure kept behind it); a list key of the wrong kind in an answer is "An unknown error
// occurred".
//
// A list read follows the server's pages: while an answer announces a next page ("next", or "links" with a
// "next"), the same read is asked again with "page" 2, 3, … and the rows appended, so that totals count the
// whole list. A write answered with a record whose id is not above 0 fails with `kNoRecord`.
//
// Every creating POST carries the caller's idempotency key as "X-Idempotency-Key": a dialog keeps one key
// per write over its retries (core/utils/write_key.hpp), so a press after a time-out never records twice.
//
// Numbers the repository formats itself go as text: money with two decimals ("3500.00"), quantities as the
// shortest decimal text with a decimal point ("5.0"); dates as "2024-03-05".
//
//   ConstructionRepository construction;
//   const auto open = co_await construction.projects();
//   co_await construction.recordPayment(4, 1500, "cash", "", key_.attempt(content).key);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/construction/construction_records.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"

class ConstructionRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kBasePath = "/api/verticals/construction";
  // The pages a list read follows at most.
  static constexpr int kMaxPages = 100;
  static constexpr const char* kNoRecord =
      "The server did not send back the saved record. Refresh to see whether it was saved.";

  // ---- reads ----
  async::Task<ContractorOverview> overview();
  async::Task<ContractorSettings> settings();
  // `status` "all" sends no status; an empty search is not sent (any other is sent as it is).
  async::Task<std::vector<Project>> projects(std::string search = "", std::string status = "open");
  async::Task<Project> project(std::int64_t projectId);
  async::Task<std::vector<BoqItem>> boq(std::int64_t projectId);
  async::Task<std::vector<BudgetEntry>> budget(std::int64_t projectId);
  async::Task<std::vector<ProjectCost>> costs(std::int64_t projectId);
  async::Task<std::vector<SiteMaterial>> onSite(std::int64_t projectId);
  async::Task<std::vector<WageSheet>> wageSheets(std::int64_t projectId);
  async::Task<WageSheet> wageSheet(std::int64_t wageSheetId);
  async::Task<std::vector<Variation>> variations(std::int64_t projectId);
  // A project's certificates (`unpaid` is then ignored), or every certificate, the unpaid ones only when asked.
  async::Task<std::vector<Certificate>> certificates(std::optional<std::int64_t> projectId = std::nullopt,
                                                     bool unpaid = false);
  async::Task<Certificate> certificate(std::int64_t certificateId);

  // ---- writes; `idempotencyKey` is the caller's one key of the write ----
  // No id: a new project (POST, with the key); an id: a change (PATCH, no key).
  async::Task<Project> saveProject(std::optional<std::int64_t> projectId, nlohmann::json body,
                                   std::string idempotencyKey);
  async::Task<void> uploadProjectPhoto(std::int64_t projectId, std::string bytes, std::string fileName);
  async::Task<Project> setStatus(std::int64_t projectId, std::string status);
  async::Task<ContractorSettings> saveSettings(nlohmann::json body);
  // `items`: the item maps as the bill item dialog gives them.
  async::Task<std::vector<BoqItem>> saveBoq(std::int64_t projectId, nlohmann::json items, std::string idempotencyKey);
  async::Task<void> updateItem(std::int64_t itemId, nlohmann::json item);
  async::Task<void> deleteItem(std::int64_t itemId);
  async::Task<void> addBudget(std::int64_t projectId, nlohmann::json body, std::string idempotencyKey);
  async::Task<void> deleteBudget(std::int64_t budgetLineId);
  async::Task<void> recordCost(std::int64_t projectId, nlohmann::json body, std::string idempotencyKey);
  async::Task<void> removeCost(std::int64_t costId);
  async::Task<void> moveMaterials(std::int64_t projectId, bool backToStore, std::int64_t productId, double quantity,
                                  std::string section, std::string idempotencyKey);
  async::Task<void> createVariation(std::int64_t projectId, nlohmann::json body, std::string idempotencyKey);
  async::Task<void> decideVariation(std::int64_t variationId, bool approve);
  async::Task<WageSheet> createWageSheet(std::int64_t projectId, Date firstDay, Date lastDay,
                                         std::string idempotencyKey);
  // `body`: the editor's map, its "lines" each written by `WageLine::toJson`.
  async::Task<WageSheet> saveWageSheet(std::int64_t wageSheetId, nlohmann::json body);
  async::Task<WageSheet> payWageSheet(std::int64_t wageSheetId, std::string paymentMethod, std::string idempotencyKey);
  // `kind` "interim" or "retention"; the amount (two decimals) only for a release.
  async::Task<Certificate> draftCertificate(std::int64_t projectId, std::string kind, std::optional<double> amount,
                                            std::string idempotencyKey);
  // The quantity to date of each bill item, sent in the order given.
  async::Task<Certificate> measure(std::int64_t certificateId,
                                   std::vector<std::pair<std::int64_t, double>> quantitiesToDate);
  async::Task<Certificate> certify(std::int64_t certificateId, std::string certifiedBy);
  async::Task<Certificate> recordPayment(std::int64_t certificateId, double amount, std::string paymentMethod,
                                         std::string reference, std::string idempotencyKey);
  async::Task<void> cancelCertificate(std::int64_t certificateId);

  // ---- the pieces (public for the tests) ----
  // The records of a list answer, every page of it.
  template <typename Record>
  async::Task<std::vector<Record>> _rows(std::string path, nlohmann::json query = nullptr) {
    std::vector<nlohmann::json> rows = co_await _pages(std::move(path), std::move(query));
    std::vector<Record> records;
    records.reserve(rows.size());
    for (const auto& row : rows) records.push_back(Record::fromJson(row));
    co_return records;
  }

 private:
  async::Task<std::vector<nlohmann::json>> _pages(std::string path, nlohmann::json query);
  // A write whose answer is a saved record: one without an id above 0 fails with `kNoRecord`. Answered
  // without a body, a write on a record reads it again (`readAgain`); a create has none to read it by
  // (`AnsweredWithoutRecord`).
  template <typename Record>
  async::Task<Record> _saved(net::Method method, std::string path, RequestBody body,
                             std::optional<std::string> idempotencyKey = std::nullopt,
                             std::function<async::Task<Record>()> readAgain = nullptr);
  async::Task<void> _send(net::Method method, std::string path, RequestBody body = {},
                          std::optional<std::string> idempotencyKey = std::nullopt);
  // The record read again after a write answered without it.
  std::function<async::Task<Project>()> projectAgain(std::int64_t id);
  std::function<async::Task<WageSheet>()> wageSheetAgain(std::int64_t id);
  std::function<async::Task<Certificate>()> certificateAgain(std::int64_t id);
};

#pragma once
// The farm records' one gateway to the server: every record kind over the same endpoints below
// /api/verticals/agribusiness/, named by its resource ("crop-cycles", "farmer-deliveries"), plus the
// analyses and the farm settings.
//
// Reads go through the API client and its saved-reads cache. Writes go through the shared offline-write
// routine (`OfflineWrites::write`): sent at once when they can be, else queued in the outbox together with
// the record as it will be, kept as a waiting copy in the same transaction: a local document of the type "farm:" + resource marked
// "_pending" ("_deleted" for a removal), under a temporary negative id for a new record. Pages merge the
// waiting copies into what the server answers.
//
//   AgriRepository farm;
//   const AgriPage page = co_await farm.page("crop-cycles", {{"page", 1}, {"page_size", 20}});
//   const nlohmann::json saved = co_await farm.create("harvests", body, shown);   // "_pending" when queued

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/agribusiness/agri_records.hpp"
#include "data/repositories/base_repository.hpp"

class AgriRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kBasePath = "/api/verticals/agribusiness/";

  // The server's page with the waiting copies merged in. A parameter naming a record not yet on the server
  // (an id below zero the sync has not learnt) asks nothing: the waiting copies alone. With the server out
  // of reach and no saved copy, the waiting copies alone when there are any; else the client's failure.
  async::Task<AgriPage> page(std::string resource, nlohmann::json params = nlohmann::json::object());
  // The record, with its waiting copy laid over it; a record not yet on the server is its waiting copy. An
  // answer that is no object fails the read (`JsonReadError`), as the settings' does.
  async::Task<nlohmann::json> one(std::string resource, std::int64_t id);
  // `shown` holds the display words of the write ("_name", "_display" keys, "full_name"): they go only
  // into the waiting copy. Sent, or queued, under `key` (the caller's, held for the retries of the same
  // record; the outbox's own when empty).
  async::Task<nlohmann::json> create(std::string resource, nlohmann::json body,
                                     nlohmann::json shown = nlohmann::json::object(), std::string key = {});
  async::Task<nlohmann::json> update(std::string resource, std::int64_t id, nlohmann::json body,
                                     nlohmann::json shown = nlohmann::json::object(),
                                     std::optional<std::string> idempotencyKey = std::nullopt);
  // A record not yet on the server has its waiting writes taken back and nothing is sent; refused while
  // writes of other records made under it still wait (they would wait for ever).
  async::Task<void> delete_(std::string resource, std::int64_t id);
  // The named action with an empty body; `expected` (what the action changes) is laid over the waiting
  // copy while it is queued.
  async::Task<void> act(std::string resource, std::int64_t id, std::string action,
                        nlohmann::json expected = nlohmann::json::object());
  // The analysis of that name; fails when the answer is no object.
  async::Task<nlohmann::json> analysis(std::string name, nlohmann::json params = nlohmann::json::object());
  // The figures of the module's home page; fails when the answer is no object.
  async::Task<nlohmann::json> dashboard();
  // The profit and loss of one farm, or of every farm, over the dates (none: all dates); fails when the
  // answer is no object.
  async::Task<nlohmann::json> farmProfitLoss(std::int64_t farm, std::optional<AgriDates> dates);
  async::Task<nlohmann::json> farmsProfitLoss(std::optional<AgriDates> dates);
  async::Task<nlohmann::json> settings();
  async::Task<void> saveSettings(nlohmann::json body);

  // ---- the pieces (public for the tests and benchmarks) ----
  // "farm:" + resource.
  static std::string _type(std::string_view resource);
  // A page answer: an object's "results", or the body itself, when that is a list (its objects, in
  // order); the count an object's whole-number "count", else the number of rows. An answer that holds no
  // such list throws `JsonReadError` (`requireHeldList`).
  static AgriPage _pageOf(nlohmann::json body);
  // The page with the waiting copies (in the order they were first saved) merged in: a removal hides its
  // row, a change is laid over its row, and on the first page the new records that belong to the query
  // lead, counted.
  static AgriPage mergeWaiting(AgriPage page, const std::vector<nlohmann::json>& waiting,
                               const nlohmann::json& params);
  // Whether a waiting new record matches the query ("page", "page_size" and "ordering" aside; "active"
  // only when the copy carries one).
  static bool _belongs(const nlohmann::json& copy, const nlohmann::json& params);
  // Farmer and delivery rows with the payments made on this device that the server has not yet taken
  // laid over them: each payment's amount off the farmer's "amount_owed" and the delivery's "balance_due",
  // and onto "payment_total" and "amount_paid". Other resources come back as they are.
  static std::vector<nlohmann::json> _lessWaitingPayments(std::vector<nlohmann::json> rows, std::string_view resource,
                                                           const std::vector<nlohmann::json>& waitingPayments);
  // Lets a large page's rows go on the page worker, not on the calling thread (a prefetch keeps none).
  static void letGoOffThread(AgriPage page);
  // "start_date" and "end_date" as yyyy-MM-dd; none without dates.
  static nlohmann::json _range(const std::optional<AgriDates>& dates);
  // The record id of a row; fails for a row without a whole-number "id".
  static std::int64_t idOf(const nlohmann::json& row);

 private:
  async::Task<nlohmann::json> _object(std::string path, nlohmann::json params);
  async::Task<AgriPage> _fetchPage(std::string resource, nlohmann::json params);
  // Fails while writes of other records still name the temporary id.
  async::Task<void> _refuseWhileOthersWaitOn(std::int64_t temporaryId);
};

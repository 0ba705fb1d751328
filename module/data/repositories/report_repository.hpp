#pragma once
// The server's report library: the catalogue of reports and one run of a report. The last answer of each
// (the catalogue, and every run by report, period, limit and filter values) is kept in the offline cache of
// the business, without expiry, and read back while the device is offline or the server cannot be
// reached. An error answer of the server is reported as it is, even when a copy exists.
//
// Answers are read into records and written to the cache on the repository's own worker, so a run
// of thousands of rows never holds up the UI thread.

#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/reports/report_records.hpp"
#include "data/repositories/base_repository.hpp"

namespace async {
class Worker;
}

class ReportRepository : public BaseRepository {
 public:
  static constexpr const char* kCatalogPath = "/api/reports/definitions/";
  static constexpr const char* kCatalogCacheKey = "reports.catalog";
  // Followed by the report id; the run's query is the key's query part.
  static constexpr const char* kRunCacheKeyPrefix = "reports.run.";
  static constexpr const char* kCatalogNotOffline =
      "The report catalog is not available offline yet. Connect to the internet once to download it.";
  static constexpr const char* kRunNotOffline =
      "This report has not been generated on this device yet. Connect to the internet once to load it.";

  using BaseRepository::BaseRepository;

  async::Task<ReportCatalog> getCatalog();
  // GET "/api/reports/run/<id>/" (the id percent-encoded in one segment) with the run's query.
  async::Task<ReportDocument> runReport(ReportRunRequest request);

 private:
  // An answer that is no object fails the read and leaves the copy kept; so does one that `check` refuses.
  template <typename Record>
  async::Task<Record> cachedRead(std::string path, nlohmann::ordered_json query, std::string cacheBase,
                                 const char* notOffline, void (*check)(const nlohmann::json&) = nullptr);
  // The record of the stored copy under `key`, read on `worker`; none without a copy.
  template <typename Record>
  async::Task<std::optional<Record>> copyOf(std::string key, std::shared_ptr<async::Worker> worker);
  std::shared_ptr<async::Worker> decoder();

  std::shared_ptr<async::Worker> decoder_;  // made on first use
};

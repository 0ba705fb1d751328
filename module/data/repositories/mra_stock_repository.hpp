#pragma once
// The server's reporting of stock to the revenue authority, under /api/warehouse/mra-eis/stock/: the
// reports and their retry, the counts of waiting and refused reports, the authority's stock of the
// business (its fiscal warehouse and its raw materials, page by page), the authority's informal
// suppliers and the business's fiscal sites. Every failure (the network, an error status, an unreadable
// answer) comes out as one `std::runtime_error` with the user-readable message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/fiscal/mra_stock.hpp"
#include "data/repositories/base_repository.hpp"

class MraStockRepository : public BaseRepository {
 public:
  static constexpr const char* kBasePath = "/api/warehouse/mra-eis/stock/";

  using BaseRepository::BaseRepository;

  // At most 200 reports, of one status when given, in the server's order.
  async::Task<std::vector<MraStockReport>> reports(std::optional<std::string> status);
  async::Task<MraStockSummary> summary();
  async::Task<MraStockPage> inventory(std::int64_t page);
  async::Task<MraStockPage> rawMaterials(std::int64_t page);
  async::Task<std::vector<MraSupplier>> suppliers();
  async::Task<std::vector<MraSite>> sites();
  // The report in its state after the attempt.
  async::Task<MraStockReport> retry(std::int64_t reportId);

 private:
  async::Task<nlohmann::json> _get(std::string path, nlohmann::json query);
  async::Task<MraStockPage> _stock(std::string path, std::int64_t page);
};

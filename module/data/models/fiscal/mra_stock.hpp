#pragma once
// The revenue authority's view of the business's stock, as the server reports it: the reports of stock
// events sent to the authority, the authority's stock lines beside the business's own, the counts of
// reports waiting and refused, the authority's informal suppliers and the business's fiscal sites.
//
// Every reader is tolerant: a text field takes the value's text form (empty for a missing key or null); a
// whole number must be a JSON number (a real is truncated) and is 0 otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"

struct MraStockReport {
  std::int64_t id = 0;
  std::string operation;
  std::string operationDisplay;
  std::string summary;
  std::string status;
  std::string statusDisplay;
  std::string error;
  std::int64_t attempts = 0;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> nextAttemptAt;

  bool isFailed() const { return status == "failed"; }
  bool isSent() const { return status == "sent"; }

  static MraStockReport fromJson(const nlohmann::json& json);
};

struct MraStockLine {
  std::string barcode;
  std::string name;
  std::string unit;
  double mraQuantity = 0;
  std::optional<double> businessQuantity;
  std::string cause;

  bool notFound() const { return cause == "not_found"; }
  bool differs() const { return cause == "differs"; }

  static MraStockLine fromJson(const nlohmann::json& json);
};

struct MraStockPage {
  std::vector<MraStockLine> lines;
  std::int64_t total = 0;
  std::int64_t page = 1;
  std::int64_t pageSize = 100;

  // `requestedPage` stands in for a missing `page`.
  static MraStockPage fromJson(const nlohmann::json& json, std::int64_t requestedPage);
};

struct MraStockSummary {
  std::int64_t waiting = 0;
  std::int64_t refused = 0;

  static MraStockSummary fromJson(const nlohmann::json& json);
};

struct MraSupplier {
  std::int64_t supplierId = 0;
  std::string name;
  std::string tin;

  static MraSupplier fromJson(const nlohmann::json& json);
};

struct MraSite {
  std::string siteId;
  std::vector<std::string> tills;

  static MraSite fromJson(const nlohmann::json& json);
};

namespace mra_stock {

// The answer as an object; an empty object for anything else.
nlohmann::json asMap(const nlohmann::json& body);
// The objects of the list under `results` of the answer (an empty list when missing).
std::vector<nlohmann::json> rows(const nlohmann::json& body);
// Refused reports first, then the waiting ones and any other state, accepted ones last.
std::vector<MraStockReport> sortedForDisplay(std::vector<MraStockReport> reports);
// A quantity as a whole number when it is one, else with 3 decimals less their trailing zeros.
std::string quantityText(double quantity);

}  // namespace mra_stock

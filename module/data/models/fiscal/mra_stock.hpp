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
#include "data/models/record_fields.hpp"

#define TAVRIN_MRA_STOCK_REPORT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", kWhole) \
  F(R, std::string, operation, {}, "operation", kMraStockText) \
  F(R, std::string, operationDisplay, {}, "operation_display", kMraStockText) \
  F(R, std::string, summary, {}, "summary", kMraStockText) \
  F(R, std::string, status, {}, "status", kMraStockText) \
  F(R, std::string, statusDisplay, {}, "status_display", kMraStockText) \
  F(R, std::string, error, {}, "error", kMraStockText) \
  F(R, std::int64_t, attempts, 0, "attempts", kWhole) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", timeOf) \
  F(R, std::optional<Timestamp>, nextAttemptAt, {}, "next_attempt_at", timeOf)
struct MraStockReport {
  TAVRIN_MRA_STOCK_REPORT_FIELDS(TAVRIN_RECORD_MEMBER, MraStockReport)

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

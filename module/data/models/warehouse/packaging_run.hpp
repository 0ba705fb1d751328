#pragma once
// Packaging runs: bulk stock of one product taken out of a source warehouse and turned into packs of one
// or more products put into a target warehouse (possibly the same), part of the bulk possibly wasted.
//
// Readers never fail on odd values:
//  - integer: a JSON integer as it is; any other value's text form parsed as a decimal whole number, 0
//    when that fails ("15" gives 15, 12.5 and objects give 0);
//  - number: the value's text form parsed as a decimal number, 0 when that fails ("2.5" reads, "1,000"
//    and "5 kg" give 0);
//  - text: the value's text form; absent gives the empty text.
// Only `lines` that is present and not a list fails the whole read (`JsonReadError`).
//
//   const PackagingRun run = PackagingRun::fromJson(answer);
//   cache.push_back(run.toJson());  // reads back as the same run

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// One product made by a run.
#define TAVRIN_PACKAGING_RUN_LINE_FIELDS(F, R) \
  F(R, std::int64_t, product, 0, "product", readInteger) \
  F(R, std::string, productName, {}, "product_name", readText) \
  F(R, double, quantity, 0, "quantity", readNumber) /* packs, in the product's own unit */ \
  F(R, double, contentPerUnit, 0, "content_per_unit", readNumber) /* bulk in one of them, in the bulk product's base unit */ \
  F(R, double, unitCost, 0, "unit_cost", readNumber) /* 0 on a run recorded on this device */
struct PackagingRunLine {
  TAVRIN_PACKAGING_RUN_LINE_FIELDS(TAVRIN_RECORD_MEMBER, PackagingRunLine)

  static PackagingRunLine fromJson(const nlohmann::json& json);
  // product, product_name, quantity, content_per_unit, unit_cost.
  nlohmann::ordered_json toJson() const;
  bool operator==(const PackagingRunLine&) const = default;
};

struct PackagingRun {
  std::int64_t id = 0;  // negative for a run recorded on this device
  std::string runNumber = {};  // "OFFLINE-" + the client key for a run recorded on this device
  std::int64_t sourceWarehouse = 0;
  std::string sourceWarehouseName = {};
  std::int64_t targetWarehouse = 0;
  std::string targetWarehouseName = {};
  std::int64_t sourceProduct = 0;
  std::string sourceProductName = {};
  double sourceUsed = 0;      // packed + lost, in the bulk product's base unit
  double packedQuantity = 0;
  double lossQuantity = 0;
  std::string sourceUsedDisplay = {};
  std::string packedDisplay = {};
  std::string lossDisplay = {};
  double totalCost = 0;
  std::string notes = {};
  std::string performedByName = {};
  std::optional<Timestamp> createdAt = std::nullopt;  // none when empty or unreadable
  std::vector<PackagingRunLine> lines = {};
  bool pendingSync = false;  // only the JSON true reads true

  static PackagingRun fromJson(const nlohmann::json& json);
  // Every key, in the order the server writes them; `created_at` as ISO 8601 text with its zone, or null.
  nlohmann::ordered_json toJson() const;
  bool operator==(const PackagingRun&) const = default;
};

// One read of the packaging history: the runs and whether the server has a further page.
struct PackagingRunList {
  std::vector<PackagingRun> runs = {};
  bool hasMore = false;
  std::int64_t page = 1;
  bool operator==(const PackagingRunList&) const = default;
};

// The run number of the run recorded on this device under `clientKey`.
std::string offlinePackagingRunNumber(const std::string& clientKey);

// The key of one save of the packaging form: the clock in microseconds since the epoch, "-", and a random
// whole number below 2^30.
std::string newPackagingClientKey();

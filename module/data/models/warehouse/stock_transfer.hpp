#pragma once
// A stock transfer between two warehouses and its lines. A transfer is drafted, submitted, approved,
// dispatched (then in transit) and received, or cancelled; the record holds whatever status it is given
// (the server makes the transitions, and the repository applies them to the local copy while offline).
//
// A line counts the product in the source warehouse's unit and in the destination's, with the quantity in
// each and the factor between them, when the two warehouses count the product in different units.
//
// The readers never fail: missing keys, nulls and unreadable numbers or times take their defaults, any
// scalar of a text field reads as its text, and a line that is not an object is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "ui/geometry.hpp"

struct StockTransferItem {
  std::int64_t id = 0;
  std::int64_t transferId = 0;
  std::int64_t productId = 0;
  std::string productName = {};
  std::string productSku = {};
  std::optional<std::int64_t> variantId = {};
  std::optional<std::string> variantName = {};
  std::optional<std::int64_t> sourceUnitId = {};  // the unit the source warehouse counts in
  std::optional<std::string> sourceUnitName = {};
  std::optional<std::string> sourceUnitCode = {};
  std::optional<std::int64_t> destinationUnitId = {};  // the unit the destination warehouse counts in
  std::optional<std::string> destinationUnitName = {};
  std::optional<std::string> destinationUnitCode = {};
  std::optional<double> sourceUnitQuantity = {};
  std::optional<double> destinationUnitQuantity = {};
  double conversionFactor = 1;  // between the two units
  double quantityRequested = 0;
  std::optional<double> quantityDispatched = {};  // none until dispatched
  std::optional<double> quantityReceived = {};    // none until received
  std::string notes = {};

  static StockTransferItem fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  bool operator==(const StockTransferItem&) const = default;
};

struct StockTransfer {
  std::int64_t id = 0;  // negative for a transfer made on this device
  std::string transferNumber = {};
  std::int64_t sourceWarehouseId = 0;
  std::string sourceWarehouseName = {};
  std::int64_t destinationWarehouseId = 0;
  std::string destinationWarehouseName = {};
  std::string status = {};  // "draft", "submitted", "approved", "in_transit", "received" or "cancelled"
  std::optional<std::int64_t> requestedById = {};
  std::optional<std::string> requestedByName = {};
  std::optional<std::int64_t> approvedById = {};
  std::optional<std::string> approvedByName = {};
  std::optional<std::int64_t> receivedById = {};
  std::optional<std::string> receivedByName = {};
  std::optional<Timestamp> expectedDate = {};
  std::optional<Timestamp> dispatchedAt = {};
  std::optional<Timestamp> receivedAt = {};
  std::string notes = {};
  std::string reference = {};  // an outside reference
  std::vector<StockTransferItem> items = {};
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Missing or unreadable creation and change times read as the moment of reading.
  static StockTransfer fromJson(const nlohmann::json& json);
  // Reads back equal through `fromJson`, with its lines.
  nlohmann::ordered_json toJson() const;

  // Each compares the status exactly (lower case).
  bool isDraft() const { return status == "draft"; }
  bool isSubmitted() const { return status == "submitted"; }
  bool isApproved() const { return status == "approved"; }
  bool isInTransit() const { return status == "in_transit"; }
  bool isReceived() const { return status == "received"; }
  bool isCancelled() const { return status == "cancelled"; }
  // The status's colour; grey for a draft and for a status it does not know.
  ui::Color statusColor() const;

  bool operator==(const StockTransfer&) const = default;
};

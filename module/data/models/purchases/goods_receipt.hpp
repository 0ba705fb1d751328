#pragma once
// A delivery of goods into one warehouse, against a purchase order or straight from a supplier, and its
// lines. The server makes receipts, moves the stock and computes their values; the device reads them from
// the server's answers and from the purchase cache's rows (the stored answer with the table's columns
// written over it), and shows them in the receipt list, the receipt's page and the correction form.
//
// Readers are tolerant per field: an identifier may come as a number, a text or a nested object with its
// "id"; numbers as numbers or texts; a missing or unreadable time reads as the moment of reading. Such a
// made-up time is shown, but never written back: `toJson` leaves out a time the answer did not carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/purchases/purchase_line_fields.hpp"
#include "data/models/purchases/vocabularies.hpp"

#define TAVRIN_GOODS_RECEIPT_ITEM_FIELDS(F, R) \
  TAVRIN_PURCHASE_LINE_PRODUCT_FIELDS(F, R, rd::identifier, rd::requiredIdentifier, rd::text, rd::optText) \
  F(R, double, quantityReceived, 0, "quantity_received", rd::number) \
  F(R, double, quantityDamaged, 0, "quantity_damaged", rd::number) \
  F(R, double, quantityRejected, 0, "quantity_rejected", rd::number) \
  F(R, double, quantityAccepted, 0, "quantity_accepted", rd::number) \
  F(R, double, unitCost, 0, "unit_cost", rd::number) \
  F(R, std::optional<double>, sellingPrice, {}, "selling_price", rd::optNumber, Put::ifSet) \
  F(R, std::optional<double>, wholesalePrice, {}, "wholesale_price", rd::optNumber, Put::ifSet) \
  F(R, std::optional<std::string>, qualityNotes, {}, "quality_notes", rd::optText, Put::ifSet) \
  /* "wrong_item", "expired", "quality_issue" or "other" as the receipt form offers them. */ \
  F(R, std::optional<std::string>, rejectReason, {}, "reject_reason", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, batchNumber, {}, "batch_number", rd::optText, Put::ifSet) \
  F(R, std::optional<Timestamp>, manufactureDate, {}, "manufacture_date", rd::time, Put::never) \
  F(R, std::optional<Timestamp>, expiryDate, {}, "expiry_date", rd::time, Put::never) \
  F(R, std::optional<std::int64_t>, stockLocation, {}, "stock_location", rd::identifier, Put::ifSet) \
  F(R, std::optional<std::string>, stockLocationName, {}, "stock_location_name", readStockLocationName, Put::never) \
  /* The pack or unit the quantities are counted in ("received_unit", else "unit_label"). */ \
  F(R, std::string, receivedUnit, {}, "received_unit", readReceivedUnit, Put::never) \
  /* Base units in one received unit. */ \
  F(R, double, unitsPerItem, 1, "units_per_item", rd::optNumber, Put::never) \
  F(R, std::string, productUnitName, {}, "product_unit_name", rd::text, Put::never) \
  F(R, std::string, productUnitSymbol, {}, "product_unit_symbol", rd::text, Put::never) \
  F(R, std::string, productUnitCategory, "quantity", "product_unit_category", rd::optText, Put::never) \
  F(R, std::optional<double>, lineTotal, {}, "line_total", rd::optNumber, Put::never) \
  F(R, double, taxRate, 0, "tax_rate", rd::number, Put::never) \
  F(R, double, taxAmount, 0, "tax_amount", rd::number, Put::never) \
  /* The day each date is written back as: the day as written for a time without a zone, the UTC day of */ \
  /* a time stamp with one. */ \
  F(R, std::optional<Date>, manufactureDay, {}, "manufacture_date", rd::writtenDay, Put::ifSet, &pf::dayText) \
  F(R, std::optional<Date>, expiryDay, {}, "expiry_date", rd::writtenDay, Put::ifSet, &pf::dayText)
struct GoodsReceiptItem {
  TAVRIN_GOODS_RECEIPT_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, GoodsReceiptItem)

  // Never fails: anything but an object is the empty line.
  static GoodsReceiptItem fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // Counted in a pack: a received unit is named and holds other than exactly one base unit.
  bool inPack() const { return !receivedUnit.empty() && unitsPerItem != 1.0; }

  // Id, product, variant, received and accepted quantities, unit cost, selling and wholesale prices.
  bool operator==(const GoodsReceiptItem& other) const;
};

struct GoodsReceipt {
  // Negative for a receipt recorded on this device and not yet accepted by the server.
  std::optional<std::int64_t> id;
  std::string receiptNumber;
  std::optional<std::int64_t> purchaseOrder;
  std::string purchaseOrderNumber;
  std::optional<std::int64_t> supplier;
  std::string supplierName;
  std::int64_t warehouse = 0;
  std::string warehouseName;
  Timestamp receiptDate{};
  GoodsReceiptStatus status = GoodsReceiptStatus::draft;
  // The server's status word when it is none the client knows (see core/utils/status_word.hpp).
  std::string unknownStatus = {};
  std::optional<std::string> deliveryNoteNumber;
  std::optional<std::string> billOfLading;
  std::optional<std::string> carrierName;
  std::optional<std::string> trackingNumber;
  std::optional<double> qualityRating;
  std::optional<std::string> qualityNotes;
  std::optional<std::string> notes;
  std::vector<GoodsReceiptItem> items;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  std::optional<Timestamp> reversedAt;
  std::string reversedByName;
  std::string reversalReason;
  // The receipt that corrected this one, and the one this one corrects.
  std::string replacedByNumber;
  std::string replacesNumber;
  // Why the server refuses a reversal; empty when it allows one, none when it did not say.
  std::optional<std::string> reversalBlocker;
  std::optional<double> subtotal;
  std::optional<double> taxAmount;
  std::optional<double> totalAmount;

  // Whether the answer carried each time (a time it did not carry reads as the moment of reading).
  bool receiptDateSent = false;
  bool createdAtSent = false;
  bool updatedAtSent = false;

  // An object (any other value throws JsonReadError "GoodsReceipt.fromJson: expected a JSON object, got
  // <type>"); a line that cannot be read is left out.
  static GoodsReceipt fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // The server's value of the accepted goods, else the lines' totals (accepted quantity times unit cost
  // for a line without one).
  double acceptedValue() const;
  double acceptedTax() const;
  double acceptedTotal() const;
  // Recorded on this device and not yet accepted by the server (a negative id).
  bool waitingToSync() const { return id && *id < 0; }
  // Not reversed, and the server said that nothing blocks a reversal.
  bool canReverse() const;

  std::string toString() const;

  // Id, number, purchase order, supplier, warehouse, status, receipt date and the number of lines.
  // The status as a screen shows it: its label, or the server's word for one the client does not know.
  std::string statusLabel() const;
  bool operator==(const GoodsReceipt& other) const;
};

// Hashes over the fields each record's equality compares.
std::size_t hashValue(const GoodsReceiptItem& item);
std::size_t hashValue(const GoodsReceipt& receipt);

#pragma once
// What the stock adjustment screen works out before and after its one write: the typed quantity read with
// the business's separators, the quantity sent, which reasons fit the chosen type, the preview, the
// refusals of a submission, the adjustment map, the defaults it picks and how the server's answer ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"

// "add", "subtract" or "set".
enum class AdjustmentType { add, subtract, set };

std::string adjustmentTypeKey(AdjustmentType type);

// An integer unchanged, another number truncated, a text parsed as an integer; none otherwise.
std::optional<std::int64_t> adjustmentAsInt(const nlohmann::json& value);

// Rounded to three decimals; a whole result is sent as an integer (2.0 as 2, 1.23456 as 1.235).
nlohmann::json adjustmentPayloadQuantity(double quantity);

// "both" (or no direction) always fits; otherwise the direction must be `way` when given, else "increase"
// for add and "decrease" for subtract; with set every reason fits.
bool adjustmentReasonFits(const nlohmann::json& reason, AdjustmentType type,
                          std::optional<std::string> way = std::nullopt);
// The reasons that fit the type, in their order.
std::vector<nlohmann::json> fittingAdjustmentReasons(const std::vector<nlohmann::json>& reasons, AdjustmentType type);
// The picker's label: the name, else the code, else "Reason".
std::string adjustmentReasonLabel(const nlohmann::json& reason);

// The stock the adjustment would leave: base + quantity, base − quantity, or the quantity for set; an
// unreadable quantity counts as 0.
double adjustmentPreview(double base, AdjustmentType type, std::optional<double> quantity);

// The on-hand stock the screen shows for the warehouse: the sum of the product's lines there; when it has
// none there, 0 if it has lines elsewhere, else the product's own stock quantity.
double adjustmentWarehouseStock(const std::vector<double>& onHandInWarehouse, bool linesElsewhere,
                                double productStock);

// Nothing readable, negative, or 0 for add and subtract.
bool adjustmentQuantityRefused(std::optional<double> quantity, AdjustmentType type);

// The refusal of a reason of the other direction: The reason "Damage" is only for decreases. Choose
// another reason.
std::string adjustmentReasonMismatchText(const std::string& reasonName, AdjustmentType type);

// The adjustment map with its one line; an empty trimmed note sends "Stock adjustment from product screen"
// for the adjustment and an empty text for the line.
nlohmann::json stockAdjustmentPayload(std::int64_t warehouseId, std::int64_t reasonId, std::int64_t productId,
                                      AdjustmentType type, double quantity, std::string_view note);

// How the answer ends: queued on the device (negative id), applied at once, or waiting for approval.
enum class AdjustmentOutcome { offline, applied, pending };
struct AdjustmentAnswer {
  std::optional<std::int64_t> id;
  AdjustmentOutcome outcome = AdjustmentOutcome::pending;
};
AdjustmentAnswer readAdjustmentAnswer(const nlohmann::json& answer);
// "Stock adjustment saved offline and will sync when online", "Stock updated successfully" or "Stock
// adjustment submitted for approval".
std::string adjustmentOutcomeText(AdjustmentOutcome outcome);

// The defaults chosen after a frame: the warehouse when none is chosen or the chosen one is gone (the
// default warehouse, else the first), the reason when none is chosen or the chosen one no longer fits
// (the first fitting one with an integer id). A field stays none when nothing replaces it.
struct AdjustmentWarehouseChoice {
  std::int64_t id = 0;
  bool isDefault = false;
};
struct AdjustmentDefaults {
  std::optional<std::int64_t> warehouseId;
  std::optional<std::int64_t> reasonId;
};
AdjustmentDefaults adjustmentDefaults(const std::vector<AdjustmentWarehouseChoice>& warehouses,
                                      const std::vector<nlohmann::json>& fittingReasons,
                                      std::optional<std::int64_t> selectedWarehouse,
                                      std::optional<std::int64_t> selectedReason);

/*
 * Turns the choices of a stock adjustment into numbers, texts and one JSON payload, and reads the
 * answer back, in free functions that keep no changing state. Before the write, the reason filter,
 * the default picks and the preview serve the form, then the refusal check guards the payload
 * builder. The builder expects a quantity that passed that check and rounds it to three decimals.
 * After the write, the answer is reduced to an id and an outcome, and the outcome to a message.
 */
#include "screens/products/stock_adjustment_rules.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"

using json = nlohmann::json;

std::string adjustmentTypeKey(AdjustmentType type) {
  switch (type) {
    case AdjustmentType::subtract:
      return "subtract";
    case AdjustmentType::set:
      return "set";
    // Leaves the switch for the shared return below, so a value outside the enum is answered like
    // add.
    case AdjustmentType::add:
      break;
  }
  return "add";
}

std::optional<std::int64_t> adjustmentAsInt(const json& value) { return json_value::integer(value); }

json adjustmentPayloadQuantity(double quantity) {
  // Going through decimal text gives the double nearest to the three-decimal number: 0.1 + 0.2
  // becomes "0.300" and then plain 0.3.
  const double rounded = std::strtod(fmt::format("{:.3f}", quantity).c_str(), nullptr);
  // Below 9.0e15 a whole double is exact and fits the integer; infinity and larger values fail the
  // bound and stay doubles, so the cast cannot overflow.
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 9.0e15) return static_cast<std::int64_t>(rounded);
  return rounded;
}

namespace {

std::string textOf(const json& map, const char* key) { return jsonMemberText(map, key).value_or(""); }

}  // namespace

bool adjustmentReasonFits(const json& reason, AdjustmentType type, std::optional<std::string> way) {
  // The key is checked first because indexing a const JSON object with a missing key is undefined
  // behaviour.
  std::string direction = reason.is_object() && reason.contains("direction") && !reason["direction"].is_null()
                              ? textOf(reason, "direction")
                              : std::string("both");
  if (direction == "both") return true;
  // A `way` from the caller wins over the type. Set leaves it empty, so a "decrease" reason fits
  // set but not add.
  if (!way) {
    if (type == AdjustmentType::add) way = "increase";
    if (type == AdjustmentType::subtract) way = "decrease";
  }
  return !way || direction == *way;
}

std::vector<json> fittingAdjustmentReasons(const std::vector<json>& reasons, AdjustmentType type) {
  std::vector<json> fitting;
  std::copy_if(reasons.begin(), reasons.end(), std::back_inserter(fitting),
               [type](const json& reason) { return adjustmentReasonFits(reason, type); });
  return fitting;
}

std::string adjustmentReasonLabel(const json& reason) {
  if (!reason.is_object()) return "Reason";
  if (auto name = textOf(reason, "name"); !name.empty()) return name;
  if (auto code = textOf(reason, "code"); !code.empty()) return code;
  return "Reason";
}

double adjustmentPreview(double base, AdjustmentType type, std::optional<double> quantity) {
  const double q = quantity.value_or(0);
  switch (type) {
    case AdjustmentType::subtract:
      // The result is not clamped: removing 12 from 10 gives -2, which the screen shows in red.
      return base - q;
    case AdjustmentType::set:
      return q;
    case AdjustmentType::add:
      break;
  }
  return base + q;
}

double adjustmentWarehouseStock(const std::vector<double>& onHandInWarehouse, bool linesElsewhere,
                                double productStock) {
  double sum = 0;
  for (const double onHand : onHandInWarehouse) sum += onHand;
  // Only an empty list falls back to the product's figure; a single line holding 0 still answers
  // 0.
  if (onHandInWarehouse.empty() && !linesElsewhere) return productStock;
  return sum;
}

bool adjustmentQuantityRefused(std::optional<double> quantity, AdjustmentType type) {
  return !quantity || *quantity < 0 || (*quantity == 0 && type != AdjustmentType::set);
}

std::string adjustmentReasonMismatchText(const std::string& reasonName, AdjustmentType type) {
  // Names the direction opposite to the chosen type, so it is meant for add and subtract only; the
  // screen rules out set before calling it.
  return "The reason \"" + reasonName + "\" is only for " +
         (type == AdjustmentType::add ? "decreases" : "increases") + ". Choose another reason.";
}

json stockAdjustmentPayload(std::int64_t warehouseId, std::int64_t reasonId, std::int64_t productId,
                            AdjustmentType type, double quantity, std::string_view note) {
  const std::string trimmed = trimText(note);
  json line = json::object();
  line["product_id"] = productId;
  // The line carries either set_to or quantity_change, not both; removing 5 sends a
  // quantity_change of -5.
  if (type == AdjustmentType::set) {
    line["set_to"] = adjustmentPayloadQuantity(quantity);
  } else {
    line["quantity_change"] = adjustmentPayloadQuantity(type == AdjustmentType::subtract ? -quantity : quantity);
  }
  line["notes"] = trimmed;
  json payload = json::object();
  payload["warehouse_id"] = warehouseId;
  payload["reason_id"] = reasonId;
  payload["notes"] = trimmed.empty() ? std::string("Stock adjustment from product screen") : trimmed;
  payload["items"] = json::array({std::move(line)});
  return payload;
}

AdjustmentAnswer readAdjustmentAnswer(const json& answer) {
  AdjustmentAnswer read;
  if (answer.is_object()) {
    if (auto it = answer.find("id"); it != answer.end()) read.id = adjustmentAsInt(*it);
    if (!read.id) {
      if (auto it = answer.find("adjustment_id"); it != answer.end()) read.id = adjustmentAsInt(*it);
    }
  }
  // A negative id ends the reading before the status is looked at, so no status text can turn a
  // queued adjustment into an applied one.
  if (read.id && *read.id < 0) {
    read.outcome = AdjustmentOutcome::offline;
    return read;
  }
  std::string status = answer.is_object() ? textOf(answer, "status") : std::string();
  std::transform(status.begin(), status.end(), status.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::vector<std::string> applied{"approved", "completed", "complete", "applied", "posted", "executed"};
  // Any other status, an empty one included, keeps the default outcome, pending.
  if (std::find(applied.begin(), applied.end(), status) != applied.end()) read.outcome = AdjustmentOutcome::applied;
  return read;
}

std::string adjustmentOutcomeText(AdjustmentOutcome outcome) {
  switch (outcome) {
    case AdjustmentOutcome::offline:
      return "Stock adjustment saved offline and will sync when online";
    case AdjustmentOutcome::applied:
      return "Stock updated successfully";
    case AdjustmentOutcome::pending:
      break;
  }
  return "Stock adjustment submitted for approval";
}

AdjustmentDefaults adjustmentDefaults(const std::vector<AdjustmentWarehouseChoice>& warehouses,
                                      const std::vector<json>& fittingReasons,
                                      std::optional<std::int64_t> selectedWarehouse,
                                      std::optional<std::int64_t> selectedReason) {
  AdjustmentDefaults defaults;
  const bool warehouseKept =
      selectedWarehouse && std::any_of(warehouses.begin(), warehouses.end(), [&](const AdjustmentWarehouseChoice& w) {
        return w.id == *selectedWarehouse;
      });
  if (!warehouseKept && !warehouses.empty()) {
    const auto preferred = std::find_if(warehouses.begin(), warehouses.end(),
                                        [](const AdjustmentWarehouseChoice& w) { return w.isDefault; });
    defaults.warehouseId = preferred != warehouses.end() ? preferred->id : warehouses.front().id;
  }
  std::optional<std::int64_t> candidate;
  bool reasonKept = false;
  // The whole list is walked because the chosen reason may follow the first candidate: with ids 4
  // and 7 and 7 chosen nothing is replaced, with 9 chosen the answer is 4.
  for (const auto& reason : fittingReasons) {
    const auto id = reason.is_object() && reason.contains("id") ? adjustmentAsInt(reason["id"]) : std::nullopt;
    if (!id) continue;
    if (!candidate) candidate = id;
    if (selectedReason && *id == *selectedReason) reasonKept = true;
  }
  if (!reasonKept && candidate) defaults.reasonId = candidate;
  return defaults;
}

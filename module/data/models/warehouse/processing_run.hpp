#pragma once
// Processing runs (inputs taken out of one warehouse turned into main products and by-products put into a
// warehouse, with waste, extra costs and a weight or volume balance), their lines, the saved processes a
// run can start from, the process types and cost splits, and the body that starts a run.
//
// Readers never fail on odd values:
//  - integer: a JSON integer, or a text holding a whole number; none otherwise (the real 3.0 is none);
//  - number: a JSON number, or a text holding one; 0 otherwise (true, "abc" and objects read 0);
//  - optional number: none when missing, or when the value does not read as a number;
//  - time: none when missing or not an ISO 8601 time stamp;
//  - rows: the object elements of a list, in order; anything but a list is empty;
//  - text: missing or null is the empty text, any other value its text form (12 gives "12").
//
//   const ProcessingRun run = ProcessingRun::fromJson(answer);
//   api.post("/api/warehouse/processing-runs/", start.toJson(clientKey));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// One input, output or waste line of a run.
#define TAVRIN_PROCESSING_RUN_LINE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", processingInteger) \
  F(R, std::string, kind, "main", "kind", processingTextOrWith("main")) /* outputs: "main" or "by_product"; empty reads "main" */ \
  F(R, std::int64_t, product, 0, "product", processingInteger) \
  F(R, std::string, productName, {}, "product_name", processingText) \
  F(R, std::string, productUnit, {}, "product_unit", processingText) /* the product's own unit */ \
  F(R, std::optional<double>, quantity, std::nullopt, "quantity", processingOptNumber) /* in the product's own unit */ \
  F(R, std::optional<std::int64_t>, unit, std::nullopt, "unit", processingOptInteger) /* the unit it was entered in; none: the product's own */ \
  F(R, std::string, unitLabel, {}, "unit_label", processingText) \
  F(R, std::string, display, {}, "display", processingText) /* the server's wording of the amount */ \
  F(R, std::string, expectedDisplay, {}, "expected_display", processingText) /* of an output's expected amount */ \
  F(R, double, unitCost, 0, "unit_cost", processingNumber) /* per unit of the product's own unit */ \
  F(R, double, cost, 0, "cost", processingNumber)
struct ProcessingRunLine {
  TAVRIN_PROCESSING_RUN_LINE_FIELDS(TAVRIN_RECORD_MEMBER, ProcessingRunLine)

  static ProcessingRunLine fromJson(const nlohmann::json& json);
  bool isByProduct() const { return kind == "by_product"; }
  bool operator==(const ProcessingRunLine&) const = default;
};

// The weight or volume balance of a run, all amounts in one unit.
#define TAVRIN_MASS_BALANCE_FIELDS(F, R) \
  F(R, std::string, unit, {}, "unit", processingText) /* "kg", "L", … */ \
  F(R, double, input, 0, "input", processingNumber) \
  F(R, double, output, 0, "output", processingNumber) \
  F(R, double, waste, 0, "waste", processingNumber) \
  F(R, double, processLoss, 0, "process_loss", processingNumber) /* input − output − waste, not below 0 */ \
  F(R, double, yieldPercent, 0, "yield_percent", processingNumber)
struct MassBalance {
  TAVRIN_MASS_BALANCE_FIELDS(TAVRIN_RECORD_MEMBER, MassBalance)

  // None for anything but an object.
  static std::optional<MassBalance> fromJson(const nlohmann::json& json);
  bool operator==(const MassBalance&) const = default;
};

// One run as the server returns it.
#define TAVRIN_PROCESSING_RUN_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", processingInteger) \
  F(R, std::string, runNumber, {}, "run_number", processingText) \
  F(R, std::string, status, {}, "status", processingText) /* "in_progress" or "completed" */ \
  F(R, std::string, statusLabel, {}, "status_label", processingText) \
  F(R, std::string, processName, {}, "process_name", processingText) \
  F(R, std::string, processType, {}, "process_type", processingText) \
  F(R, std::string, processTypeLabel, {}, "process_type_label", processingText) \
  F(R, std::string, costSplit, "quantity", "cost_split", processingTextOrWith("quantity")) /* empty reads "quantity" */ \
  F(R, std::string, sourceWarehouseName, {}, "source_warehouse_name", processingText) \
  F(R, std::int64_t, outputWarehouse, 0, "output_warehouse", processingInteger) \
  F(R, std::string, outputWarehouseName, {}, "output_warehouse_name", processingText) \
  F(R, double, inputCost, 0, "input_cost", processingNumber) \
  F(R, double, extraCost, 0, "extra_cost", processingNumber) \
  F(R, std::string, extraCostNote, {}, "extra_cost_note", processingText) \
  F(R, double, wasteCost, 0, "waste_cost", processingNumber) \
  F(R, std::vector<ProcessingRunLine>, inputs, {}, "inputs", processingRecords<ProcessingRunLine>) \
  F(R, std::vector<ProcessingRunLine>, outputs, {}, "outputs", processingRecords<ProcessingRunLine>) \
  F(R, std::vector<ProcessingRunLine>, waste, {}, "waste", processingRecords<ProcessingRunLine>) \
  F(R, std::optional<MassBalance>, massBalance, std::nullopt, "mass_balance", onValue(MassBalance::fromJson)) \
  F(R, std::optional<Timestamp>, startedAt, std::nullopt, "started_at", processingTime) \
  F(R, std::string, notes, {}, "notes", processingText)
struct ProcessingRun {
  TAVRIN_PROCESSING_RUN_FIELDS(TAVRIN_RECORD_MEMBER, ProcessingRun)

  static ProcessingRun fromJson(const nlohmann::json& json);
  bool inProgress() const { return status == "in_progress"; }
  bool finished() const { return status == "completed"; }
  // The process name; else the inputs' product names, and " → " with the outputs' names when there are any.
  std::string title() const;
  bool operator==(const ProcessingRun&) const = default;
};

// One line of a saved process.
#define TAVRIN_SAVED_PROCESS_LINE_FIELDS(F, R) \
  F(R, std::string, side, {}, "side", processingText) /* "input" or "output" */ \
  F(R, std::string, kind, "main", "kind", processingTextOrWith("main")) \
  F(R, std::int64_t, product, 0, "product", processingInteger) \
  F(R, std::string, productName, {}, "product_name", processingText) \
  F(R, double, quantity, 0, "quantity", processingNumber) /* in `unit` */ \
  F(R, std::optional<std::int64_t>, unit, std::nullopt, "unit", processingOptInteger) /* none: the product's own unit */ \
  F(R, std::string, unitLabel, {}, "unit_label", processingText)
struct SavedProcessLine {
  TAVRIN_SAVED_PROCESS_LINE_FIELDS(TAVRIN_RECORD_MEMBER, SavedProcessLine)

  static SavedProcessLine fromJson(const nlohmann::json& json);
  bool operator==(const SavedProcessLine&) const = default;
};

// A saved processing recipe that a new processing run starts from.
#define TAVRIN_SAVED_PROCESS_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", processingInteger) \
  F(R, std::string, name, {}, "name", processingText) \
  F(R, std::string, processType, {}, "process_type", processingText) \
  F(R, std::string, processTypeLabel, {}, "process_type_label", processingText) \
  F(R, std::string, costSplit, "quantity", "cost_split", processingTextOrWith("quantity")) /* empty reads "quantity" */ \
  F(R, std::optional<std::int64_t>, sourceWarehouse, std::nullopt, "source_warehouse", processingOptInteger) \
  F(R, std::optional<std::int64_t>, outputWarehouse, std::nullopt, "output_warehouse", processingOptInteger) \
  F(R, std::vector<SavedProcessLine>, lines, {}, "lines", processingRecords<SavedProcessLine>) \
  F(R, std::int64_t, runs, 0, "runs", processingInteger) /* runs made from it */
struct SavedProcess {
  TAVRIN_SAVED_PROCESS_FIELDS(TAVRIN_RECORD_MEMBER, SavedProcess)

  static SavedProcess fromJson(const nlohmann::json& json);
  // The lines of the side "input", and of the side "output", in order; other sides are in neither.
  std::vector<SavedProcessLine> inputs() const;
  std::vector<SavedProcessLine> outputs() const;
  bool operator==(const SavedProcess&) const = default;
};

struct ProcessType {
  std::string_view key;
  std::string_view label;
};
// In the order the form offers them; the form starts with drying.
inline constexpr ProcessType kProcessTypes[] = {
    {"drying", "Drying"},
    {"milling", "Milling / grinding"},
    {"sorting", "Sorting / grading"},
    {"cutting", "Cutting / butchery"},
    {"cleaning", "Cleaning / peeling"},
    {"roasting", "Roasting"},
    {"cooking", "Cooking / baking"},
    {"blending", "Mixing / blending"},
    {"fermenting", "Fermenting / brewing"},
    {"pressing", "Pressing / extraction"},
    {"other", "Other"},
};
// The key itself when it is one of the table's, else "other".
std::string_view knownProcessType(std::string_view key);
// The label of a key; "Other" for one outside the table.
std::string_view processTypeLabel(std::string_view key);

struct CostSplit {
  std::string_view key;
  std::string_view label;
};
inline constexpr CostSplit kCostSplits[] = {{"quantity", "By quantity"}, {"value", "By selling value"}};

// One line of a start or finish body.
struct ProcessingLineEntry {
  std::int64_t productId = 0;
  double quantity = 0;  // in the chosen unit
  std::optional<std::int64_t> unitId = std::nullopt;  // none: the product's own unit
  std::string kind = "main";

  // product_id, quantity, unit_id (only when chosen), kind.
  nlohmann::ordered_json toJson() const;
};

// What the processing form starts a run with.
struct ProcessingStart {
  std::optional<std::int64_t> processId = std::nullopt;  // the saved process it starts from
  std::string name = {};
  std::string processType = "drying";
  std::string costSplit = "quantity";
  std::int64_t sourceWarehouseId = 0;
  std::int64_t outputWarehouseId = 0;
  std::vector<ProcessingLineEntry> inputs = {};
  std::vector<ProcessingLineEntry> outputs = {};  // when only started: the expected amounts, 0 allowed
  bool saveAsProcess = false;
  std::string notes = {};
  bool finish = false;  // done at once
  std::vector<ProcessingLineEntry> waste = {};
  double extraCost = 0;
  std::string extraCostNote = {};

  // The body, keys in the server's order: process_id (from a saved process), name and notes trimmed, the
  // lines that have a product (waste lines also an amount above 0), save_as_process (false from a saved
  // process), the client key, and finish with waste, extra_cost and extra_cost_note only when done at once.
  nlohmann::ordered_json toJson(const std::string& clientKey) const;
};

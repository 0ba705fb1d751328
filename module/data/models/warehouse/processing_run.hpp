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

// One input, output or waste line of a run.
struct ProcessingRunLine {
  std::int64_t id = 0;
  std::string kind = "main";  // outputs: "main" or "by_product"; empty reads "main"
  std::int64_t product = 0;
  std::string productName = {};
  std::string productUnit = {};              // the product's own unit
  std::optional<double> quantity = std::nullopt;  // in the product's own unit
  std::optional<std::int64_t> unit = std::nullopt;  // the unit it was entered in; none: the product's own
  std::string unitLabel = {};
  std::string display = {};          // the server's wording of the amount
  std::string expectedDisplay = {};  // of an output's expected amount
  double unitCost = 0;  // per unit of the product's own unit
  double cost = 0;

  static ProcessingRunLine fromJson(const nlohmann::json& json);
  bool isByProduct() const { return kind == "by_product"; }
  bool operator==(const ProcessingRunLine&) const = default;
};

// The weight or volume balance of a run, all amounts in one unit.
struct MassBalance {
  std::string unit = {};  // "kg", "L", …
  double input = 0;
  double output = 0;
  double waste = 0;
  double processLoss = 0;  // input − output − waste, not below 0
  double yieldPercent = 0;

  // None for anything but an object.
  static std::optional<MassBalance> fromJson(const nlohmann::json& json);
  bool operator==(const MassBalance&) const = default;
};

// One run as the server returns it.
struct ProcessingRun {
  std::int64_t id = 0;
  std::string runNumber = {};
  std::string status = {};  // "in_progress" or "completed"
  std::string statusLabel = {};
  std::string processName = {};
  std::string processType = {};
  std::string processTypeLabel = {};
  std::string costSplit = "quantity";  // empty reads "quantity"
  std::string sourceWarehouseName = {};
  std::int64_t outputWarehouse = 0;
  std::string outputWarehouseName = {};
  double inputCost = 0;
  double extraCost = 0;
  std::string extraCostNote = {};
  double wasteCost = 0;
  std::vector<ProcessingRunLine> inputs = {};
  std::vector<ProcessingRunLine> outputs = {};
  std::vector<ProcessingRunLine> waste = {};
  std::optional<MassBalance> massBalance = std::nullopt;
  std::optional<Timestamp> startedAt = std::nullopt;
  std::string notes = {};

  static ProcessingRun fromJson(const nlohmann::json& json);
  bool inProgress() const { return status == "in_progress"; }
  bool finished() const { return status == "completed"; }
  // The process name; else the inputs' product names, and " → " with the outputs' names when there are any.
  std::string title() const;
  bool operator==(const ProcessingRun&) const = default;
};

// One line of a saved process.
struct SavedProcessLine {
  std::string side = {};  // "input" or "output"
  std::string kind = "main";
  std::int64_t product = 0;
  std::string productName = {};
  double quantity = 0;  // in `unit`
  std::optional<std::int64_t> unit = std::nullopt;  // none: the product's own unit
  std::string unitLabel = {};

  static SavedProcessLine fromJson(const nlohmann::json& json);
  bool operator==(const SavedProcessLine&) const = default;
};

// A saved processing recipe that a new processing run starts from.
struct SavedProcess {
  std::int64_t id = 0;
  std::string name = {};
  std::string processType = {};
  std::string processTypeLabel = {};
  std::string costSplit = "quantity";  // empty reads "quantity"
  std::optional<std::int64_t> sourceWarehouse = std::nullopt;
  std::optional<std::int64_t> outputWarehouse = std::nullopt;
  std::vector<SavedProcessLine> lines = {};
  std::int64_t runs = 0;  // runs made from it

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

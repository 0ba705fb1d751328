#pragma once
// What the fixed-asset dialogs decide apart from their views: the code a quick-created category gets, the
// asset form's start values, its field checks and the body of its save, the choices of its drop-downs,
// the amount of an added cost and the cost lines already added, and the disposal's gain or loss preview.
//
//   assetCategoryCode("  Tools! ")          // "tools-"
//   disposalPreview("650", 500).text         // "Gain on sale: MK 150.00"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/expenses/asset_records.hpp"
#include "ui/geometry.hpp"
#include "ui/pickers.hpp"

// The name trimmed and lower-cased, each run of characters other than a to z and 0 to 9 one "-".
std::string assetCategoryCode(std::string_view name);

// ---- the asset form ----

struct AssetFormValues {
  std::string name = {};
  std::string costText = {};
  std::string usefulLifeText = {};
  std::string salvageText = "0";
  std::string location = {};
  std::string notes = {};
  std::optional<std::int64_t> category = {};
  std::optional<Timestamp> purchaseDate = {};  // none: the user has to choose one
  DepreciationMethod method = DepreciationMethod::none;
  AssetStatus status = AssetStatus::active;
  std::string paymentMethod = {};  // the empty text is cash
};

// A new asset's values (dated `now`), or an edited asset's: its cost and salvage with two decimals, its
// useful life in whole years. An asset whose stored date did not read opens without a date.
AssetFormValues assetFormStart(const std::optional<Asset>& asset, Timestamp now);

// The message under each field, empty when it passes.
struct AssetFormErrors {
  std::string name = {};
  std::string category = {};
  std::string date = {};
  std::string cost = {};
  std::string usefulLife = {};
  std::string salvage = {};
  bool ok() const;
  bool operator==(const AssetFormErrors&) const = default;
};

// Booked (`ledgerLocked`): the cost and the date are fixed and not checked, and the salvage is held to the
// stored cost. Straight line checks the useful life (a whole number from 1) and the salvage (an amount from
// 0 up to the cost).
AssetFormErrors assetFormErrors(const AssetFormValues& values, bool ledgerLocked, double lockedCost);

// The body of a save of values that passed. A booked asset's cost and date are left out: the server keeps
// what is in the ledger.
nlohmann::json assetFormBody(const AssetFormValues& values, bool ledgerLocked);

// The active categories by name, valued by id; `kept` (an edited asset's category, or one just created)
// is added when the list lacks it.
std::vector<ui::DropdownOption> assetCategoryOptions(const std::vector<AssetCategory>& categories,
                                                     std::optional<std::pair<std::int64_t, std::string>> kept);
std::vector<ui::DropdownOption> depreciationMethodOptions();
// "Active" and "Under Maintenance", and "Disposed" when that is the current status.
std::vector<ui::DropdownOption> assetStatusOptions(AssetStatus current);
// "Cash" (the empty text), "Bank", "Mobile money", "Card".
std::vector<ui::DropdownOption> assetPaidFromOptions();

// ---- added costs and disposal ----

// "Already added: " and each line's description and formatted amount, joined by ", "; none without lines.
std::optional<std::string> alreadyAddedLine(const std::vector<AssetCostLine>& costs);

struct DisposalPreview {
  bool gain = true;
  double difference = 0;  // the amount received less the book value
  std::string text;
  ui::Color color;
};
// The amount received (0 when the text does not read; commas are not accepted) against the book value. A
// disposal dated before today is judged at today's book value, and says it is an estimate.
DisposalPreview disposalPreview(std::string_view amountText, double bookValue, bool pastDate = false);

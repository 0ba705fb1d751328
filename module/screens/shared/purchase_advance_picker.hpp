#pragma once
// The picker of drawer cash set aside for purchases: the approved advances that still hold money, read
// from the server when the picker opens, one of which the user chooses.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "async/task.hpp"
#include "ui/ui.hpp"

struct PurchaseAdvanceOption {
  std::int64_t id = 0;
  std::string label;  // the title its line showed

  bool operator==(const PurchaseAdvanceOption&) const = default;
};

// The line of one advance: "<reason> · <balance> left", under "<date> · <session number>".
std::string purchaseAdvanceTitle(const nlohmann::json& advance);
std::string purchaseAdvanceSubtitle(const nlohmann::json& advance);

// Shows "Choose drawer cash" over the advances of GET purchase-advances (for `returnSessionId` when
// given); none when cancelled.
async::Task<std::optional<PurchaseAdvanceOption>> pickPurchaseAdvance(
    ui::BuildContext& context, std::optional<std::int64_t> returnSessionId = std::nullopt);

#pragma once
// The sheet in which a register is created or edited: its name, branch, stock warehouse, counter note,
// device, receipt prefix, opening float and whether it is active; with the e-invoicing integration on,
// its fiscal link read-only and the way to the details page for everything fiscal. A successful save calls
// `onSaved` and closes the sheet with the success message as its result.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

struct RegisterFormSheetProps {
  std::optional<Register> value = {};
  std::function<void()> onSaved = {};
};

// The branch and warehouse rules of the sheet, apart from the screen.
namespace register_form {

// The store's trimmed name, else code, else identifier; empty when no store has the identifier.
std::string branchLegacyValue(const std::vector<StoreLocation>& stores, std::optional<std::int64_t> storeId);
const StoreLocation* findStoreByLegacyValue(const std::vector<StoreLocation>& stores, const std::string& storeName);
std::vector<ui::DropdownOption> branchOptions(const std::vector<StoreLocation>& stores, std::optional<std::int64_t> branch,
                                              const std::optional<Register>& value, const std::string& storeName);
bool warehouseFits(const WarehouseListItem& warehouse, std::optional<std::int64_t> branch);
std::vector<ui::DropdownOption> warehouseOptions(const std::vector<WarehouseListItem>& warehouses,
                                                 std::optional<std::int64_t> branch,
                                                 std::optional<std::int64_t> warehouse, const std::optional<Register>& value);

}  // namespace register_form

class RegisterFormSheet final : public ui::ConsumerStatefulViewOf<RegisterFormSheetProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _loadReferenceData();
  void _handleBranchChanged(std::optional<std::int64_t> storeId);
  async::Task<void> _save();
  // Whether the business's integration is on; none when no integration could be loaded (a failed load
  // reads as an empty list), so that a save never turns fiscal selling off on a guess.
  async::Task<std::optional<bool>> _ensureMraEisIntegrationActive();

 private:
  bool editing() const { return props().value && props().value->id.has_value(); }
  void resolveLegacyBranchSelection();
  nlohmann::ordered_json payload(std::optional<bool> integrationActive, const std::vector<StoreLocation>& stores) const;

  ui::TextController name_, code_, location_, storeName_, deviceId_, receiptPrefix_, openingFloat_;
  WriteKey saveKey_{"register"};
  ui::TextController mraSiteId_, mraTerminalId_, mraTerminalLabel_, mraDefaultTaxRate_;
  std::optional<std::int64_t> branch_ = {};
  std::optional<std::int64_t> warehouse_ = {};
  bool active_ = true;
  bool eisEnabled_ = false;
  bool confirmationPending_ = false;
  bool requiresReactivation_ = false;
  bool saving_ = false;
  std::optional<std::string> error_ = {};
  std::string nameError_ = {};
  std::string floatError_ = {};
  std::vector<WarehouseListItem> warehouses_ = {};
};

#pragma once
// The sheet in which a stock transfer between two warehouses is raised: source and destination, an
// optional expected receiving date, lines of the source's stock (each added through a dialog that converts
// between the unit the stock leaves in and the unit the destination will count it in) and notes. Create
// sends it through the warehouse repository, which keeps it on the device as a draft when the server
// cannot be reached. The sheet closes with the message to show when a transfer was made.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// One line to transfer. `quantity` is in the source unit, `baseQuantity` in stock units.
struct TransferLineRecord {
  std::int64_t stockItemId = 0;
  std::int64_t productId = 0;
  std::string productName = {};
  std::string productSku = {};
  std::optional<std::int64_t> variantId = {};
  std::optional<std::string> variantName = {};
  std::optional<std::int64_t> locationId = {};
  std::optional<std::string> locationCode = {};
  std::optional<std::string> batchNumber = {};
  double quantity = 0;
  double baseQuantity = 0;
  std::optional<double> destinationQuantity = {};  // none when no destination unit is resolved
  double conversionFactor = 1;                     // destination units per source unit
  std::string stockUnitLabel = {};
  std::optional<std::int64_t> sourceUnitId = {};
  std::optional<std::string> sourceUnitName = {};
  std::optional<std::string> sourceUnitCode = {};
  std::optional<std::int64_t> destinationUnitId = {};
  std::optional<std::string> destinationUnitName = {};
  std::optional<std::string> destinationUnitCode = {};
  std::string notes = {};
};

// "Transfer 2 box -> 24 pcs (24 pcs deducted) | Location A1".
std::string transferLineSummary(const TransferLineRecord& line);

// `record` added to `lines`: merged into the line of the same product, variant, stock line and units
// (quantities added, the first addition's other values kept), else appended. Refused with the message
// when the stock quantity would exceed `available`. `inDestination` expresses a stock quantity in the
// record's destination unit (none when it has none).
struct TransferLineAddition {
  std::vector<TransferLineRecord> lines;
  std::optional<std::string> refusal;
};
TransferLineAddition addTransferLine(std::vector<TransferLineRecord> lines, TransferLineRecord record, double available,
                                     const std::function<std::optional<double>(double)>& inDestination);

struct CreateTransferDraft {
  std::optional<std::int64_t> fromWarehouseId = {};
  std::optional<std::int64_t> toWarehouseId = {};
  std::optional<Date> expectedOn = {};
  std::vector<TransferLineRecord> lines = {};
  std::string notes = {};
};

// The first check Create refuses with, as its message.
std::optional<std::string> createTransferRefusal(const CreateTransferDraft& draft);
// The creation body; warehouse names from `warehouses` (empty text for one not among them).
nlohmann::json stockTransferCreationPayload(const CreateTransferDraft& draft, const std::vector<WarehouseListItem>& warehouses);

class CreateTransferSheet final : public ui::ConsumerStatefulView {
 public:
  CreateTransferSheet();
  ui::Node build(ui::BuildContext& context) override;

  const CreateTransferDraft& draft() const { return draft_; }
  void _chooseSource(std::optional<std::int64_t> id);
  void _chooseDestination(std::optional<std::int64_t> id);
  async::Task<void> _createTransfer();
  async::Task<void> _addItem();

 private:
  async::Task<void> _pickExpectedDate();
  ui::Node warehouseFields(ui::BuildContext& context, const std::vector<WarehouseListItem>& warehouses);
  ui::Node lineList(ui::BuildContext& context);

  CreateTransferDraft draft_;
  ui::TextController notes_;
  bool creating_ = false;
  // One transfer, one key: created again after an answer that never came, the same transfer goes under it.
  WriteKey createKey_;
};

// Opens the sheet over the page of `context`; when a transfer was made, whether it waits on the device.
async::Task<std::optional<bool>> showCreateTransferSheet(ui::BuildContext& context);

#pragma once
// The pieces of the new request-for-quotation page: one requested line being drafted and its card, the
// section frame, the product picker (a server search a moment after the last key) and the supplier
// multi-select, with the checks and the request body the page sends.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/components/multi_select_dialog.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/repositories/product_repository.hpp"
#include "ui/controls.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

struct RfqLineDraft {
  int key = 0;
  std::optional<std::int64_t> productId;
  std::optional<std::int64_t> variantId;
  std::string productLabel;
  std::string unitLabel = "unit";
  std::vector<ProductVariant> variants;
  ui::TextController quantity{"1"};
  ui::TextController targetCost;
  ui::TextController notes;
  bool targetFromProduct = false;

  explicit RfqLineDraft(int lineKey) : key(lineKey) {}
  // The typed numbers; text that does not read counts as 0 (the fields' checks refuse it before a save).
  double quantityValue() const { return readTypedNumber(quantity.text()).value_or(0); }
  double targetCostValue() const { return readTypedNumber(targetCost.text()).value_or(0); }
  // No product, and blank target cost and notes.
  bool isEmpty() const;
  // The product's id, name, unit and active variants; its cost price as target unless the user typed one.
  void useProduct(const Product& product);
  void clear();
  // The item of the request body.
  nlohmann::json toPayload() const;
};

std::optional<std::string> rfqQuantityError(const std::string& text);
std::optional<std::string> rfqTargetCostError(const std::string& text);

// What stops a save before anything is sent: no supplier first, then no line with a product.
std::optional<std::string> rfqSaveProblem(std::size_t supplierCount, std::size_t linesWithProduct);

struct RfqRequestDraft {
  std::string title = {};
  Date dueDate = {};
  std::vector<std::int64_t> supplierIds = {};
  std::string terms = {};
  std::string notes = {};
  bool shareTargetPrices = false;
};
nlohmann::json buildRfqRequestBody(const RfqRequestDraft& draft, const std::vector<const RfqLineDraft*>& lines);

// The local calendar day `days` after now.
Date rfqLocalDayFromNow(int days);
// "MMM dd, yyyy".
std::string rfqDayText(Date day);

struct RfqSection {
  ui::Key key = {};
  std::string title = {};
  std::string icon = {};
  bool dark = false;
  ui::Node child = {};
  ui::Node trailing = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct RfqLineCard {
  ui::Key key = {};
  RfqLineDraft* line = nullptr;
  bool dark = false;
  // The save asked for the fields' messages.
  bool showErrors = false;
  std::function<void()> onPickProduct = {};
  std::function<void()> onCreateProduct = {};
  std::function<void()> onRemove = {};
  std::function<void()> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

using RfqProductFetch = std::function<async::Task<ProductPage>(std::string query, int page)>;

struct RfqProductPickerDialog {
  RfqProductFetch fetch = {};
  // Called with the chosen product, or none on "Cancel".
  std::function<void(std::optional<Product>)> onClosed = {};
};

class RfqProductPickerDialogView final : public ui::StatefulViewOf<RfqProductPickerDialog> {
 public:
  static constexpr auto kSearchDelay = std::chrono::milliseconds(300);
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> search(std::string query);

 private:
  ui::TextController query_;
  async::Debouncer delay_{kSearchDelay};
  bool loading_ = true;
  std::optional<std::string> failure_;
  std::vector<Product> products_;
  int searchListener_ = -1;
  std::string lastQuery_;
};

// The suppliers whose lower-case name or code holds the trimmed, lower-case query; in their order.
std::vector<SupplierListItem> filterRfqSuppliers(const std::vector<SupplierListItem>& suppliers, const std::string& query);

struct RfqSupplierMultiSelectDialog {
  std::vector<SupplierListItem> suppliers = {};
  OrderedIdSet selected = {};
  // The selection on "Done", none on "Cancel".
  std::function<void(std::optional<OrderedIdSet>)> onClosed = {};
};

class RfqSupplierMultiSelectDialogView final : public ui::StatefulViewOf<RfqSupplierMultiSelectDialog> {
 public:
  void initState() override { _selected = props().selected; }
  ui::Node build(ui::BuildContext& context) override;

 private:
  OrderedIdSet _selected;
  ui::TextController query_;
};

async::Task<std::optional<Product>> showRfqProductPicker(ui::BuildContext& context, RfqProductFetch fetch);
async::Task<std::optional<OrderedIdSet>> showRfqSupplierPicker(ui::BuildContext& context, std::vector<SupplierListItem> suppliers,
                                                               OrderedIdSet selected);

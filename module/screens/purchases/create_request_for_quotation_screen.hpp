#pragma once
// "New Request for Quotation" at "/purchases/rfqs/create": title and the day quotes are due, the invited
// suppliers, the requested lines (picked, created or imported), whether suppliers see the target costs,
// terms and internal notes. Saving creates the request (queued when the server is out of reach) and
// opens its page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/components/multi_select_dialog.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/supplier.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/purchases/rfq_item_import_reading.hpp"
#include "ui/consumer_view.hpp"

class CreateRequestForQuotationScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> load();
  void _addLine();
  void _removeLine(RfqLineDraft* line);
  void _importItems(std::vector<RfqImportedItem> items);
  async::Task<void> _save();

  const std::vector<std::unique_ptr<RfqLineDraft>>& lines() const { return lines_; }
  OrderedIdSet& selectedSuppliers() { return selected_; }
  const std::vector<SupplierListItem>& suppliers() const { return suppliers_; }
  bool loading() const { return loading_; }
  // Lines that have no product and are left out of the request.
  std::size_t linesLeftOut() const;

 private:
  ui::Node form(ui::BuildContext& context, bool dark);
  ui::Node bottomBar(ui::BuildContext& context);
  async::Task<void> pickProduct(RfqLineDraft* line);
  async::Task<void> createProduct(RfqLineDraft* line);
  async::Task<void> pickSuppliers();
  async::Task<void> pickDueDate();
  void goBack();
  bool owns(const RfqLineDraft* line) const;
  void retire(const std::function<bool(const RfqLineDraft&)>& test);

  bool loading_ = true;
  bool saving_ = false;
  bool importing_ = false;
  bool showErrors_ = false;
  bool shareTargetPrices_ = false;
  int nextLineKey_ = 1;
  ui::TextController title_;
  ui::TextController terms_;
  ui::TextController notes_;
  ui::TextController dueShown_;
  Date dueDate_ = rfqLocalDayFromNow(14);
  std::vector<SupplierListItem> suppliers_;
  OrderedIdSet selected_;
  std::vector<std::unique_ptr<RfqLineDraft>> lines_;
  // Lines taken out, kept until the page closes: their fields may still hold their controllers until the
  // next frame.
  std::vector<std::unique_ptr<RfqLineDraft>> retired_;
  // The key of this request's creation: a retry of the same request never makes a second one, and a
  // changed request after an unknown outcome waits until the server's requests of its title show the first.
  WriteKey key_;
};

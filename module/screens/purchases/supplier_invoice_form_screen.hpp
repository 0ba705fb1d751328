#pragma once
// "Record Supplier Invoice" at "/purchases/invoices/create": a supplier's bill recorded against one
// delivery (a purchase order or a goods receipt, from the query's "purchase_order_id" or
// "goods_receipt_id", else chosen from the deliveries that still have value to bill). The server prepares
// a draft of the bill; the user enters the supplier's own figures, which are checked against what is left
// to bill, may attach a scan of the paper bill, and records it. The form holds one key for its bill while
// the bill stays the same, so a press again after a lost answer never records the bill twice; a bill
// changed after an answer was lost is sent only once the supplier's bills, read back by the first one's
// invoice number, show that the first was not recorded. A refused bill, corrected, takes a new key.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/supplier_bill.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct SupplierInvoiceFormProps {
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
  std::optional<std::int64_t> goodsReceiptId = std::nullopt;
};

// A picked scan of the paper bill: read only when the bill is recorded.
struct AttachedBillScan {
  std::string path;
  std::string name;
  std::uintmax_t size = 0;
};

class SupplierInvoiceFormScreen final : public ui::ConsumerStatefulViewOf<SupplierInvoiceFormProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> loadDraft();
  void choose(const BillableDelivery& delivery);
  // Amount before tax plus tax, as typed.
  double total() const;
  supplier_bill::MatchResult check() const;
  async::Task<void> pickDate(bool due);
  async::Task<void> attach();
  async::Task<void> save();

  const std::optional<InvoiceDraft>& draft() const { return draft_; }
  std::optional<std::int64_t> purchaseOrderId() const { return purchaseOrderId_; }
  std::optional<std::int64_t> goodsReceiptId() const { return goodsReceiptId_; }
  Date invoiceDate() const { return invoiceDate_; }
  Date dueDate() const { return dueDate_; }
  int termDays() const { return termDays_; }
  bool saving() const { return saving_; }
  // Dates picked on the screen (tests pick them without the calendar).
  void setInvoiceDate(Date date);
  void setDueDate(Date date);

 private:
  bool validate();
  void leave();
  ui::Node deliveryCard(ui::BuildContext& context, const InvoiceDraft& draft);
  ui::Node form(ui::BuildContext& context, const InvoiceDraft& draft);
  ui::Node bottomBar(ui::BuildContext& context);

  ui::TextController invoiceNumber_;
  ui::TextController reference_;
  ui::TextController subtotal_;
  ui::TextController tax_;
  ui::TextController notes_;
  std::optional<std::int64_t> purchaseOrderId_;
  std::optional<std::int64_t> goodsReceiptId_;
  std::optional<InvoiceDraft> draft_;
  bool loading_ = false;
  bool saving_ = false;
  std::optional<std::string> error_;
  Date invoiceDate_{};
  Date dueDate_{};
  int termDays_ = 30;
  std::optional<AttachedBillScan> attached_;
  WriteKey key_;
  std::string numberError_;
  std::string amountError_;
  std::string taxError_;
};

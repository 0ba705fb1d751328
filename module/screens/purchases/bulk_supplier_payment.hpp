#pragma once
// "Pay multiple documents": one payment to a supplier that settles the open balances of several of its
// goods receipts or supplier bills. The dialog reads the payable documents page by page from the server,
// keeps a selection of one supplier's documents across pages and searches, and posts the payment; it
// needs the server and queues nothing.
//
// The payment carries one idempotency key, kept for every press of "Pay" while the payment stays the same,
// so an attempt whose answer was lost after the server recorded it is not recorded again by the next one.
// An attempt whose outcome is unknown says so (check the payments list) and keeps the dialog open; a
// payment changed after it (another selection, method, reference or date) goes only once the first one's
// documents, read again from the server, show that it was not recorded. A refusal lets the corrected
// payment take a new key; a second press while one runs is ignored.
//
//   if (co_await showBulkSupplierPayment(context(), "invoice")) co_await refreshData();

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "screens/shared/purchase_advance_picker.hpp"
#include "ui/controls.hpp"
#include "ui/view.hpp"

// The documents chosen for the payment, in the order they were ticked, each the row the server sent
// ("id", "number", "balance", "supplier", "supplier_id").
class BulkPaymentSelection {
 public:
  // Bills are paid at most 100 at a time; receipts have no limit.
  static constexpr std::size_t kBillLimit = 100;

  explicit BulkPaymentSelection(std::string kind = "receipt") : kind_(std::move(kind)) {}

  const std::string& kind() const { return kind_; }
  const std::vector<nlohmann::json>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  std::size_t size() const { return rows_.size(); }
  bool holds(std::int64_t id) const;
  // The "supplier_id" of the first document, none while empty.
  std::optional<std::int64_t> supplier() const;
  // The summed balances; one that does not read as a number counts 0.
  double total() const;
  // Whether the row may be ticked or unticked: it is ticked, or it is of the chosen supplier (any while none is
  // chosen) and the bill limit is not reached.
  bool allows(const nlohmann::json& row) const;
  // Ticks or unticks the row; false when the change was refused (another supplier, the bill limit).
  bool set(const nlohmann::json& row, bool ticked);
  void clear() { rows_.clear(); }
  void replace(std::vector<nlohmann::json> rows) { rows_ = std::move(rows); }

 private:
  std::string kind_;
  std::vector<nlohmann::json> rows_;
};

// The body of the payment: kind, items (id and balance as the server sent it, in selection order),
// payment_method, payment_date ("yyyy-MM-dd"), reference_number (trimmed) and, for cash taken from a
// drawer, purchase_advance_id.
nlohmann::json bulkPaymentBody(const BulkPaymentSelection& selection, const std::string& method, Date paymentDate,
                               const std::string& reference, const std::optional<PurchaseAdvanceOption>& drawerCash);

// What the payable documents read back say of an earlier payment (`earlier`, its body) whose outcome was
// unknown: every document it paid still payable with the balance it was paid at, it was not recorded;
// every one gone or lower, it was; anything else leaves it unknown.
WriteOutcome bulkPaymentReadBack(const nlohmann::json& earlier, const std::vector<nlohmann::json>& payableNow);

// Shown when a changed payment was held back by the read back.
inline constexpr const char* kBulkEarlierPaymentRecorded =
    "The earlier payment was recorded before the connection dropped, so the changed payment was not sent. The documents "
    "have been read again.";
inline constexpr const char* kBulkEarlierPaymentUnknown =
    "It is not known yet whether the earlier payment was recorded, so the changed payment was not sent. Pay the same "
    "documents again to retry it, or check the payments list.";

struct BulkSupplierPaymentProps {
  std::string kind = "receipt";
};

// The dialog itself; `showBulkSupplierPayment` opens it.
class BulkSupplierPaymentDialog final : public ui::StatefulViewOf<BulkSupplierPaymentProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  const BulkPaymentSelection& selection() const { return selection_; }
  bool busy() const { return submitting_ || selectingAll_; }

 private:
  async::Task<void> readPage(int page);
  async::Task<void> selectAllReceipts(std::int64_t supplier);
  async::Task<void> submit();
  // The earlier payment's supplier's payable documents, every page; none when a read fails.
  async::Task<std::optional<std::vector<nlohmann::json>>> readPayable(std::string kind, std::int64_t supplier);
  async::Task<void> pickDrawerCash();
  async::Task<void> pickDate();
  void changeKind(std::string kind);
  ui::Node pageList(ui::BuildContext& context);

  std::string kind_;
  WriteKey key_;
  std::optional<std::int64_t> sentSupplier_;
  ui::TextController search_;
  ui::TextController reference_;
  int page_ = 1;
  int readTicket_ = 0;
  bool reading_ = false;
  bool readFailed_ = false;
  std::vector<nlohmann::json> pageRows_;
  bool hasMore_ = false;
  BulkPaymentSelection selection_;
  Date paymentDate_{};
  std::string method_ = "cash";
  std::optional<PurchaseAdvanceOption> drawerCash_;
  bool submitting_ = false;
  bool selectingAll_ = false;
  std::optional<std::string> error_;
};

// Opens the dialog for "receipt" or "invoice"; true only when the payment was recorded.
async::Task<bool> showBulkSupplierPayment(ui::BuildContext& context, std::string kind);

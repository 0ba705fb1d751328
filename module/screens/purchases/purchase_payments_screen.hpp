#pragma once
// The payments made to suppliers at "/purchases/payments": a method filter handed to the payments' holder,
// which reloads; a supplier, a search and a date range applied on the screen to the payments held; a
// sortable table from 800 px wide, cards below; rows per page 10, 15, 25 or 50 over the payments held, the
// pager loading the holder's next page when the last page is reached and more exist; each payment opening
// the bill it paid; recording a payment, or paying several bills of one supplier at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/purchases/purchasing_list_screen.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

// A column's position is also the index of the table column that bears it.
enum class PaymentSortColumn { paymentNumber, invoiceNumber, supplier, paymentDate, amount, method };
using PaymentSortState = PurchasingSortState<PaymentSortColumn>;

// The payments held, narrowed by the search (payment and bill numbers and the supplier's name, any case),
// the range of days and the supplier, then sorted: texts by character codes, the date by time, the amount
// by value, the method by wire value.
std::vector<PurchasePayment> filterAndSortPayments(const std::vector<PurchasePayment>& payments, const std::string& search,
                                                   const std::optional<ui::DateRange>& range, std::optional<std::int64_t> supplier,
                                                   PaymentSortState sort);

// The method chip: "Method: BANK TRANSFER".
std::string paymentMethodChipLabel(const std::string& method);

// One page of payments as a sortable table; each row and its "View Invoice" open the bill paid.
struct PurchasePaymentsTable {
  ui::Key key = {};
  std::vector<PurchasePayment> rows = {};
  PaymentSortState sort = {PaymentSortColumn::paymentDate, false};
  std::function<void(PaymentSortColumn)> onSort = {};
  std::function<void(const PurchasePayment&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One page of payments as cards, each opening the bill paid.
struct PurchasePaymentsCards {
  ui::Key key = {};
  std::vector<PurchasePayment> rows = {};
  std::function<void(const PurchasePayment&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

class PurchasePaymentsScreen final : public PurchasingListScreen {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> applyFilters() override;
  async::Task<void> clearFilters();
  async::Task<void> refreshData() override;
  void sortBy(PaymentSortColumn column);
  PaymentSortState sort() const { return sort_; }

 protected:
  void onFirstFrame() override;
  void onBackOnline() override;
  async::Task<bool> loadNextPage() override;

 private:
  bool anyFilter() const;
  ui::Node content(ui::BuildContext& context);

  std::string method_ = "all";
  PaymentSortState sort_{PaymentSortColumn::paymentDate, false};
};

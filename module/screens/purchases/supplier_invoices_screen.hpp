#pragma once
// The business's supplier bills at "/purchases/invoices": status and supplier filters handed to the bills'
// holder, which reloads; a search and a date range applied on the screen to the bills held; a sortable
// table from 800 px wide with the paid share and overdue marks, cards below; rows per page 10, 15, 25 or
// 50 over the bills held, the pager loading the holder's next page when the last page is reached and more
// exist; the row actions of each status (paying, disputing, reopening, each confirmed first); and paying
// several bills of one supplier at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/purchases/purchasing_list_screen.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

// A column's position is also the index of the table column that bears it.
enum class InvoiceSortColumn { invoiceNumber, poNumber, supplier, invoiceDate, dueDate, total, paid, status };
using InvoiceSortState = PurchasingSortState<InvoiceSortColumn>;

// The bills held, narrowed by the search (invoice, order and supplier numbers and names, any case) and the
// range of days, then sorted: texts by character codes, dates by time, amounts by value, status by wire value.
std::vector<SupplierInvoice> filterAndSortInvoices(const std::vector<SupplierInvoice>& invoices, const std::string& search,
                                                   const std::optional<ui::DateRange>& range, InvoiceSortState sort);

// Paid over total as a percentage (0 without a total).
double invoicePaidPercent(const SupplierInvoice& invoice);
// The table's line under the amount paid: "40%" while partly paid, none at 0 % or from 100 %.
std::optional<std::string> invoicePaidPercentLine(const SupplierInvoice& invoice);

// A row's buttons: "View Details"; unless paid, "Record Payment" (not on a disputed bill, whose payments
// are paused) and the status change: "Reopen Invoice" → "pending" on a disputed bill, else "Dispute
// Invoice" → "disputed".
enum class InvoiceRowActionKind { view, recordPayment, changeStatus };
struct InvoiceRowAction {
  InvoiceRowActionKind kind = InvoiceRowActionKind::view;
  std::string label;
  std::optional<std::string> target = std::nullopt;
  bool operator==(const InvoiceRowAction&) const = default;
};
std::vector<InvoiceRowAction> supplierInvoiceRowActions(SupplierInvoiceStatus status);

// "mark invoice INV-1 as disputed", "reopen invoice INV-1 for processing", or
// "change invoice INV-1 status to PAID".
std::string supplierInvoiceStatusPhrase(const std::string& invoiceNumber, const std::string& target);

// One page of bills as a sortable table; `onStatusChange` gets the bill and its target status.
struct SupplierInvoicesTable {
  ui::Key key = {};
  std::vector<SupplierInvoice> rows = {};
  InvoiceSortState sort = {InvoiceSortColumn::invoiceDate, false};
  std::function<void(InvoiceSortColumn)> onSort = {};
  std::function<void(const SupplierInvoice&)> onOpen = {};
  std::function<void(const SupplierInvoice&)> onRecordPayment = {};
  std::function<void(const SupplierInvoice&)> onStatusChange = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One page of bills as cards, each opening its bill; no buttons.
struct SupplierInvoicesCards {
  ui::Key key = {};
  std::vector<SupplierInvoice> rows = {};
  std::function<void(const SupplierInvoice&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

class SupplierInvoicesScreen final : public PurchasingListScreen {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> applyFilters() override;
  async::Task<void> clearFilters();
  async::Task<void> refreshData() override;
  // Asks first; a second change while one runs (its question included) is ignored.
  async::Task<void> updateInvoiceStatus(SupplierInvoice invoice, std::string target);
  void sortBy(InvoiceSortColumn column);
  InvoiceSortState sort() const { return sort_; }
  bool changingStatus() const { return changingStatus_; }

 protected:
  void onFirstFrame() override;
  void onBackOnline() override;
  async::Task<bool> loadNextPage() override;

 private:
  async::Task<void> showStatusSheet(SupplierInvoice invoice);
  bool anyFilter() const;
  ui::Node content(ui::BuildContext& context);

  std::string status_ = "all";
  InvoiceSortState sort_{InvoiceSortColumn::invoiceDate, false};
  bool changingStatus_ = false;
  // The keys of the rows' status changes, one per invoice and target status.
  DecisionKeys decisions_ = PurchasesRepository::decisionKeys("supplier_invoice");
};

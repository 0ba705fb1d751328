#pragma once
// The business's sales invoices at "/sales/invoices" (and "/sales/customer-credit", opened on the unpaid
// ones), or one customer's at "/customers/:id/invoices": cards newest first, a search and the status and
// date filters applied to the loaded invoices at once (the server is asked again with "Apply Filters",
// "Clear All", a refresh or a reconnection), further pages as the list nears its end, a failed load shown
// with its retry, and outstanding invoices ticked and settled together in one payment of one customer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "data/models/pos/invoice.hpp"
#include "providers/modules/sales_provider.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

namespace invoices_list {

// Amount due above 0.009 and the status neither cancelled, credit note nor draft.
bool isUnpaid(const Invoice& invoice);
// Whether the invoice may be ticked for a settlement (the right to record payments aside).
bool isSettleable(const Invoice& invoice);
// The loaded invoices the screen shows: by the search (invoice number, customer, order number), the status
// ("unpaid" or a status name) and the range of invoice days, both days included.
std::vector<Invoice> filterInvoices(const std::vector<Invoice>& invoices, const std::string& search,
                                    const std::optional<std::string>& status, const std::optional<ui::DateRange>& range);
// "d/m/yyyy" of the invoice's local day.
std::string dayText(Timestamp at);

}  // namespace invoices_list

struct InvoicesListProps {
  std::optional<std::string> status = {};
  std::optional<std::int64_t> customerId = {};
};

class InvoicesList final : public ui::ConsumerStatefulViewOf<InvoicesListProps> {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  void _loadInvoices();
  void _loadMoreInvoices();
  void _applyFilters();
  void _clearFilters();
  bool _hasActiveFilters() const;
  void _showInvoiceDetails(const Invoice& invoice);
  // The new-invoice action: the invoice dialog, then the list again and the new invoice opened; offered only
  // while there is a dialog to open (`newInvoiceAvailable`).
  void newInvoice();
  bool newInvoiceAvailable();
  async::Task<void> _newInvoice();
  async::Task<void> _settleSelected();

  const std::vector<Invoice>& selection() const { return selection_; }
  bool settling() const { return settling_; }

 private:
  state::StateNotifierProvider<InvoicesNotifier> source() const;
  ui::Node topBar(ui::BuildContext& context);
  ui::Node filterPanel(ui::BuildContext& context);
  ui::Node selectionBar(ui::BuildContext& context);
  ui::Node content(ui::BuildContext& context);
  ui::Node invoiceCard(ui::BuildContext& context, const Invoice& invoice, bool mayPay, bool fiscal);
  ui::Node footer(ui::BuildContext& context);
  void toggle(const Invoice& invoice, bool ticked);
  void pickDates();

  ui::TextController search_;
  std::string searchText_;
  std::optional<std::string> _statusFilter;
  std::optional<ui::DateRange> range_;
  bool showFilters_ = false;
  std::vector<Invoice> selection_;
  bool settling_ = false;
  ServerReturnReload serverReturn_;
};

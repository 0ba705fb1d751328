#pragma once
// The supplier quotations of one request side by side at "/purchases/rfqs/:id/compare": badges naming the
// lowest total, the fastest delivery and the most complete offer, the item-by-item matrix with each item's
// lowest unit price in green, "Show declined" for rejected and expired quotations, and accepting or
// ordering a quotation from the table. The app bar exports the server's comparison workbook.
//
// Accepting asks first and then lets the server decide: the request, its quotations and this comparison
// are read again and show the statuses the server set. A second press of "Accept" or "Order" while one
// runs does nothing; an accept keeps one key per quotation across its retries.

#include <cstdint>
#include <map>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/procurement.hpp"
#include "ui/consumer_view.hpp"

struct RfqQuoteComparisonProps {
  std::int64_t rfqId = 0;
};

class RfqQuoteComparisonScreen final : public ui::ConsumerStatefulViewOf<RfqQuoteComparisonProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _accept(SupplierQuotation quotation);
  async::Task<void> _order(SupplierQuotation quotation);
  void _open(const SupplierQuotation& quotation);
  async::Task<void> _export();
  void _refresh();

  bool showDeclined() const { return showDeclined_; }
  bool busy() const { return busy_; }

 private:
  ui::Node _buildBody(ui::BuildContext& context, const RfqComparison& comparison);
  ui::Node _matrix(ui::BuildContext& context, const RfqComparison& comparison);
  ui::Node actionsOf(const SupplierQuotation& quotation);

  bool showDeclined_ = false;
  bool busy_ = false;
  bool ordering_ = false;
  bool exporting_ = false;
  // One key per quotation's accept (a decision: pressed again, a retry of it), kept until the server took it.
  std::map<std::int64_t, WriteKey> acceptKeys_;
};

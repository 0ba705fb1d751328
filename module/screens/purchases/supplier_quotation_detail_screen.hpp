#pragma once
// One supplier quotation at "/purchases/quotations/:id", as the business sees it: the quotation body and
// every decision taken on it — accept, decline with a reason, ask for a revised quote, message the
// supplier, edit the prices or remove a quotation the business recorded itself, download the request's
// price sheet, view the PDF, turn it into a purchase order and open that order. The quotation is always
// the provider's: each action that succeeds reloads it. A second press on a decision while one runs does
// nothing, and each decision keeps one key across its retries.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/procurement.hpp"
#include "ui/consumer_view.hpp"

struct SupplierQuotationDetailProps {
  std::int64_t id = 0;
};

// The bottom bar's buttons for a quotation, in order: "decline", "accept", "convert" and "open".
std::vector<std::string> quotationBarActions(const SupplierQuotation& quotation);
// The app bar menu's entries: "excel", "revision", "messages", "edit" and "delete".
std::vector<std::string> quotationMenuValues(const SupplierQuotation& quotation);

class SupplierQuotationDetailScreen final : public ui::ConsumerStatefulViewOf<SupplierQuotationDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _select(SupplierQuotation quotation);
  async::Task<void> _reject(SupplierQuotation quotation);
  async::Task<void> _requestRevision(SupplierQuotation quotation);
  async::Task<void> _delete(SupplierQuotation quotation);
  async::Task<void> _edit(SupplierQuotation quotation);
  async::Task<void> _messages(SupplierQuotation quotation);
  async::Task<void> _convert(SupplierQuotation quotation);
  async::Task<void> _download(SupplierQuotation quotation);
  void _refresh(const SupplierQuotation& quotation);

  bool busy() const { return busy_; }

 private:
  // Runs a decision under the busy flag; on success shows `message` and reloads the quotation.
  async::Task<void> _run(SupplierQuotation quotation, std::string action, std::function<async::Task<void>(std::string key)> call,
                         std::string message);
  // `_run` for a dialog that stays open until the decision went through: none once done, else the failure for
  // the dialog to say (after an unknown outcome "It may have been recorded - check the list before trying
  // again", the quotation read again).
  async::Task<std::optional<std::string>> _send(SupplierQuotation quotation, std::string action,
                                                std::function<async::Task<void>(std::string key)> call, std::string message);
  void onMenu(const SupplierQuotation& quotation, const std::string& value);
  ui::Node bottomBar(ui::BuildContext& context, const SupplierQuotation& quotation);

  bool busy_ = false;
  bool converting_ = false;
  // One key per decision until it is answered.
  static std::string decisionKey(const std::string& action);
  DecisionKeys keys_{&SupplierQuotationDetailScreen::decisionKey};
};

#pragma once
// One request for quotation at "/purchases/rfqs/:id": a panel that names the next step by the request's
// status and quotes, the request's cards, and the actions of its life: send, remind, invite more suppliers,
// extend the deadline, close, cancel, record or import quotes, price sheets, the comparison and its
// export, the PDF and the messages.
//
// Sending goes through the purchasing store, which queues it when the server is out of reach (under the
// page's one key for that send); everything else needs the server, so a request made offline offers those
// actions only once it has its server id. A second press of an action while it runs does nothing. After a
// quote is selected the request and its quotes are read again: the statuses shown are the server's.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/procurement.hpp"
#include "data/models/purchases/supplier.hpp"
#include "ui/consumer_view.hpp"

// What the panel at the top of the page says, the first case that fits.
enum class RfqNextStepKind { send, ordered, accepted, waiting, quotes, closed };

struct RfqNextStep {
  RfqNextStepKind kind = RfqNextStepKind::closed;
  std::string title;
  std::string text;
  // The ordered or accepted quotation.
  std::optional<SupplierQuotation> quotation;
  // Invites not answered ("invited" or "no_response"); "Remind" is offered when there are any.
  int notAnswered = 0;
  bool hasQuotations = false;
};
RfqNextStep rfqNextStep(const RequestForQuotation& rfq, const std::vector<SupplierQuotation>& quotations);

struct RfqMenuItem {
  std::string value;
  std::string label;
  bool destructive = false;
};
// The overflow menu's entries for the request, in order.
std::vector<RfqMenuItem> rfqMenuItems(const RequestForQuotation& rfq);

// The day "Extend the deadline" proposes: 3 days after the due date, or after today when there is none or
// it has passed.
Date proposedRfqDeadline(const std::optional<Timestamp>& dueDate, Timestamp now);
// "quote_<number>.xlsx", or for one invite "quote_<number>_<code>.xlsx" (the supplier id without a code).
std::string rfqSheetFileName(const RequestForQuotation& rfq, const RequestForQuotationInvite* invite);
// The active suppliers not invited yet.
std::vector<SupplierListItem> rfqInviteCandidates(const std::vector<SupplierListItem>& suppliers, const RequestForQuotation& rfq);
// The reminder's question for all who have not answered, or for one supplier.
std::string rfqRemindText(const RequestForQuotation& rfq, bool oneSupplier);

struct RequestForQuotationDetailProps {
  std::int64_t rfqId = 0;
};

class RequestForQuotationDetailScreen final : public ui::ConsumerStatefulViewOf<RequestForQuotationDetailProps> {
 public:
  static constexpr const char* kNeedsSync = "Available once synced";

  ui::Node build(ui::BuildContext& context) override;

  void _refreshData();
  void _goBack();
  void _compare();
  void _openQuote(const SupplierQuotation& quotation);
  async::Task<void> _sendRfq();
  async::Task<void> _resend(RequestForQuotation rfq, std::vector<std::int64_t> supplierIds = {});
  async::Task<void> _selectQuotation(SupplierQuotation quotation);
  async::Task<void> _rejectQuotation(SupplierQuotation quotation);
  async::Task<void> _convertToPurchaseOrder(SupplierQuotation quotation);
  async::Task<void> _openMessages(RequestForQuotation rfq, std::optional<std::int64_t> supplierId = std::nullopt);
  async::Task<void> _downloadSheet(RequestForQuotation rfq, std::optional<RequestForQuotationInvite> invite = std::nullopt);
  async::Task<void> _onMenu(std::string value, RequestForQuotation rfq);
  async::Task<void> _inviteMore(RequestForQuotation rfq);
  async::Task<void> _extendDeadline(RequestForQuotation rfq);
  async::Task<void> _close(RequestForQuotation rfq);
  async::Task<void> _cancel(RequestForQuotation rfq);
  async::Task<void> _recordQuote(RequestForQuotation rfq, std::optional<std::int64_t> supplierId);
  async::Task<void> _importSheet(RequestForQuotation rfq, std::optional<std::int64_t> supplierId);

  bool sending() const { return sending_; }
  bool busy() const { return busy_; }
  std::optional<std::int64_t> workingQuotation() const { return workingQuotation_; }

 private:
  // Runs an action that answers the message to show; success reloads the page. Completes with the failure's
  // message (none once done), shown in the page's bar unless a dialog asked for it (the dialog says it).
  async::Task<std::optional<std::string>> _runAction(std::function<async::Task<std::string>()> action, bool inDialog = false);
  // What a quotation's action shows: `done` (after `onDone`) and a reload once it went through, else the
  // failure after `failedPrefix`.
  struct QuotationOutcome {
    std::string done;
    std::string failedPrefix;
    // The decision whose key the call went under, settled by its outcome.
    std::string decision;
  };
  using QuotationCall = std::function<async::Task<void>()>;
  // Runs `call` with the quotation marked as being worked on; its failure as `_runAction`'s.
  async::Task<std::optional<std::string>> _runQuotationAction(std::int64_t id, QuotationCall call, QuotationOutcome outcome,
                                                              bool inDialog = false);
  ui::Node _buildNextStep(ui::BuildContext& context, const RequestForQuotation& rfq, const std::vector<SupplierQuotation>& quotations,
                          bool dark);
  ui::Node menuButton(const RequestForQuotation& rfq);
  ui::Node loaded(ui::BuildContext& context, const RequestForQuotation& rfq, bool dark);

  bool sending_ = false;
  bool busy_ = false;
  std::optional<std::int64_t> workingQuotation_;
  // One key per decision ("send", "select:<quotation>", "reject:<quotation>"), kept across its presses.
  static std::string decisionKey(const std::string& decision);
  DecisionKeys decisions_{&RequestForQuotationDetailScreen::decisionKey};
};

#pragma once
// The supplier's side of requests for quotation in the portal: the "RFQs" section (the invitations with
// their derived state, then the quotes sent and what the business decided), the page of one request
// (where it stands, the next step and every action the supplier has on it) and the page of one own quote.
//
// Every change made on either page marks the invitations, that request and the quote list stale, so the
// section and the pages follow the server's new state. Acknowledge, decline and withdraw each keep one key
// per action across retries, and a second press while one runs does nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/procurement.hpp"
#include "state/async_value.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

namespace supplier_portal {

// ---- rules the section and both pages share ----

struct InviteState {
  std::string label;
  ui::Color color;
  bool operator==(const InviteState&) const = default;
};
// The invitation's state: the own quote's outcome first, whatever the invitation's status, then declined,
// deadline passed, preparing, quote needed, else the server's request status text ("Closed").
InviteState _inviteState(const SupplierRfqInvite& invite);
// "Mar 05, 2024" for the local calendar date of the stamp; "-" without one.
std::string _date(std::optional<Timestamp> stamp);

// The supplier can still quote, has no quote, and the due day lies before `today`.
bool inviteOverdue(const SupplierRfqInvite& invite, Date today);
// Invitations that can be quoted and have no quote yet.
std::size_t waitingCount(const std::vector<SupplierRfqInvite>& invites);
// The title, else the request's number.
std::string inviteTitle(const SupplierRfqInvite& invite);
// "<number> · <n> item(s) · Reply by <date>[ (overdue)]", then a line "Your quote: <total>" when quoted.
std::string inviteSubtitle(const SupplierRfqInvite& invite, Date today);
// An item's line: "Qty: 2", the target when shared and above 0, the notes; joined by " · ".
std::string itemSubtitle(const RequestForQuotationItem& item, bool shareTargets);

// ---- the request's page ----

enum class _StepState { done, current, todo };
// Declined with no own quote.
bool inviteDeclined(const SupplierRfqInvite& invite);
// The current step counted from 0.
int currentStep(const SupplierRfqInvite& invite);
std::vector<_StepState> stepStates(const SupplierRfqInvite& invite);

enum class NextStepCase {
  ordered, accepted, notSelected, revision, closed, cancelled, deadlinePassed, declined, acknowledged, invited, quoteSent
};
enum class NextAction { quote, messages, acknowledge, decline, withdraw, viewQuote };
struct NextButton {
  NextAction action;
  std::string label;
  enum class Look { filled, outlined, outlinedRed, text } look;
  bool operator==(const NextButton&) const = default;
};
struct NextStep {
  NextStepCase which;
  // None: the theme's primary colour.
  std::optional<ui::Color> color;
  std::string heading;
  std::string text;
  std::vector<NextButton> buttons;
};
NextStep nextStep(const SupplierRfqInvite& invite);

// Marks stale the invitations, that request and the quote list; does not wait for them.
void _refreshPortal(state::Container& container, std::int64_t rfqId);
// "Withdraw your quote?": true only when "Withdraw" was pressed.
async::Task<bool> _confirmWithdraw(ui::BuildContext& context);

// A pill with the label in bold in the colour, on a light tint of it; and the invitation's own.
ui::Node _StatusChip(const std::string& label, ui::Color color, ui::Key key = {});
ui::Node statusChipFor(const SupplierRfqInvite& invite, ui::Key key = {});

// The section body: the invitations (none: a supplier previewed by identifier, which has no invitations
// of its own) over "My quotes".
ui::Node supplierRfqsPage(ui::BuildContext& context, const state::AsyncValue<std::vector<SupplierRfqInvite>>* invites);

}  // namespace supplier_portal

struct SupplierRfqRowsProps {
  std::vector<SupplierRfqInvite> invites;
  bool operator==(const SupplierRfqRowsProps&) const = default;
};
// The invitations in the server's order, under the count of those waiting for a quote.
class SupplierRfqRows final : public ui::StatefulViewOf<SupplierRfqRowsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

struct SupplierMyQuotesProps {
  bool operator==(const SupplierMyQuotesProps&) const = default;
};
class SupplierMyQuotesSection final : public ui::ConsumerViewOf<SupplierMyQuotesProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

struct SupplierRfqDetailProps {
  std::int64_t rfqId = 0;
  std::optional<SupplierRfqInvite> invite = std::nullopt;
  bool operator==(const SupplierRfqDetailProps& other) const { return rfqId == other.rfqId && invite == other.invite; }
};

class SupplierRfqDetailScreen final : public ui::ConsumerStatefulViewOf<SupplierRfqDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  bool busy() const { return busy_; }

  async::Task<void> _acknowledge(SupplierRfqInvite invite);
  async::Task<void> _decline(SupplierRfqInvite invite);
  async::Task<void> _quote(SupplierRfqInvite invite);
  async::Task<void> _withdraw(SupplierRfqInvite invite);
  async::Task<void> _messages(SupplierRfqInvite invite);
  async::Task<void> _openPdf(SupplierRfqInvite invite);
  async::Task<void> _priceSheet(SupplierRfqInvite invite);

 private:
  // Runs one keyed action: busy meanwhile, the portal refreshed and `success` shown after it, its failure
  // shown otherwise. A press while another runs does nothing.
  // Completes with the failure's message (none once done), shown in the page's bar unless a dialog asked for
  // it (the dialog says it).
  async::Task<std::optional<std::string>> _run(std::string action, std::function<async::Task<void>(std::string key)> call,
                                               std::string success, bool inDialog = false);
  ui::Node header(ui::BuildContext& context, const SupplierRfqInvite& invite);
  ui::Node nextStepCard(ui::BuildContext& context, const SupplierRfqInvite& invite);
  ui::Node processCard(ui::BuildContext& context, const SupplierRfqInvite& invite);
  ui::Node details(ui::BuildContext& context, const SupplierRfqInvite& invite);
  void spawnAction(supplier_portal::NextAction action, const SupplierRfqInvite& invite);

  bool busy_ = false;
  friend class SupplierQuoteDetailScreen;
  static std::string actionKey(const std::string& action);
  DecisionKeys keys_{&SupplierRfqDetailScreen::actionKey};
};

struct SupplierQuoteDetailProps {
  std::int64_t quotationId = 0;
  bool operator==(const SupplierQuoteDetailProps&) const = default;
};

class SupplierQuoteDetailScreen final : public ui::ConsumerStatefulViewOf<SupplierQuoteDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  bool busy() const { return busy_; }

  void _refresh(const SupplierQuotation& quote);
  async::Task<void> _revise(SupplierQuotation quote);
  async::Task<void> _withdraw(SupplierQuotation quote);

 private:
  bool busy_ = false;
  // One key per withdrawal, kept across retries of it.
  DecisionKeys keys_{&SupplierRfqDetailScreen::actionKey};
};

// Opens the pages over the current one; complete when they are closed. The quote's page answers whether
// it closed itself after a withdrawal, which the page below then reports (`showQuoteWithdrawn`).
async::Task<void> openSupplierRfq(ui::BuildContext& context, std::int64_t rfqId, std::optional<SupplierRfqInvite> invite);
async::Task<bool> openSupplierQuote(ui::BuildContext& context, std::int64_t quotationId);
void showQuoteWithdrawn(ui::BuildContext& context);

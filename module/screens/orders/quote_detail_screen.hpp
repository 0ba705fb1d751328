#pragma once
// One sales quotation at "/sales/quotations/:id", held as the server's JSON object and read tolerantly: its
// head, customer and validity, its lines (or, for a product offer, the offered products, and once the
// customer's choice became an order, that order's lines), and the actions of its status: send it, send its
// link, record the customer's acceptance or rejection, cancel it, and convert an accepted quotation into an
// order or an invoice with an optional payment taken at once.
//
// A conversion is made once. It goes out under one key from its first attempt to its last replay (kept
// while its answer is unknown, so that a retry is recognised by the server), and while a conversion waits
// in the sync queue the quotation shows "conversion pending" instead of its actions. So it does while one of
// its actions (sent, accepted, rejected, cancelled) waits there: the status the page shows is the one before
// it, and a second action on it would be refused when the queue replays.
// A quotation made on this device and not yet synced offers no action at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

namespace quote_detail {

using json = nlohmann::json;

// The trimmed text form of `key`'s value; empty when missing or null.
std::string text(const json& quotation, const char* key);
// The value of `key`, or of `fallback` when the first is missing (null), as a real: a number as it is,
// anything else its text parsed; 0 when missing or unreadable.
double _num(const json& object, const char* key, const char* fallback = nullptr);
// "is_product_offer" / "requested_online" exactly true.
bool isProductOffer(const json& quotation);
bool requestedOnline(const json& quotation);
// "converted_order" read as a whole number (also from its text).
std::optional<std::int64_t> convertedOrder(const json& quotation);
// "items_data" when it is a non-empty list, else "items" when it is a list, else an empty list.
json linesOf(const json& quotation);

// "Accepted", " via " channel, " — " reference; none when both are empty.
std::optional<std::string> _acceptedResponseDetail(const json& quotation);
// " Rejected", " via " channel, ": " reason; empty when both are empty.
std::string _rejectionDetailSuffix(const json& quotation);
// The message the share sheet sends before the link.
std::string shareMessage(const json& quotation);
// Whether the title bar offers "Send link".
bool offersSendLink(const json& quotation);

// The labels of the action row's buttons for the quotation ("Open customer order" included).
std::vector<std::string> actionLabels(const json& quotation);

// The convert dialog's field rules: the error of a text, or none when it passes.
// A blank text gives "Required"; one that does not read as a number, or a negative one, "Enter a valid amount".
std::optional<std::string> _nonNegativeNumber(const std::string& text);
// The amount paid now: `_nonNegativeNumber`, and no more than the quotation's total.
std::optional<std::string> paidAmountRule(const std::string& text, double total);
// The days until an invoice is due: a whole number of zero or more.
std::optional<std::string> dueDaysRule(const std::string& text);

struct ConvertInput {
  bool toInvoice = false;
  std::string amount = "0";
  std::string paymentMethod = "cash";
  std::string dueDays = "30";
  std::string notes = {};
};
// The errors of the dialog's fields, none when it may be sent.
struct ConvertErrors {
  std::optional<std::string> amount = {}, dueDays = {};
  bool any() const { return amount || dueDays; }
};
ConvertErrors convertErrors(const ConvertInput& input, double total);
// The conversion's body: "order_type", "payment_method", "paid_amount", "notes" and, for an invoice,
// "due_days". Only for an input without errors.
json convertBody(const ConvertInput& input);

}  // namespace quote_detail

struct QuoteDetailProps {
  std::int64_t quotationId = 0;
};

class QuoteDetailScreen final : public ui::ConsumerStatefulViewOf<QuoteDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void initState() override;
  void dispose() override;

  // Reads the quotation again (and whether a conversion or an action of it waits in the sync queue).
  async::Task<void> _load();

  const std::optional<nlohmann::json>& quotation() const { return quotation_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool conversionPending() const { return conversionPending_; }
  bool actionPending() const { return actionPending_; }

 private:
  using Call = std::function<async::Task<nlohmann::json>()>;
  // Runs an action of the action row: busy meanwhile, its result reported, the quotation read again (also
  // after a refusal because it moved on elsewhere, a 409).
  // `answered` is told the call's failure (none on success) as soon as it ends, even when the screen has gone.
  // Completes with the failure's message (none when it went through), said on the page when `sayFailure`.
  async::Task<std::optional<std::string>> _runAction(Call call, std::string success,
                                                     std::function<void(std::exception_ptr)> answered = {}, bool sayFailure = true);
  async::Task<void> _showConvertDialog(bool toInvoice);
  // Sends the convert dialog's body; completes with what the dialog says (none once it may close).
  async::Task<std::optional<std::string>> _convert(bool toInvoice, nlohmann::json body);
  async::Task<void> _showAcceptDialog();
  async::Task<void> _showRejectDialog();
  // The answer of an action sent from its dialog; refused because the quotation moved on elsewhere (a
  // 409), or with an unknown outcome (then failing with "it may have been recorded"), the quotation is read
  // again behind the dialog.
  async::Task<nlohmann::json> _readAgainWhenUnsettled(async::Task<nlohmann::json> call);
  void _onActionDialogResult(const std::optional<nlohmann::json>& result, const std::string& message);
  void _sendLink();
  void start(Call call, std::string success);

  ui::Node body(ui::BuildContext& context, const nlohmann::json& quotation);
  ui::Node header(ui::BuildContext& context, const nlohmann::json& quotation);
  ui::Node actionArea(ui::BuildContext& context, const nlohmann::json& quotation);
  ui::Node lines(ui::BuildContext& context, const nlohmann::json& quotation);
  ui::Node customerSelection(ui::BuildContext& context, std::int64_t orderId);
  ui::Node totals(ui::BuildContext& context, const nlohmann::json& quotation);

  std::optional<nlohmann::json> quotation_;
  bool loading_ = true;
  bool busy_ = false;
  bool conversionPending_ = false;
  bool actionPending_ = false;
  std::optional<std::string> error_;
  int loads_ = 0;  // the newest load stores its answer; an older one that ends later is dropped
  ServerReturnReload serverReturn_;
};

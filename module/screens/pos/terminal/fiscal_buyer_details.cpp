/*
 * Turns the cashier's buyer entries into order metadata by awaiting the register's checks one
 * after another, and draws the panel where those entries are made. Entries are tested locally
 * before the request that needs them, and the first failure ends the coroutine with a message and
 * no metadata. Replies are unwrapped to their data object before a flag in them is read. The panel
 * holds no state: its switches report through callbacks and its fields write to controllers owned
 * elsewhere.
 */
#include "screens/pos/terminal/fiscal_buyer_details.hpp"

#include <cmath>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "screens/pos/terminal/payment_modal.hpp"

namespace {

// An entry of a reply's data counts only when it holds exactly that boolean.
bool holds(const nlohmann::json& data, const char* key, bool value) {
  // A missing key, a null or the string "false" matches neither true nor false, so `holds(data,
  // key, false)` is not the opposite of `holds(data, key, true)`. Callers refuse only on an
  // explicit answer.
  const auto it = data.find(key);
  return it != data.end() && it->is_boolean() && it->get<bool>() == value;
}

FiscalMetadataResult refuse(std::string message) { return FiscalMetadataResult{.metadata = std::nullopt, .message = std::move(message)}; }

// Sets the validating flag for as long as it lives.
class Validating {
 public:
  // Keeps a reference, so the function passed in must outlive this object. In the coroutine it is
  // a by-value parameter, which lives in the coroutine frame across every suspension. An empty
  // function is skipped.
  explicit Validating(const std::function<void(bool)>& report) : report_(report) {
    if (report_) report_(true);
  }
  // Runs on every way out of the scope, including each early `co_return`, so a refusal cannot
  // leave the flag set.
  ~Validating() {
    if (report_) report_(false);
  }
  // A copy would report false a second time, possibly while a request is still running.
  Validating(const Validating&) = delete;
  Validating& operator=(const Validating&) = delete;

 private:
  const std::function<void(bool)>& report_;
};

}  // namespace

// An empty optional stops at the first operand, before it is dereferenced. The metadata builder
// relies on this: past its first test the register exists, though its id may still be none.
bool isFiscalRegister(const std::optional<Register>& activeRegister) {
  return activeRegister && activeRegister->mraEisEnabled && activeRegister->mraEisHasCredentials;
}

// Falls through by type as well as by absence: {"response": {"data": []}, "data": {"a": 1}} gives
// {"a": 1}, because the inner data is an array. The result is always an object, so keys can be
// looked up without another test.
nlohmann::json fiscalReplyData(const nlohmann::json& reply) {
  if (reply.is_object()) {
    const auto response = reply.find("response");
    if (response != reply.end() && response->is_object()) {
      const auto data = response->find("data");
      if (data != response->end() && data->is_object()) return *data;
    }
    const auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) return *data;
  }
  return nlohmann::json::object();
}

// The parameters are taken by value because the coroutine uses them after suspending, when a
// caller's temporaries could be gone.
async::Task<FiscalMetadataResult> buildFiscalMetadata(std::optional<Register> activeRegister, FiscalBuyerEntries entries,
                                                      FiscalChecks checks, std::function<void(bool)> onValidating) {
  // An empty object, not none: the sale goes ahead without fiscal details and no check is
  // requested.
  if (!isFiscalRegister(activeRegister)) co_return FiscalMetadataResult{.metadata = nlohmann::ordered_json::object()};
  nlohmann::ordered_json metadata = nlohmann::ordered_json::object();
  metadata["transaction_type"] = entries.isB2b ? "b2b" : "b2c";

  if (entries.isB2b) {
    const std::string tin = trimText(entries.buyerTin);
    // Tested before the flag is raised, so an incomplete form is refused without a request or a
    // busy signal.
    if (tin.empty()) co_return refuse("Buyer TIN is required for B2B fiscal sales.");
    const std::string name = trimText(entries.buyerName);
    const std::string code = trimText(entries.buyerAuthorizationCode);
    metadata["buyer_tin"] = tin;
    if (!name.empty()) metadata["buyer_name"] = name;
    if (!code.empty()) metadata["buyer_authorization_code"] = code;
    if (!activeRegister->id) co_return refuse("No active fiscal register found for buyer TIN validation.");
    const std::int64_t registerId = *activeRegister->id;
    // Lives to the end of the B2B block, covering both requests. A sale that is also a relief
    // supply therefore reports true, false, true, false.
    Validating validating(onValidating);
    const FiscalChecks::Reply requirement = co_await checks.tinAuthorizationRequirement(registerId, tin);
    if (!requirement) co_return refuse("Buyer TIN could not be checked with MRA.");
    const nlohmann::json data = fiscalReplyData(*requirement);
    if (holds(data, "tinExists", false)) co_return refuse("Buyer TIN was not found by MRA.");
    // Only a missing code is refused here. A code that was typed is checked below even when the
    // reply does not ask for one.
    if (holds(data, "requiresAuthorizationCode", true) && code.empty())
      co_return refuse("This buyer TIN requires an MRA authorization code.");
    if (!code.empty()) {
      const FiscalChecks::Reply validity = co_await checks.authorizationCode(registerId, code);
      if (!validity) co_return refuse("Buyer authorization code could not be validated by MRA.");
      if (holds(fiscalReplyData(*validity), "isValidAuthorizationCode", false))
        co_return refuse("Buyer authorization code is not valid.");
    }
  }

  if (entries.isReliefSupply) {
    const std::string project = trimText(entries.vat5ProjectNumber);
    const std::string certificate = trimText(entries.vat5Certificate);
    // Unreadable text becomes 0 and is refused with the empty case. Writing the test as
    // `!(quantity > 0)` also refuses NaN, which `quantity <= 0` would let through.
    const double quantity = readTypedNumber(entries.vat5Quantity).value_or(0);
    if (project.empty() || certificate.empty() || !(quantity > 0))
      co_return refuse("VAT5 project number, certificate number and quantity are required for relief supply.");
    if (!activeRegister->id) co_return refuse("No active fiscal register found for VAT5 validation.");
    {
      // The inner block ends the busy signal as soon as the check has answered, before the
      // metadata is completed.
      Validating validating(onValidating);
      const FiscalChecks::Reply vat5 = co_await checks.vat5(*activeRegister->id, project, certificate, quantity);
      if (!vat5) co_return refuse("VAT5 certificate could not be validated by MRA.");
    }
    metadata["is_relief_supply"] = true;
    // Stores the parsed number that was sent to the check, not the typed text.
    metadata["vat5_certificate_details"] = {
        {"projectNumber", project}, {"certificateNumber", certificate}, {"quantity", quantity}};
  }
  co_return FiscalMetadataResult{.metadata = std::move(metadata)};
}

namespace {

// In the wide layout three fields need 3 * 210 + 2 * 10 = 650 in one run of the enclosing Wrap;
// with less room they continue on the next run.
ui::Node fiscalTextField(const char* key, ui::TextController* controller, const char* label, const char* hint, bool compact) {
  using namespace ui;
  Node field = TextField{.key = key, .controller = controller, .label = label, .hint = hint};
  if (compact) return field;
  return SizedBox{.width = 210, .child = std::move(field)};
}

}  // namespace

ui::Node FiscalBuyerPanel::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // A name of only spaces counts as blank and shows the fallback; any other name is shown as it
  // stands, untrimmed.
  Nodes children{Row{.gap = 8,
                     .children = {Icon{.name = "verified", .size = 18, .color = theme.colors.primary},
                                  Expanded{.child = Text{.text = "Fiscal sale details", .style = {.size = 14, .weight = 700}}},
                                  Text{.text = trimText(registerName).empty() ? std::string("MRA EIS") : registerName,
                                       .style = {.size = 12, .color = muted}, .maxLines = 1}}}};
  // Captures the local `muted` by reference, so it may only be called during this build. The title
  // doubles as the switch's label.
  auto toggle = [&](const char* key, const char* title, const char* line, bool value, std::function<void(bool)> onChanged) {
    return Row{.gap = 8,
               .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = title, .style = {.size = 13, .weight = 600}},
                                                                  Text{.text = line, .style = {.size = 12, .color = muted}}}}},
                            Switch{.key = key, .value = value, .onChanged = std::move(onChanged), .label = title}}};
  };
  children.push_back(toggle("fiscal-b2b", "Business buyer (B2B)", "Requires internet and buyer TIN.", isB2b, onB2bChanged));
  // Hiding the fields does not clear their controllers, but the metadata builder reads the buyer
  // entries only when B2B is on, so leftover text is not sent.
  if (isB2b) {
    children.push_back(Wrap{.spacing = 10, .runSpacing = 10,
                            .children = {fiscalTextField("fiscal-tin", buyerTin, "Buyer TIN", "", compact),
                                         fiscalTextField("fiscal-buyer-name", buyerName, "Buyer name", "", compact),
                                         fiscalTextField("fiscal-auth-code", buyerAuthorizationCode, "Buyer authorization code",
                                                         "If buyer TIN is protected", compact)}});
  }
  children.push_back(toggle("fiscal-relief", "VAT relief supply", "Validates VAT5 before completing the sale.", isReliefSupply,
                            onReliefSupplyChanged));
  if (isReliefSupply) {
    children.push_back(Wrap{.spacing = 10, .runSpacing = 10,
                            .children = {fiscalTextField("fiscal-vat5-project", vat5ProjectNumber, "VAT5 project number", "", compact),
                                         fiscalTextField("fiscal-vat5-certificate", vat5Certificate, "VAT5 certificate", "", compact),
                                         fiscalTextField("fiscal-vat5-quantity", vat5Quantity, "Certificate quantity", "", compact)}});
    if (validating) children.push_back(LinearProgress{.height = 2});
  }
  return Box{.key = key.empty() ? Key("fiscal-panel") : key,
             .padding = EdgeInsets::all(12),
             .border = Border{.color = theme.dividerColor, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

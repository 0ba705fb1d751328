#pragma once
// The payment methods tab of the business settings page and the page of one payment method.
//
// The tab lists the business's payment methods (as the settings page holds them), makes one the default,
// deletes one after a question, adds one through a dialog, and opens a method's page; under the list sits
// the panel of the payment methods the platform offers. Writes go through `TenantConfigNotifier` under the
// settings page's saving flag. The page edits one saved method (details, where customers can pay with it,
// how the till takes it) and, for the platform's own collection, shows the collection panel.

#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

class SettingsScreen;

// ---- the rules of the forms ----

// A typed amount limit: a blank field is no limit; text that is not a number is refused (`valid` false)
// rather than sent as no limit.
struct TypedLimit {
  bool valid = true;
  std::optional<double> value;
  bool operator==(const TypedLimit&) const = default;
};
TypedLimit readTypedLimit(std::string_view text);
// The field message of a limit that does not read; none for a blank or a number.
std::optional<std::string> limitFieldError(std::string_view text);
// A saved limit as the field shows it: the shortest decimal text with at least one decimal (1000 shows as
// "1000.0"), in the business's number form; empty for none.
std::string limitFieldText(std::optional<double> limit);

// What both payment method forms send of a method: the trimmed name, its type and provider, whether it is
// active and wants a reference, the reference label ("Reference" when left blank) and the two limits. A
// blank limit goes as null where clearing it removes a saved limit, else it is left out.
struct PaymentMethodFields {
  std::string name;
  std::string methodType;
  std::string provider;
  bool active = true;
  bool requiresReference = false;
  std::string referenceLabel;
  std::string minimum;
  std::string maximum;
  bool blankLimitsGoAsNull = false;
};
nlohmann::json paymentMethodBody(const PaymentMethodFields& fields);

// The smallest and largest amount fields side by side, each refusing a text that is not a number.
struct LimitFieldSpec {
  std::string key;
  ui::TextController* controller = nullptr;
  std::string label;
};
ui::Node limitFieldsRow(LimitFieldSpec minimum, LimitFieldSpec maximum);

inline constexpr const char* kChoosePaymentPlace = "Choose where customers can pay with it, or switch it off.";
// Why a method cannot be saved as placed: an active method must be offered at the till, or online
// through a provider that takes online payments. None when it may be saved.
std::optional<std::string> paymentPlacementError(bool active, bool atTill, bool online, std::string_view provider);

// ---- the tab ----

struct PaymentMethodsSettingsProps {
  SettingsScreen* screen = nullptr;
  async::LifetimeToken screenAlive;
};

class PaymentMethodsSettings final : public ui::ConsumerStatefulViewOf<PaymentMethodsSettingsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _showAddPaymentMethodDialog();
  async::Task<void> _showEditPaymentMethodDialog(PaymentMethodConfig method);
  async::Task<void> _setDefaultPaymentMethod(std::int64_t id);
  async::Task<void> _deletePaymentMethod(PaymentMethodConfig method);

 private:
  ui::Node _buildPaymentMethodsSection(ui::BuildContext& context);
  ui::Node _buildPaymentMethodRow(ui::BuildContext& context, const PaymentMethodConfig& method, bool compact);
  // Runs one write of a row under the page's saving flag and the save convention.
  async::Task<void> runMethodWrite(std::function<async::Task<bool>()> write, std::string fallback, std::string success);
  // Reloads the business's payment methods and the page's copy of them.
  async::Task<void> reloadPaymentMethods();
  void openMethodById(std::int64_t id);
  bool pageSaving() const;
};

// ---- a method's page ----

struct PaymentMethodDetailProps {
  PaymentMethodConfig method;
  // The window's message area, for the message of a save that closes the page.
  ui::SnackBarMessenger openerBars;
};

class _PaymentMethodDetailScreen final : public ui::ConsumerStatefulViewOf<PaymentMethodDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _save();

 protected:
  void initState() override;

 private:
  ui::Node _section(ui::BuildContext& context, const std::string& title, ui::Nodes children, const std::string& subtitle = {});
  bool _offered() const;
  bool _canBeOnline() const;
  bool _methodTypeLocked() const;

  ui::FormController form_;
  ui::TextController _name, _referenceLabel, _minimum, _maximum;
  std::string _methodType;
  std::string _provider;
  bool _active = false;
  bool _requiresReference = false;
  bool _atTill = true;
  bool _online = true;
  bool saving_ = false;
  // The save's key, kept for the page's life: the same changes saved again after a lost answer go under it.
  WriteKey saveKey_{"payment-method"};
};

// Opens the page of `method` over the window; completes when it closes, with true after a save.
async::Task<bool> openPaymentMethodPage(ui::BuildContext& opener, PaymentMethodConfig method);

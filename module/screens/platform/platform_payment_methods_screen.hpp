#pragma once
// The platform's own payment methods (the collection channels it offers to businesses): the list of
// cards and the editor that creates one, edits it, switches it on or off and makes it the default. The
// console knows one provider; a saved method of any other provider is shown read-only, with only its
// state to change. Secrets typed into the editor (client secret, disbursement PIN and the two keys) are
// never filled from the server, go out only in the request body, and are cleared when the editor saves or
// closes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "screens/platform/platform_kit.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// "Airtel Money" for "airtel_money"; any other key humanized.
std::string platformProviderLabel(std::string_view provider);
// Whether the provider has credentials, an environment and a callback address: true only for the one
// provider the console knows.
bool platformProviderIsGateway(std::string_view provider);
std::string platformProviderIcon(std::string_view provider);
std::string platformProviderDescription(std::string_view provider);
// The service's public address followed by the provider's callback path; empty for a provider without one.
std::string platformProviderCallbackAddress(std::string_view provider);
// "sandbox" when the saved `safe_config.environment` (any case) is sandbox, uat, test or staging; else
// "production".
std::string platformMethodEnvironment(const nlohmann::json& method);
// The saved `is_active`: false when missing or unreadable.
bool platformMethodActive(const nlohmann::json& method);

// What the editor's form holds.
struct PlatformMethodForm {
  std::string provider = "airtel_money";
  std::string environment = "production";
  bool active = true;
  bool isDefault = false;
  bool offered = false;
  std::string displayName;
  std::string currency = "MWK";
  std::string clientId;
  std::string clientSecret;
  std::string country = "MW";
  std::string instructions;
  std::string disbursementPin;
  std::string encryptionPublicKey;
  std::string callbackPrivateKey;
  std::string fee = "2.50";
};

// The form filled from a saved method; the four secrets are those of `typed`, never the server's.
PlatformMethodForm platformMethodForm(const nlohmann::json& method, const PlatformMethodForm& typed = {});
// The create and update body: texts trimmed, currency and country upper-cased, a secret only when typed.
nlohmann::json platformMethodBody(const PlatformMethodForm& form);

class PlatformPaymentMethodsScreen final : public PlatformPage<ui::ConsumerStatefulView> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  async::Task<void> load() override;

 private:
  async::Task<void> open(std::string location);
  ui::Node card(ui::BuildContext& context, const nlohmann::json& method);

  std::vector<nlohmann::json> methods_;
};

struct PlatformPaymentMethodProps {
  std::optional<std::int64_t> methodId;
};

class PlatformPaymentMethodScreen final : public PlatformPage<ui::ConsumerStatefulViewOf<PlatformPaymentMethodProps>> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void dispose() override;

 private:
  bool isNew() const { return !props().methodId.has_value(); }
  // A saved method of a provider the console does not know: its details read-only.
  bool readOnly() const;
  PlatformMethodForm typed() const;
  void fill(const PlatformMethodForm& form);
  void applyProviderDefaults(const std::string& provider);
  void clearSecrets();
  bool validate();
  async::Task<void> load() override;
  async::Task<void> save();
  async::Task<void> quickAction(bool makeDefault);
  void leave();
  void copyCallback(std::string address);

  ui::Node heading(ui::BuildContext& context);
  ui::Node providerPicker(ui::BuildContext& context);
  ui::Node credentials(ui::BuildContext& context);
  ui::Node callback(ui::BuildContext& context);
  ui::Node field(const char* key, ui::TextController& controller, std::string label, std::string helper = {},
                 bool obscured = false, int lines = 1, bool capitals = false);

  std::string provider_ = "airtel_money";
  std::string environment_ = "production";
  bool active_ = true;
  bool default_ = false;
  bool offered_ = false;
  ui::TextController name_;
  ui::TextController currency_{"MWK"};
  ui::TextController clientId_;
  ui::TextController clientSecret_;
  ui::TextController country_{"MW"};
  ui::TextController instructions_;
  ui::TextController disbursementPin_;
  ui::TextController encryptionKey_;
  ui::TextController callbackKey_;
  ui::TextController fee_{"2.50"};
  std::optional<nlohmann::json> loaded_;
  bool validated_ = false;  // "Required" shows once a save was tried
  // The key of the method added here: pressed again after a lost answer, the same method goes under it.
  WriteKey createKey_{"platform-method"};
};

#pragma once
// The fiscal buyer details of a sale on a register linked to the revenue authority's invoicing service:
// consumer or business buyer, the buyer's TIN, name and authorization code, and a VAT relief supply with
// its VAT5 certificate. Before a sale is handed over the details are checked with the service through
// the register's endpoints; the result is the fiscal metadata that goes with the order.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos_session/register.hpp"
#include "ui/ui.hpp"

// What the cashier entered.
struct FiscalBuyerEntries {
  bool isB2b = false;
  bool isReliefSupply = false;
  std::string buyerTin = {};
  std::string buyerName = {};
  std::string buyerAuthorizationCode = {};
  std::string vat5ProjectNumber = {};
  std::string vat5Certificate = {};
  std::string vat5Quantity = {};
};

// The register's checks; each answers the reply, or none when the check failed.
struct FiscalChecks {
  using Reply = std::optional<nlohmann::json>;
  std::function<async::Task<Reply>(std::int64_t registerId, std::string tin)> tinAuthorizationRequirement = {};
  std::function<async::Task<Reply>(std::int64_t registerId, std::string code)> authorizationCode = {};
  std::function<async::Task<Reply>(std::int64_t registerId, std::string projectNumber, std::string certificateNumber,
                                   double quantity)>
      vat5 = {};
};

// The outcome of building the metadata: the map, or the message that stops the sale.
struct FiscalMetadataResult {
  std::optional<nlohmann::ordered_json> metadata = {};  // none: the sale must not go ahead
  std::string message = {};                       // why not
};

// A register counts as fiscal when it is linked and has its credentials.
bool isFiscalRegister(const std::optional<Register>& activeRegister);

// The data of a check's reply: "response"."data", else "data", else an empty object.
nlohmann::json fiscalReplyData(const nlohmann::json& reply);

// {} off a fiscal register; else the map, keys in their fixed order, after the checks (in the order TIN
// requirement, authorization code, VAT5) passed. `onValidating` hears true before the first request and
// false after the last.
async::Task<FiscalMetadataResult> buildFiscalMetadata(std::optional<Register> activeRegister, FiscalBuyerEntries entries,
                                                      FiscalChecks checks, std::function<void(bool)> onValidating);

// The panel of the payment modal; the fields' texts live in the modal's controllers.
struct FiscalBuyerPanel {
  ui::Key key = {};
  std::string registerName = {};
  bool isB2b = false;
  bool isReliefSupply = false;
  bool validating = false;
  bool compact = false;  // windows narrower than 600: each field takes the full width
  ui::TextController* buyerTin = nullptr;
  ui::TextController* buyerName = nullptr;
  ui::TextController* buyerAuthorizationCode = nullptr;
  ui::TextController* vat5ProjectNumber = nullptr;
  ui::TextController* vat5Certificate = nullptr;
  ui::TextController* vat5Quantity = nullptr;
  std::function<void(bool)> onB2bChanged = {};
  std::function<void(bool)> onReliefSupplyChanged = {};

  ui::Node build(ui::BuildContext& context) const;
};

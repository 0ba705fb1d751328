#pragma once
// The till's receipts: a saved order made into a `Receipt` from what is already loaded (the business, its
// branding and stores, the register and the receipt design), printed apart from the sale, and the
// business data a receipt needs fetched in the background for the next sale.

#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/models/receipts/receipt_design.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/services/printing/print_service.hpp"
#include "providers/tenant_config_provider.hpp"
#include "state/container.hpp"

namespace ui {
class BuildContext;
}

// What a receipt is made from.
struct ReceiptSources {
  std::optional<Tenant> business;
  std::optional<TenantBranding> branding;
  std::optional<std::vector<StoreLocation>> stores;
  std::optional<Register> saleRegister;
  ReceiptDesign design = ReceiptDesign::defaults();
  bool eisIntegrationEnabled = false;  // the business's switch, for sales without a linked register
  std::optional<User> user;
};

namespace terminal_receipts {

// The first text that is not blank, trimmed.
std::optional<std::string> firstText(std::initializer_list<std::optional<std::string>> texts);
// The register's store: by its branch id, else by name (ignoring case and blanks) against the register's
// branch or store name.
const StoreLocation* storeForRegister(const Register* saleRegister, const std::vector<StoreLocation>* stores);
// The full address, else the address lines, city, state and country joined with ", ".
std::optional<std::string> storeAddress(const StoreLocation* store);
// The user's name, else e-mail.
std::optional<std::string> cashierReceiptName(const std::optional<User>& user);

// The receipt of an order with the business texts of `store` (each the first non-blank of the store's, the
// branding's and the business's), the design of `sources`, and the tax breakdown forced on when `fiscal`.
Receipt receiptForStore(const nlohmann::json& order, const ReceiptSources& sources, const StoreLocation* store, bool fiscal,
                        std::optional<std::string> branchName, std::optional<std::string> cashierName);
// The till's receipt: the register's store, fiscal when the register (or else the business) sends to EIS,
// and the signed-in user as cashier.
Receipt buildReceiptFromOrder(const nlohmann::json& order, const ReceiptSources& sources);

// Configuration, branding and stores present, and integrations present and not empty.
bool isCompleteForReceipts(const TenantConfigState& state);

// The sources from the providers as they are now (nothing is awaited).
ReceiptSources currentSources(state::Container& container, std::optional<Register> saleRegister);
// Loads the receipt design (again when it did not come from the server) and what the business
// configuration lacks; failures are logged.
async::Task<void> ensureReceiptConfigLoaded(state::Container& container);
// Starts the logo loading into the print service's cache; when the configuration is not complete, starts
// `ensureReceiptConfigLoaded` in the background.
void prepareForFastPrint(state::Container& container, async::LifetimeToken alive);

// Texts of the till's print outcome.
inline constexpr const char* kReceiptNotPrinted = "Order saved. Receipt not printed";
inline constexpr const char* kReceiptPrintFailed = "Order saved. Receipt printing failed.";
inline constexpr const char* kReprint = "Reprint";

// Prints apart from the caller (after 20 ms, while the screen exists). A print that fails or is cancelled
// shows "Order saved. Receipt not printed" with its reason and a reprint action.
void queueReceiptPrint(PrintContext context, Receipt receipt);

}  // namespace terminal_receipts

#pragma once
// The customer's self-service page inside the portal frame: a heading, then the portal body with its
// section tabs (overview, purchases, invoices, quotations, loyalty, profile) read from the location.
//
// In customer mode the signed-in login's own records come from the current-customer reads; in preview
// mode a staff user who may view customers sees one customer read-only, chosen by "customer_id" from the
// staff customer list. Anyone else ignores that parameter and sees their own record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos/invoice.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/portals/portal_screen.hpp"
#include "providers/modules/customer_provider.hpp"
#include "ui/consumer_view.hpp"

struct Tenant;
struct User;

namespace customer_portal {

enum class Section { overview, purchases, invoices, quotations, loyalty, profile };

using SectionInfo = portal_kit::SectionInfo<Section>;
// The six sections in tab order.
const std::vector<SectionInfo>& sections();

// The first of purchases, invoices, quotations, loyalty and profile whose path begins `path` (without
// its query); otherwise the overview.
Section sectionFromPath(std::string_view path);
// The section's path, with "customer_id" when an identifier is given.
std::string customerSectionRoute(Section section, std::optional<std::int64_t> customerId);

// How the page shows: in customer mode the login's own records; otherwise a preview of the customer
// `previewId` names (none: matched by the user's e-mail).
struct Mode {
  bool customerMode = false;
  std::optional<std::int64_t> previewId = {};
  bool canViewCustomers = false;
  bool operator==(const Mode&) const = default;
};
// Only a user who may view customers previews by identifier; anyone else ignores it.
Mode modeFor(const Tenant* tenant, const User* user, std::optional<std::int64_t> customerId);

// The first customer of that id; otherwise the first whose e-mail matches the user's (trimmed, any case),
// never for an empty user e-mail.
std::optional<CustomerListItem> resolveCustomer(const std::vector<CustomerListItem>& customers,
                                                std::string_view userEmail, std::optional<std::int64_t> customerId);
// The list row of a full record: its name, else its e-mail; insurance when an insurer is named.
CustomerListItem listItemFromCustomer(const Customer& customer);

// Value readers of the server's loosely typed maps.
std::string mapStr(const nlohmann::json& map, std::string_view key, std::string_view fallback = {});
double numValue(const nlohmann::json& value);
// The whole number the key's text holds ("12" or 12); none for anything else ("12.5", "x", absent).
std::optional<std::int64_t> mapInt(const nlohmann::json& map, std::string_view key);
using portal_kit::date;
std::string dateText(const nlohmann::json& value);
using portal_kit::title;
std::vector<nlohmann::json> rowsFrom(const nlohmann::json& value);

// The texts of one order row.
std::string orderTitle(const nlohmann::json& order);
std::string orderSubtitle(const nlohmann::json& order);
double orderTotal(const nlohmann::json& order);

struct PurchaseCounts {
  std::size_t orders = 0;
  double totalValue = 0;  // cancelled orders left out
  std::size_t completed = 0;
  bool operator==(const PurchaseCounts&) const = default;
};
PurchaseCounts purchaseCounts(const std::vector<nlohmann::json>& orders);

struct InvoiceCounts {
  std::size_t invoices = 0;
  double outstanding = 0;  // cancelled invoices and credit notes left out
  std::size_t overdue = 0;
  bool operator==(const InvoiceCounts&) const = default;
};
InvoiceCounts invoiceCounts(const std::vector<Invoice>& invoices);
// "overdue • Due 2024-03-07".
std::string invoiceSubtitle(const Invoice& invoice);
// "+15", "0", "-20".
std::string loyaltyPoints(std::int64_t points);

using portal_kit::countTileWidth;
using portal_kit::profileTileWidth;

}  // namespace customer_portal

struct CustomerPortalScreenProps {
  std::optional<std::int64_t> customerId = {};
  bool operator==(const CustomerPortalScreenProps&) const = default;
};

// The customer portal's records, reads and texts.
struct CustomerPortal {
  using Props = CustomerPortalScreenProps;
  using Record = Customer;
  using Item = CustomerListItem;
  using Mode = customer_portal::Mode;
  using Section = customer_portal::Section;
  using Notifier = customer_provider::CustomersNotifier;
  static const PortalScreenTexts texts;
  static Mode modeFor(const Tenant* tenant, const User* user, const Props& props) {
    return customer_portal::modeFor(tenant, user, props.customerId);
  }
  static bool ownMode(const Mode& mode) { return mode.customerMode; }
  static bool canView(const Mode& mode) { return mode.canViewCustomers; }
  static Section sectionFromPath(std::string_view path) { return customer_portal::sectionFromPath(path); }
  static const state::FutureProvider<std::optional<Customer>>& ownRecord();
  static const state::StateNotifierProvider<Notifier>& list();
  static std::optional<Item> resolve(const customer_provider::CustomersState& list, std::string_view email,
                                     std::optional<std::int64_t> id) {
    return customer_portal::resolveCustomer(list.customers, email, id);
  }
  static Item itemOf(const Record& record) { return customer_portal::listItemFromCustomer(record); }
  static async::Task<void> reloadList(Notifier& notifier);
  // The preview's reads of the customer `id`.
  static void invalidatePreview(state::Container& providers, std::int64_t id);
};

class CustomerPortalScreen final : public PortalScreen<CustomerPortal> {
 private:
  ui::Node body(ui::BuildContext& context, const CustomerListItem& customer, const Customer* record, bool customerMode,
                customer_portal::Section section) override;
  void requestReturn(nlohmann::json order, std::vector<nlohmann::json> lines);
};

#pragma once
// The supplier's self-service page inside the portal frame: a heading, then the portal body with its
// section tabs (overview, orders, RFQs, catalogue, invoices, performance, profile) read from the location.
//
// In supplier mode the signed-in supplier's own records come from the current-supplier reads and "ordered"
// purchase orders can be confirmed or rejected; in preview mode a staff user sees one supplier read-only,
// chosen by "supplier_id" (only with the right to view suppliers) from the staff supplier list, else by
// the user's e-mail. A supplier account ignores that parameter and sees its own portal.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/portals/portal_screen.hpp"
#include "ui/consumer_view.hpp"

struct Tenant;
struct User;

namespace supplier_portal {

enum class Section { overview, orders, rfqs, catalog, invoices, performance, profile };

using SectionInfo = portal_kit::SectionInfo<Section>;
// The seven sections in tab order.
const std::vector<SectionInfo>& sections();
// The tabs a mode shows: every section, without the RFQs in preview mode.
std::vector<SectionInfo> shownSections(bool supplierMode);
// The tab of `section` among those shown; the first when it is not among them.
int selectedTab(Section section, bool supplierMode);

// The first of orders, rfqs, catalog, invoices, performance and profile whose path begins `path` (without
// its query); otherwise the overview.
Section sectionFromPath(std::string_view path);
// The section's path, with "supplier_id" when an identifier is given.
std::string supplierSectionRoute(Section section, std::optional<std::int64_t> supplierId);

struct Mode {
  bool supplierMode = false;
  std::optional<std::int64_t> previewId = {};
  bool canViewSuppliers = false;
  bool operator==(const Mode&) const = default;
};
// A supplier account is in supplier mode whatever the location names; anyone else previews, by the
// identifier only with the right to view suppliers.
Mode modeFor(const Tenant* tenant, const User* user, std::optional<std::int64_t> supplierId);

// The first supplier of that id; otherwise the first whose e-mail matches the user's (trimmed, any case),
// never for an empty user e-mail.
std::optional<SupplierListItem> resolveSupplier(const std::vector<SupplierListItem>& suppliers, std::string_view userEmail,
                                                std::optional<std::int64_t> supplierId);

// The four metric cards of a supplier.
std::vector<TavrinStatCard> metricCards(const SupplierListItem& supplier);
// The profile panel's rows: the list row's, the record's when given, and the detailed ones.
std::vector<portal_kit::InfoRow> profileRows(const SupplierListItem& supplier, const Supplier* record, bool detailed);
// 95 → "95.0%", 92.25 → "92.25%".
std::string percentText(double rate);

// What one order row shows besides its title and amount.
struct OrderRowFace {
  std::string subtitle;       // "Ordered • Expected 2024-03-07"
  std::string confirmedLine;  // "Confirmed by Ann on 2024-03-01"; empty: none
  std::string rejectedLine;   // "Rejected by Ann: Too dear"; empty: none
  bool answerButtons = false;  // "Confirm" and "Reject"
  bool operator==(const OrderRowFace&) const = default;
};
OrderRowFace orderRowFace(const PurchaseOrder& order, bool actionsAllowed);

// The count strips' facts.
std::vector<portal_kit::InfoRow> orderFacts(const std::vector<PurchaseOrder>& orders);
std::vector<portal_kit::InfoRow> catalogFacts(const std::vector<SupplierProduct>& products);
std::vector<portal_kit::InfoRow> invoiceFacts(const std::vector<SupplierInvoice>& invoices, Timestamp now = currentTimestamp());
// "—" with no product; else the mean lead time rounded, "8 days".
std::string averageLeadTime(const std::vector<SupplierProduct>& products);
// The first four entries as title and text.
std::vector<portal_kit::InfoRow> performanceFacts(const nlohmann::ordered_json& figures);

// A product row's title and subtitle.
std::string productTitle(const SupplierProduct& product);
std::string productSubtitle(const SupplierProduct& product);

}  // namespace supplier_portal

struct SupplierPortalScreenProps {
  std::optional<std::int64_t> supplierId = {};
  bool operator==(const SupplierPortalScreenProps&) const = default;
};

// The supplier portal's records, reads and texts.
struct SupplierPortal {
  using Props = SupplierPortalScreenProps;
  using Record = Supplier;
  using Item = SupplierListItem;
  using Mode = supplier_portal::Mode;
  using Section = supplier_portal::Section;
  using Notifier = SuppliersNotifier;
  static const PortalScreenTexts texts;
  static Mode modeFor(const Tenant* tenant, const User* user, const Props& props) {
    return supplier_portal::modeFor(tenant, user, props.supplierId);
  }
  static bool ownMode(const Mode& mode) { return mode.supplierMode; }
  static bool canView(const Mode& mode) { return mode.canViewSuppliers; }
  static Section sectionFromPath(std::string_view path) { return supplier_portal::sectionFromPath(path); }
  static const state::FutureProvider<std::optional<Supplier>>& ownRecord();
  static const state::StateNotifierProvider<Notifier>& list();
  static std::optional<Item> resolve(const SuppliersState& list, std::string_view email, std::optional<std::int64_t> id) {
    return supplier_portal::resolveSupplier(list.suppliers, email, id);
  }
  static Item itemOf(const Record& record) { return SuppliersNotifier::listItemFromSupplier(record); }
  static async::Task<void> reloadList(Notifier& notifier);
  // The preview's reads of the supplier `id`.
  static void invalidatePreview(state::Container& providers, std::int64_t id);
};

class SupplierPortalScreen final : public PortalScreen<SupplierPortal> {
 private:
  ui::Node body(ui::BuildContext& context, const SupplierListItem& supplier, const Supplier* record, bool supplierMode,
                supplier_portal::Section section) override;
  ui::Node orderRows(ui::BuildContext& context, const std::vector<PurchaseOrder>& orders, std::size_t limit, bool actionsAllowed);
  enum class OrderAnswer { confirm, reject };
  // Opens the answer's dialog for the order; when it was sent, reloads the orders and says so.
  async::Task<void> answer(std::int64_t orderId, OrderAnswer kind);

  // An order answer's dialog is open or its call runs: the row buttons do nothing meanwhile.
  bool answering_ = false;
  // The key of each order's answer, kept by the page across its dialogs: the same answer given again after a
  // lost one goes under its key, another waits until the reloaded list shows it.
  std::map<std::int64_t, std::shared_ptr<WriteKey>> answers_;
};

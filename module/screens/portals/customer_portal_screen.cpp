/*
 * Builds the customer portal in two modes: a customer looking at their own account, or staff with
 * the view_customer permission previewing one customer by id. The helpers in the first half turn
 * loosely typed order rows, invoices and loyalty movements into texts, totals and counts without
 * touching any widget. The page body then watches one set of providers per mode, draws the section
 * tabs and fills in the chosen section from those helpers. A return request travels the other way:
 * a row's button opens the sheet, the line ids it gives back are merged into the shared map of
 * requested returns, and the order rows read that map to mark the order and hold back the lines
 * already asked for. The end of the file supplies the texts, the providers and the screen
 * registration.
 */
#include "screens/portals/customer_portal_screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>


#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/whole_numbers.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/models/tenant/tenant.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/portals/customer_quotations.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/portals/portal_shell.hpp"
#include "screens/portals/return_request_sheet.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace customer_portal {

using json = nlohmann::json;

// The order here is the order of the tabs, and the page body turns a tab's index back into a
// section through this same list. The list is built once, on the first call, and lives until the
// program ends, so the returned reference stays valid.
const std::vector<SectionInfo>& sections() {
  static const std::vector<SectionInfo> all{
      {Section::overview, "/customer-portal", "Overview", "dashboard"},
      {Section::purchases, "/customer-portal/purchases", "Purchases", "shopping_bag"},
      {Section::invoices, "/customer-portal/invoices", "Invoices", "receipt_long"},
      {Section::quotations, "/customer-portal/quotations", "Quotations", "request_quote"},
      {Section::loyalty, "/customer-portal/loyalty", "Loyalty", "stars"},
      {Section::profile, "/customer-portal/profile", "Profile", "account_circle"},
  };
  return all;
}

Section sectionFromPath(std::string_view path) { return portal_kit::sectionAt(sections(), path); }

// Without a customer id the link is the customer's own; the page body passes an id only in a
// preview, so that moving between sections keeps showing the same customer.
std::string customerSectionRoute(Section section, std::optional<std::int64_t> customerId) {
  return portal_kit::sectionPath(sections(), section, "customer_id", customerId);
}

// An id in the request counts only for a user who may view customers; for anyone else it is
// dropped and the user's own portal access decides. With id 42 and the permission, previewId is 42
// and customerMode is false. With id 42 and no permission, previewId stays empty and customerMode
// follows canAccessCustomerPortal. The two modes therefore never hold together.
Mode modeFor(const Tenant* tenant, const User* user, std::optional<std::int64_t> customerId) {
  Mode mode;
  mode.canViewCustomers = user != nullptr && user->hasAnyPermission({"view_customer"});
  if (mode.canViewCustomers) mode.previewId = customerId;
  mode.customerMode = !mode.previewId && BusinessHome::canAccessCustomerPortal(tenant, user);
  return mode;
}

std::optional<CustomerListItem> resolveCustomer(const std::vector<CustomerListItem>& customers, std::string_view userEmail,
                                                std::optional<std::int64_t> customerId) {
  return portal_kit::accountFor(customers, userEmail, customerId);
}

// Gives a full record the shape the directory's rows have, so one page body serves both. A
// customer without a name is shown by e-mail, and either an insurer id or an insurer name that is
// not blank counts as insured.
CustomerListItem listItemFromCustomer(const Customer& customer) {
  CustomerListItem item = CustomerListItem::fromCustomer(customer);
  if (item.fullName.empty()) item.fullName = customer.email;
  item.hasInsurance = customer.primaryInsurerId.has_value() ||
                      (customer.insurerName && !trimView(*customer.insurerName).empty());
  return item;
}

// A null value and a blank text both give the fallback. Strings are taken as they are because
// dump() would put quotes around them; other values are dumped, so the number 7 and the text " 7 "
// both come out as "7".
std::string mapStr(const json& map, std::string_view key, std::string_view fallback) {
  const json& value = jsonMember(map, key);
  if (value.is_null()) return std::string(fallback);
  std::string text = trimText(value.is_string() ? value.get<std::string>() : value.dump());
  return text.empty() ? std::string(fallback) : text;
}

// A text counts only when strtod reads it to its very end: "12.5" gives 12.5, while "1,000" stops
// at the comma and gives 0. Blank text, null and values such as true give 0 as well, so sums over
// rows need no check of their own.
double numValue(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return 0;
  const std::string text = trimText(value.is_string() ? value.get<std::string>() : value.dump());
  if (text.empty()) return 0;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' ? number : 0;
}

// Going through mapStr lets an id arrive as a number or as text and still compare equal, which the
// matching of orders and lines with requested returns depends on.
std::optional<std::int64_t> mapInt(const json& map, std::string_view key) { return parseWholeNumber(mapStr(map, key)); }

// Null is answered here with a dash; everything else goes through the ISO parser as text, and what
// date() makes of the parser's result is shown.
std::string dateText(const json& value) {
  if (value.is_null()) return "—";
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  return date(parseIsoTimestamp(text));
}

// Drops elements that are not objects, and gives no rows for a value that is not an array, so the
// code that walks the result can look up members by key. The rows are copies and may be changed by
// the caller.
std::vector<json> rowsFrom(const json& value) {
  std::vector<json> rows;
  if (!value.is_array()) return rows;
  for (const auto& element : value) {
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

// The order number is preferred, then the invoice number; mapStr has trimmed both, so a blank
// order number also moves on to the next choice.
std::string orderTitle(const json& order) {
  std::string text = mapStr(order, "order_number");
  if (text.empty()) text = mapStr(order, "invoice_number");
  return text.empty() ? std::string("Order") : text;
}

// The order date stands in only when created_at is null. With neither, dateText gives "—", which
// is not blank and so still takes its place in front of the status.
std::string orderSubtitle(const json& order) {
  const json& created = jsonMember(order, "created_at");
  const std::string when = dateText(created.is_null() ? jsonMember(order, "order_date") : created);
  std::vector<std::string> parts;
  for (const std::string& part : {when, wordLabel(mapStr(order, "status"))}) {
    if (!trimView(part).empty()) parts.push_back(part);
  }
  // Blank parts were left out above, so the bullet stands only between two real texts and never at
  // either end of the line.
  std::string line;
  for (const auto& part : parts) line += (line.empty() ? "" : " • ") + part;
  return line;
}

// The first key whose value is not null decides, even if it reads as 0: a row with total_amount 0
// and total 50 gives 0, and total is not looked at.
double orderTotal(const json& order) {
  for (const char* key : {"total_amount", "grand_total", "total"}) {
    const json& value = jsonMember(order, key);
    if (!value.is_null()) return numValue(value);
  }
  return 0;
}

// A cancelled order still counts as an order but adds nothing to the value. Orders of 100 paid, 50
// cancelled and 30 pending give 3 orders, a total value of 130 and 1 completed. The status is
// compared in lower case, so "Paid" and "paid" are the same.
PurchaseCounts purchaseCounts(const std::vector<json>& orders) {
  PurchaseCounts counts{.orders = orders.size()};
  for (const auto& order : orders) {
    const std::string status = lowerText(mapStr(order, "status"));
    if (status != "cancelled") counts.totalValue += orderTotal(order);
    if (status == "completed" || status == "paid") ++counts.completed;
  }
  return counts;
}

// Cancelled invoices and credit notes are counted as invoices but owe nothing here. With 80 due on
// an overdue invoice, 20 on a sent one and 40 on a cancelled one, the result is 3 invoices, 100
// outstanding and 1 overdue. Overdue goes by the status alone; the due date is not compared with
// today.
InvoiceCounts invoiceCounts(const std::vector<Invoice>& invoices) {
  InvoiceCounts counts{.invoices = invoices.size()};
  for (const auto& invoice : invoices) {
    if (invoice.status != InvoiceStatus::cancelled && invoice.status != InvoiceStatus::creditNote) {
      counts.outstanding += invoice.amountDue;
    }
    if (invoice.status == InvoiceStatus::overdue) ++counts.overdue;
  }
  return counts;
}

namespace {
// A status outside the known ones falls out of the switch and shows the word kept on the invoice.
// There is no default case, so a compiler that warns about unhandled enum values can point here
// when a status is added.
std::string statusIdentifier(const Invoice& invoice) {
  switch (invoice.status) {
    case InvoiceStatus::draft: return "draft";
    case InvoiceStatus::sent: return "sent";
    case InvoiceStatus::partiallyPaid: return "partiallyPaid";
    case InvoiceStatus::paid: return "paid";
    case InvoiceStatus::overdue: return "overdue";
    case InvoiceStatus::cancelled: return "cancelled";
    case InvoiceStatus::creditNote: return "creditNote";
    case InvoiceStatus::other: break;
  }
  return invoice.statusWord;
}
}  // namespace

std::string invoiceSubtitle(const Invoice& invoice) { return statusIdentifier(invoice) + " • Due " + date(invoice.dueDate); }

// Only gains need a sign added, since to_string already writes the minus: 25 gives "+25", 0 gives
// "0" and -20 gives "-20".
std::string loyaltyPoints(std::int64_t points) { return (points >= 1 ? "+" : "") + std::to_string(points); }

}  // namespace customer_portal

// ---- the page components ----

namespace {

using namespace customer_portal;
using namespace portal_kit;
using json = nlohmann::json;

// Pressing the button only shows this message for four seconds; no payment is started and the
// invoice is left as it is.
void startInvoicePayment(ui::BuildContext& context) {
  ui::showSnackBar(context, {.message = "Online payment is not available yet. Please pay in person or by bank transfer and "
                                        "ask the business to update the invoice.",
                             .duration = std::chrono::seconds(4)});
}

// The line under the customer's name: the e-mail, or the phone number for a customer without one.
std::string subtitleOf(const CustomerListItem& customer) { return customer.email.empty() ? customer.phone : customer.email; }
std::string tierOf(const CustomerListItem& customer) {
  return customer.loyaltyTier.empty() ? std::string("Not assigned") : wordLabel(customer.loyaltyTier);
}

ui::Node loyaltyRow(ui::BuildContext& context, const LoyaltyTransaction& movement) {
  return simpleRow(context, movement.description.empty() ? std::string("Loyalty transaction") : movement.description,
                   date(movement.createdAt), loyaltyPoints(movement.points));
}

// The limit is an upper bound: the overview passes 6, and the loyalty section passes the list's
// own size to show every movement.
ui::Node loyaltyRows(ui::BuildContext& context, const std::vector<LoyaltyTransaction>& movements, std::size_t limit) {
  if (movements.empty()) return emptyText(context, "No loyalty transactions yet.");
  ui::Nodes rows;
  for (std::size_t i = 0; i < movements.size() && i < limit; ++i) rows.push_back(loyaltyRow(context, movements[i]));
  return rowsColumn(std::move(rows));
}

// Rows are limited in the same way as the loyalty rows. The payment button needs both the
// customer's own view and an amount still due, so staff in a preview and settled invoices get
// none.
ui::Node invoiceRows(ui::BuildContext& context, const std::vector<Invoice>& invoices, std::size_t limit, bool customerMode) {
  if (invoices.empty()) return emptyText(context, "No invoices recorded for this customer yet.");
  ui::Nodes rows;
  for (std::size_t i = 0; i < invoices.size() && i < limit; ++i) {
    const Invoice& invoice = invoices[i];
    ui::Nodes buttons;
    if (customerMode && invoice.amountDue > 0) {
      // The Builder gives the button a context of its own, and the press handler keeps a reference
      // to that one for showing the snack bar.
      buttons.push_back(ui::Builder{.builder = [](ui::BuildContext& at) -> ui::Node {
        return compactOutlined("Payment options", [&at] { startInvoicePayment(at); });
      }});
    }
    rows.push_back(simpleRow(context, invoice.invoiceNumber, invoiceSubtitle(invoice), PriceFormatter::format(invoice.amountDue),
                             std::move(buttons), "customer-portal-invoice-" + std::to_string(invoice.id)));
  }
  return rowsColumn(std::move(rows));
}

using ReturnOpener = std::function<void(json order, std::vector<json> lines)>;

// With `onReturn`, an order with item lines offers "Request return" for the lines not yet asked for. An
// order with a return asked (`requested`) says so under its title.
ui::Node orderRows(ui::BuildContext& context, const std::vector<json>& orders, std::size_t limit, ReturnOpener onReturn = {},
                   const customer_provider::RequestedReturns* requested = nullptr) {
  if (orders.empty()) return emptyText(context, "No purchases recorded for this customer yet.");
  ui::Nodes rows;
  for (std::size_t i = 0; i < orders.size() && i < limit; ++i) {
    const json& order = orders[i];
    // The lines are copied out of the order because those already asked for are erased below,
    // while the order itself is handed on whole.
    std::vector<json> lines = rowsFrom(jsonMember(order, "items_data"));
    // Stays null when there is no map, the order has no readable id or nothing was asked for it.
    // Otherwise it points into the requested map and is used only while these rows are being
    // built.
    const std::set<std::int64_t>* asked = nullptr;
    if (const auto id = mapInt(order, "id"); id && requested) {
      if (const auto found = requested->find(*id); found != requested->end()) asked = &found->second;
    }
    ui::Node mark;
    if (asked) {
      std::erase_if(lines, [asked](const json& line) {
        const auto lineId = mapInt(line, "id");
        return lineId && asked->contains(*lineId);
      });
      mark = ui::Row{.key = "customer-portal-return-asked-" + std::to_string(i), .gap = 4,
                     .children = {ui::Icon{.name = "assignment_return", .size = 14, .color = kAmber},
                                  ui::Text{.text = "Return requested - under review", .style = {.size = 12, .weight = 600, .color = kAmber},
                                           .maxLines = 1}}};
    }
    ui::Nodes buttons;
    // Once a return was asked, only lines that can still be given back keep the button.
    if (onReturn && !lines.empty() && (!asked || !returnLines(lines).empty())) {
      // The handler runs long after this loop, so it holds its own copies of the opener, the order
      // and the remaining lines.
      buttons.push_back(compactOutlined("Request return", [onReturn, order, lines] { onReturn(order, lines); },
                                        "customer-portal-return-" + std::to_string(i)));
    }
    rows.push_back(simpleRow(context, orderTitle(order), orderSubtitle(order), PriceFormatter::format(orderTotal(order)),
                             std::move(buttons), {}, std::move(mark)));
  }
  return rowsColumn(std::move(rows));
}

// The ordered JSON type keeps the keys as they were sent, so the four cards are the first four
// entries of the answer; a fifth and later ones are not shown. A plain json object would sort them
// by key and change which four appear.
ui::Node analyticsStrip(ui::BuildContext& context, const nlohmann::ordered_json& analytics) {
  if (!analytics.is_object() || analytics.empty()) {
    return surface(emptyText(context, "Customer analytics will appear once activity is available."));
  }
  std::vector<TavrinStatCard> cards;
  for (auto entry = analytics.begin(); entry != analytics.end() && cards.size() < 4; ++entry) {
    cards.push_back(TavrinStatCard{.label = title(entry.key()),
                                   .value = figureText(entry.value()),
                                   .icon = "insights",
                                   .color = kViolet});
  }
  return TavrinStatsGrid{.key = "customer-portal-analytics", .cards = std::move(cards)};
}

// The first five rows need only the directory entry. Without a full record the list ends there, so
// the profile can still be shown when the record comes back empty.
std::vector<InfoRow> profileRows(const CustomerListItem& customer, const Customer* record) {
  std::vector<InfoRow> rows{{"Phone", customer.phone},
                            {"Email", customer.email},
                            {"Customer type", std::string(customerTypeTable.label(customer.customerType))},
                            {"Status", customer.isActive ? "Active" : "Inactive"},
                            {"Insurance", customer.hasInsurance ? "Linked" : "Not linked"}};
  if (!record) return rows;
  rows.push_back({"Customer since", date(record->createdAt)});
  // Adds a row only for a value that is present and not blank, so no label stands without a text.
  auto optional = [&](const char* label, const std::optional<std::string>& value) {
    if (value && !trimView(*value).empty()) rows.push_back({label, *value});
  };
  optional("Company", record->companyName);
  optional("Tax ID", record->taxId);
  optional("Business registration", record->businessRegistration);
  // The address row depends on the first address line; without it the city or country alone is not
  // shown. Absent parts are skipped in the join: "12 Hill Road", no second line and "Zomba" give
  // "12 Hill Road, Zomba".
  if (record->addressLine1 && !trimView(*record->addressLine1).empty()) {
    std::string address;
    for (const auto* part : {&record->addressLine1, &record->addressLine2, &record->city, &record->state, &record->country}) {
      if (*part && !trimView(**part).empty()) address += (address.empty() ? "" : ", ") + **part;
    }
    rows.push_back({"Address", address});
  }
  // Each channel adds the comma only when another stands before it: e-mail and marketing without
  // SMS give "Email, Marketing".
  std::string channels;
  if (record->emailOptIn) channels += "Email";
  if (record->smsOptIn) channels += std::string(channels.empty() ? "" : ", ") + "SMS";
  if (record->marketingOptIn) channels += std::string(channels.empty() ? "" : ", ") + "Marketing";
  rows.push_back({"Communication", channels});
  return rows;
}

}  // namespace

// ---- the page ----

ui::Node CustomerPortalScreen::body(ui::BuildContext& context, const CustomerListItem& customer, const Customer* ownRecord,
                                    bool customerMode, Section section) {
  using state::AsyncValue;
  namespace cp = customer_provider;
  const std::int64_t id = customer.id;
  // In customer mode the caller must pass ownRecord, which is dereferenced here without a check; a
  // preview may pass null. The customer's record is already loaded, so it is wrapped as finished
  // data and shows no placeholder, while a preview fetches it by id.
  AsyncValue<std::optional<Customer>> record = customerMode ? AsyncValue<std::optional<Customer>>::data(*ownRecord)
                                                            : watch(cp::customerDetailsProvider(id));
  // This and the values below choose between a provider for the logged-in customer, which takes no
  // id, and one keyed by the previewed id. All are watched whichever section is open, so an update
  // to any of them rebuilds the page.
  AsyncValue<nlohmann::ordered_json> analytics =
      customerMode ? watch(cp::currentCustomerAnalyticsProvider) : watch(cp::customerAnalyticsProvider(id));
  AsyncValue<std::vector<json>> orders =
      customerMode ? watch(cp::currentCustomerOrderHistoryProvider) : watch(cp::customerOrderHistoryProvider(id));
  AsyncValue<std::vector<LoyaltyTransaction>> loyalty =
      customerMode ? watch(cp::currentCustomerLoyaltyTransactionsProvider) : watch(cp::customerLoyaltyTransactionsProvider(id));
  AsyncValue<std::vector<Invoice>> invoices =
      customerMode ? watch(cp::currentCustomerInvoicesProvider) : watch(cp::customerInvoicesProvider(id));
  // A preview asks for no quotations and gets an empty, finished list in their place.
  AsyncValue<std::vector<json>> quotations = customerMode ? watch(cp::currentCustomerQuotationsProvider)
                                                          : AsyncValue<std::vector<json>>::data({});
  // The returns this login asked for; a preview shows another customer, whose requests it does not know.
  const cp::RequestedReturns* requested = customerMode ? &watch(cp::requestedReturnsProvider) : nullptr;

  // Preview links keep the customer they show.
  const std::optional<std::int64_t> linkId = customerMode ? std::nullopt : std::optional<std::int64_t>(id);
  // Makes the press handler for a section's link. It looks up the screen's context when pressed
  // instead of holding on to the one used for this build.
  auto linkTo = [this, linkId](Section to) { return [this, to, linkId] { goFromPage(this->context(), customerSectionRoute(to, linkId)); }; };

  // Tabs are added in the order of sections(), so a tab's position is also the section's index
  // there. If no entry matched, the first tab would stay selected.
  std::vector<TavrinTabItem> tabs;
  int selected = 0;
  for (std::size_t i = 0; i < sections().size(); ++i) {
    tabs.push_back({.label = std::string(sections()[i].label), .icon = std::string(sections()[i].icon)});
    if (sections()[i].section == section) selected = static_cast<int>(i);
  }
  ui::Node nav = TavrinTabs{.key = "customer-portal-sections",
                            .selectedIndex = selected,
                            .onChanged =
                                [this, linkId](int index) {
                                  // The index handed back is used directly in sections(), which is
                                  // right only while the tabs are built from that whole list
                                  // without gaps.
                                  goFromPage(this->context(), customerSectionRoute(sections()[static_cast<std::size_t>(index)].section, linkId));
                                },
                            .items = std::move(tabs),
                            .showDescriptions = false};

  ui::Nodes content;
  switch (section) {
    case Section::overview: {
      content.push_back(TavrinStatsGrid{
          .key = "customer-portal-stats",
          .cards = {TavrinStatCard{.label = "Total spend", .value = PriceFormatter::format(customer.totalSpent), .icon = "payments",
                                   .color = kBlue, .caption = "Recorded customer value"},
                    TavrinStatCard{.label = "Loyalty points", .value = std::to_string(customer.loyaltyPoints), .icon = "stars",
                                   .color = kAmber, .caption = "Available balance"},
                    TavrinStatCard{.label = "Loyalty tier", .value = tierOf(customer), .icon = "workspace_premium",
                                   .color = kGreen, .caption = "Customer rewards level"},
                    TavrinStatCard{.label = "Account status", .value = customer.isActive ? "Active" : "Inactive",
                                   .icon = "verified_user", .color = customer.isActive ? kGreen : kRed,
                                   .caption = "Portal relationship state"}}});
      // The panel waits for the full record although only "Customer since" comes from it. The
      // lambdas given to block() here and below may capture locals by reference because block()
      // turns the value into a node at once, before this method returns.
      content.push_back(block(record, 170, [&](const std::optional<Customer>& full) {
        std::vector<InfoRow> rows{{"Phone", customer.phone},
                                  {"Customer type", std::string(customerTypeTable.label(customer.customerType))},
                                  {"Insurance", customer.hasInsurance ? "Linked" : "Not linked"}};
        if (full) rows.push_back({"Customer since", date(full->createdAt)});
        return profilePanel(context, customer.fullName, subtitleOf(customer), rows, "customer-portal-card");
      }));
      // At most eight orders, with an empty opener: the overview marks orders that have a return
      // asked but does not offer the request itself.
      content.push_back(portalSection("Purchase activity", "Recent orders and customer value movement",
                                      textButton("View purchases", linkTo(Section::purchases)),
                                      block(orders, 220, [&](const std::vector<json>& list) {
                                        return orderRows(context, list, 8, {}, requested);
                                      })));
      content.push_back(portalSection("Invoices and balances", "Invoices, payments and outstanding balances",
                                      textButton("View invoices", linkTo(Section::invoices)),
                                      block(invoices, 220, [&](const std::vector<Invoice>& list) {
                                        return invoiceRows(context, list, 6, customerMode);
                                      })));
      // Left out of a preview, where the empty stand-by list would otherwise read as if no
      // quotation had been sent.
      if (customerMode) {
        content.push_back(portalSection(
            "Quotations", "Quotes sent for your review", textButton("View quotations", [this] { goFromPage(this->context(), "/customer-portal/quotations"); }),
            block(quotations, 160, [&](const std::vector<json>& list) -> ui::Node {
              if (list.empty()) return emptyText(context, "No quotations sent to you yet.");
              ui::Nodes rows;
              for (std::size_t i = 0; i < list.size() && i < 4; ++i) {
                rows.push_back(simpleRow(context, mapStr(list[i], "quotation_number", "Quotation"), wordLabel(mapStr(list[i], "status", "draft")),
                                         PriceFormatter::format(numValue(jsonMember(list[i], "total")))));
              }
              return rowsColumn(std::move(rows));
            }),
            "customer-portal-overview-quotations"));
      }
      content.push_back(portalSection("Loyalty movement", "Earned and redeemed points", textButton("View loyalty", linkTo(Section::loyalty)),
                                      block(loyalty, 180, [&](const std::vector<LoyaltyTransaction>& list) {
                                        return loyaltyRows(context, list, 6);
                                      })));
      // Checked before block(), whose error branch shows only the message and has no way to try
      // again.
      if (analytics.hasError()) {
        // Figures that could not be read are not "no activity": said as a failure, with Try again.
        content.push_back(ErrorRetry{.key = "customer-portal-analytics-error", .what = "the customer analytics",
                                     .failure = analytics.error(), .onRetry = [this, customerMode, id] {
                                       // Must name the same provider that was watched above for
                                       // this mode; invalidating it makes the watch load the
                                       // figures anew.
                                       if (customerMode) invalidate(customer_provider::currentCustomerAnalyticsProvider);
                                       else invalidate(customer_provider::customerAnalyticsProvider(id));
                                     }});
      } else {
        content.push_back(block(analytics, 96, [&](const nlohmann::ordered_json& map) { return analyticsStrip(context, map); }));
      }
      break;
    }
    case Section::purchases: {
      ReturnOpener returnOpener;
      // In a preview the opener stays empty, and orderRows then leaves out every "Request return"
      // button, so only customers can ask for a return on their own orders.
      if (customerMode) returnOpener = [this](json order, std::vector<json> lines) { requestReturn(std::move(order), std::move(lines)); };
      content.push_back(portalSection(
          "Purchases", "All recorded orders and sales linked to this customer account.", {},
          block(orders, 260, [&](const std::vector<json>& list) {
            // The counts and the rows come from the same list, and the limit is its full size, so
            // the figures always agree with the orders listed below them.
            const PurchaseCounts counts = purchaseCounts(list);
            return countsOverRows(context,
                                  {{"Orders", std::to_string(counts.orders)},
                                   {"Total value", PriceFormatter::format(counts.totalValue)},
                                   {"Completed", std::to_string(counts.completed)}},
                                  orderRows(context, list, list.size(), returnOpener, requested));
          }),
          "customer-portal-purchases"));
      break;
    }
    case Section::invoices:
      content.push_back(portalSection(
          "Invoices and balances", "Commercial invoices, due dates, payments received and outstanding balances.", {},
          block(invoices, 260, [&](const std::vector<Invoice>& list) {
            // As with purchases, all invoices are listed, so the outstanding sum covers exactly
            // the rows shown, less the cancelled ones and credit notes.
            const InvoiceCounts counts = invoiceCounts(list);
            return countsOverRows(context,
                                  {{"Invoices", std::to_string(counts.invoices)},
                                   {"Outstanding", PriceFormatter::format(counts.outstanding)},
                                   {"Overdue", std::to_string(counts.overdue)}},
                                  invoiceRows(context, list, list.size(), customerMode));
          }),
          "customer-portal-invoices"));
      break;
    case Section::quotations:
      // The quotations go over as the asynchronous value itself, not through block(), so loading
      // and failure are left to that page along with the mode.
      content.push_back(customerQuotationsPage(context, quotations, customerMode));
      break;
    case Section::loyalty:
      content.push_back(portalSection(
          "Loyalty", "Points balance and earn/redeem history.", {},
          // The figures come from the customer and show at once; the movements as they load.
          countsOverRows(context,
                         {{"Points balance", std::to_string(customer.loyaltyPoints)},
                          {"Tier", tierOf(customer)},
                          {"Total spend", PriceFormatter::format(customer.totalSpent)}},
                         block(loyalty, 180, [&](const std::vector<LoyaltyTransaction>& list) {
                           return loyaltyRows(context, list, list.size());
                         })),
          "customer-portal-loyalty"));
      break;
    case Section::profile:
      // The pointer leads into the record held by the asynchronous value and is null when the
      // answer holds no customer, in which case profileRows stops after its basic rows.
      content.push_back(block(record, 220, [&](const std::optional<Customer>& full) {
        return profilePanel(context, customer.fullName, subtitleOf(customer), profileRows(customer, full ? &*full : nullptr),
                            "customer-portal-profile");
      }));
      break;
  }
  // The tabs come first and are the same in every section; the section's parts are moved in after
  // them.
  ui::Nodes children{std::move(nav)};
  for (auto& part : content) children.push_back(std::move(part));
  return ui::Column{.key = "customer-portal-body",
                    .gap = 16,
                    .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

void CustomerPortalScreen::requestReturn(json order, std::vector<json> lines) {
  // The id has to be read before the next statement, which moves the order into the sheet.
  const std::optional<std::int64_t> orderId = mapInt(order, "id");
  ui::spawnFor(*this, openReturnRequestSheet(context(), std::move(order), std::move(lines)),
               [this, orderId](std::vector<std::int64_t> asked) {
                 // No ids means nothing was requested, and without an order id there is no key to
                 // file them under; either way neither the map nor the message is touched.
                 if (asked.empty() || !orderId) return;
                 // The row shows the request, and the lines asked for are not offered again.
                 read(customer_provider::requestedReturnsProvider.notifier()).update([&](const customer_provider::RequestedReturns& now) {
                   // The change is made on a copy that is returned as the new state. The set
                   // ignores ids it already has: 2 on record and 2 and 3 asked give 2 and 3. An
                   // order's first request creates its entry.
                   customer_provider::RequestedReturns next = now;
                   next[*orderId].insert(asked.begin(), asked.end());
                   return next;
                 });
                 AppSnackBar::showTinted(context(), "Your request has been sent to our team for review.", kGreen);
               });
}

// The designated initialisers have to follow the order in which the fields are declared. The two
// "not linked" texts differ by reader: the customer is told to ask the business, while staff are
// told where to make the link themselves.
const PortalScreenTexts CustomerPortal::texts{
    .prefix = "customer-portal",
    .home = "/customer-portal",
    .heroIcon = "person_pin",
    .heroTitle = "Customer portal",
    .heroText = "A clean self-service workspace for customers to review purchases, loyalty, "
                "invoices, and profile details.",
    .directoryLabel = "Customer directory",
    .directoryIcon = "manage_accounts",
    .directoryRoute = "/customers/list",
    .ownRecordName = "your customer profile",
    .notLinkedTitle = "No customer profile linked",
    .ownNotLinked = "This user account is not linked to a customer record yet. Ask the business to connect your "
                    "customer profile to this login.",
    .previewNotLinked = "This user account is not linked to a customer record yet. Link the customer to this user "
                        "account from customer management to activate the portal experience.",
    .openDirectory = "Open customers",
    .maxWidth = 1180};

const state::FutureProvider<std::optional<Customer>>& CustomerPortal::ownRecord() {
  return customer_provider::currentCustomerPortalProvider;
}

const state::StateNotifierProvider<CustomerPortal::Notifier>& CustomerPortal::list() { return customer_provider::customersProvider; }

async::Task<void> CustomerPortal::reloadList(Notifier& notifier) { return notifier.loadCustomers(true); }

// These are the five providers the page body watches by id in a preview. One added there has to be
// added here too, or it would keep its old value when the preview is refreshed.
void CustomerPortal::invalidatePreview(state::Container& providers, std::int64_t id) {
  namespace cp = customer_provider;
  providers.invalidate(cp::customerDetailsProvider(id));
  providers.invalidate(cp::customerAnalyticsProvider(id));
  providers.invalidate(cp::customerOrderHistoryProvider(id));
  providers.invalidate(cp::customerInvoicesProvider(id));
  providers.invalidate(cp::customerLoyaltyTransactionsProvider(id));
}

namespace {

// Constructing this constant registers the screen under the portals module. The request's
// customerId becomes the screen's only property here.
const ScreenRegistration<CustomerPortalScreen> kCustomerPortalScreen{
    ScreenModule::portals, [](const ScreenRequest& request) {
      return ui::Node(ui::view<CustomerPortalScreen>(CustomerPortalScreenProps{.customerId = request.id("customerId")}));
    }};

}  // namespace

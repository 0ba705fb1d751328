/*
 * Carries a supplier's quotation from recording to purchase order, as coroutines started by a
 * screen and resumed after each dialog or request. A conversion asks the delivery day, then sends
 * requests in a loop, collecting products for lines the server cannot match until an order, a
 * failure or a closed page ends it. Recording runs the other way: an imported sheet passes through
 * openRecordQuote, which opens the quote editor. Write keys shared through the provider container
 * tie repeated conversions of one quotation together. The container is held beyond the screen, so
 * that data can still be marked stale once the views are gone.
 */
#include "screens/purchases/rfq_actions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utils/price_formatter.hpp"
#include "core/utils/product_matching.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "providers/modules/purchases_dashboard_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/products/price_list_rules.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/quote_editor_screen.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using nlohmann::json;

// The key of each quotation's conversion to an order, tied to what is sent: pressing again sends the same
// conversion under the same key, so an order the server made before the answer was lost is not made twice;
// another conversion after such a loss waits until the quotation read again shows whether an order exists.
using ConversionKeys = std::map<std::int64_t, WriteKey>;
// Kept in the provider container and not in a screen, so a key left by one press is found by the
// next, even from another screen. The shared pointer lets a conversion that is still waiting keep
// the map alive.
const state::Provider conversionKeysProvider{[](state::Ref&) { return std::make_shared<ConversionKeys>(); },
                                             {.name = "quoteConversionKeys"}};

// The purchase orders list and the purchases dashboard's figures, read again once an order is or may be made.
void invalidateOrdersAndFigures(state::Container& container) {
  container.invalidate(purchaseOrdersProvider);
  container.invalidate(purchasesDashboardProvider);
  container.invalidate(purchasesDashboardSnapshotProvider);
}

// Whether the quotation read again has an order made from it; none when it cannot be read.
async::Task<std::optional<bool>> quotationHasOrder(std::shared_ptr<RfqRepository> repository, std::int64_t quotationId) {
  // The three results must stay apart: true means an order exists, false that none does, and none
  // that nothing is known. The conversion sends again only on a definite false.
  try {
    const SupplierQuotation now = co_await repository->getQuotation(quotationId);
    co_return now.purchaseOrderId.has_value();
  } catch (const async::Cancelled&) {
    // Cancellation is passed on, because turning it into "cannot be read" would let the caller
    // carry on with work that was called off.
    throw;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The order a conversion's answer names; none when the answer is not an order with its identifier.
std::optional<PurchaseOrder> orderNamedIn(const json& answer) {
  // A body that does not parse and an order without an identifier both end as none, so the caller
  // treats them alike, as an outcome it does not know.
  try {
    PurchaseOrder order = PurchaseOrder::fromJson(answer);
    if (order.id) return order;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The provider container of the screen, held for as long as an action needs it (the screen may go first).
std::shared_ptr<state::Container> holdContainer(BuildContext& context) {
  // Sharing ownership matters because a request may finish after the views are gone. In the
  // fallback the pointer has a deleter that does nothing, since it does not own the container it
  // points to.
  const ProviderContainerRef* scope = context.find<ProviderContainerRef>();
  if (scope && scope->owner) return scope->owner;
  // A container owned outside every scope outlives the views.
  return std::shared_ptr<state::Container>(&containerOf(context), [](state::Container*) {});
}

std::string conversionFingerprint(std::int64_t quotationId, Date date, const QuoteResolution& answers) {
  json products = json::object();
  for (const auto& [line, product] : answers.lineProducts) products[std::to_string(line)] = product;
  json created = json::object();
  for (const auto& [line, product] : answers.newProducts) {
    // The separate "priced" flag keeps a product without a price distinct from one whose price
    // text is empty, as both write "" for the price.
    created[std::to_string(line)] = json{{"name", product.name}, {"selling_price", product.sellingPrice.value_or("")},
                                         {"priced", product.sellingPrice.has_value()}};
  }
  return std::to_string(quotationId) + "|" + formatIsoDate(date) + "|" + products.dump() + "|" + created.dump();
}

// Dart's text of a double: "5.0" for a whole value, else the shortest form.
std::string plainDecimal(double value) {
  // 5 is formatted as "5" and becomes "5.0", while 2.5 already has its point. The letters searched
  // for leave exponents, "inf" and "nan" as they are, where a trailing ".0" would make nonsense.
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// ---- the delivery day ----

struct DeliveryDateDialog {
  SupplierQuotation quotation;
  Date proposed;
};

// The day on show lives in the view's state and starts from the proposal; it leaves the dialog
// only through "Create order". Cancelling closes with no value, which the conversion reads as the
// user giving up.
class DeliveryDateDialogView final : public StatefulViewOf<DeliveryDateDialog> {
 public:
  void initState() override { chosen_ = props().proposed; }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // The whole field is the tap target, and the picker runs as a task bound to this view.
    Node field = Tappable{
        .key = "rfq-delivery-date",
        .onTap = [this] { spawnFor(*this, pick(), "picking the delivery day"); },
        .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                     .border = {theme.colors.outline, 1},
                     .radius = BorderRadius::all(8),
                     .child = Row{.gap = 10,
                                  .children = {Icon{.name = "local_shipping", .size = 20, .color = theme.colors.onSurfaceVariant},
                                               Expanded{.child = Column{.mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = "Expected delivery",
                                                                                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                                                     Text{.key = "rfq-delivery-date-text", .text = priceDateText(chosen_)}}}}}}}};
    // The day is handed back as a Date inside std::any, the same type the dialog is opened for in
    // _askDeliveryDate; the two must change together.
    return AlertDialog{
        .title = "Create purchase order",
        .content = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.key = "rfq-delivery-text", .text = deliveryDialogText(props().quotation)}, field}},
        .actions = {Button{.key = "rfq-delivery-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }},
                    Button{.key = "rfq-delivery-create", .label = "Create order",
                           .onPressed = [this] { closePopup(this->context(), std::any(chosen_)); }}}};
  }

 private:
  async::Task<void> pick() {
    // Taken before the wait, so that after the calendar closes it can tell whether this view still
    // exists before its state is touched.
    const auto alive = lifetime();
    const Date first = rfqLocalDayFromNow(0);
    const Date last = rfqLocalDayFromNow(365);
    // A lead time beyond the last day keeps its date; the calendar then opens on the last day.
    const Date initial = std::clamp(chosen_, first, last);
    // With a proposal 400 days ahead the calendar opens on day 365, but chosen_ is not changed by
    // the clamp: closing the calendar without a choice keeps day 400.
    DatePickerOptions options{.initial = initial, .first = first, .last = last};
    const auto picked = co_await showDatePicker(context(), options);
    if (!alive.alive() || !picked) co_return;
    setState([&] { chosen_ = *picked; });
  }

  Date chosen_{};
};

async::Task<std::optional<Date>> _askDeliveryDate(ui::StatefulView& screen, SupplierQuotation quotation) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // Has to be worked out before the next statement moves the quotation into the props.
  const Date proposed = proposedDeliveryDate(quotation, currentTimestamp());
  DeliveryDateDialog props{.quotation = std::move(quotation), .proposed = proposed};
  // The props are captured by value because the builder is called after this statement and must
  // not depend on the locals here.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<DeliveryDateDialogView>(props); };
  std::optional<Date> chosen = co_await showResponsiveDialog<Date>(screen.context(), options, std::move(builder));
  co_return chosen;
}

// ---- recording quotations ----

async::Task<std::optional<SupplierQuotation>> _currentQuoteOf(std::shared_ptr<state::Container> container, std::int64_t rfqId,
                                                              std::int64_t supplierId) {
  // Finds the quotation that recording for a supplier should continue instead of starting a second
  // one. Only a quotation that can still be selected counts, and the first in the list wins.
  auto repository = container->read(rfqRepositoryProvider);
  auto listed = container->read(rfqQuotationsProvider(rfqId).future());
  try {
    const std::vector<SupplierQuotation> quotations = co_await std::move(listed);
    const auto found = std::find_if(quotations.begin(), quotations.end(), [&](const SupplierQuotation& quotation) {
      return quotation.supplier == supplierId && quotation.canSelect();
    });
    if (found == quotations.end()) co_return std::nullopt;
    // The list serves only to find the identifier; the editor gets the quotation as it reads on
    // its own now, since the list may have been loaded earlier.
    SupplierQuotation fresh = co_await repository->getQuotation(found->id);
    co_return fresh;
  } catch (const std::exception&) {
    // A lookup that fails counts as no current quotation.
  }
  co_return std::nullopt;
}

}  // namespace

// ---- pure pieces ----

Date proposedDeliveryDate(const SupplierQuotation& quotation, Timestamp now) {
  // A lead time of 10 days proposes the local day 240 hours from now; 0 or -3 falls back to 7
  // days, so the proposal is never in the past.
  const std::int64_t days = quotation.leadTimeDays > 0 ? quotation.leadTimeDays : 7;
  return localDayOf(now + std::chrono::hours(24) * days);
}

// The sentence about accepting appears only while the quotation can still be selected, since an
// already accepted one has no such side effect left to announce.
std::string deliveryDialogText(const SupplierQuotation& quotation) {
  std::string text = "Order from " + quotation.supplierName + " at the quoted prices (" + PriceFormatter::format(quotation.totalAmount) + "). ";
  if (quotation.canSelect()) text += "This also accepts the quote and declines the others. ";
  return text + "Items marked unavailable are left off.";
}

// Stops at the first line with a problem and returns no partial resolution, so the page shows one
// message at a time. On success each line's identifier is in just one of the two maps, according
// to its createNew flag.
QuoteResolutionCheck resolveQuoteChoices(const std::vector<const QuoteLineChoice*>& choices) {
  QuoteResolution resolution;
  for (const QuoteLineChoice* choice : choices) {
    if (!choice->createNew) {
      // A product without an identifier counts as not chosen, because the identifier is all that
      // is sent for a linked line.
      if (!choice->product || !choice->product->id) {
        return {.resolution = std::nullopt, .problem = "Choose a product for " + choice->line.productName + ", or create it."};
      }
      resolution.lineProducts[choice->line.lineId] = *choice->product->id;
      continue;
    }
    // The trimmed name is both checked and sent, so a name of spaces alone is refused and outer
    // spaces do not reach the catalogue.
    const std::string name = trimText(choice->name.text());
    if (name.empty()) return {.resolution = std::nullopt, .problem = "Give the new product a name."};
    RfqRepository::NewProduct product{.name = name};
    // A blank price is allowed and leaves sellingPrice unset, which is different from a price of
    // zero.
    if (!trimView(choice->sellingPrice.text()).empty()) {
      // Read under the business's separators, sent as the server writes numbers with the decimals typed.
      const auto price = parseTypedAmount(choice->sellingPrice.text(), NumberConvention::current());
      if (!price) return {.resolution = std::nullopt, .problem = "Enter the selling price of " + name + " as a number."};
      // Where the comma is the decimal separator, "12,50" is sent as "12.50": the count of typed
      // decimals is passed along so that the final zero is kept.
      product.sellingPrice = typedNumberText(price->value, price->decimals, NumberConvention::plain());
    }
    resolution.newProducts[choice->line.lineId] = std::move(product);
  }
  return {.resolution = std::move(resolution), .problem = {}};
}

// The index is built once and used for every line, so the catalogue is not prepared again per
// line. Both outcomes leave the line answerable: either a product is set, or the line is switched
// to creating one under its prefilled name.
void suggestQuoteProducts(const std::vector<QuoteLineChoice*>& choices, const std::vector<Product>& catalog) {
  std::vector<CatalogEntry<Product>> entries;
  for (const Product& product : catalog) {
    // Products without an identifier are left out, since resolveQuoteChoices would refuse a line
    // linked to one.
    if (product.id) entries.emplace_back(product, product.name, product.sku, product.barcode);
  }
  const CatalogIndex<Product> index(std::move(entries));
  for (QuoteLineChoice* choice : choices) {
    if (const auto best = confidentMatch(matchCatalog(choice->line.productName, index))) {
      choice->product = best->entry.item();
    } else {
      choice->createNew = true;
    }
  }
}

// ---- shared actions ----

void invalidateRfq(state::Container& container, std::int64_t rfqId) {
  container.invalidate(requestForQuotationDetailProvider(rfqId));
  container.invalidate(rfqQuotationsProvider(rfqId));
  container.invalidate(rfqComparisonProvider(rfqId));
  container.invalidate(requestForQuotationsProvider);
}

// The day is asked once, while the answers about products build up over the rounds, so each new
// request repeats all earlier answers along with the latest ones.
async::Task<std::optional<PurchaseOrder>> convertQuoteToPurchaseOrder(ui::StatefulView& screen, SupplierQuotation quotation) {
  const auto alive = screen.lifetime();
  const std::optional<Date> date = co_await _askDeliveryDate(screen, quotation);
  if (!date || !alive.alive()) co_return std::nullopt;
  // Held from here on, because the code below marks data stale even when the screen goes away
  // during a request.
  const std::shared_ptr<state::Container> held = holdContainer(screen.context());
  state::Container& container = *held;
  auto repository = container.read(rfqRepositoryProvider);
  auto keys = container.read(conversionKeysProvider);
  QuoteResolution answers;
  // Each request either makes the order, fails, or names the lines that still need a product; the user
  // answers those on the resolve page (closing it ends the conversion) and the answers go with the next.
  while (true) {
    // Computed again in each round: new answers change the content, and the key must be matched
    // against what is about to be sent.
    const json content = conversionFingerprint(quotation.id, *date, answers);
    // The reference stays valid across the waits below, since a std::map does not move its entries
    // when another quotation's key is added, and the shared pointer keeps the map itself alive.
    WriteKey& key = keys->try_emplace(quotation.id, PurchasesRepository::writeKey("quote_conversion")).first->second;
    WriteKey::Attempt attempt = key.attempt(content);
    // Reached when an earlier, different conversion of this quotation ended without a known
    // outcome. Sending now could make a second order, so the quotation is read first.
    if (attempt.readBackFirst) {
      const std::optional<bool> ordered = co_await quotationHasOrder(repository, quotation.id);
      // An empty optional does not equal false, so a quotation that could not be read goes to the
      // other branch and nothing is sent.
      if (ordered == false) {
        key.settle(WriteOutcome::notRecorded);
        // Settling the lost attempt clears the way for a fresh one with the present content; the
        // attempt taken before it must not be used.
        attempt = key.attempt(content);
      } else {
        // This tests whether there is a value, and in this branch a value can only be true. When
        // the read failed the key stays unsettled, so the next press checks again.
        if (ordered) key.settle(WriteOutcome::recorded);
        if (quotation.rfq) invalidateRfq(container, *quotation.rfq);
        container.invalidate(supplierQuotationDetailProvider(quotation.id));
        invalidateOrdersAndFigures(container);
        if (alive.alive()) AppSnackBar::showError(screen.context(), kCreateMayHaveBeenRecorded);
        co_return std::nullopt;
      }
    }
    // Exactly one of these three is set once the try block and its handlers are done, and the code
    // below relies on that to tell success, open lines and failure apart.
    std::optional<PurchaseOrder> created;
    std::optional<std::vector<UnmatchedQuoteLine>> unmatched;
    std::optional<std::string> failure;
    WriteOutcome outcome = WriteOutcome::recorded;
    bool stale = false;
    try {
      const json answer =
          co_await repository->convertToPurchaseOrder(quotation.id, *date, answers.lineProducts, answers.newProducts, attempt.key);
      created = orderNamedIn(answer);
      if (!created) {
        // An answer that names no order says nothing of what the server did: the order may exist.
        failure = kMayHaveBeenRecorded;
        outcome = WriteOutcome::unknown;
      }
    } catch (const QuoteNeedsProductsException& error) {
      // Here the server asked for products instead of making an order, so the attempt is settled
      // as not recorded and the next round may send different content without reading the
      // quotation first.
      unmatched = error.lines();
      outcome = WriteOutcome::notRecorded;
    } catch (const std::exception& error) {
      failure = failureText(error, FailedWork::write);
      // The outcome and the staleness are both worked out inside the handler, as
      // std::current_exception is empty once it has ended.
      outcome = writeOutcomeOf(std::current_exception());
      stale = failureLeavesPageStale(std::current_exception());
    }
    // Settled before any return and before the check on the screen, so that the key knows the
    // outcome even when nobody is left to see it.
    key.settle(outcome);
    if (created || outcome == WriteOutcome::unknown || stale) {
      // The order exists or may exist, or the quotation moved on meanwhile: the quotation and the lists are read again.
      if (quotation.rfq) invalidateRfq(container, *quotation.rfq);
      container.invalidate(supplierQuotationDetailProvider(quotation.id));
      invalidateOrdersAndFigures(container);
    }
    // Comes before the check on the screen, so an order that was made is returned to the caller
    // even if the screen has gone.
    if (created) co_return std::move(created);
    if (!alive.alive()) co_return std::nullopt;
    // With neither an order nor open lines, the failure text is set.
    if (!unmatched) {
      AppSnackBar::showError(screen.context(), "Could not create the purchase order: " + failure.value_or(""));
      co_return std::nullopt;
    }
    // Lines named again after they were answered are said so on the page, which the user may close.
    std::vector<std::string> again;
    for (const auto& line : *unmatched) {
      if (answers.lineProducts.contains(line.lineId) || answers.newProducts.contains(line.lineId)) again.push_back(line.productName);
    }
    std::string notice;
    if (!again.empty()) notice = "Still without a product: " + joinNonEmpty(again, ", ") + ".";
    const std::optional<QuoteResolution> resolved = co_await showResolveQuoteProducts(screen, *unmatched, notice);
    if (!resolved || !alive.alive()) co_return std::nullopt;
    for (const auto& [line, product] : resolved->lineProducts) {
      answers.newProducts.erase(line);
      answers.lineProducts[line] = product;
    }
    for (const auto& [line, product] : resolved->newProducts) {
      answers.lineProducts.erase(line);
      answers.newProducts[line] = product;
    }
  }
}

async::Task<std::optional<Product>> pickCatalogProduct(ui::StatefulView& screen) {
  auto repository = containerOf(screen.context()).read(productRepositoryProvider);
  // The fetch captures the repository and not the screen, so loading pages in the picker does not
  // reach back into the view that opened it.
  RfqProductFetch fetch = [repository](std::string query, int page) -> async::Task<ProductPage> {
    ProductPageQuery wanted{.page = page, .pageSize = 30, .isActive = true, .ordering = std::string("name")};
    const std::string trimmed = trimText(query);
    // A search of spaces alone is sent as no search, which lists the active products by name.
    if (!trimmed.empty()) wanted.search = trimmed;
    co_return co_await repository->getProductsPage(std::move(wanted));
  };
  std::optional<Product> chosen = co_await showRfqProductPicker(screen.context(), std::move(fetch));
  co_return chosen;
}

async::Task<std::optional<SupplierQuotation>> openRecordQuote(ui::StatefulView& screen, RequestForQuotation rfq, RecordQuoteOptions options) {
  const auto alive = screen.lifetime();
  std::optional<SupplierQuotation> quotation = std::move(options.existing);
  // Needed past the editor: both its reread callback and the refresh after saving use the
  // container, and neither checks that the screen is still there.
  const std::shared_ptr<state::Container> held = holdContainer(screen.context());
  // A quotation passed in takes precedence; the lookup runs only when just a supplier is known,
  // and finding nothing leads to a new quotation.
  if (!quotation && options.supplierId) quotation = co_await _currentQuoteOf(held, rfq.id, *options.supplierId);
  if (!alive.alive()) co_return std::nullopt;
  // Checked after the lookup as well as for a quotation passed in, so a supplier's own quote is
  // refused whichever way it was reached.
  if (quotation && quotation->fromSupplier()) {
    AppSnackBar::showError(screen.context(), quotation->supplierName +
                                                 " sent this quote from the supplier portal, so only they can change its prices. Open the quote "
                                                 "and use \"Ask for a revised quote\".");
    co_return std::nullopt;
  }
  // Read before the quotation is moved into the props. A supplier named by the caller wins over
  // the one on the quotation.
  std::optional<std::int64_t> supplier = options.supplierId;
  if (!supplier && quotation) supplier = quotation->supplier;
  QuoteEditorProps props{.rfqId = rfq.id, .rfqNumber = rfq.rfqNumber, .rfqTitle = rfq.title, .items = rfq.items,
                         .invites = rfq.supplierInvites, .supplierId = supplier, .existing = std::move(quotation),
                         .sheet = std::move(options.sheet), .portal = false, .showTargets = true,
                         .reread = [held, rfqId = rfq.id] { invalidateRfq(*held, rfqId); }};
  std::optional<SupplierQuotation> saved = co_await openQuoteEditor(screen, std::move(props));
  // Closing the editor without saving returns none and leaves the loaded data as it is.
  if (saved) invalidateRfq(*held, rfq.id);
  co_return saved;
}

// Nothing is recorded by the import itself: the sheet read by the server only prefills the editor,
// and a quotation exists once the user saves there.
async::Task<std::optional<SupplierQuotation>> importSupplierSheet(ui::StatefulView& screen, RequestForQuotation rfq,
                                                                  std::optional<std::int64_t> supplierId) {
  const auto alive = screen.lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "Excel price sheet", .extensions = {"xlsx"}}}};
  std::optional<std::string> path;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(screen.context(), std::string("Could not open the file picker: ") + failureText(error));
    co_return std::nullopt;
  }
  // A closed file picker gives no path and ends the import without a message.
  if (!path || !alive.alive()) co_return std::nullopt;
  auto repository = containerOf(screen.context()).read(rfqRepositoryProvider);
  std::optional<ParsedQuoteSheet> sheet;
  std::optional<std::string> failure;
  try {
    std::string bytes = co_await readImportFileOffLoop(*path);
    sheet = co_await repository->parseQuoteSheet(rfq.id, std::move(bytes), importFileName(*path));
    // The editor opens only after the summary has been closed. A failure in showing it is handled
    // like one in reading or parsing, so the sheet is then not used.
    if (alive.alive()) co_await showSheetImportSummary(screen.context(), *sheet);
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return std::nullopt;
  if (failure) {
    AppSnackBar::showError(screen.context(), *failure);
    co_return std::nullopt;
  }
  RecordQuoteOptions record{.existing = std::nullopt, .sheet = std::move(sheet), .supplierId = supplierId};
  // When a supplier is given, openRecordQuote first looks for that supplier's current quotation,
  // so the sheet may open over an existing quotation and not only as a new one.
  std::optional<SupplierQuotation> saved = co_await openRecordQuote(screen, std::move(rfq), std::move(record));
  co_return saved;
}

// ---- "Link items to products" ----

void ResolveQuoteProductsScreen::initState() {
  // Each choice is allocated on its own so that its address stays fixed: the card callbacks and
  // the text fields keep pointers to it.
  for (const auto& line : props().lines) choices_.push_back(std::make_unique<QuoteLineChoice>(line));
  spawnFor(*this, _suggest(), "suggesting products");
}

// Compares addresses only and does not follow the pointer, so it may be asked about a choice that
// no longer exists.
bool ResolveQuoteProductsScreen::owns(const QuoteLineChoice* choice) const {
  return std::any_of(choices_.begin(), choices_.end(), [choice](const auto& owned) { return owned.get() == choice; });
}

async::Task<void> ResolveQuoteProductsScreen::_suggest() {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  std::optional<std::vector<Product>> catalog;
  try {
    catalog = co_await repository->catalogForMatching();
  } catch (const std::exception&) {
    // Not reported: every line without a product starts on "Create product".
  }
  // The list of choices belongs to the view, so it may be read only after this check.
  if (!alive.alive()) co_return;
  std::vector<QuoteLineChoice*> open;
  for (const auto& choice : choices_) {
    if (!choice->product) open.push_back(choice.get());
  }
  // Both branches clear loading_ in the same state change, so the page leaves its spinner even
  // when the catalogue could not be read, with each open line already set to one mode.
  setState([&] {
    if (catalog) {
      suggestQuoteProducts(open, *catalog);
    } else {
      for (QuoteLineChoice* choice : open) choice->createNew = true;
    }
    loading_ = false;
  });
}

async::Task<void> ResolveQuoteProductsScreen::_pick(QuoteLineChoice* choice) {
  const auto alive = lifetime();
  const std::optional<Product> product = co_await pickCatalogProduct(*this);
  // The order counts: owns reads the view's own list, so the view must be known to be alive first.
  // Closing the picker leaves the earlier product in place.
  if (!alive.alive() || !product || !owns(choice)) co_return;
  setState([&] {
    choice->product = *product;
    // Needed for the pick to take effect, as resolveQuoteChoices ignores the product while
    // createNew is set.
    choice->createNew = false;
  });
}

void ResolveQuoteProductsScreen::_done() {
  std::vector<const QuoteLineChoice*> lines;
  for (const auto& choice : choices_) lines.push_back(choice.get());
  QuoteResolutionCheck check = resolveQuoteChoices(lines);
  // On a problem the page stays open with everything typed still in the choices, so the user
  // corrects one line and presses again.
  if (!check.resolution) {
    AppSnackBar::showError(context(), check.problem);
    return;
  }
  // Wrapped as a QuoteResolution, the type showResolveQuoteProducts waits for; the back button
  // closes with no value and so ends the conversion.
  closePopup(context(), std::any(std::move(*check.resolution)));
}

Node ResolveQuoteProductsScreen::card(BuildContext& context, QuoteLineChoice& choice) {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const std::string id = std::to_string(choice.line.lineId);
  // The callbacks below run after this call has returned, so they capture this pointer by value
  // and go through owns or _pick before using it.
  QuoteLineChoice* at = &choice;
  Nodes children{Text{.text = choice.line.productName, .style = {.weight = 700}},
                 Text{.text = "Qty " + plainDecimal(choice.line.quantity) + " · " + PriceFormatter::format(choice.line.unitCost) + " each",
                      .style = {.size = 12, .color = muted}},
                 SegmentedButtons{.key = Key("resolve-mode-" + id),
                                  .segments = {{.value = "existing", .label = "Existing product", .icon = "link"},
                                               {.value = "create", .label = "Create product", .icon = "add"}},
                                  .selected = choice.createNew ? "create" : "existing",
                                  .onChanged = [this, at](const std::string& value) {
                                    // Only the flag changes, so switching back and forth loses
                                    // neither the chosen product nor the typed name and price.
                                    if (owns(at)) setState([&] { at->createNew = value == "create"; });
                                  }}};
  if (!choice.createNew) {
    const bool chosen = choice.product.has_value();
    children.push_back(Row{.gap = 8,
                           .children = {Icon{.name = chosen ? "check_circle" : "help_outline", .size = 20,
                                             .color = chosen ? Color::rgb(0x10B981) : Color::rgb(0xF59E0B)},
                                        Expanded{.child = Text{.key = Key("resolve-product-" + id),
                                                               .text = chosen ? choice.product->name : std::string("No product chosen")}},
                                        Button{.key = Key("resolve-choose-" + id), .label = chosen ? "Change" : "Choose",
                                               .variant = ButtonVariant::text,
                                               .onPressed = [this, at] { spawnFor(*this, _pick(at), "choosing a product"); }}}});
  } else {
    // The controllers belong to the choice and not to the card, so the text survives rebuilds and
    // the time the fields are hidden.
    children.push_back(TextField{.key = Key("resolve-name-" + id), .controller = &choice.name, .label = "Product name"});
    children.push_back(TextField{.key = Key("resolve-price-" + id), .controller = &choice.sellingPrice, .label = "Selling price (optional)",
                                 .prefix = PriceFormatter::inputPrefix().empty() ? Node{} : Node{Text{.text = PriceFormatter::inputPrefix()}},
                                 .filters = {}});
  }
  return Box{.key = Key("resolve-line-" + id), .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

Node ResolveQuoteProductsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Node body;
  // The cards are held back until the suggestions are in, so that _suggest cannot change a line
  // the user has already answered.
  if (loading_) {
    body = Center{.child = CircularProgress{}};
  } else {
    Nodes children;
    if (!props().notice.empty()) {
      children.push_back(Box{.key = "resolve-notice", .padding = EdgeInsets::all(12), .color = theme.colors.error.withOpacity(0.12),
                             .radius = BorderRadius::all(8), .child = Text{.text = props().notice, .style = {.color = theme.colors.error}}});
    }
    children.push_back(Text{.text = "These items were requested by name. To order and receive them, each needs to be a product: pick the "
                                "matching product, or create it now (its cost is set from the quote)."});
    for (const auto& choice : choices_) children.push_back(card(context, *choice));
    body = Scroll{.child = Box{.padding = EdgeInsets::all(16),
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
  }
  // "Continue" is disabled while loading, because a line without a suggestion would be refused as
  // having no product.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Link items to products",
                                                 .leading = IconButton{.key = "resolve-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePopup(this->context()); }, .tooltip = "Back"}},
                                          Expanded{.child = std::move(body)},
                                          Box{.padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface,
                                              .border = {theme.dividerColor, 1},
                                              .child = Button{.key = "resolve-continue", .label = "Continue to purchase order",
                                                              .icon = "shopping_cart", .onPressed = [this] { _done(); },
                                                              .enabled = !loading_, .expand = true}}}}};
}

async::Task<std::optional<QuoteResolution>> showResolveQuoteProducts(ui::StatefulView& screen, std::vector<UnmatchedQuoteLine> lines,
                                                                     std::string notice) {
  DialogOptions options{.minWidth = 0, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  ResolveQuoteProductsProps props{.lines = std::move(lines), .notice = std::move(notice)};
  // The page gets its own snack bar host, since it covers the whole window and the messages from
  // _done are shown through its own context.
  OverlayBuilder content = [props](BuildContext&) -> Node { return SnackBarHost{.child = view<ResolveQuoteProductsScreen>(props)}; };
  std::optional<QuoteResolution> answer = co_await showDialog<QuoteResolution>(screen.context(), options, withOpenerScopes(screen.context(), content));
  co_return answer;
}

#pragma once
// The actions several request-for-quotation screens share: turning an accepted quotation into a purchase
// order (asking the delivery day, and linking lines typed by name to catalogue products on the "Link items
// to products" page when the server asks for it), marking a request's data stale, recording a quotation on
// a supplier's behalf, importing a supplier's filled-in price sheet, and picking a catalogue product; a
// downloaded workbook is saved with `saveExcelFile` (data/services/native/workbook_save.hpp).
//
// Each action takes the screen that starts it: its context opens the dialogs and pages and shows the
// messages, its provider container is where the data is marked stale, and every step that comes back from
// waiting first checks that the screen is still there and ends quietly otherwise.
//
//   ui::spawnFor(*this, convertQuoteToPurchaseOrder(*this, quote), [](const auto& order) { ... });

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/procurement.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/repositories/modules/rfq_repository.hpp"
#include "data/services/native/workbook_save.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// Marks stale the request's detail, its quotations and its comparison, and the list of requests.
void invalidateRfq(state::Container& container, std::int64_t rfqId);

// The created purchase order; none when the user cancelled, the screen went away or the conversion failed
// (a failure is shown as "Could not create the purchase order: " and its message).
async::Task<std::optional<PurchaseOrder>> convertQuoteToPurchaseOrder(ui::StatefulView& screen, SupplierQuotation quotation);

// The active catalogue product the user tapped in the product picker, or none.
async::Task<std::optional<Product>> pickCatalogProduct(ui::StatefulView& screen);

struct RecordQuoteOptions {
  // A quotation to edit.
  std::optional<SupplierQuotation> existing = std::nullopt;
  // A price sheet the server read, to prefill the editor from.
  std::optional<ParsedQuoteSheet> sheet = std::nullopt;
  // The supplier the quotation is from; none lets the user choose in the editor.
  std::optional<std::int64_t> supplierId = std::nullopt;
};

// Opens the quote editor for the business; the quotation it saved, or none. A quotation the supplier sent
// from the portal is refused: only the supplier may change its prices.
async::Task<std::optional<SupplierQuotation>> openRecordQuote(ui::StatefulView& screen, RequestForQuotation rfq,
                                                              RecordQuoteOptions options = {});

// Picks a filled-in price sheet, has the server read it, shows what it read and opens the editor with it;
// the quotation saved from it, or none.
async::Task<std::optional<SupplierQuotation>> importSupplierSheet(ui::StatefulView& screen, RequestForQuotation rfq,
                                                                  std::optional<std::int64_t> supplierId = std::nullopt);

// ---- the conversion's pieces ----

// The delivery day proposed for an order from the quotation: its lead time from `now`, or a week when the
// lead time is 0 or less.
Date proposedDeliveryDate(const SupplierQuotation& quotation, Timestamp now);
// The text of the delivery-day dialog.
std::string deliveryDialogText(const SupplierQuotation& quotation);

// What the "Link items to products" page answers: line id to catalogue product id, and line id to the
// product to create.
struct QuoteResolution {
  std::map<std::int64_t, std::int64_t> lineProducts = {};
  std::map<std::int64_t, RfqRepository::NewProduct> newProducts = {};
};

// One line of the page: the product chosen for it, or the product to create from it.
struct QuoteLineChoice {
  UnmatchedQuoteLine line = {};
  std::optional<Product> product = std::nullopt;
  bool createNew = false;
  ui::TextController name;
  ui::TextController sellingPrice;

  explicit QuoteLineChoice(UnmatchedQuoteLine unmatched) : line(std::move(unmatched)) { name.setText(line.productName); }
};

// The answer of the page's lines, or the first line's problem ("Choose a product for <name>, or create
// it." / "Give the new product a name.").
struct QuoteResolutionCheck {
  std::optional<QuoteResolution> resolution;
  std::string problem = {};
};
QuoteResolutionCheck resolveQuoteChoices(const std::vector<const QuoteLineChoice*>& choices);

// Sets each line's suggested product from the catalogue: a confident match becomes the line's product,
// any other line is set to create its product.
void suggestQuoteProducts(const std::vector<QuoteLineChoice*>& choices, const std::vector<Product>& catalog);

struct ResolveQuoteProductsProps {
  std::vector<UnmatchedQuoteLine> lines = {};
  // Shown above the lines: which of them the server still found without a product.
  std::string notice = {};
};

// "Link items to products": one card per unmatched line; closes with a QuoteResolution when every line has
// a product or a product to create.
class ResolveQuoteProductsScreen final : public ui::ConsumerStatefulViewOf<ResolveQuoteProductsProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  bool loading() const { return loading_; }
  const std::vector<std::unique_ptr<QuoteLineChoice>>& choices() const { return choices_; }

 private:
  async::Task<void> _suggest();
  async::Task<void> _pick(QuoteLineChoice* choice);
  void _done();
  bool owns(const QuoteLineChoice* choice) const;
  ui::Node card(ui::BuildContext& context, QuoteLineChoice& choice);

  std::vector<std::unique_ptr<QuoteLineChoice>> choices_ = {};
  bool loading_ = true;
};

// Opens the page over the whole window; its answer, or none when it was closed otherwise.
async::Task<std::optional<QuoteResolution>> showResolveQuoteProducts(ui::StatefulView& screen, std::vector<UnmatchedQuoteLine> lines,
                                                                     std::string notice = {});

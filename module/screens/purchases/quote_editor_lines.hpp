#pragma once
// The quote editor's pieces: one requested item being priced (its texts, its checks, its total and how it
// is filled from an existing quotation or a price sheet), its card, the form's small components (the
// price-sheet banner, the notice box, the money field and the date field), and the save's checks and body.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/purchases/procurement.hpp"
#include "ui/controls.hpp"
#include "ui/view.hpp"

// `typedNumberText` of the value, or empty for 0.
std::string formatQtyOrEmpty(double value);

// One requested item being priced.
struct QuoteLineInput {
  RequestForQuotationItem item = {};
  bool included = true;
  // "in_stock", "partial", "backorder" or "unavailable".
  std::string availability = "in_stock";
  ui::TextController quantity;
  ui::TextController unitPrice;
  ui::TextController discount;
  ui::TextController taxRate;
  ui::TextController supplierSku;
  ui::TextController notes;

  explicit QuoteLineInput(RequestForQuotationItem requested);

  bool unavailable() const { return availability == "unavailable"; }
  // Quantity × unit price − discount; 0 when not included or unavailable. The tax rate is sent with the
  // line but counts in no total: the quote's tax is the header's amount.
  double total() const;
  // Takes a quoted line's values; includes the line.
  void fill(const std::string& availabilityValue, const std::string& notesText, const std::string& sku, double discountValue,
            double quantityValue, double taxRateValue, double unitCost);
};

// The checks of a line's fields; empty when the field is fine.
std::string quoteQuantityError(const std::string& text);
std::string quoteUnitPriceError(const std::string& text);
// Blank is 0; at most the line's value (quantity × unit price).
std::string quoteDiscountError(const std::string& text, double quantity, double unitPrice);
// Blank is 0; from 0 to 100.
std::string quoteTaxRateError(const std::string& text);
// A money field of the header: blank is fine, a number below 0 is not.
std::string quoteMoneyError(const std::string& text);
// "Enter a number of days" unless the text is a whole number of days from 0, typed under the business's
// separators.
std::string quoteLeadTimeError(const std::string& text);
// Whether any field of an included line fails its check.
bool quoteLineHasError(const QuoteLineInput& line);

// What stops a save before anything is sent (shown in the page's error box), or none.
std::optional<std::string> quoteSaveProblem(bool portal, std::optional<std::int64_t> supplierId,
                                            const std::vector<const QuoteLineInput*>& lines);

struct QuoteHeaderDraft {
  std::int64_t rfqId = 0;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::string supplierReference = {};
  Date quoteDate{};
  std::optional<Date> validUntil = std::nullopt;
  std::string leadTime = {};
  std::string currency = {};
  std::string paymentTerms = {};
  std::string deliveryTerms = {};
  std::string shipping = {};
  std::string tax = {};
  std::string discount = {};
  std::string notes = {};
  std::string internalNotes = {};
};

nlohmann::json buildQuoteBody(const QuoteHeaderDraft& header, bool portal, const std::vector<const QuoteLineInput*>& lines);

// Copies a price sheet's line into the page line it prices; a line the sheet does not price is left out.
void applySheetLines(const ParsedQuoteSheet& sheet, const std::vector<QuoteLineInput*>& lines);
// The whole number of a sheet value: a whole number as it is, another number cut, a text read, else 0.
std::int64_t sheetWholeNumber(const nlohmann::json& value);

// ---- the line card ----

struct QuoteLineCard {
  ui::Key key = {};
  QuoteLineInput* line = nullptr;
  bool editable = true;
  std::function<void()> onChanged = {};
  bool showTargets = true;
  std::string targetLabel = "Your target";
  // After a save was tried: the fields show their errors.
  bool showErrors = false;
  ui::Node build(ui::BuildContext& context) const;
};

// The muted line under a card's label: requested quantity, target and notes.
std::string quoteLineDetail(const RequestForQuotationItem& item, bool showTargets, const std::string& targetLabel);

// ---- the form's components ----

struct QuoteImportBanner {
  ui::Key key = {};
  bool portal = false;
  // None: the buttons are disabled.
  std::function<void()> onImport = {};
  std::function<void()> onDownload = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct QuoteNotice {
  ui::Key key = {};
  ui::Color color = {};
  std::string icon = {};
  std::string title = {};
  std::string text = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct QuoteMoneyField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;
  std::string label = {};
  bool enabled = true;
  std::function<void()> onChanged = {};
  bool showErrors = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct QuoteDateField {
  // The keys of the field, its date text (name + "-text") and its clear button (name + "-clear").
  std::string name = {};
  std::string label = {};
  std::optional<Date> date = std::nullopt;
  // None: the field does nothing when tapped.
  std::function<void()> onTap = {};
  std::function<void()> onClear = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "dd MMM yyyy".
std::string quoteDayText(Date day);

/*
 * Holds the editing side of a supplier's quote: the typed lines, their checks, the JSON sent on
 * saving, the filling of lines from an imported sheet, and the widgets that show them. Each
 * QuoteLineInput keeps its fields as text; the total, the checks and the body read that text again
 * through the same number reader, so no parsed copy can fall out of step. The checks should pass
 * before the body is built, because the builder replaces unreadable numbers with defaults instead
 * of failing. The widgets edit the caller's objects in place and report changes through callbacks.
 */
#include "screens/purchases/quote_editor_lines.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "ui/layout.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using nlohmann::json;

// These four values are also the options of the availability dropdown in QuoteLineCard. A value
// added to one list must be added to the other, or an imported line would fall back to "in_stock".
bool knownAvailability(const std::string& value) {
  return value == "in_stock" || value == "partial" || value == "backorder" || value == "unavailable";
}


// Tells an absent value from an unreadable one: no text for the key gives `missing`, but text that
// is not a number gives 0. A quantity of "abc" thus becomes 0 and is caught by quoteQuantityError,
// while a row without a quantity takes the requested one.
double sheetNumber(const json& line, const char* key, double missing) {
  const std::optional<std::string> text = jsonMemberText(line, key);
  return text ? readTypedNumber(*text).value_or(0) : missing;
}

// Without a symbol the field gets an empty Node, not a Text with nothing in it.
Node priceAffix(const std::string& text) {
  if (text.empty()) return Node{};
  return Text{.text = text};
}

}  // namespace

// A discount or tax rate of 0 leaves its field blank, which the checks accept and the body sends
// as 0.
std::string formatQtyOrEmpty(double value) { return value == 0 ? std::string() : typedNumberText(value); }

// The fixed English month names give, for example, "05 Mar 2025". The range test keeps the index
// inside the array; a month outside 1 to 12 falls back to the first name.
std::string quoteDayText(Date day) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = static_cast<unsigned>(day.month());
  return fmt::format("{:02} {} {:04}", static_cast<unsigned>(day.day()), months[(month >= 1 && month <= 12) ? month - 1 : 0],
                     static_cast<int>(day.year()));
}

// ---- the line ----

QuoteLineInput::QuoteLineInput(RequestForQuotationItem requested) : item(std::move(requested)) { quantity.setText(typedNumberText(item.quantity)); }

// The discount comes off the line as a whole, not off each unit: 3 at 10 with a discount of 5
// gives 25. Tax is not included. Text that cannot be read counts as 0, so the total can be shown
// while the user is still typing.
double QuoteLineInput::total() const {
  if (!included || unavailable()) return 0;
  return readTypedNumber(quantity.text()).value_or(0) * readTypedNumber(unitPrice.text()).value_or(0) - readTypedNumber(discount.text()).value_or(0);
}

// Overwrites every field and ticks the line, so anything typed before is replaced. The
// availability is set ahead of the price because the price's text depends on unavailable().
void QuoteLineInput::fill(const std::string& availabilityValue, const std::string& notesText, const std::string& sku, double discountValue,
                          double quantityValue, double taxRateValue, double unitCost) {
  included = true;
  availability = knownAvailability(availabilityValue) ? availabilityValue : std::string("in_stock");
  quantity.setText(typedNumberText(quantityValue));
  // A cost of 0 on an unavailable line means there is no price, so the field is left blank. On any
  // other line the 0 is shown, and quoteSaveProblem later lists that line as unpriced.
  unitPrice.setText(unitCost == 0 && unavailable() ? std::string() : typedNumberText(unitCost));
  discount.setText(formatQtyOrEmpty(discountValue));
  taxRate.setText(formatQtyOrEmpty(taxRateValue));
  supplierSku.setText(sku);
  notes.setText(notesText);
}

// ---- checks ----

std::string quoteQuantityError(const std::string& text) {
  // Blank, unreadable, zero and negative quantities all give the same message.
  if (trimView(text).empty() || readTypedNumber(text).value_or(0) <= 0) return "Required";
  return {};
}

// Blank is no error here. Whether a price is needed depends on the line being ticked and
// available, which quoteSaveProblem decides.
std::string quoteUnitPriceError(const std::string& text) {
  if (trimView(text).empty()) return {};
  const auto value = readTypedNumber(text);
  if (!value) return "Enter a number";
  if (*value < 0) return "Cannot be negative";
  return {};
}

// The limit is the line's value, and a discount equal to it is allowed, bringing the line to 0.
std::string quoteDiscountError(const std::string& text, double quantity, double unitPrice) {
  if (trimView(text).empty()) return {};
  const auto value = readTypedNumber(text);
  if (!value) return "Enter a number";
  if (*value < 0) return "Cannot be negative";
  // The small margin absorbs floating-point rounding: 100 × 0.29 comes out as 28.999999999999996,
  // and without it a full discount of 29 would be refused.
  if (*value > quantity * unitPrice + 1e-9) return "More than the line's value";
  return {};
}

// The rate is a percentage, not a fraction, and both ends of the range are accepted.
std::string quoteTaxRateError(const std::string& text) {
  if (trimView(text).empty()) return {};
  const auto value = readTypedNumber(text);
  if (!value) return "Enter a number";
  if (*value < 0 || *value > 100) return "From 0 to 100";
  return {};
}

// Shipping, tax and discount of the whole quote follow the unit price's rules: blank is fine,
// negative is not.
std::string quoteMoneyError(const std::string& text) { return quoteUnitPriceError(text); }

namespace {

// The lead time typed as whole days under the business's separators, from 0 to below a thousand million.
std::optional<std::int64_t> quoteLeadTimeDays(const std::string& text) {
  const std::optional<std::int64_t> days = readTypedWholeNumber(text);
  if (!days || *days < 0 || *days > 999'999'999) return std::nullopt;
  return days;
}

}  // namespace

// Uses the same reader as buildQuoteBody, so a lead time that passes here is the number sent.
std::string quoteLeadTimeError(const std::string& text) { return quoteLeadTimeDays(text) ? std::string() : "Enter a number of days"; }

// An unticked line cannot block saving, whatever its fields still hold. For the discount check an
// unreadable quantity or price counts as 0, so any discount above 0 is then an error too.
bool quoteLineHasError(const QuoteLineInput& line) {
  if (!line.included) return false;
  return !quoteQuantityError(line.quantity.text()).empty() || !quoteUnitPriceError(line.unitPrice.text()).empty() ||
         !quoteDiscountError(line.discount.text(), readTypedNumber(line.quantity.text()).value_or(0), readTypedNumber(line.unitPrice.text()).value_or(0)).empty() ||
         !quoteTaxRateError(line.taxRate.text()).empty();
}

// Returns the first problem as a sentence for the user, or none. This covers what the field checks
// leave open, chiefly missing prices, so both are needed before saving. In the portal no supplier
// has to be chosen.
std::optional<std::string> quoteSaveProblem(bool portal, std::optional<std::int64_t> supplierId, const std::vector<const QuoteLineInput*>& lines) {
  if (!portal && !supplierId) return "Choose which supplier this quote is from.";
  bool anyPriced = false;
  std::vector<std::string> unpriced;
  for (const QuoteLineInput* line : lines) {
    // An unavailable line needs no price, but it does not count as a priced one either: a quote
    // with only unavailable lines is still refused.
    if (!line->included || line->unavailable()) continue;
    if (readTypedNumber(line->unitPrice.text()).value_or(0) > 0) {
      anyPriced = true;
    } else {
      unpriced.push_back(line->item.label());
    }
  }
  // Tested before the list of names, so a quote with no prices gets one short sentence instead of
  // the name of every item. With one item at 5 and another blank, the next test names just the
  // blank one.
  if (!anyPriced) return "Enter a price for at least one item.";
  if (!unpriced.empty()) return "Enter a price (or mark as unavailable, or untick) for: " + joinNonEmpty(unpriced, ", ") + ".";
  return std::nullopt;
}

// Only reads the inputs, so it can be called again after a failed save.
json buildQuoteBody(const QuoteHeaderDraft& header, bool portal, const std::vector<const QuoteLineInput*>& lines) {
  json body{{"rfq_id", header.rfqId}};
  // In the portal this key and "internal_notes" are absent from the body, not null. For the
  // business, a missing supplier is sent as an explicit null.
  if (!portal) body["supplier_id"] = header.supplierId ? json(*header.supplierId) : json(nullptr);
  body["supplier_reference"] = trimText(header.supplierReference);
  body["quote_date"] = formatIsoDate(header.quoteDate);
  body["valid_until"] = header.validUntil ? json(formatIsoDate(*header.validUntil)) : json(nullptr);
  // The 7 is used only when the lead time cannot be read, a case quoteLeadTimeError reports.
  body["lead_time_days"] = quoteLeadTimeDays(header.leadTime).value_or(7);
  body["currency"] = header.currency;
  body["payment_terms"] = trimText(header.paymentTerms);
  body["delivery_terms"] = trimText(header.deliveryTerms);
  // Amounts go out as text with two decimals, while the lines' quantity and unit cost below go out
  // as plain numbers and so are not cut to two decimals.
  body["shipping_cost"] = twoDecimalText(readTypedNumber(header.shipping).value_or(0));
  body["tax_amount"] = twoDecimalText(readTypedNumber(header.tax).value_or(0));
  body["discount_amount"] = twoDecimalText(readTypedNumber(header.discount).value_or(0));
  body["notes"] = trimText(header.notes);
  if (!portal) body["internal_notes"] = trimText(header.internalNotes);
  json sent = json::array();
  for (const QuoteLineInput* line : lines) {
    // Unticked lines are left out altogether. Unavailable ones are sent, with their availability,
    // so the answer "cannot supply" is recorded.
    if (!line->included) continue;
    const double price = readTypedNumber(line->unitPrice.text()).value_or(0);
    // The item id ties the line to the request, and is the same key applySheetLines matches on. An
    // unavailable line never carries a negative cost, but a positive price typed for it is kept.
    sent.push_back({{"rfq_item_id", line->item.id},
                    {"quantity", readTypedNumber(line->quantity.text()).value_or(0)},
                    {"unit_cost", line->unavailable() && price <= 0 ? 0.0 : price},
                    {"discount_amount", twoDecimalText(readTypedNumber(line->discount.text()).value_or(0))},
                    {"tax_rate", twoDecimalText(readTypedNumber(line->taxRate.text()).value_or(0))},
                    {"availability", line->availability},
                    {"supplier_sku", trimText(line->supplierSku.text())},
                    {"notes", trimText(line->notes.text())}});
  }
  body["lines"] = std::move(sent);
  return body;
}

// Reads an id that a sheet may hold as an integer, a decimal number or text: 12, 12.0 and " 12 "
// all give 12. Anything else gives 0 instead of an error, so one bad cell does not stop the
// import.
std::int64_t sheetWholeNumber(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) {
    const double number = value.get<double>();
    // Converting a double outside the 64-bit range is undefined behaviour, and the bound of 9e18
    // lies just inside the limit of about 9.22e18. A fraction is dropped.
    return std::isfinite(number) && std::fabs(number) < 9e18 ? static_cast<std::int64_t>(number) : 0;
  }
  if (value.is_string()) {
    const std::string text = trimText(value.get<std::string>());
    // stoll alone would accept "12abc" as 12, so text with any other character is turned away
    // first. This also means the text "12.0" gives 0, unlike the number 12.0.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return 0;
    try {
      // Throws for a lone "-" and for more digits than 64 bits can hold; both end as 0.
      return std::stoll(text);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// Lines are matched to rows by item id, so the order of the sheet does not matter. If an id
// appears twice the first row wins, and rows whose id fits no line are ignored.
void applySheetLines(const ParsedQuoteSheet& sheet, const std::vector<QuoteLineInput*>& lines) {
  for (QuoteLineInput* line : lines) {
    const json* found = nullptr;
    for (const json& row : sheet.lines) {
      if (!row.is_object()) continue;
      const auto id = row.find("rfq_item_id");
      if (id != row.end() && sheetWholeNumber(*id) == line->item.id) {
        found = &row;
        break;
      }
    }
    if (!found) {
      // Only the tick is cleared. The line's earlier text stays, so ticking it again brings back
      // what was typed.
      line->included = false;
      continue;
    }
    // Missing cells have defaults: a row with just an id and a unit cost of 4, for an item
    // requested at 10, gives quantity 10, price 4, "in_stock" and no discount or tax.
    line->fill(jsonMemberText(*found, "availability").value_or("in_stock"), jsonMemberText(*found, "notes").value_or(""),
               jsonMemberText(*found, "supplier_sku").value_or(""), sheetNumber(*found, "discount_amount", 0),
               sheetNumber(*found, "quantity", line->item.quantity), sheetNumber(*found, "tax_rate", 0), sheetNumber(*found, "unit_cost", 0));
  }
}

// ---- the line card ----

std::string quoteLineDetail(const RequestForQuotationItem& item, bool showTargets, const std::string& targetLabel) {
  std::vector<std::string> parts{"Requested " + typedNumberText(item.quantity)};
  if (showTargets && item.targetUnitCost > 0) parts.push_back(targetLabel + " " + PriceFormatter::format(item.targetUnitCost));
  // Added even when empty, since joinNonEmpty drops empty parts along with their separator.
  parts.push_back(item.notes);
  return joinNonEmpty(parts, " · ");
}

// The card edits the caller's line directly: its text fields use the line's controllers and its
// callbacks write through the pointer. The line must therefore outlive the built nodes and stay at
// the same address.
Node QuoteLineCard::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  QuoteLineInput* input = line;
  const std::string id = std::to_string(input->item.id);
  // Copied so that the callbacks hold the function itself and not this card, which need not live
  // as long as they do.
  const auto changed = onChanged;
  Nodes labels{Text{.text = input->item.label(), .style = {.weight = 700, .color = input->included ? std::optional<Color>() : muted}},
               Text{.key = Key("quote-line-detail-" + id), .text = quoteLineDetail(input->item, showTargets, targetLabel),
                    .style = {.size = 12, .color = muted}}};
  Nodes top{Checkbox{.key = Key("quote-line-include-" + id), .value = input->included,
                     .onChanged = editable ? std::function<void(bool)>([input, changed](bool value) {
                       input->included = value;
                       if (changed) changed();
                     })
                                           : std::function<void(bool)>(),
                     .enabled = editable},
            Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(labels)}}};
  if (input->included) {
    top.push_back(Text{.key = Key("quote-line-total-" + id), .text = PriceFormatter::format(input->total()), .style = {.weight = 700}});
  }
  Nodes children{Row{.gap = 8, .children = std::move(top)}};
  if (!input->included) {
    children.push_back(Text{.text = "Not quoted - tick to add a price", .style = {.size = 12, .color = muted}});
  } else {
    // The controller already holds the new text, so the callback ignores its argument and only
    // tells the owner that totals and errors may have changed.
    const auto onText = [changed](const std::string&) {
      if (changed) changed();
    };
    const bool errors = showErrors;
    // Errors are worked out at each build but stay hidden until showErrors is set, so an untouched
    // form does not open full of messages.
    const auto shown = [errors](std::string error) { return errors ? error : std::string(); };
    const std::string prefix = PriceFormatter::inputPrefix();
    const std::string suffix = PriceFormatter::inputSuffix();
    Node quantity = TextField{.key = Key("quote-line-qty-" + id), .controller = &input->quantity, .label = "Qty offered",
                              .error = shown(quoteQuantityError(input->quantity.text())), .enabled = editable, .onChanged = onText};
    Node price = TextField{.key = Key("quote-line-price-" + id), .controller = &input->unitPrice,
                           .label = input->unavailable() ? "Unit price (n/a)" : "Unit price",
                           .error = shown(quoteUnitPriceError(input->unitPrice.text())), .prefix = priceAffix(prefix),
                           .suffix = priceAffix(suffix), .enabled = editable, .onChanged = onText};
    std::vector<DropdownOption> choices{{.value = "in_stock", .label = "In Stock"}, {.value = "partial", .label = "Partial"},
                                        {.value = "backorder", .label = "Backorder"}, {.value = "unavailable", .label = "Unavailable"}};
    Node availability = Dropdown{.key = Key("quote-line-availability-" + id), .value = input->availability, .options = std::move(choices),
                                 .onChanged = [input, changed](const std::optional<std::string>& value) {
                                   // An empty choice leaves the availability as it was, though the
                                   // owner is still notified.
                                   if (value) input->availability = *value;
                                   if (changed) changed();
                                 },
                                 .label = "Availability", .enabled = editable};
    // This error depends on three fields, so editing the quantity or price can raise or clear it.
    // That is why those fields report their changes too.
    const std::string discountError = quoteDiscountError(input->discount.text(), readTypedNumber(input->quantity.text()).value_or(0),
                                                         readTypedNumber(input->unitPrice.text()).value_or(0));
    Node discount = TextField{.key = Key("quote-line-discount-" + id), .controller = &input->discount, .label = "Line discount",
                              .error = shown(discountError), .prefix = priceAffix(prefix), .enabled = editable, .onChanged = onText};
    Node tax = TextField{.key = Key("quote-line-tax-" + id), .controller = &input->taxRate, .label = "Tax %",
                         .error = shown(quoteTaxRateError(input->taxRate.text())), .enabled = editable, .onChanged = onText};
    Node notes = TextField{.key = Key("quote-line-notes-" + id), .controller = &input->notes, .label = "Notes (brand, pack size...)",
                           .enabled = editable};
    // Captures by value because the builder may run after build() has returned, once the width is
    // known. The fields are created once above and only arranged here. From 720 up, all five share
    // a row in the proportions 2:3:3:2:2; below that they are paired, with the availability on a
    // row of its own.
    children.push_back(LayoutBuilder{.builder = [=](BuildContext&, const Constraints& c) -> Node {
      if (c.maxWidth >= 720) {
        return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                       .children = {Expanded{.flex = 2, .child = quantity}, Expanded{.flex = 3, .child = price},
                                                    Expanded{.flex = 3, .child = availability}, Expanded{.flex = 2, .child = discount},
                                                    Expanded{.flex = 2, .child = tax}}},
                                   notes}};
      }
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.child = quantity}, Expanded{.child = price}}},
                                 availability,
                                 Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                     .children = {Expanded{.child = discount}, Expanded{.child = tax}}},
                                 notes}};
    }});
  }
  return Box{.key = key, .padding = EdgeInsets::all(14), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

// ---- components ----

Node QuoteImportBanner::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color blue = Color::rgb(0x3B82F6);
  const std::string text = portal ? "Prefer Excel? Download the price sheet, fill it in, and import it here."
                                  : "Got the supplier's prices in the Excel sheet? Import it instead of typing.";
  // A button is enabled only when its callback is given, so a caller turns off importing or
  // downloading by leaving that callback empty.
  return Box{.key = key, .padding = EdgeInsets::all(12), .color = blue.withOpacity(0.08), .border = {blue.withOpacity(0.3), 1},
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.gap = 10, .children = {Icon{.name = "table_chart", .size = 20, .color = blue},
                                                                      Expanded{.child = Text{.text = text, .style = {.color = theme.colors.onSurface}}}}},
                                          Row{.gap = 8,
                                              .children = {Button{.key = "quote-banner-import", .label = "Import filled sheet",
                                                                  .variant = ButtonVariant::outlined, .onPressed = onImport,
                                                                  .enabled = static_cast<bool>(onImport)},
                                                           Button{.key = "quote-banner-download", .label = "Download sheet",
                                                                  .variant = ButtonVariant::text, .onPressed = onDownload,
                                                                  .enabled = static_cast<bool>(onDownload)}}}}}};
}

// One colour sets the whole tone: icon and title at full strength, the background at 8% and the
// border at 30%.
Node QuoteNotice::build(BuildContext&) const {
  return Box{.key = key, .padding = EdgeInsets::all(12), .color = color.withOpacity(0.08), .border = {color.withOpacity(0.3), 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 20, .color = color},
                                       Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = title, .style = {.weight = 700, .color = color}},
                                                                             Text{.text = text}}}}}}};
}

// The controller must be set whenever showErrors is true, as its text is read here to work out the
// error.
Node QuoteMoneyField::build(BuildContext&) const {
  const auto changed = onChanged;
  return TextField{.key = key, .controller = controller, .label = label,
                   .error = showErrors ? quoteMoneyError(controller->text()) : std::string(),
                   .prefix = priceAffix(PriceFormatter::inputPrefix()), .suffix = priceAffix(PriceFormatter::inputSuffix()),
                   .enabled = enabled, .onChanged = [changed](const std::string&) {
                     if (changed) changed();
                   }};
}

// The widget keys come from `name`: "x" gives "x", "x-text" and "x-clear", so two date fields on
// one page need different names.
Node QuoteDateField::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  Nodes row{Icon{.name = "calendar_today", .size = 18, .color = muted},
            Expanded{.child = Column{.mainAxisSize = MainAxisSize::min,
                                     .children = {Text{.text = label, .style = {.size = 12, .color = muted}},
                                                  Text{.key = Key(name + "-text"), .text = date ? quoteDayText(*date) : std::string("Not set")}}}}};
  // The clear button depends on the callback alone, not on a date being set. A field whose date
  // must not be removed simply passes no onClear.
  if (onClear) {
    row.push_back(IconButton{.key = Key(name + "-clear"), .icon = "clear", .onPressed = onClear, .tooltip = "Clear", .size = 32});
  }
  // Without onTap the field still shows its date but is disabled.
  return Tappable{.key = Key(name), .onTap = onTap, .label = label, .enabled = static_cast<bool>(onTap),
                  .child = Box{.padding = EdgeInsets::symmetric(12, 8), .border = {theme.colors.outline, 1}, .radius = BorderRadius::all(8),
                               .child = Row{.gap = 10, .children = std::move(row)}}};
}

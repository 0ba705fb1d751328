/*
 * Builds the read-only view of a supplier quotation from the values stored in it. Small helpers
 * turn statuses, dates and amounts into colours, text and rows; build() stacks them as a header
 * card, one card per line, a totals card and the notes. The `business` flag picks the wording and
 * the rows for the reader. Nothing is recalculated here: line totals, subtotal and total are shown
 * as the quotation holds them, and only the validity warning depends on the current day.
 */
#include "screens/purchases/quotation_body.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/purchases/quote_editor_lines.hpp"
#include "screens/purchases/rfq_quote_matrix.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

using tones::kAmber;

// One colour serves both the status pill's text and, at 12% opacity, its background. A status that
// is not listed gets the neutral grey instead of failing.
Color statusColor(const std::string& status) {
  if (status == "revision_requested") return kAmber;
  if (status == "received") return Color::rgb(0x3B82F6);
  if (status == "under_review") return Color::rgb(0xF97316);
  if (status == "selected") return Color::rgb(0x10B981);
  if (status == "rejected") return Color::rgb(0xEF4444);
  if (status == "expired") return Color::rgb(0x64748B);
  if (status == "converted_to_po") return Color::rgb(0x6366F1);
  return Color::rgb(0x9E9E9E);
}

// build() does not call this for "in_stock", which needs no label. A value that is not recognised
// is returned as it is, so it still reaches the reader.
std::string availabilityLabel(const std::string& availability) {
  if (availability == "partial") return "Partial";
  if (availability == "backorder") return "Backorder";
  if (availability == "unavailable") return "Unavailable";
  return availability;
}

// The instant becomes a local calendar day through the same conversion the validity check uses, so
// the "Valid until" row and the expiry warning speak of the same day.
std::string dayOrDash(const std::optional<Timestamp>& instant) { return instant ? quoteDayText(localDateOf(*instant)) : std::string("-"); }

// An empty value is shown as "-", so the row keeps its place and the reader can tell the term was
// not given. `key` is only the tail of the widget key: "lead-time" gives
// "quotation-row-lead-time".
Node infoRow(const Theme& theme, const std::string& label, const std::string& value, const std::string& key) {
  return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {SizedBox{.width = 130, .child = Text{.text = label, .style = {.color = theme.colors.onSurfaceVariant}}},
                          Expanded{.child = Text{.key = Key("quotation-row-" + key), .text = value.empty() ? std::string("-") : value}}}};
}

// `emphasis` sets the larger, heavier style on label and amount together; only the final total
// uses it.
Node totalRow(const std::string& label, const std::string& amount, bool emphasis, const std::string& key) {
  const TextStyle style{.size = emphasis ? 15.0 : 13.0, .weight = emphasis ? 800 : 500};
  return Row{.children = {Expanded{.child = Text{.text = label, .style = style}},
                          Text{.key = Key("quotation-total-" + key), .text = amount, .style = style}}};
}

Node card(const Theme& theme, Node child, Key key = {}) {
  return Box{.key = std::move(key), .padding = EdgeInsets::all(14), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(12), .child = std::move(child)};
}

}  // namespace

// Whole days are compared, and strictly: a quotation valid until 10 March is not past on 10 March
// but is on 11 March. Without a validity date, or once the quotation can no longer be selected,
// the answer is false, so a closed quotation carries no warning.
bool quotationPastValidity(const SupplierQuotation& quotation, Date today) {
  if (!quotation.validUntil || !quotation.canSelect()) return false;
  return localDateOf(*quotation.validUntil) < today;
}

// Any source other than "supplier" reads as recorded by the business. Revision 1 adds nothing;
// revision 2 adds " · revision 2".
std::string quotationOriginText(const SupplierQuotation& quotation) {
  std::string text = quotation.source == "supplier" ? "Sent by the supplier in the portal" : "Recorded by the business";
  if (quotation.revision > 1) text += " · revision " + std::to_string(quotation.revision);
  return text;
}

std::string quotationMoney(double amount, const std::string& currency) {
  return PriceFormatter::formatIn(amount, currency);
}

// A quantity without a fraction equals its own truncation and takes the plain form; 2.5 does not
// and takes the form with 2. The discount and the code join only when present, so 3 at 10 with a
// discount of 5 reads "3 × 10 · − 5", each amount in the money format.
std::string quotationLineDetail(const SupplierQuotationLine& line, const std::string& currency) {
  const std::string quantity = line.quantity == std::trunc(line.quantity) ? typedNumberText(line.quantity) : typedNumberText(line.quantity, 2);
  std::vector<std::string> parts{quantity + " × " + quotationMoney(line.unitCost, currency)};
  if (line.discountAmount > 0) parts.push_back("− " + quotationMoney(line.discountAmount, currency));
  if (!line.supplierSku.empty()) parts.push_back("Code " + line.supplierSku);
  return joinNonEmpty(parts, " · ");
}

// Children are appended in reading order, so moving a block here moves it on the page. The
// conditional blocks add nothing at all when they do not apply, which leaves no empty gap in the
// columns.
Node QuotationBody::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const SupplierQuotation& q = quotation;
  const std::string& currency = q.currency;
  const Color pill = statusColor(q.status);

  Nodes head{Row{.gap = 8,
                 .children = {Flexible{.child = Text{.key = "quotation-number", .text = q.quotationNumber, .style = {.size = 16, .weight = 700}}},
                              Box{.key = "quotation-status", .padding = EdgeInsets::symmetric(8, 3), .color = pill.withOpacity(0.12),
                                  .radius = BorderRadius::all(999),
                                  .child = Text{.text = quotationStatusLabel(q, !business), .style = {.size = 12, .weight = 600, .color = pill}}}}},
             Text{.text = q.rfqNumber + (q.rfqTitle.empty() ? std::string() : " · " + q.rfqTitle), .style = {.color = muted}},
             Text{.key = "quotation-amount", .text = quotationMoney(q.totalAmount, currency),
                  .style = {.size = 26, .weight = 800, .color = theme.colors.primary}},
             Text{.key = "quotation-origin", .text = quotationOriginText(q), .style = {.size = 12, .color = muted}}};
  // The supplier's note is quoted only when there is one; otherwise the bare heading stands alone.
  // The second sentence tells each reader their own next step: the business may still accept, the
  // supplier is to send new prices.
  if (q.status == "revision_requested") {
    const std::string first = q.revisionNote.empty() ? std::string("Revision requested") : "Revision requested: \"" + q.revisionNote + "\"";
    const std::string second = business ? "Waiting for the supplier to send new prices. You can still accept this offer."
                                        : "Send your revised prices from the request.";
    head.push_back(Box{.key = "quotation-revision", .padding = EdgeInsets::all(10), .color = kAmber.withOpacity(0.10), .radius = BorderRadius::all(8),
                       .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.text = first, .style = {.weight = 600}}, Text{.text = second}}}});
  }
  // Today is read at every build, so the warning can appear on a later rebuild without any change
  // to the quotation or its status.
  if (quotationPastValidity(q, localDateOf(wallClockNow()))) {
    head.push_back(Text{.key = "quotation-expired", .text = "This quote has passed its validity date - confirm prices before ordering.",
                        .style = {.color = kAmber}});
  }
  head.push_back(Divider{});
  if (business) head.push_back(infoRow(theme, "Supplier", q.supplierName, "supplier"));
  head.push_back(infoRow(theme, "Supplier ref", q.supplierReference, "reference"));
  head.push_back(infoRow(theme, "Quote date", dayOrDash(q.quoteDate), "quote-date"));
  head.push_back(infoRow(theme, "Valid until", dayOrDash(q.validUntil), "valid-until"));
  // Only exactly 1 takes the singular, so 0 reads "0 days".
  head.push_back(infoRow(theme, "Lead time", std::to_string(q.leadTimeDays) + (q.leadTimeDays == 1 ? " day" : " days"), "lead-time"));
  head.push_back(infoRow(theme, "Payment terms", q.paymentTerms, "payment-terms"));
  head.push_back(infoRow(theme, "Delivery terms", q.deliveryTerms, "delivery-terms"));
  // Unlike the rows above, this one is left out when empty instead of showing "-".
  if (!q.purchaseOrderNumber.empty()) head.push_back(infoRow(theme, "Purchase order", q.purchaseOrderNumber, "purchase-order"));

  Nodes children{card(theme, Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(head)},
                      "quotation-header")};
  // The second number counts every line, including the unavailable ones, which still get a card
  // below.
  children.push_back(Text{.key = "quotation-prices",
                          .text = "Prices (" + std::to_string(q.availableLineCount()) + " of " + std::to_string(q.lines.size()) + " available)",
                          .style = {.size = 15, .weight = 700}});
  int index = 0;
  for (const auto& line : q.lines) {
    // An unavailable line stays listed but has its name struck through, a red label and a dash
    // where the line total would be, so that no amount is read as an offer.
    const bool unavailable = line.availability == "unavailable";
    Nodes left{Text{.text = line.productName.empty() ? std::string("Item") : line.productName,
                    .style = {.weight = 700, .strikethrough = unavailable}},
               Text{.text = quotationLineDetail(line, currency), .style = {.size = 12, .color = muted}}};
    if (line.availability != "in_stock") {
      left.push_back(Text{.text = availabilityLabel(line.availability), .style = {.size = 12, .color = unavailable ? Color::rgb(0xEF4444) : kAmber}});
    }
    if (!line.notes.empty()) left.push_back(Text{.text = line.notes, .style = {.size = 12, .color = muted}});
    // The key uses the line's position, not its product, so two lines for the same product still
    // get different keys. The index must advance exactly once per card.
    children.push_back(card(theme,
                            Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min, .children = std::move(left)}},
                                             Text{.text = unavailable ? std::string("\u2014") : quotationMoney(line.lineTotal, currency),
                                                  .style = {.weight = 700}}}},
                            Key("quotation-line-" + std::to_string(index++))));
  }
  // Subtotal and total are always present; discount, shipping and tax appear only above 0.
  Nodes totals{totalRow("Subtotal", quotationMoney(q.subtotal, currency), false, "subtotal")};
  // The discount is held as a positive amount and negated for display, so 12.5 is shown as minus
  // 12.5.
  if (q.discountAmount > 0) totals.push_back(totalRow("Discount", quotationMoney(-q.discountAmount, currency), false, "discount"));
  if (q.shippingCost > 0) totals.push_back(totalRow("Shipping", quotationMoney(q.shippingCost, currency), false, "shipping"));
  if (q.taxAmount > 0) totals.push_back(totalRow("Tax", quotationMoney(q.taxAmount, currency), false, "tax"));
  totals.push_back(Divider{});
  totals.push_back(totalRow("Total", quotationMoney(q.totalAmount, currency), true, "total"));
  children.push_back(card(theme, Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(totals)}));
  if (!q.notes.empty()) {
    children.push_back(Text{.text = "Notes", .style = {.size = 12, .color = muted}});
    children.push_back(Text{.key = "quotation-notes", .text = q.notes});
  }
  // The body receives the whole quotation whoever reads it, so this test on `business` is what
  // leaves the internal notes out of the supplier's page.
  if (business && !q.internalNotes.empty()) {
    children.push_back(Text{.text = "Internal notes", .style = {.size = 12, .color = muted}});
    children.push_back(Text{.key = "quotation-internal-notes", .text = q.internalNotes});
  }
  return Scroll{.key = key,
                .child = Box{.padding = EdgeInsets::all(16),
                             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(children)}}};
}

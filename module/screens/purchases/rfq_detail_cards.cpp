/*
 * Builds the four cards that show a request for quotation: its details, the requested items, the
 * invited suppliers and the received quotes. Each build method turns the card's fields into a list
 * of rows and hands them to infoCard, which draws the shared frame. The invites card pairs an
 * invite with a quote through quoteOfInvite, and that one result, null or not, then decides the
 * detail line, the pill and the menu. The cards change no data themselves: a press or tap goes out
 * through a callback field, and an unset callback makes it do nothing.
 */
#include "screens/purchases/rfq_detail_cards.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/widgets/tones.hpp"
#include "screens/purchases/rfq_list_views.hpp"
#include "screens/purchases/rfq_quote_matrix.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"

namespace {

using namespace ui;

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
using tones::kBlue;
using tones::kIndigo;

Color mutedOf(const Theme& theme) { return theme.colors.onSurfaceVariant; }

// A status in a pill: "_" read as a space, in capitals.
Node statusPill(const std::string& label, Color color, Key key = {}) {
  return RfqStatusPill{.key = std::move(key), .label = replaceAll(label, "_", " "), .color = color};
}

// A rounded, bordered card: a header band with the icon, the title and an optional trailing control,
// then the rows.
Node infoCard(BuildContext& context, Key key, const std::string& title, const std::string& icon, bool dark, Nodes rows,
              Node trailing = {}) {
  // The key, rows and trailing control are taken by value and moved into the tree, so a caller
  // must not read its own rows after handing them over with std::move.
  const Theme& theme = context.theme();
  Nodes header{Icon{.name = icon, .size = 20.0, .color = theme.colors.primary},
               Expanded{.child = Text{.text = title, .style = {.size = 15, .weight = 700}}}};
  // A default-constructed Node tests false, which is how a caller leaves the header without a
  // control.
  if (trailing) header.push_back(std::move(trailing));
  Nodes column{Box{.padding = EdgeInsets::symmetric(16, 12),
                   .color = dark ? Color::rgb(0x1E293B) : theme.colors.primary.withOpacity(0.04),
                   .child = Row{.gap = 10, .children = std::move(header)}},
               Divider{.space = 1.0}};
  column.push_back(Box{.padding = EdgeInsets::all(16),
                       .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(rows)}});
  // clip cuts the header band to the rounded outline; without it the band's square corners would
  // show over the 12-unit radius.
  return Box{.key = std::move(key),
             .color = dark ? Color::rgb(0x0F172A) : theme.colors.surface,
             .border = {dark ? Color::rgb(0x334155) : theme.dividerColor, 1},
             .radius = BorderRadius::all(12),
             .clip = true,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

// The label takes its natural width and the value gets the rest of the row, held to the right
// edge. color matters only with pill set; a pill given no color falls back to grey, and a plain
// text value ignores it.
Node infoRow(BuildContext& context, const std::string& label, const std::string& value, bool pill = false,
             std::optional<Color> color = std::nullopt) {
  Node right = pill ? statusPill(value, color.value_or(Color::rgb(0x9E9E9E)))
                    : Node(Text{.text = value, .style = {.weight = 500}, .align = TextAlign::end});
  return Row{.gap = 12,
             .children = {Text{.text = label, .style = {.size = 12, .color = mutedOf(context.theme())}},
                          Expanded{.child = Align{.alignment = alignment::centerRight, .child = std::move(right)}}}};
}

// Puts the text under its label instead of beside it, which leaves the full card width to free
// text such as terms and notes.
Node labeledText(BuildContext& context, const std::string& label, const std::string& text) {
  return Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = label, .style = {.size = 12, .color = mutedOf(context.theme())}}, Text{.text = text}}};
}

// Adds an "s" for every count but 1: 0 gives "0 items", 1 gives "1 item", 3 gives "3 items". A
// word with an irregular plural would come out wrong, so pass only words that take a plain "s".
std::string countOf(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

// Colors an invite by how far the supplier has got. The comparison is exact and case-sensitive,
// and a status not listed here ends in the neutral grey of the last line. The invites card uses
// this color only while the supplier has no quote.
ui::Color rfqInviteStatusColor(const std::string& status) {
  if (status == "invited" || status == "no_response") return Color::rgb(0x64748B);
  if (status == "viewed") return Color::rgb(0x2196F3);
  if (status == "acknowledged") return kBlue;
  if (status == "responded") return kGreen;
  if (status == "declined") return kRed;
  return Color::rgb(0x9E9E9E);
}

// Matches on the supplier id and returns the first hit in list order, or null when that supplier
// has not quoted. The pointer leads into the caller's vector, so it holds only while that vector
// lives and is not resized; copy the quote if it must last longer.
const SupplierQuotation* quoteOfInvite(const RequestForQuotationInvite& invite, const std::vector<SupplierQuotation>& quotes) {
  for (const auto& quote : quotes) {
    if (quote.supplier == invite.supplier) return &quote;
  }
  return nullptr;
}

// Text under a supplier's name. With a quote it is the total and the lead time, so 14 days ends
// the line in "14d", and the invite's own status and send date are left out. Without one, a
// declined invite with notes gives the reason first and then the send date. An invite with neither
// yields an empty string, for which the card adds no line.
std::string rfqInviteDetailLine(const RequestForQuotationInvite& invite, const SupplierQuotation* quote) {
  std::vector<std::string> parts;
  if (quote) {
    parts.push_back(PriceFormatter::format(quote->totalAmount) + " · " + std::to_string(quote->leadTimeDays) + "d");
  } else {
    if (invite.status == "declined" && !invite.notes.empty()) parts.push_back("Declined: " + invite.notes);
    if (invite.sentAt) parts.push_back("Sent " + rfqDayMonthText(*invite.sentAt));
  }
  return joinTexts(parts, " · ");
}

// Decides the menu from the quote and the two permissions. With no quote and both allowed the
// values are messages, record, import, download, resend. A quote the business can edit keeps
// record, now labelled as an edit, and import, but drops resend. A quote it cannot edit leaves
// only messages and download.
std::vector<RfqInviteMenuEntry> rfqInviteMenu(const SupplierQuotation* quote, bool recordAllowed, bool resendAllowed) {
  std::vector<RfqInviteMenuEntry> entries{{"messages", "Messages"}};
  // The null test must stay first, since it guards the call through quote. Editable is therefore
  // false when there is no quote, which is why the import test below asks for either case.
  const bool editable = quote && quote->businessCanEdit();
  if (recordAllowed && !quote) entries.push_back({"record", "Record their quote"});
  // Shares the value "record" with the entry above, so both labels reach the same callback. One
  // needs a null quote and the other a present one, so the value never appears twice in a menu.
  if (recordAllowed && editable) entries.push_back({"record", "Edit their quote"});
  if (recordAllowed && (!quote || editable)) entries.push_back({"import", "Import their filled sheet"});
  entries.push_back({"download", "Download their price sheet"});
  if (resendAllowed && !quote) entries.push_back({"resend", "Email the RFQ again"});
  return entries;
}

// Number, title, status and the target cost line are shown for every request; dates, requisition,
// requester, terms and notes get a row only when they hold something.
ui::Node RfqHeaderCard::build(ui::BuildContext& context) const {
  Nodes rows{infoRow(context, "RFQ Number", rfq.rfqNumber), infoRow(context, "Title", rfq.title),
             infoRow(context, "Status", rfqStatusLabel(rfq), true, rfqStatusColor(rfq.status))};
  if (rfq.issueDate) rows.push_back(infoRow(context, "Issue Date", rfqDateText(*rfq.issueDate)));
  if (rfq.dueDate) rows.push_back(infoRow(context, "Due Date", rfqDateText(*rfq.dueDate)));
  if (!rfq.requisitionNumber.empty()) rows.push_back(infoRow(context, "Requisition", rfq.requisitionNumber));
  rows.push_back(infoRow(context, "Target costs",
                         rfq.shareTargetPrices ? "Shown to suppliers" : "Private (suppliers set their own prices)"));
  if (!rfq.requestedByName.empty()) rows.push_back(infoRow(context, "Requested By", rfq.requestedByName));
  if (!rfq.terms.empty()) rows.push_back(labeledText(context, "Terms", rfq.terms));
  if (!rfq.notes.empty()) rows.push_back(labeledText(context, "Notes", rfq.notes));
  // A key given by the owner wins; otherwise a fixed default is used, so two such cards side by
  // side would need keys of their own. The other cards follow the same rule.
  return infoCard(context, key.empty() ? Key("rfq-header-card") : key, "RFQ Information", "request_quote", dark, std::move(rows));
}

ui::Node RfqItemsCard::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes rows;
  if (items.empty()) rows.push_back(Text{.text = "No items on this RFQ.", .style = {.color = mutedOf(theme)}});
  for (const auto& item : items) {
    Nodes left{Text{.text = item.label(), .style = {.weight = 700}}};
    // An id of 0 or below means the line is not linked to a product, and the note tells the reader
    // so.
    if (item.product <= 0) {
      left.push_back(Text{.text = "Not in your products yet - linked when you order", .style = {.size = 12, .color = kBlue}});
    }
    if (!item.notes.empty()) left.push_back(Text{.text = item.notes, .style = {.size = 12, .color = mutedOf(theme)}});
    Nodes right{Text{.text = "Qty " + rfqQuantityText(item.quantity), .style = {.weight = 600}}};
    // A target cost of 0 counts as none given, so no "Target" line appears for it.
    if (item.targetUnitCost > 0) {
      right.push_back(Text{.text = "Target " + PriceFormatter::format(item.targetUnitCost), .style = {.size = 12, .color = mutedOf(theme)}});
    }
    rows.push_back(Box{.key = Key("rfq-item-" + std::to_string(item.id)),
                       .padding = EdgeInsets::all(10),
                       .border = {dark ? Color::rgb(0x334155) : theme.dividerColor, 1},
                       .radius = BorderRadius::all(8),
                       .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                    .children = {Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min, .children = std::move(left)}},
                                                 Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                        .children = std::move(right)}}}});
  }
  // The count reads items, not the rows being moved in the same call, so it is right whatever
  // order the arguments are evaluated in, and the "No items" text is not counted.
  return infoCard(context, key.empty() ? Key("rfq-items-card") : key, "Requested Items", "checklist", dark, std::move(rows),
                  Text{.text = countOf(items.size(), "item"), .style = {.size = 12, .color = mutedOf(theme)}});
}

ui::Node RfqSupplierInvitesCard::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes rows;
  if (invites.empty()) rows.push_back(Text{.text = "No suppliers invited yet.", .style = {.color = mutedOf(theme)}});
  for (const auto& invite : invites) {
    const SupplierQuotation* quote = quoteOfInvite(invite, quotes);
    const std::string detail = rfqInviteDetailLine(invite, quote);
    Nodes text{Text{.text = invite.displayName(), .style = {.weight = 700}}};
    if (!detail.empty()) text.push_back(Text{.text = detail, .style = {.size = 12, .color = mutedOf(theme)}});
    // A quote outranks the invite's own status: an invite still marked "viewed" shows "Quoted"
    // once its supplier has a quote, or "Revision requested" if that quote was sent back. Only
    // without a quote does the invite's progress label appear.
    Node pill = !quote                                    ? statusPill(invite.progressLabel(), rfqInviteStatusColor(invite.status))
                : quote->status == "revision_requested" ? statusPill("Revision requested", kAmber)
                                                          : statusPill("Quoted", kGreen);
    std::vector<RowMenuAction> actions;
    for (const auto& entry : rfqInviteMenu(quote, recordAllowed, resendAllowed)) {
      // Maps the menu value to a callback field. The last branch takes whatever is left, today
      // only "resend", so a new value in rfqInviteMenu needs its own branch here or it would
      // trigger onResend.
      const RfqInviteAction* callback = entry.value == "messages"   ? &onMessages
                                        : entry.value == "record"   ? &onRecord
                                        : entry.value == "import"   ? &onImport
                                        : entry.value == "download" ? &onDownload
                                                                    : &onResend;
      // The callback and the invite are both copied into the action. callback points into this
      // card and invite refers to an element of its list, and the menu may be used after either is
      // gone.
      actions.push_back({.value = entry.value, .label = entry.label, .onSelected = [call = *callback, invite] {
                           if (call) call(invite);
                         }});
    }
    // Row and menu keys use the supplier id, the same field that pairs invites with quotes, so
    // they are distinct as long as a supplier appears once in the list.
    const std::string id = std::to_string(invite.supplier);
    rows.push_back(Row{.key = Key("rfq-invite-" + id), .gap = 10,
                       .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(text)}}, pill,
                                    view<RowMenuButton>(RowMenuProps{.actions = std::move(actions),
                                                                     .tooltip = "Actions for " + invite.displayName(),
                                                                     .key = Key("rfq-invite-menu-" + id)})}});
  }
  if (!invites.empty()) rows.push_back(SizedBox{.height = 2.0});
  return infoCard(context, key.empty() ? Key("rfq-invites-card") : key, "Invited Suppliers", "business", dark, std::move(rows),
                  Text{.text = std::to_string(invites.size()), .style = {.size = 12, .color = mutedOf(theme)}});
}

ui::Node RfqQuotesCard::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes rows;
  // Loading hides a failure, and a failure hides the empty message, so at most one of the three
  // texts or spinner shows.
  if (loading) {
    rows.push_back(Center{.child = Box{.padding = EdgeInsets::all(8), .child = CircularProgress{}}});
  } else if (failure) {
    rows.push_back(Text{.key = "rfq-quotes-failed", .text = "Could not load quotes: " + *failure, .style = {.color = theme.colors.error}});
  } else if (quotes.empty()) {
    rows.push_back(Text{.text = "No quotes received yet. Suppliers can quote in the supplier portal, or you can record a quote they "
                                "sent you (or import their filled Excel sheet).",
                        .style = {.color = mutedOf(theme)}});
  }
  // Quotes already held are kept off the card during a reload or after a failure, so nobody acts
  // on a list that may be out of date.
  if (!loading && !failure) {
    for (const auto& quote : quotes) {
      // Only the quote whose id is in busyQuote has its buttons disabled; the others stay usable.
      const bool busy = busyQuote == quote.id;
      const std::string id = std::to_string(quote.id);
      std::string second = "Lead time: " + rfqDaysText(quote.leadTimeDays);
      // The test for at least 1 drops a zero count and also keeps a negative one from turning into
      // a huge number in the unsigned cast.
      if (quote.lineCount >= 1) second += " · " + countOf(static_cast<std::size_t>(quote.lineCount), "item");
      Nodes box{Row{.gap = 10,
                    .crossAxisAlignment = CrossAxisAlignment::start,
                    .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                          .children = {Text{.text = quote.supplierName, .style = {.weight = 700}},
                                                                       Text{.text = quote.quotationNumber, .style = {.size = 12, .color = mutedOf(theme)}}}}},
                                 statusPill(quote.statusDisplay.empty() ? quote.status : quote.statusDisplay, quotationStatusColor(quote.status))}},
                Row{.gap = 10,
                    .children = {Expanded{.child = Text{.text = second, .style = {.size = 12, .color = mutedOf(theme)}}},
                                 Text{.text = PriceFormatter::format(quote.totalAmount), .style = {.weight = 700, .color = theme.colors.primary}}}}};
      // A linked purchase order switches the row from offering an order to naming the existing
      // one.
      const bool ordered = quote.purchaseOrderId.has_value();
      if (quote.canSelect() || quote.canConvertToPo() || ordered) {
        Nodes buttons;
        if (quote.canSelect()) {
          buttons.push_back(Button{.key = Key("rfq-quote-select-" + id), .label = "Select", .icon = "check", .variant = ButtonVariant::outlined,
                                   .onPressed = [call = onSelect, quote] { if (call) call(quote); }, .enabled = !busy});
          buttons.push_back(Button{.key = Key("rfq-quote-reject-" + id), .label = "Reject", .icon = "cancel", .variant = ButtonVariant::outlined,
                                   .onPressed = [call = onReject, quote] { if (call) call(quote); }, .enabled = !busy, .foreground = kRed});
        }
        if (quote.status == "selected" && !ordered) {
          buttons.push_back(Button{.key = Key("rfq-quote-convert-" + id), .label = "Create purchase order", .icon = "shopping_cart",
                                   .onPressed = [call = onConvert, quote] { if (call) call(quote); }, .enabled = !busy, .loading = busy});
        }
        if (ordered) {
          buttons.push_back(Text{.key = Key("rfq-quote-ordered-" + id), .text = "Ordered on " + quote.purchaseOrderNumber,
                                 .style = {.weight = 600, .color = kIndigo}});
        }
        if (!buttons.empty()) box.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
      }
      // The closure holds its own copies of onOpen and the quote, like the buttons above, so it
      // does not depend on this card or its list staying alive.
      rows.push_back(Tappable{.key = Key("rfq-quote-" + id), .onTap = [call = onOpen, quote] { if (call) call(quote); },
                              .label = quote.supplierName,
                              .child = Box{.padding = EdgeInsets::all(12),
                                           .border = {dark ? Color::rgb(0x334155) : theme.dividerColor, 1},
                                           .radius = BorderRadius::all(8),
                                           .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                           .mainAxisSize = MainAxisSize::min, .children = std::move(box)}}});
    }
  }
  Node trailing;
  // Comparing needs at least two quotes; otherwise trailing stays empty and infoCard leaves the
  // control out.
  if (!loading && !failure && quotes.size() >= 2) {
    trailing = Button{.key = "rfq-quotes-compare", .label = "Compare", .icon = "compare_arrows", .variant = ButtonVariant::text,
                      .onPressed = [call = onCompare] { if (call) call(); }};
  }
  return infoCard(context, key.empty() ? Key("rfq-quotes-card") : key, "Received Quotes", "compare_arrows", dark, std::move(rows), std::move(trailing));
}

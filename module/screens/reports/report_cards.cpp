/*
 * Turns JSON rows of the order and purchase reports into cards that open and close. The text
 * functions come first: each reads members of a row, formats them and joins the parts that apply
 * into one line or a list of facts, with no result when there is nothing to show. The views below
 * them place these texts in a header and a content column and hand both to one shared expandable
 * card. Order cards also record which orders are open in a store given by their owner, so a
 * rebuilt card can start in the state it was left in; purchase cards keep that state only in the
 * card itself.
 */
#include "screens/reports/report_cards.hpp"

#include <utility>

#include "core/utils/json_member.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "screens/reports/report_kit.hpp"
#include "ui/animation.hpp"

namespace reports {

using namespace ui;

namespace {


// Tests only for JSON null, so 0, false and an empty string all count as present.
bool present(const ordered_json& row, std::string_view key) { return !jsonMember(row, key).is_null(); }

// Present and not blank once trimmed.
bool filled(const ordered_json& row, std::string_view key) {
  // The null test comes first, so a null member is never turned into text. A member holding "  "
  // is present but not filled.
  return present(row, key) && !trimView(_ownText(jsonMember(row, key))).empty();
}

// The separator depends on the text built so far, not on the position: empty parts at the front
// leave no trace, but a later empty part still gets its separator. With ", " the parts "", "A",
// "", "B" give "A, , B", so callers that want clean lines leave blank parts out beforehand.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// A null member is passed on as it is, so the text shown for a missing amount is decided by
// _formatValue and not here.
std::string money(const ordered_json& row, std::string_view key) { return _formatValue(jsonMember(row, key), "money"); }
std::string number(const ordered_json& row, std::string_view key) { return _formatValue(jsonMember(row, key), "number"); }

// A card with a header that opens and closes the content below it.
struct ExpandableCardProps {
  Node header = {};
  Node content = {};
  bool initiallyOpen = false;
  std::function<void(bool)> onChanged = {};
  EdgeInsets margin = {};
  double radius = 14;
  std::string label = {};
};

// The open flag lives in the view's state, so it survives rebuilds for as long as that state does.
// The caller builds the content node even for a closed card; it is only placed in the tree when
// open.
class ExpandableCard final : public StatefulViewOf<ExpandableCardProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const _Tokens tokens = _Tokens::of(theme);
    Node header = Tappable{.key = "report-card-toggle",
                           .onTap = [this] {
                             // The flag is flipped before the callback runs, so onChanged receives
                             // the new state: a tap on a closed card reports true.
                             setState([&] { open_ = !open_; });
                             if (props().onChanged) props().onChanged(open_);
                           },
                           .label = props().label, .radius = BorderRadius::all(props().radius),
                           .child = Box{.padding = EdgeInsets::all(14),
                                        .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                                     .children = {Expanded{.child = props().header},
                                                                  Icon{.name = open_ ? "expand_less" : "expand_more", .size = 22,
                                                                       .color = _mutedColor(theme)}}}}};
    Nodes children{std::move(header)};
    if (open_) {
      children.push_back(Divider{.thickness = 1, .space = 1, .color = tokens.border});
      children.push_back(Box{.padding = EdgeInsets::only(14, 10, 14, 14), .child = props().content});
    }
    // Clipping keeps the header, divider and content inside the rounded corners.
    return Box{.margin = props().margin, .color = tokens.card, .border = {.color = tokens.border, .width = 1},
               .radius = BorderRadius::all(props().radius), .clip = true,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(children)}};
  }

 protected:
  // The starting state is read once, when the state is created. A later change of initiallyOpen
  // does not open or close a card that already exists.
  void initState() override { open_ = props().initiallyOpen; }

 private:
  bool open_ = false;
};

}  // namespace

// ---- Texts

std::string _orderCardKey(const ordered_json& row) {
  // Serves both as the card's view key and as its entry in the open-state store, so it must stay
  // the same for an order between builds. An order_id of 17 gives "order-17"; without an id the
  // order number takes its place.
  const std::string id = _orderRowText(row, "order_id");
  return "order-" + (id.empty() ? _orderRowText(row, "order_number", "Order") : id);
}

std::string _orderCountsLine(const ordered_json& row) {
  // The count is read twice: as formatted text for display and as a number to choose between
  // singular and plural. A count that yields no number is treated as 0 for the noun.
  std::string text = number(row, "item_count") + " " + countNoun(_reportNumber(jsonMember(row, "item_count")).value_or(0), "item") + " · Qty " + number(row, "item_quantity");
  const std::vector<ordered_json> lines = _orderItemLines(row);
  if (!lines.empty()) {
    std::vector<std::string> names;
    // At most two names are listed to keep the line short, with no sign that more follow: lines
    // Tea, Milk and Bread add " · Tea, Milk".
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) names.push_back(_orderRowText(lines[i], "name", "Unnamed item"));
    text += " · " + joined(names, ", ");
  }
  return text;
}

// Parts appear in the fixed order of the table, and blank ones are skipped together with their
// prefix. Customer "Walk-in" and register "2" with nothing else give "Walk-in · Register: 2". With
// no part at all the result is empty, and the card leaves the line out.
std::optional<std::string> _orderPeopleLine(const ordered_json& row) {
  const std::pair<const char*, const char*> parts[] = {
      {"customer", ""}, {"cashier", "Cashier: "}, {"session", "Session: "}, {"register", "Register: "}};
  std::vector<std::string> shown;
  for (const auto& [key, prefix] : parts) {
    if (filled(row, key)) shown.push_back(prefix + _ownText(jsonMember(row, key)));
  }
  if (shown.empty()) return std::nullopt;
  return joined(shown, " · ");
}

std::vector<std::pair<std::string, std::string>> _orderPaymentFacts(const ordered_json& row) {
  const bool method = filled(row, "payment_method");
  // The facts come all together or not at all. A discount or tax of 0 is present and so is enough
  // to show them, while a paid_amount on its own is not.
  if (!method && !present(row, "order_discount") && !present(row, "order_tax")) return {};
  std::vector<std::pair<std::string, std::string>> facts;
  // Only the payment method is optional from here on; the three amounts are added even when some
  // of them are null.
  if (method) facts.emplace_back("Payment", _ownText(jsonMember(row, "payment_method")));
  facts.emplace_back("Order discount", money(row, "order_discount"));
  facts.emplace_back("Order tax", money(row, "order_tax"));
  facts.emplace_back("Paid", money(row, "paid_amount"));
  return facts;
}

std::optional<std::string> _orderItemDetailLine(const ordered_json& line) {
  std::vector<std::string> parts;
  if (filled(line, "line_type")) parts.push_back(_ownText(jsonMember(line, "line_type")));
  if (filled(line, "sku")) parts.push_back("SKU " + _ownText(jsonMember(line, "sku")));
  if (present(line, "quantity")) {
    std::string quantity = number(line, "quantity");
    // The unit is read only along with a quantity, so a line that has a unit but no quantity shows
    // neither. A quantity of 0 is still shown.
    if (filled(line, "unit")) quantity += " " + _ownText(jsonMember(line, "unit"));
    parts.push_back(std::move(quantity));
  }
  if (parts.empty()) return std::nullopt;
  return joined(parts, " · ");
}

// Missing and non-numeric amounts count as 0, and two zeros give no line. If either differs from 0
// both are printed, so a discount of 5 with no tax still carries the tax part.
std::optional<std::string> _orderItemAdjustmentsLine(const ordered_json& line) {
  const double discount = _reportNumber(jsonMember(line, "discount")).value_or(0);
  const double tax = _reportNumber(jsonMember(line, "tax")).value_or(0);
  if (discount == 0 && tax == 0) return std::nullopt;
  return "Discount " + money(line, "discount") + " · Tax " + money(line, "tax");
}

// Shows the values of the group's details without their labels, then the number of lines and the
// group's sum.
std::string _purchaseCardLine(const _PurchaseReportGroup& group, bool receipt) {
  std::vector<std::string> parts;
  for (const auto& detail : group.details(receipt)) parts.push_back(detail.second);
  parts.push_back(countText(group.rows.size(), "line"));
  // The sum is wrapped in a JSON value because _formatValue works on JSON, which gives it the same
  // money format as the row members.
  parts.push_back(_formatValue(ordered_json(group.sum()), "money"));
  return joined(parts, " · ");
}

// Receipt rows and other purchase rows name their product under different members, so the flag
// must match the kind of row passed in.
std::string _purchaseLineTitle(const ordered_json& row, bool receipt) {
  return _orderRowText(row, receipt ? "product" : "item", "Unnamed item");
}

// The same flag picks the quantity member here: "accepted" for receipts, "quantity" otherwise.
// Notes follow the two prices, in the order _purchaseLineNotes returns them.
std::string _purchaseLineSubtitle(const ordered_json& row, bool receipt) {
  std::string quantity = number(row, receipt ? "accepted" : "quantity");
  const std::string unit = _orderRowText(row, "unit");
  if (!unit.empty()) quantity += " " + unit;
  std::vector<std::string> parts{std::move(quantity), money(row, "unit_cost") + " per unit", money(row, "with_tax") + " with tax"};
  for (std::string& note : _purchaseLineNotes(row, receipt)) parts.push_back(std::move(note));
  return joined(parts, " · ");
}

// ---- Views

Node _OrderStatusBadge::build(BuildContext& context) const {
  // The radius is far larger than half the badge's height, which rounds its ends fully whatever
  // the text size.
  return Box{.key = key, .padding = EdgeInsets::symmetric(10, 3), .color = _Tokens::of(context).surfaceAlt,
             .radius = BorderRadius::all(999),
             .child = Text{.text = status, .style = {.size = 11, .weight = 700}, .maxLines = 1}};
}

Node _OrderMetaValue::build(BuildContext&) const {
  return Text{.key = key, .spans = {{.text = label + ": ", .style = {.size = 12, .weight = 700}},
                                    {.text = value, .style = {.size = 12, .weight = 400}}}};
}

// The detail and adjustment lines take space only when their functions return a text; the name,
// total and unit price are always laid out.
Node _OrderItemReportRow::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const TextStyle small{.size = 12, .color = _mutedColor(theme)};
  Nodes facts{Text{.text = _orderRowText(line, "name", "Unnamed item"), .style = {.size = 14, .weight = 700}}};
  if (auto detail = _orderItemDetailLine(line)) facts.push_back(Text{.text = std::move(*detail), .style = small});
  if (auto adjustments = _orderItemAdjustmentsLine(line)) facts.push_back(Text{.text = std::move(*adjustments), .style = small});
  Node row = Box{.padding = EdgeInsets::symmetric(0, 8),
                 .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                              .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(facts)}},
                                           Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                  .children = {Text{.text = money(line, "line_total"), .style = {.size = 14, .weight = 800},
                                                                    .align = TextAlign::end},
                                                               Text{.text = "Unit " + money(line, "unit_price"), .style = small,
                                                                    .align = TextAlign::end}}}}}};
  // The last line goes without a divider. In both branches the key sits on the outermost node, so
  // the row is found by the same key whether or not it is last.
  if (isLast) return Box{.key = key, .child = std::move(row)};
  return Column{.key = key, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(row), Divider{.thickness = 1, .space = 1, .color = _Tokens::of(theme).border}}};
}

// The header holds what stays visible on a closed card: title, total, status, date, counts and
// people. Item lines and payment facts go into the content.
Node _OrderReportCard::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const std::string cardKey = _orderCardKey(row);
  const TextStyle small{.size = 12, .color = _mutedColor(theme)};
  const std::string status = _orderStatusText(row);
  Nodes first{Text{.key = "order-total", .text = money(row, "order_total"), .style = {.size = 14, .weight = 800, .color = theme.colors.primary}},
              _OrderStatusBadge{.key = "order-status", .status = status}};
  const std::string date = _formatOrderDate(jsonMember(row, "created_at"));
  if (!date.empty()) first.push_back(Text{.text = date, .style = small});
  Nodes header{Text{.key = "order-title", .text = _orderRowText(row, "order_number", "Order"), .style = {.size = 16, .weight = 800}},
               Wrap{.spacing = 10, .runSpacing = 6, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(first)},
               Text{.key = "order-counts", .text = _orderCountsLine(row), .style = {.size = 12}, .maxLines = 2}};
  if (auto people = _orderPeopleLine(row)) {
    header.push_back(Text{.key = "order-people", .text = std::move(*people), .style = small, .maxLines = 2});
  }

  const std::vector<ordered_json> lines = _orderItemLines(row);
  Nodes content;
  if (lines.empty()) {
    content.push_back(Text{.text = "No item details available.", .style = {.size = 12}});
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Keys are built from the index, so they are unique within one card but not across cards.
      // Comparing i + 1 with the size marks the last line: of two lines, the one with i = 1.
      content.push_back(_OrderItemReportRow{.key = Key("order-line-" + std::to_string(i)), .line = lines[i],
                                            .isLast = i + 1 == lines.size()});
    }
  }
  const auto facts = _orderPaymentFacts(row);
  if (!facts.empty()) {
    Nodes values;
    for (const auto& [label, value] : facts) values.push_back(_OrderMetaValue{.label = label, .value = value});
    content.push_back(Box{.key = "order-payment", .padding = EdgeInsets::only(0, 10, 0, 0),
                          .child = Wrap{.spacing = 14, .runSpacing = 6, .children = std::move(values)}});
  }

  // The tap callback runs after build has returned, so it captures its own copies of the shared
  // pointer and the card key instead of this view. The store is optional: without one the card
  // starts closed and taps are not recorded.
  const std::shared_ptr<_ReportCardOpenState> store = openState;
  const bool open = store && store->contains(cardKey);
  // A key given by the caller wins over the derived one as the view's key, but the store is always
  // read and written with cardKey.
  return view<ExpandableCard>(
      ExpandableCardProps{.header = Column{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(header)},
                          .content = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(content)},
                          .initiallyOpen = open,
                          .onChanged = [store, cardKey](bool nowOpen) {
                            if (!store) return;
                            if (nowOpen) {
                              store->insert(cardKey);
                            } else {
                              store->erase(cardKey);
                            }
                          },
                          .margin = EdgeInsets::only(0, 0, 0, 10), .radius = 14,
                          .label = _orderRowText(row, "order_number", "Order")},
      key.empty() ? Key(cardKey) : key);
}

Node _PurchaseReportCard::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes lines;
  for (std::size_t i = 0; i < group.rows.size(); ++i) {
    // The group's rows are held by pointer and dereferenced without a check, so each entry must
    // point to a row that is alive while the card is built.
    const ordered_json& row = *group.rows[i];
    lines.push_back(Box{.key = Key("purchase-line-" + std::to_string(i)), .padding = EdgeInsets::symmetric(0, 6),
                        .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                        .children = {Text{.text = _purchaseLineTitle(row, receipt), .style = {.size = 14, .weight = 600}},
                                                     Text{.text = _purchaseLineSubtitle(row, receipt),
                                                          .style = {.size = 12, .color = _mutedColor(theme)}}}}});
  }
  Node header = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.key = "purchase-number", .text = group.number, .style = {.size = 16, .weight = 700}},
                                    Text{.key = "purchase-summary", .text = _purchaseCardLine(group, receipt),
                                         .style = {.size = 12, .color = _mutedColor(theme)}}}};
  // Neither a starting state nor a callback is passed, so a purchase card starts closed and
  // reports its taps to no one. Unless the caller gives a key, cards are told apart by group
  // number, so numbers should be unique among sibling cards.
  return view<ExpandableCard>(
      ExpandableCardProps{.header = std::move(header),
                          .content = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(lines)},
                          .margin = EdgeInsets::symmetric(12, 6), .radius = 14, .label = group.number},
      key.empty() ? Key("purchase-" + group.number) : key);
}

}  // namespace reports

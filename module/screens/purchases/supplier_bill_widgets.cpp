/*
 * Builds the shared pieces of the bill pages as free functions that return finished nodes. They
 * keep no state: texts, colours and children come from the caller, muted and surface colours from
 * the theme in the context, and the caller's key goes on the outermost node so that the page can
 * address the piece. Child lists and callbacks are taken by value and moved into the result.
 */
#include "screens/purchases/supplier_bill_widgets.hpp"

#include "core/utils/business_locale.hpp"

namespace bill_ui {

using namespace ui;

// Takes no context because its colours all derive from the one passed in: full strength for the
// title and icon, 8 % for the fill and 30 % for the edge. The text keeps the default colour.
Node banner(Key key, Color colour, const std::string& icon, const std::string& text, const std::string& title) {
  Nodes lines;
  if (!title.empty()) lines.push_back(Text{.text = title, .style = {.weight = 700, .color = colour}});
  lines.push_back(Text{.text = text, .style = {.size = 13}});
  return Box{.key = std::move(key),
             .padding = EdgeInsets::all(12),
             .color = colour.withOpacity(0.08),
             .border = {.color = colour.withOpacity(0.3), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 20, .color = colour},
                                       Expanded{.child = Column{.gap = 2,
                                                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = std::move(lines)}}}}};
}

// The value arrives as finished text; the field neither parses nor formats a date. Choosing one is
// up to onTap, after which the page has to build the field again with the new value.
Node dateField(BuildContext& context, Key key, const std::string& label, const std::string& value, const std::string& note,
               std::function<void()> onTap) {
  const Theme& theme = context.theme();
  Nodes column{Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
               Row{.gap = 8, .children = {Icon{.name = "calendar_today", .size = 16, .color = theme.colors.onSurfaceVariant},
                                          Expanded{.child = Text{.text = value}}}}};
  if (!note.empty()) column.push_back(Text{.text = note, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}});
  Node box = Box{.padding = EdgeInsets::symmetric(12, 10),
                 .border = {.color = theme.colors.outline, .width = 1},
                 .radius = BorderRadius::all(8),
                 .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(column)}};
  // Must be worked out before the return: onTap is moved into the node there, and a moved-from
  // function can no longer tell whether it was set.
  const bool enabled = static_cast<bool>(onTap);
  return Tappable{.key = std::move(key), .onTap = std::move(onTap), .label = label, .enabled = enabled, .child = std::move(box)};
}

// With no colour given, the value is passed an unset colour rather than a theme one. Emphasis
// changes both size and weight, from 13 at 400 to 14 at 700.
Node infoRow(BuildContext& context, const std::string& label, const std::string& value, std::optional<Color> colour,
             bool emphasised) {
  const Theme& theme = context.theme();
  return Box{.padding = EdgeInsets::symmetric(0, 4),
             .child = Row{.gap = 12,
                          .children = {Expanded{.child = Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}},
                                       Text{.text = value,
                                            .style = {.size = emphasised ? 14.0 : 13.0, .weight = emphasised ? 700 : 400, .color = colour}}}}};
}

// The value is the code that identifies the method and the label is what people read, so a label
// may change freely while a value may not. The label for "check" comes from the business locale,
// as its spelling differs between countries.
std::vector<DropdownOption> paymentMethodOptions() {
  return {{.value = std::string("cash"), .label = "Cash"},
          {.value = std::string("mobile_money"), .label = "Mobile Money"},
          {.value = std::string("bank_transfer"), .label = "Bank Transfer"},
          {.value = std::string("check"), .label = BusinessLocale::chequeWord()},
          {.value = std::string("credit_card"), .label = "Credit Card"}};
}

// The icon belongs to the heading: with an empty title neither is drawn, even if an icon name was
// passed.
Node card(BuildContext& context, Key key, const std::string& title, const std::string& icon, Nodes children) {
  const Theme& theme = context.theme();
  Nodes column;
  if (!title.empty()) {
    column.push_back(Row{.gap = 8, .children = {Icon{.name = icon, .size = 18, .color = theme.colors.primary},
                                                Text{.text = title, .style = {.size = 14, .weight = 600}}}});
  }
  // Moves each child behind the heading, so heading and children share one column and the same gap
  // of 8.
  for (auto& child : children) column.push_back(std::move(child));
  return Box{.key = std::move(key),
             .padding = EdgeInsets::all(14),
             .color = theme.colors.surface,
             .border = {.color = theme.colors.outline.withOpacity(0.5), .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

Node bottomBar(BuildContext& context, Key key, Nodes children) {
  const Theme& theme = context.theme();
  return Box{.key = std::move(key),
             .padding = EdgeInsets::only(16, 10, 16, 12),
             .color = theme.colors.surface,
             .border = {.color = theme.colors.outline.withOpacity(0.4), .width = 1},
             .child = Row{.gap = 12, .children = std::move(children)}};
}

}  // namespace bill_ui

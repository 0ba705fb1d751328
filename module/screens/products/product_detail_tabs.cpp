/*
 * Builds the content for a product's details, stock and variants from the product it is handed,
 * and neither loads nor changes anything itself. The details and stock builders gather labelled
 * rows into lists, leave out a row when its optional value is absent, and move each list into a
 * titled card; tabColumn then stacks the cards with shared padding. Wording of prices, stock,
 * dates and sizes comes from PriceFormatter and the product detail rules, so the code here mainly
 * decides which rows appear. Actions go back to the owner through callbacks, and the permission
 * flags decide whether a button is built at all.
 */
#include "screens/products/product_detail_tabs.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/widgets/tones.hpp"
#include "screens/products/product_detail_rules.hpp"

namespace {

using namespace ui;

using tones::kPrimaryBlue;
using tones::kGreen;
using tones::kRed;

Node tabColumn(Nodes children) {
  return Box{.padding = EdgeInsets::all(16),
             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

// Shows a quantity as a whole number: a threshold stored as 2.5 loses its fraction on screen,
// while the stored value stays as it is.
std::string noDecimals(double value) { return fixedDecimals(value, 0); }

// One variant's name, attributes, price and stock. An empty onEdit or onDelete leaves that button
// out, which is how ProductVariantsTab hides what the user may not do.
struct VariantCard {
  ProductVariant variant;
  std::function<void()> onEdit = {};
  std::function<void()> onDelete = {};

  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    Nodes texts{Text{.text = variant.name, .style = {.size = 15, .weight = 600}, .maxLines = 1}};
    // Added only when there is text, so a variant without attributes gets no blank line between
    // its name and its price.
    if (const std::string attributes = variant.attributeDisplay(); !attributes.empty()) {
      texts.push_back(Text{.text = attributes, .style = {.size = 12, .color = colors.onSurfaceVariant}});
    }
    // Stock is green only above zero: 0.5 is green, while 0 and an oversold -2 are both red.
    texts.push_back(Row{.gap = 16,
                        .children = {Text{.text = PriceFormatter::format(variant.sellingPrice), .style = {.weight = 600, .color = kPrimaryBlue}},
                                     Text{.text = "Stock: " + variantStockText(variant.stockQuantity),
                                          .style = {.size = 13, .color = variant.stockQuantity > 0 ? kGreen : kRed}}}});
    // The id makes the button keys differ from card to card: variant 7 gets variant-edit-7 and
    // variant-delete-7.
    const std::string id = std::to_string(variant.id);
    Nodes row{Box{.width = 40, .height = 40, .color = kPrimaryBlue.withOpacity(0.12), .radius = BorderRadius::all(8),
                  .child = Center{.child = Icon{.name = "style", .size = 20, .color = kPrimaryBlue}}},
              Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}};
    if (onEdit) row.push_back(IconButton{.key = "variant-edit-" + id, .icon = "edit", .onPressed = onEdit, .tooltip = "Edit variant"});
    if (onDelete) {
      row.push_back(IconButton{.key = "variant-delete-" + id, .icon = "delete", .onPressed = onDelete, .tooltip = "Delete variant",
                               .color = kRed});
    }
    return Box{.padding = EdgeInsets::all(12), .color = colors.surface, .border = Border{.color = colors.outline, .width = 1},
               .radius = BorderRadius::all(12), .child = Row{.gap = 12, .children = std::move(row)}};
  }
};

}  // namespace

// The fixed label width lines the values up from row to row. Without a valueColour the value takes
// the theme's normal text colour, so a caller sets one only to stress a figure.
Node InfoRow::build(BuildContext& context) const {
  const auto& colors = context.theme().colors;
  return Row{.key = key,
             .gap = 8,
             .crossAxisAlignment = multiLine ? CrossAxisAlignment::start : CrossAxisAlignment::center,
             .children = {SizedBox{.width = 120, .child = Text{.text = label, .style = {.size = 13, .color = colors.onSurfaceVariant}}},
                          Expanded{.child = Text{.text = value,
                                                 .style = {.size = 14, .weight = 500, .color = valueColour.value_or(colors.onSurface)}}}}};
}

// Title and divider go in before any row, so a card with no rows still draws its frame. A caller
// that wants no empty card has to leave the card out, as the stock tab does for its warehouse
// list.
Node InfoCard::build(BuildContext& context) const {
  const auto& colors = context.theme().colors;
  Nodes children{Text{.text = title, .style = {.size = 16, .weight = 600}}, Divider{}};
  // The rows are copied, not moved: build is const and may run again on the same card.
  for (const auto& row : rows) children.push_back(row);
  return Box{.key = key, .padding = EdgeInsets::all(16), .color = colors.surface,
             .border = Border{.color = colors.outline, .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

Node ProductDetailsTab::build(BuildContext&) const {
  const Product& p = product;
  // Barcode and category have wording for a missing value, so their rows stay in place; the
  // description row disappears when it is empty.
  Nodes basic{InfoRow{.label = "Product Name", .value = p.name},
              InfoRow{.label = "Barcode", .value = p.barcode.empty() ? std::string("Not set") : p.barcode},
              InfoRow{.label = "Category", .value = p.category ? p.category->name : std::string("Uncategorized")},
              InfoRow{.label = "Unit", .value = productDetailUnitText(p)},
              InfoRow{.label = "Status", .value = p.isActive ? "Active" : "Inactive"}};
  if (!p.description.empty()) basic.push_back(InfoRow{.label = "Description", .value = p.description, .multiLine = true});

  Nodes pricing{InfoRow{.label = "Selling Price", .value = PriceFormatter::format(p.sellingPrice), .valueColour = kPrimaryBlue},
                InfoRow{.label = "Cost Price", .value = PriceFormatter::format(p.costPrice)}};
  // The test is whether a wholesale price exists, not its size, so a stored price of 0 still gets
  // its row.
  if (p.wholesalePrice) pricing.push_back(InfoRow{.label = "Wholesale Price", .value = PriceFormatter::format(*p.wholesalePrice)});
  pricing.push_back(InfoRow{.label = "Tax Rate", .value = fixedDecimals(p.taxRate, 2) + "%"});
  pricing.push_back(InfoRow{.label = "Profit Margin", .value = productDetailProfitText(p), .valueColour = kGreen});

  // The two helpers return nothing when there is no text to show, and their rows are then skipped.
  Nodes sizes;
  if (auto weight = productDetailWeightText(p)) sizes.push_back(InfoRow{.label = "Weight", .value = *weight});
  if (auto dimensions = productDetailDimensionsText(p)) sizes.push_back(InfoRow{.label = "Dimensions", .value = *dimensions});
  if (!p.location.empty()) sizes.push_back(InfoRow{.label = "Location", .value = p.location});

  Nodes meta{InfoRow{.label = "Created", .value = productDetailDate(p.createdAt)},
             InfoRow{.label = "Last Updated", .value = productDetailDate(p.updatedAt)}};
  if (p.metaTitle) meta.push_back(InfoRow{.label = "Meta Title", .value = *p.metaTitle});
  if (p.metaDescription) meta.push_back(InfoRow{.label = "Meta Description", .value = *p.metaDescription, .multiLine = true});

  return tabColumn({InfoCard{.title = "Basic Information", .rows = std::move(basic)},
                    InfoCard{.title = "Pricing", .rows = std::move(pricing)},
                    InfoCard{.title = "Dimensions & Weight", .rows = std::move(sizes)},
                    InfoCard{.title = "Meta Information", .rows = std::move(meta)}});
}

Node ProductStockTab::build(BuildContext&) const {
  const Product& p = product;
  Nodes info{InfoRow{.label = "Current Stock", .value = productDetailStockText(p), .valueColour = productDetailStockColour(p)},
             InfoRow{.label = "Low Stock Threshold", .value = noDecimals(p.lowStockThreshold)},
             InfoRow{.label = "Reorder Point", .value = noDecimals(p.reorderPoint)}};
  if (p.reorderQuantity) info.push_back(InfoRow{.label = "Reorder Quantity", .value = noDecimals(*p.reorderQuantity)});
  info.push_back(InfoRow{.label = "Track Inventory", .value = p.trackInventory ? "Yes" : "No"});
  info.push_back(InfoRow{.label = "Allow Backorder", .value = p.allowBackorder ? "Yes" : "No"});
  // Valued at cost, not at the selling price: 12 in stock at a cost of 250 gives 3000. Negative
  // stock gives a negative value.
  info.push_back(InfoRow{.label = "Inventory Value", .value = PriceFormatter::format(p.stockQuantity * p.costPrice)});

  Nodes column{InfoCard{.title = "Stock Information", .rows = std::move(info)}};
  // Needs a product with an id that can be sold, and a node from the owner; the default empty node
  // adds nothing to the column.
  if (p.id && p.isSellable && freeWith) column.push_back(freeWith);
  // While the lines are being read, and after a failed read, the card is simply missing and the
  // rest of the tab shows without waiting for it.
  if (p.id && warehouseLines) {
    Nodes rows;
    for (const auto& line : *warehouseLines) {
      // Only an exact zero is skipped. A warehouse with a negative quantity keeps its row, so a
      // shortage there stays visible.
      if (line.quantityOnHand == 0) continue;
      rows.push_back(InfoRow{.label = line.warehouseName, .value = line.quantityWithUnit(line.quantityOnHand)});
    }
    if (!rows.empty()) column.push_back(InfoCard{.key = "stock-by-warehouse", .title = "By warehouse", .rows = std::move(rows)});
  }
  if (mayAdjust) {
    column.push_back(Button{.key = "stock-tab-adjust", .label = "Adjust Stock", .icon = "inventory", .onPressed = onAdjust, .expand = true});
  }
  return tabColumn(std::move(column));
}

// Goes by the list of variants itself, not by the product's hasVariants flag, when it chooses
// between the cards and the empty state.
Node ProductVariantsTab::build(BuildContext& context) const {
  if (product.variants.empty()) {
    const Color muted = context.theme().colors.onSurfaceVariant;
    Nodes empty{Icon{.name = "list", .size = 56, .color = muted},
                Text{.text = "No variants", .style = {.size = 16, .weight = 600}},
                Text{.text = "Add variants like size, color, or flavor", .style = {.color = muted}}};
    if (mayManage) empty.push_back(Button{.key = "variants-add", .label = "Add Variant", .icon = "add", .onPressed = onAdd});
    return Box{.padding = EdgeInsets::all(32),
               .child = Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(empty)}}};
  }
  Nodes cards;
  for (const auto& variant : product.variants) {
    VariantCard card{.variant = variant};
    // Both the permission and a callback are needed; otherwise the card's function stays empty and
    // its button is not built. The lambda holds its own copies of the callback and the variant,
    // because a press comes after this loop and this build call have ended.
    if (mayManage && onEdit) card.onEdit = [edit = onEdit, variant] { edit(variant); };
    if (mayDelete && onDelete) card.onDelete = [remove = onDelete, variant] { remove(variant); };
    cards.push_back(std::move(card));
  }
  // Uses the same key as the button of the empty state. That state has already returned by now, so
  // the two are never built together.
  if (mayManage) {
    cards.push_back(Button{.key = "variants-add", .label = "Add Variant", .icon = "add", .variant = ButtonVariant::outlined,
                           .onPressed = onAdd, .expand = true});
  }
  Box list{.padding = EdgeInsets::all(16),
           .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                           .children = std::move(cards)}};
  return list;
}

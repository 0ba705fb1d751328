/*
 * Turns products into the grid cards or list rows of the catalogue, with badges, stock figures,
 * prices and an actions menu. The grid and the list share `cellCount` and `catalogueCells`, which
 * have to agree on one extra cell at the end while more pages exist. Every cell is drawn from the
 * values handed to it, and a tap or a menu choice leaves through the callbacks in
 * `CatalogueActions`. Menu entries are built from the actions that are set, and `menuFor` leads
 * the chosen entry's value back to its action. An empty node or an empty callback means "nothing
 * here", and the builders test for it before adding a child.
 */
#include "screens/products/product_list_cards.hpp"

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/tones.hpp"
#include "screens/products/product_list_rules.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "ui/lists.hpp"
#include "ui/theme.hpp"

namespace {

using tones::kGreen;
using tones::kBlue;
using tones::kRed;

// The part of a widget key that tells products apart: id 42 gives "product-card-42" in the grid. A
// product without an id falls back to its name, so names have to differ among such products.
std::string idText(const Product& product) { return product.id ? std::to_string(*product.id) : product.name; }

// The action bound to one product, or empty when the catalogue gave none.
std::function<void()> bound(const ProductAction& action, const Product& product) {
  // Wrapping an empty action would give a callback that looks set but throws
  // `std::bad_function_call` when called, so emptiness is passed on instead.
  if (!action) return {};
  // Both are captured by value, so the callback does not depend on the card or row that made it
  // still existing.
  return [action, product] { action(product); };
}

// Gives an empty node rather than an empty Wrap when no flag is set. The callers test for that, so
// a product without badges adds no child, and no gap, to its column.
ui::Node badgesOf(const Product& product) {
  ui::Nodes badges;
  if (product.isMraEisLinked()) badges.push_back(CatalogueMiniBadge{.label = "MRA", .color = kGreen, .icon = "verified"});
  if (product.isRawMaterial) badges.push_back(CatalogueMiniBadge{.label = "Raw material", .color = kBlue, .icon = "science"});
  if (badges.empty()) return {};
  return ui::Wrap{.spacing = 4, .runSpacing = 4, .children = std::move(badges)};
}

// The menu button of one product, or an empty node when there is nothing to offer, which the card
// and the row leave out of their children. `round` picks both the look for use over a picture and
// the tooltip.
ui::Node menuFor(const Product& product, const CatalogueActions& actions, std::vector<ui::MenuEntry> entries, bool round) {
  if (entries.empty()) return {};
  // The choice comes after this function has returned, so the handler keeps its own copies of the
  // actions and the product. The pointer below points into those copies and lives only for the
  // call.
  auto chosen = [actions, product](const std::string& value) {
    // These strings have to match the values set in `productCardMenu` and `productRowMenu`. A new
    // entry needs a branch here too; without one its value ends at null and choosing it does
    // nothing.
    const ProductAction* action = value == "edit"               ? &actions.edit
                                  : value == "duplicate"        ? &actions.duplicate
                                  : value == "delete"           ? &actions.remove
                                  : value == "permanent_delete" ? &actions.removePermanently
                                                                : nullptr;
    // Two cases are stopped here: a value that matches no branch (null pointer) and an action that
    // was left empty (empty function).
    if (action && *action) (*action)(product);
  };
  return ui::view<CatalogueMenuButton>(
      CatalogueMenuProps{.entries = std::move(entries), .onChosen = chosen,
                         .tooltip = round ? "Product actions" : "More", .round = round},
      "product-menu-" + idText(product));
}

// Fills the cell after the last product. It gives an empty box when nothing is loading, because
// `cellCount` has already counted the cell and the builder must return something for it.
ui::Node trailingCell(bool isLoading, double padding) {
  if (!isLoading) return ui::SizedBox{};
  return ui::Box{.padding = ui::EdgeInsets::all(padding), .child = ui::Center{.child = ui::CircularProgress{.size = 24}}};
}

}  // namespace

// A card has a single delete entry. Its value is "delete" for everyone, so it runs `remove`;
// `administrator` changes only the label and the icon, and `removePermanently` is not looked at.
std::vector<ui::MenuEntry> productCardMenu(const CatalogueActions& actions, bool administrator) {
  std::vector<ui::MenuEntry> entries;
  if (actions.edit) entries.push_back({.value = "edit", .label = "Edit", .icon = "edit"});
  if (actions.duplicate) entries.push_back({.value = "duplicate", .label = "Duplicate", .icon = "content_copy"});
  if (actions.remove) {
    entries.push_back({.value = "delete", .label = administrator ? "Permanently delete" : "Delete",
                       .icon = administrator ? "delete_forever" : "delete", .destructive = true});
  }
  return entries;
}

// Rows keep the two kinds of deletion apart: `remove` and `removePermanently` each bring their own
// entry, so a row given both shows both. No administrator flag is needed, since the caller decides
// by which actions it fills.
std::vector<ui::MenuEntry> productRowMenu(const CatalogueActions& actions) {
  std::vector<ui::MenuEntry> entries;
  if (actions.edit) entries.push_back({.value = "edit", .label = "Edit", .icon = "edit"});
  if (actions.duplicate) entries.push_back({.value = "duplicate", .label = "Duplicate", .icon = "content_copy"});
  if (actions.remove) {
    // The line parts deletion from the harmless entries above it. With neither edit nor duplicate
    // given it is left out, or the menu would open with a line.
    if (!entries.empty()) entries.push_back({.divider = true});
    entries.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true});
  }
  if (actions.removePermanently) {
    entries.push_back({.divider = true});
    entries.push_back({.value = "permanent_delete", .label = "Permanently Delete", .icon = "delete_forever", .destructive = true});
  }
  return entries;
}

// In both looks the radius is half the size (16 of 32, 18 of 36), which makes the button a circle.
// The round one also gets a nearly opaque surface colour behind it, so its icon stays readable
// over any picture.
ui::Node CatalogueMenuButton::build(ui::BuildContext& context) {
  const auto& theme = context.theme();
  return ui::IconButton{.icon = props().round ? "more_horiz" : "more_vert",
                        .onPressed = [this] { ui::spawnFor(*this, open(), "product menu"); },
                        .tooltip = props().tooltip,
                        .size = props().round ? 32.0 : 36.0,
                        .iconSize = 18,
                        .color = props().round ? std::optional<ui::Color>(theme.colors.onSurface) : std::nullopt,
                        .background = props().round ? std::optional<ui::Color>(theme.colors.surface.withOpacity(0.92))
                                                    : std::nullopt,
                        .radius = props().round ? 16.0 : 18.0};
}

async::Task<void> CatalogueMenuButton::open() {
  // Both are taken before the wait. The view can be gone or have new props by the time the menu
  // closes, and after the wait only these locals are used.
  const auto alive = lifetime();
  const auto onChosen = props().onChosen;
  ui::MenuOptions menu{.anchor = ui::anchorOf(context()), .alignEnd = true, .entries = props().entries};
  const auto chosen = co_await ui::showMenu(context(), menu);
  // `alive` is tested first, so a choice made for a view that no longer exists is dropped. Without
  // a chosen value there is nothing to report either.
  if (!alive || !chosen || !onChosen) co_return;
  onChosen(*chosen);
}

ui::Node CatalogueMiniBadge::build(ui::BuildContext&) const {
  using namespace ui;
  return Box{.padding = EdgeInsets::symmetric(5, 2), .color = color.withOpacity(0.12), .radius = BorderRadius::all(4),
             .child = Row{.gap = 3, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 10, .color = color},
                                       Text{.text = label, .style = {.size = 10, .weight = 600, .color = color}, .maxLines = 1}}}};
}

namespace {

// The cells of `rows`: each product's by `cell`, then the trailing cell while more pages exist.
std::function<ui::Node(ui::BuildContext&, int)> catalogueCells(ProductCatalogueRows rows,
                                                               std::function<ui::Node(const Product&, const ProductCatalogueRows&)> cell) {
  // The list and grid ask for cells after `build` has returned, so the closure owns the products
  // and the cell function. `cell` also gets `rows`, from which it takes what all cells share, such
  // as the theme flag and the actions.
  return [rows = std::move(rows), cell = std::move(cell)](ui::BuildContext&, int index) -> ui::Node {
    // With 20 products loaded and more to come there are 21 cells: indexes 0 to 19 are products
    // and index 20 lands here. The test also keeps the access below within the vector.
    if (index >= static_cast<int>(rows.products.size())) return trailingCell(rows.isLoading, 16);
    return cell(rows.products[static_cast<std::size_t>(index)], rows);
  };
}

// Counts the trailing cell by `hasMore`, not by `isLoading`, so the number of cells stays the same
// when the loading of the next page starts.
int cellCount(const ProductCatalogueRows& rows) { return static_cast<int>(rows.products.size()) + (rows.hasMore ? 1 : 0); }

}  // namespace

ui::Node ProductCatalogueGrid::build(ui::BuildContext&) const {
  // Captures nothing: all a card needs beyond its product comes from `shown`, so the function can
  // outlive this grid object.
  auto card = [](const Product& product, const ProductCatalogueRows& shown) -> ui::Node {
    return ProductCatalogueCard{.key = "product-card-" + idText(product), .product = product, .dark = shown.dark,
                                .administrator = shown.administrator, .actions = shown.actions};
  };
  // The bottom padding is the usual 16 plus the inset asked for: an inset of 72 leaves 88 below
  // the last cards. The controller is a plain pointer that belongs to the caller, so it must stay
  // valid as long as the grid uses it.
  return ui::LazyGrid{.key = key,
                      .itemCount = cellCount(rows),
                      .itemBuilder = catalogueCells(rows, card),
                      .crossAxisCount = desktop ? 4 : 2,
                      .childAspectRatio = 0.75,
                      .mainAxisSpacing = 12,
                      .crossAxisSpacing = 12,
                      .padding = ui::EdgeInsets::only(16, 16, 16, 16 + rows.bottomInset),
                      .controller = rows.controller};
}

ui::Node ProductCatalogueCard::build(ui::BuildContext& context) const {
  using namespace ui;
  // The stock state is worked out once and then decides the veil over the picture, the colour of
  // the stock line and whether the price line carries a tag, so the three cannot disagree.
  const KitTones tones = kitTones(context.theme());
  const CatalogueStock stock = catalogueStockOf(product);
  const Color status = catalogueStockColour(stock);

  Nodes placeholder{Icon{.name = "inventory_2", .size = 36, .color = tones.muted}};
  if (product.category && !product.category->name.empty()) {
    placeholder.push_back(Text{.text = product.category->name, .style = {.size = 11, .color = tones.muted}, .maxLines = 1,
                               .align = TextAlign::center});
  }
  // Used twice below, while the picture loads and when there is none to show, so it is copied
  // there; moving it into the first use would leave the second empty.
  Node fallback = Box{.color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xF1F5F9),
                      .child = Center{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center,
                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(placeholder)}}};
  Nodes picture{Positioned{.left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0,
                           .child = AppNetworkImage{.path = product.image, .fit = ImageFit::cover, .placeholder = fallback,
                                                    .fallback = fallback}}};
  // Added after the picture and before the menu. Children of a stack are painted in order, so the
  // veil dims the picture while the menu button stays clear above it.
  if (stock == CatalogueStock::out) {
    picture.push_back(Positioned{
        .left = 0.0, .top = 0.0, .right = 0.0, .bottom = 0.0,
        .child = Box{.color = Color::rgb(0x000000).withOpacity(0.45),
                     .child = Center{.child = Box{.padding = EdgeInsets::symmetric(10, 4), .color = kRed,
                                                  .radius = BorderRadius::all(999),
                                                  .child = Text{.text = "OUT OF STOCK",
                                                                .style = {.size = 11, .weight = 700, .color = Color::rgb(0xFFFFFF)}}}}}});
  }
  if (Node menu = menuFor(product, actions, productCardMenu(actions, administrator), true)) {
    picture.push_back(Positioned{.top = 6.0, .right = 6.0, .child = std::move(menu)});
  }

  Nodes facts{Text{.text = product.name, .style = {.size = 14, .weight = 600, .color = tones.strong}, .maxLines = 1}};
  if (Node badges = badgesOf(product)) facts.push_back(std::move(badges));
  facts.push_back(Row{.gap = 4, .children = {Icon{.name = "inventory", .size = 13, .color = status},
                                             Expanded{.child = Text{.text = catalogueStockText(product),
                                                                    .style = {.size = 12, .weight = 500, .color = status},
                                                                    .maxLines = 1}}}});
  // Takes up the height left over, so the price line sits at the bottom of the card whether or not
  // there is a badge line above.
  facts.push_back(Spacer{});
  Nodes priceLine{Expanded{.child = Text{.text = PriceFormatter::format(product.sellingPrice),
                                         .style = {.size = 14, .weight = 700, .color = tones.accent}, .maxLines = 1}}};
  // An untracked product has no stock state to name, so its price has the line to itself.
  if (stock != CatalogueStock::untracked) {
    priceLine.push_back(Box{.padding = EdgeInsets::symmetric(6, 2), .color = status.withOpacity(0.14),
                            .radius = BorderRadius::all(6),
                            .child = Text{.text = catalogueStockTag(stock), .style = {.size = 10, .weight = 700, .color = status}}});
  }
  facts.push_back(Row{.gap = 6, .children = std::move(priceLine)});

  const auto open = bound(actions.open, product);
  // The picture and the facts share the height 3 to 2: 250 units would split into 150 and 100.
  // Clipping makes the picture follow the rounded corners of the card.
  return Box{.key = key, .color = tones.surface, .border = Border{.color = tones.border, .width = 1},
             .radius = BorderRadius::all(12), .clip = true,
             .child = Tappable{.onTap = open, .label = product.name, .radius = BorderRadius::all(12),
                               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .children = {Expanded{.flex = 3, .child = Stack{.fit = StackFit::expand, .children = std::move(picture)}},
                                                            Expanded{.flex = 2, .child = Box{.padding = EdgeInsets::all(10),
                                                                                             .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                             .children = std::move(facts)}}}}}}};
}

ui::Node ProductCatalogueList::build(ui::BuildContext&) const {
  // `administrator` is not passed on: a row shows permanent deletion as an entry of its own, by
  // whether `removePermanently` is set.
  auto row = [](const Product& product, const ProductCatalogueRows& shown) -> ui::Node {
    return ProductCatalogueRow{.key = "product-row-" + idText(product), .product = product, .dark = shown.dark, .actions = shown.actions};
  };
  // The extent is only an estimate, since rows differ in height: a compact name may take two
  // lines, and category and badges add lines only when present.
  return ui::LazyList{.key = key,
                      .itemCount = cellCount(rows),
                      .itemBuilder = catalogueCells(rows, row),
                      .estimatedExtent = 70,
                      .gap = 8,
                      .padding = ui::EdgeInsets::only(16, 8, 16, 8 + rows.bottomInset),
                      .controller = rows.controller};
}

ui::Node ProductCatalogueRow::build(ui::BuildContext& context) const {
  using namespace ui;
  // The stock and price blocks are built first, the same for both widths apart from the stock's
  // alignment, and then placed either under the name or in columns of their own.
  const KitTones tones = kitTones(context.theme());
  const CatalogueStock stock = catalogueStockOf(product);
  const Color status = catalogueStockColour(stock);

  // Has the same 44 by 44 size as the thumbnail it stands in for, so the row does not shift when
  // the picture arrives or fails.
  Node icon = Box{.width = 44.0, .height = 44.0, .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xF1F5F9),
                  .child = Center{.child = Icon{.name = "inventory_2", .size = 20, .color = tones.muted}}};
  Node thumb = Box{.width = 44.0, .height = 44.0, .radius = BorderRadius::all(8), .clip = true,
                   .child = AppNetworkImage{.path = product.image, .fit = ImageFit::cover, .width = 44.0, .height = 44.0,
                                            .placeholder = icon, .fallback = icon}};
  // At a compact width the stock and price go under the name, which takes the row's width (two lines).
  const bool compact = ResponsiveBreakpoints::isMobile(context);
  Nodes middle{Text{.text = product.name, .style = {.size = 14, .weight = 600, .color = tones.strong}, .maxLines = compact ? 2 : 1}};
  if (product.category && !product.category->name.empty()) {
    middle.push_back(Text{.text = product.category->name, .style = {.size = 12, .color = tones.muted}, .maxLines = 1});
  }
  if (Node badges = badgesOf(product)) middle.push_back(std::move(badges));

  // Under the name the stock starts at the left, in line with the text above it. In the wide
  // layout it is a column beside the price, and both are aligned to the end.
  const TextAlign figuresAlign = compact ? TextAlign::start : TextAlign::end;
  const CrossAxisAlignment figuresCross = compact ? CrossAxisAlignment::start : CrossAxisAlignment::end;
  Nodes stockColumn{Text{.text = catalogueStockText(product), .style = {.size = 13, .weight = 600, .color = status},
                         .maxLines = 1, .align = figuresAlign}};
  // Each tracked state other than `out` reads "in stock" here; finer differences are left to the
  // figure above and its colour. An untracked product gets no second line.
  if (stock != CatalogueStock::untracked) {
    stockColumn.push_back(Text{.text = stock == CatalogueStock::out ? "out of stock" : "in stock",
                               .style = {.size = 11, .color = tones.muted}, .maxLines = 1, .align = figuresAlign});
  }
  Node stockFigures = Column{.gap = 2, .crossAxisAlignment = figuresCross, .mainAxisSize = MainAxisSize::min, .children = std::move(stockColumn)};
  Node priceFigures = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = PriceFormatter::format(product.sellingPrice),
                                               .style = {.size = 13, .weight = 700, .color = tones.strong},
                                               .maxLines = 1, .align = TextAlign::end},
                                          Text{.text = "Cost: " + catalogueCostText(product.costPrice),
                                               .style = {.size = 11, .color = tones.muted}, .maxLines = 1,
                                               .align = TextAlign::end}}};
  Nodes parts{thumb};
  if (compact) {
    // Has to be added before `middle` is moved into the column below. The stock takes the width
    // left over, while the price keeps the width of its own text.
    middle.push_back(Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = std::move(stockFigures)}, std::move(priceFigures)}});
    parts.push_back(Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(middle)}});
  } else {
    parts.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(middle)}});
    // The fixed widths of 70 and 120 keep stock and price in line from row to row, however long
    // the figures are; the name takes what remains.
    parts.push_back(SizedBox{.width = 70.0, .child = std::move(stockFigures)});
    parts.push_back(SizedBox{.width = 120.0, .child = std::move(priceFigures)});
  }
  if (Node menu = menuFor(product, actions, productRowMenu(actions), false)) parts.push_back(std::move(menu));

  return Tappable{.key = key, .onTap = bound(actions.open, product), .label = product.name, .radius = BorderRadius::all(10),
                  .child = Box{.padding = EdgeInsets::symmetric(12, 10), .color = tones.surface,
                               .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
                               .child = Row{.gap = 12, .children = std::move(parts)}}};
}

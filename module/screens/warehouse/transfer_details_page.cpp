/*
 * Builds the page for a single transfer from its props and ties the ways of leaving it to onBack.
 * build puts the bar with the back button and the next-step button above a scrolling body, and
 * content fills that body section by section. initState hooks the page into the router's back
 * dispatcher and the engine's Escape handling, keeping the handles in fields so that dispose can
 * undo both. Those hooks exist only when a route page with a router was found, and back_ is the
 * field that records this.
 */
#include "screens/warehouse/transfer_details_page.hpp"

#include <utility>

#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "screens/warehouse/transfer_units.hpp"
#include "ui/engine.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

constexpr Color kTransferDetailsPageOrange = Color::rgb(0xFF9800);
using tones::kGreen;

// A code that is present but empty is treated like a missing one, so the label can't end in a bare
// number.
std::string unitOr(const std::optional<std::string>& code) {
  return code && !code->empty() ? *code : std::string("base units");
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

Node heading(const std::string& text, Color color) {
  return Text{.text = text, .style = {.size = 14, .weight = 700, .color = color}};
}

// A node with an icon, a label and a time, which content fills by position; reordering the fields
// would swap the icon and the label without a compile error, as both are strings.
struct TimelineItem {
  std::string icon;
  std::string label;
  Timestamp at;
  // When empty, the icon takes the theme's muted tone.
  std::optional<Color> iconColor;

  Node build(BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    return Row{.gap = 12,
               .children = {Icon{.name = icon, .size = 20, .color = iconColor.value_or(tones.muted)},
                            Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                   .children = {Text{.text = label, .style = {.weight = 500, .color = tones.strong}},
                                                Text{.text = transferDateTime(at), .style = {.size = 12, .color = tones.muted}}}}}};
  }
};

}  // namespace

// The unit form needs a source quantity and at least one of the two codes. With an empty source
// code, destination code PCS and quantities 2 and 24, the text is "Requested: 2 base units -> 24
// PCS". Without a source quantity the line falls through to the base quantity, even if a
// destination quantity is present.
std::string transferRequestedLabel(const StockTransferItem& line) {
  if ((hasText(line.sourceUnitCode) || hasText(line.destinationUnitCode)) && line.sourceUnitQuantity) {
    std::string text = "Requested: " + formatTransferQuantity(*line.sourceUnitQuantity) + " " + unitOr(line.sourceUnitCode);
    // Without a destination quantity the arrow part is left out, even when a destination code is
    // known.
    if (line.destinationUnitQuantity) {
      text += " -> " + formatTransferQuantity(*line.destinationUnitQuantity) + " " + unitOr(line.destinationUnitCode);
    }
    return text;
  }
  return "Requested: " + formatTransferQuantity(line.quantityRequested);
}

// Collects the sections in display order and moves them into one column. Timeline and Notes add
// their heading only when they have something to show, while the Items heading is added even for a
// transfer with no lines. The dark flag is used just for the background of the route box.
Node TransferDetailsSheet::content(BuildContext& context, bool dark) {
  const StockTransfer& transfer = props().transfer;
  const KitTones tones = kitTones(context.theme());
  Nodes sections;
  sections.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = transfer.transferNumber,
                                                                                 .style = {.size = 18, .weight = 700, .color = tones.strong}},
                                                                            Text{.text = "Created: " + transferDateTime(transfer.createdAt),
                                                                                 .style = {.size = 12, .color = tones.muted}}}}},
                                      transferStatusChip(transfer)}});
  sections.push_back(view<WorkflowObjectPanel>(WorkflowObjectPanelProps{.workflowType = "stock_transfer", .model = "stocktransfer",
                                                                        .objectId = transfer.id, .title = "Stock transfer workflow",
                                                                        .emptyText = "This transfer has no workflow instance yet."}));
  // Expanded on both sides gives Source and Destination equal shares of the row, so the arrow
  // stays between them however long the names are.
  auto place = [&](const std::string& caption, const std::string& name, CrossAxisAlignment side) -> Node {
    return Expanded{.child = Column{.gap = 4, .crossAxisAlignment = side, .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = caption, .style = {.size = 11, .color = tones.muted}},
                                                 Text{.text = name, .style = {.weight = 600, .color = tones.strong}}}}};
  };
  sections.push_back(Box{.key = "transfer-route", .padding = EdgeInsets::all(14), .color = dark ? Color::rgb(0x0F172A) : Color::rgb(0xF8FAFC),
                         .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(10),
                         .child = Row{.gap = 12,
                                      .children = {place("Source", transfer.sourceWarehouseName, CrossAxisAlignment::start),
                                                   Icon{.name = "arrow_forward", .color = tones.muted},
                                                   place("Destination", transfer.destinationWarehouseName, CrossAxisAlignment::end)}}});
  sections.push_back(heading("Items", tones.strong));
  for (std::size_t i = 0; i < transfer.items.size(); ++i) {
    const StockTransferItem& line = transfer.items[i];
    Nodes figures{Text{.text = transferRequestedLabel(line), .style = {.size = 12, .color = tones.strong}, .align = TextAlign::end}};
    // The test is for presence, not for size: a recorded quantity of 0 still gets its "Dispatched"
    // row, while a line with no recorded quantity gets none. The received figure below works the
    // same way.
    if (line.quantityDispatched) {
      figures.push_back(Text{.text = "Dispatched: " + formatTransferQuantity(*line.quantityDispatched) + " " + countNoun(*line.quantityDispatched, "base unit"),
                             .style = {.size = 11, .color = kTransferDetailsPageOrange}, .align = TextAlign::end});
    }
    if (line.quantityReceived) {
      figures.push_back(Text{.text = "Received: " + formatTransferQuantity(*line.quantityReceived) + " " + countNoun(*line.quantityReceived, "base unit"),
                             .style = {.size = 11, .color = kGreen}, .align = TextAlign::end});
    }
    // The key uses the position in the list, so two lines of the same product still get different
    // keys.
    sections.push_back(Box{.key = "transfer-line-" + std::to_string(i), .padding = EdgeInsets::symmetric(12, 10),
                           .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(8),
                           .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                                        .children = {Expanded{.child = Text{.text = line.productName, .style = {.weight = 500, .color = tones.strong}}},
                                                     Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end,
                                                            .mainAxisSize = MainAxisSize::min, .children = std::move(figures)}}}});
  }
  // The heading needs just one of the two times; each row then checks its own, so a transfer that
  // was dispatched but not received shows a single row.
  if (transfer.dispatchedAt || transfer.receivedAt) {
    sections.push_back(heading("Timeline", tones.strong));
    if (transfer.dispatchedAt) sections.push_back(TimelineItem{"local_shipping", "Dispatched", *transfer.dispatchedAt, std::nullopt});
    if (transfer.receivedAt) sections.push_back(TimelineItem{"inventory_2", "Received", *transfer.receivedAt, kGreen});
  }
  if (!transfer.notes.empty()) {
    sections.push_back(heading("Notes", tones.strong));
    sections.push_back(Text{.key = "transfer-notes", .text = transfer.notes, .style = {.size = 12, .color = tones.strong}});
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(sections)};
}

// Registers a child of the router's back dispatcher first and the Escape handler last. Both end in
// the same onBack that the button calls.
void TransferDetailsSheet::initState() {
  // Escape and the router's back leave this page before they leave the list's route.
  const RoutePageInfo* page = context().find<RoutePageInfo>();
  // Leaving here keeps back_ empty, which tells dispose that nothing was registered. The button on
  // the page still works, since it depends on onBack alone.
  if (!page || !page->router) return;
  // A copy, so the handlers can ask later whether the page is current without relying on the
  // pointer that find returned.
  page_ = *page;
  // Held weakly, so this page doesn't keep the router's dispatcher alive; dispose has to lock it
  // before use.
  backParent_ = page->router->backDispatcherPointer();
  back_ = page->router->backDispatcherPointer()->createChild();
  // alive is tested first: once the page is gone, the short circuit returns before page_ or
  // props() is read through this. The answer is true only after onBack has run; a page that isn't
  // current, or has no onBack, answers false.
  backCallback_ = back_->addCallback([this, alive = lifetime()]() -> async::Task<bool> {
    if (!alive || !page_.isCurrent() || !props().onBack) return async::ready(false);
    // onBack leaves the page, so nothing after this call touches this.
    props().onBack();
    return async::ready(true);
  });
  // Captures the shared dispatcher instead of this, so the deferred call stays valid even if the
  // page is taken down before the frame ends.
  afterFrame([back = back_] { back->takePriority(); });
  // Escape reaches the router only over a pushed page; the list may be the first page of its stack.
  escapeHandler_ = context().engine().addEscapeHandler([this] {
    // The same conditions as in the back callback, but without the alive test, because dispose
    // removes this handler by its id.
    if (!page_.isCurrent() || !props().onBack) return false;
    props().onBack();
    return true;
  });
}

void TransferDetailsSheet::dispose() {
  // back_ is set only after initState has got past its early return, so from here on
  // escapeHandler_ and backCallback_ hold real ids.
  if (!back_) return;
  context().engine().removeEscapeHandler(escapeHandler_);
  back_->removeCallback(backCallback_);
  // The router may have gone before its pages are taken down (a window closing, a router replaced).
  if (auto parent = backParent_.lock()) parent->forget(back_);
}

// The title, the step button and the body are all read from the current props, so a rebuild with a
// changed transfer shows its new status and matching action.
Node TransferDetailsSheet::build(BuildContext& context) {
  const bool dark = context.theme().isDark();
  const KitTones tones = kitTones(context.theme());
  Node back = IconButton{.key = "transfer-details-back", .icon = "arrow_back",
                         .onPressed = [this] { if (props().onBack) props().onBack(); }, .tooltip = "Back"};
  Nodes actions;
  // step stays null without an onStep callback, or when the lookup gives no action for the status;
  // the bar then has no action button.
  const StockTransferAction* step = props().onStep ? stockTransferActionFor(props().transfer.status) : nullptr;
  if (step) {
    // onStep is called without a check because the button is built only when it is set. The back
    // button is built regardless, so it checks onBack at the moment of the press.
    actions.push_back(Button{.key = "transfer-details-action", .label = std::string(step->label), .icon = std::string(step->icon),
                             .onPressed = [this] { props().onStep(); }, .background = step->color});
  }
  // Expanded gives the scroll area the height left under the bar, so the bar stays in place while
  // the body scrolls. The inner box caps the body at 900 wide and the outer one centres it at the
  // top.
  return Box{.key = "transfer-details", .color = tones.canvas,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {Box{.color = tones.surface, .border = Border{.color = tones.border, .width = 1},
                                              .child = AppBar{.title = props().transfer.transferNumber, .leading = std::move(back),
                                                              .actions = std::move(actions)}},
                                          Expanded{.child = Scroll{.child = Box{.padding = EdgeInsets::all(20),
                                                                                .alignment = alignment::topCenter,
                                                                                .child = Box{.maxWidth = 900.0,
                                                                                             .child = content(context, dark)}}}}}}};
}

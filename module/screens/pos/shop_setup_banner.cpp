/*
 * Draws the set-up reminder from shopSetupProgressProvider and takes no other input. The provider
 * is watched, so the banner follows each new state of the checklist. Hiding it sends the dismissal
 * and then invalidates the provider; the banner goes away because the progress read afterwards
 * says dismissed, not because of a flag kept here. Continuing leads to the checklist page.
 */
#include "screens/pos/shop_setup_banner.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/widgets/tones.hpp"
#include "providers/shop_setup_providers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {
using tones::kDeepBlue;
}  // namespace

async::Task<void> ShopSetupBanner::dismiss() {
  const auto alive = lifetime();
  try {
    // The repository is held in a local variable, so it stays available while the request is
    // suspended.
    auto repository = read(shopSetupRepositoryProvider);
    co_await repository->act("dismiss");
  } catch (const std::exception&) {
    co_return;  // the banner stays; nothing is shown
  }
  // Only a successful dismissal gets here. The view may have gone during the request, and
  // invalidating goes through the view.
  if (alive) invalidate(shopSetupProgressProvider);
}

void ShopSetupBanner::openChecklist() {
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) {
    async::spawn(page->router->push("/pos/setup"), "shop set-up");
  }
}

ui::Node ShopSetupBanner::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& progress = watch(shopSetupProgressProvider);
  // The error is tested first, so a failed read hides the banner even if an earlier value is still
  // held. While the first read runs there is no value, and the pointer is null.
  const ShopSetupProgress* value = progress.hasError() ? nullptr : progress.valueOrNull();
  if (value == nullptr || value->finished || value->dismissed) return SizedBox{};
  const KitTones tones = kitTones(context.theme());
  const int settled = value->settled();
  // Settled steps include skipped ones: 3 of 8 gives 0.375 and the text "3/8". The casts avoid
  // integer division, a total of 0 gives an empty ring instead of a division by zero, and the
  // clamp keeps the ring within a full circle.
  const double fraction = value->total > 0 ? std::clamp(double(settled) / double(value->total), 0.0, 1.0) : 0.0;
  const Node ring = SizedBox{
      .width = 52, .height = 52,
      .child = Stack{.alignment = alignment::center,
                     .children = {CircularProgress{.value = fraction, .size = 52, .strokeWidth = 5, .color = kDeepBlue},
                                  Text{.key = "setup-banner-count", .text = fmt::format("{}/{}", settled, value->total),
                                       .style = {.size = 13, .weight = 800, .color = kDeepBlue}}}}};
  const Node texts = Column{
      .gap = 4, .mainAxisSize = MainAxisSize::min,
      .children = {Text{.text = "Finish setting up your shop", .style = {.size = 16, .weight = 800, .color = tones.strong}},
                   Text{.key = "setup-banner-line",
                        .text = value->readyToSell ? "You can already sell. A few steps are left."
                                                   : "Products, a till and payment methods get you selling.",
                        .style = {.color = tones.muted}}}};
  const Node proceed = Button{.key = "setup-banner-continue", .label = "Continue", .icon = "arrow_forward",
                              .onPressed = [this] { openChecklist(); }};
  const Node hide = IconButton{.key = "setup-banner-hide", .icon = "close",
                               .onPressed = [this] { ui::spawnFor(*this, dismiss(), "set-up dismiss"); },
                               .tooltip = "Hide (it stays in the POS menu)"};
  // Narrow: "Continue" goes under the texts.
  const Node content = LayoutBuilder{.builder = [ring, texts, proceed, hide](BuildContext&, const Constraints& c) -> Node {
    if (c.maxWidth >= 560) {
      return Row{.gap = 16, .children = {ring, Expanded{.child = texts}, proceed, hide}};
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {Row{.gap = 12, .children = {ring, Expanded{.child = texts}, hide}},
                               Align{.alignment = alignment::centerRight, .child = proceed}}};
  }};
  return Tappable{
      .key = "shop-setup-banner",
      .onTap = [this] { openChecklist(); },
      .label = "Finish setting up your shop",
      .radius = BorderRadius::all(14),
      .child = Box{.padding = EdgeInsets::all(16),
                   .color = kDeepBlue.withOpacity(tones.dark ? 0.18 : 0.08),
                   .border = {.color = kDeepBlue.withOpacity(0.35), .width = 1},
                   .radius = BorderRadius::all(14),
                   .child = content}};
}

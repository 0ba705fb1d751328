/*
 * Draws the business's brand: a logo picked from the branding and the business record, and a chip
 * with the business name. The logo view watches both providers itself, so a change in either picks
 * the address again without the holder passing anything new. The same fallback node stands in at
 * three points: no address, an image still loading and an image that failed. The chip is
 * independent of the providers and shows the name it is given.
 */
#include "app/shell/workspace_brand.hpp"

#include "core/utils/text.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/models/tenant/tenant_branding.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "ui/consumer_view.hpp"

namespace shell {

std::optional<std::string> workspaceLogoAddress(const TenantBranding* branding, const Tenant* tenant) {
  // Pointers keep the order of preference in one place and avoid copying the strings; a null entry
  // stands for a missing branding or business.
  const std::optional<std::string>* candidates[] = {
      branding ? &branding->logoUrl : nullptr,
      branding ? &branding->logo : nullptr,
      tenant ? &tenant->logo : nullptr,
  };
  for (const auto* candidate : candidates) {
    // Two kinds of absence are skipped here: no source object, and a source whose field is not
    // set. The double dereference below relies on both tests.
    if (candidate == nullptr || !*candidate) continue;
    std::string trimmed = trimText(**candidate);
    // A blank value does not end the search: with a logoUrl of two spaces and a logo of " /a.png
    // ", the result is "/a.png".
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

ui::Node WorkspaceBrand::build(ui::BuildContext&) const {
  // The fields are copied into the closure because it can run again on a provider change, when
  // this object may no longer exist.
  return ui::consumer([height = height, width = width, fallback = fallback](ui::BuildContext&,
                                                                            state::ConsumerRef& ref) -> ui::Node {
    const auto& branding = ref.watch(currentTenantBrandingProvider);
    const auto& tenant = ref.watch(currentTenantProvider);
    const auto address = workspaceLogoAddress(branding ? &*branding : nullptr, tenant ? &*tenant : nullptr);
    // Without an address the fallback is returned bare, at its own size; the fixed box applies
    // only once there is a logo to load.
    if (!address) return fallback;
    return ui::SizedBox{.key = "workspace-logo",
                        .width = width,
                        .height = height,
                        .child = AppNetworkImage{.path = *address,
                                                 .fit = ui::ImageFit::contain,
                                                 .width = width,
                                                 .height = height,
                                                 .placeholder = fallback,
                                                 .fallback = fallback}};
  });
}

// The chip is as wide as its name needs, up to 130 when compact and 280 otherwise. The flexible
// text gives way at that limit, so the icon keeps its size.
ui::Node BusinessNameChip::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  return ui::Box{.key = "business-name-chip",
                 .padding = {10, 6, 12, 6},
                 .maxWidth = compact ? 130.0 : 280.0,
                 .color = dark ? theme.colors.surfaceContainerHighest : ui::Color::rgb(0xF1F5F9),
                 .border = {dark ? ui::Color::rgb(0x334155) : ui::Color::rgb(0xE2E8F0), 1},
                 .radius = ui::BorderRadius::all(18),
                 .child = ui::Row{.gap = 6,
                                  .mainAxisSize = ui::MainAxisSize::min,
                                  .children = {ui::Icon{.name = "work_outline", .size = compact ? 14.0 : 16.0,
                                                        .color = theme.colors.onSurfaceVariant},
                                               ui::Flexible{.child = ui::Text{.text = name,
                                                                              .style = {.size = compact ? 12.0 : 13.0,
                                                                                        .weight = 700,
                                                                                        .color = theme.colors.onSurface},
                                                                              .maxLines = 1}}}}};
}

}  // namespace shell

#pragma once
// The business's brand in the top bar and the drawer header: its logo in a fixed box, or the fallback the
// holder gives (the product logo with the business name chip) when it has none, while the logo loads and
// when it fails.

#include <optional>
#include <string>

#include "ui/ui.hpp"

struct Tenant;
struct TenantBranding;

namespace shell {

// The logo address of the business: the branding's logo address, the branding's logo, the business's
// logo; each trimmed, the first that is not empty. None when all are absent or blank.
std::optional<std::string> workspaceLogoAddress(const TenantBranding* branding, const Tenant* tenant);

// Reads the branding and the current business itself.
struct WorkspaceBrand {
  ui::Key key = {};
  double height = 42;
  double width = 140;
  ui::Node fallback = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A chip with a briefcase and the business name in bold on one line, cut with an ellipsis; no action.
struct BusinessNameChip {
  ui::Key key = {};
  std::string name = {};
  bool compact = false;
  bool dark = false;
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace shell

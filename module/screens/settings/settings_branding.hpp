#pragma once
// The rules of the branding tab that need no screen: the brand images with their picker limits, the colour
// texts ("#" and 6 or 8 hexadecimal digits), the fonts offered, the sidebar styles, and the body of the
// branding save (JSON, or a form with a file part per picked image).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/json.hpp"
#include "data/models/tenant/tenant_branding.hpp"
#include "data/services/api_service.hpp"
#include "data/services/native/image_picker.hpp"
#include "ui/ui.hpp"

enum class _BrandImage { logo, banner, favicon };

struct BrandImageKind {
  _BrandImage member;
  const char* name;  // the form's file part
  const char* title;
  const char* icon;
  ImagePickOptions limits;
  double ratio;  // of the preview, width / height
};
const std::array<BrandImageKind, 3>& brandImageKinds();
const BrandImageKind& brandImageKindOf(_BrandImage member);
// The address of the image the branding holds for `member` (its "_url" key, else the plain one); none when
// it holds none.
std::optional<std::string> brandImageCurrent(const TenantBranding& branding, _BrandImage member);

// A picture picked and not saved yet: the file, its name and the prepared bytes shown in the preview.
struct PickedBrandImage {
  std::string path;
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

bool _isValidHexColor(std::string_view text);
// Grey (#CBD5E1) for an invalid text; 6 digits are opaque.
ui::Color _parseColor(std::string_view text);
// "#RRGGBB", upper case; the alpha is dropped.
std::string _formatHexColor(ui::Color color);
std::string _normalizeHexColor(std::string_view text);

// "Inter", "Roboto", "Open Sans", "Lato", "Montserrat", "Courier New".
const std::vector<std::string>& brandFonts();

struct SidebarStyleChoice {
  SidebarBackgroundStyle style;
  const char* title;
  const char* text;
};
const std::vector<SidebarStyleChoice>& sidebarStyleChoices();

// The save's body: `fields` as JSON when no image is picked; otherwise a form of the fields (texts as they
// are) and one file part per picked image, read again from its file and prepared with its limits.
async::Task<RequestBody> _buildBrandingPayload(nlohmann::json fields, std::vector<std::optional<PickedBrandImage>> picked);

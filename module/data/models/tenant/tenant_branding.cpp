#include "data/models/tenant/tenant_branding.hpp"

#include <utility>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

// The optional texts, in the order they are written.
constexpr std::pair<const char*, std::optional<std::string> TenantBranding::*> optionalTexts[] = {
    {"tagline", &TenantBranding::tagline},
    {"logo", &TenantBranding::logo},
    {"logo_url", &TenantBranding::logoUrl},
    {"banner", &TenantBranding::banner},
    {"banner_url", &TenantBranding::bannerUrl},
    {"logo_dark", &TenantBranding::logoDark},
    {"logo_dark_url", &TenantBranding::logoDarkUrl},
    {"favicon", &TenantBranding::favicon},
    {"favicon_url", &TenantBranding::faviconUrl},
    {"receipt_header", &TenantBranding::receiptHeader},
    {"receipt_footer", &TenantBranding::receiptFooter},
    {"receipt_footer_2", &TenantBranding::receiptFooter2},
    {"email_from_name", &TenantBranding::emailFromName},
    {"email_from_address", &TenantBranding::emailFromAddress},
    {"email_signature", &TenantBranding::emailSignature},
    {"customer_display_logo", &TenantBranding::customerDisplayLogo},
    {"customer_display_logo_url", &TenantBranding::customerDisplayLogoUrl},
};

constexpr std::pair<const char*, std::string TenantBranding::*> texts[] = {
    {"business_name", &TenantBranding::businessName},
    {"color_primary", &TenantBranding::colorPrimary},
    {"color_secondary", &TenantBranding::colorSecondary},
    {"color_accent", &TenantBranding::colorAccent},
    {"color_background", &TenantBranding::colorBackground},
    {"color_text", &TenantBranding::colorText},
    {"color_danger", &TenantBranding::colorDanger},
    {"color_success", &TenantBranding::colorSuccess},
    {"font_family_ui", &TenantBranding::fontFamilyUi},
    {"font_family_receipt", &TenantBranding::fontFamilyReceipt},
    {"email_header_color", &TenantBranding::emailHeaderColor},
    {"customer_display_background", &TenantBranding::customerDisplayBackground},
    {"customer_display_text_color", &TenantBranding::customerDisplayTextColor},
    {"customer_display_message", &TenantBranding::customerDisplayMessage},
};

constexpr std::pair<const char*, bool TenantBranding::*> flags[] = {
    {"dark_mode_default", &TenantBranding::darkModeDefault},
    {"receipt_show_logo", &TenantBranding::receiptShowLogo},
    {"receipt_show_business_name", &TenantBranding::receiptShowBusinessName},
    {"receipt_show_address", &TenantBranding::receiptShowAddress},
    {"receipt_show_phone", &TenantBranding::receiptShowPhone},
    {"receipt_show_email", &TenantBranding::receiptShowEmail},
    {"receipt_show_website", &TenantBranding::receiptShowWebsite},
    {"receipt_show_tax_id", &TenantBranding::receiptShowTaxId},
    {"receipt_show_vat_breakdown", &TenantBranding::receiptShowVatBreakdown},
    {"receipt_show_cashier_name", &TenantBranding::receiptShowCashierName},
    {"receipt_show_barcode", &TenantBranding::receiptShowBarcode},
    {"receipt_show_qr_code", &TenantBranding::receiptShowQrCode},
};

constexpr std::pair<const char*, std::int64_t TenantBranding::*> counts[] = {
    {"font_size_base", &TenantBranding::fontSizeBase},
    {"receipt_paper_width_mm", &TenantBranding::receiptPaperWidthMm},
    {"receipt_copies", &TenantBranding::receiptCopies},
};

}  // namespace

TenantBranding TenantBranding::fromJson(const json& object) {
  requireObject(object, "tenant branding");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  TenantBranding b;
  b.id = fields.optInteger("id");
  for (const auto& [key, field] : texts) b.*field = fields.strictText(key, b.*field);
  for (const auto& [key, field] : optionalTexts) b.*field = fields.strictOptText(key);
  for (const auto& [key, field] : flags) b.*field = flag(fields, key, b.*field);
  for (const auto& [key, field] : counts) b.*field = count(fields, key, b.*field);
  b.colorPalette = config_fields::object(fields, "color_palette");
  b.createdAt = timestamp(fields, "created_at", now);
  b.updatedAt = timestamp(fields, "updated_at", now);
  return b;
}

json TenantBranding::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  for (const auto& [key, field] : texts) out[key] = this->*field;
  for (const auto& [key, field] : optionalTexts) putIfPresent(out, key, this->*field);
  for (const auto& [key, field] : flags) out[key] = this->*field;
  for (const auto& [key, field] : counts) out[key] = this->*field;
  putIfPresent(out, "color_palette", colorPalette);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}

#include "data/models/tenant/tenant_branding.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

namespace rd = config_read;
using Branding = TenantBranding;

// Every text keeps its default when missing or null; so do the counts where they do not read.
const auto kTenantBrandingFields = std::tuple{
    jsonField("id", &Branding::id, rd::optInteger, Put::ifSet),
    jsonField("business_name", &Branding::businessName, rd::optText),
    jsonField("tagline", &Branding::tagline, rd::optText, Put::ifSet),
    jsonField("logo", &Branding::logo, rd::optText, Put::ifSet),
    jsonField("logo_url", &Branding::logoUrl, rd::optText, Put::ifSet),
    jsonField("banner", &Branding::banner, rd::optText, Put::ifSet),
    jsonField("banner_url", &Branding::bannerUrl, rd::optText, Put::ifSet),
    jsonField("logo_dark", &Branding::logoDark, rd::optText, Put::ifSet),
    jsonField("logo_dark_url", &Branding::logoDarkUrl, rd::optText, Put::ifSet),
    jsonField("favicon", &Branding::favicon, rd::optText, Put::ifSet),
    jsonField("favicon_url", &Branding::faviconUrl, rd::optText, Put::ifSet),
    jsonField("color_primary", &Branding::colorPrimary, rd::optText),
    jsonField("color_secondary", &Branding::colorSecondary, rd::optText),
    jsonField("color_accent", &Branding::colorAccent, rd::optText),
    jsonField("color_background", &Branding::colorBackground, rd::optText),
    jsonField("color_text", &Branding::colorText, rd::optText),
    jsonField("color_danger", &Branding::colorDanger, rd::optText),
    jsonField("color_success", &Branding::colorSuccess, rd::optText),
    jsonField("dark_mode_default", &Branding::darkModeDefault, rd::flag(false)),
    jsonField("font_family_ui", &Branding::fontFamilyUi, rd::optText),
    jsonField("font_family_receipt", &Branding::fontFamilyReceipt, rd::optText),
    jsonField("font_size_base", &Branding::fontSizeBase, rd::count),
    jsonField("receipt_show_logo", &Branding::receiptShowLogo, rd::flag(false)),
    jsonField("receipt_show_business_name", &Branding::receiptShowBusinessName, rd::flag(false)),
    jsonField("receipt_show_address", &Branding::receiptShowAddress, rd::flag(false)),
    jsonField("receipt_show_phone", &Branding::receiptShowPhone, rd::flag(false)),
    jsonField("receipt_show_email", &Branding::receiptShowEmail, rd::flag(false)),
    jsonField("receipt_show_website", &Branding::receiptShowWebsite, rd::flag(false)),
    jsonField("receipt_show_tax_id", &Branding::receiptShowTaxId, rd::flag(false)),
    jsonField("receipt_show_vat_breakdown", &Branding::receiptShowVatBreakdown, rd::flag(false)),
    jsonField("receipt_show_cashier_name", &Branding::receiptShowCashierName, rd::flag(false)),
    jsonField("receipt_show_barcode", &Branding::receiptShowBarcode, rd::flag(false)),
    jsonField("receipt_show_qr_code", &Branding::receiptShowQrCode, rd::flag(false)),
    jsonField("receipt_header", &Branding::receiptHeader, rd::optText, Put::ifSet),
    jsonField("receipt_footer", &Branding::receiptFooter, rd::optText, Put::ifSet),
    jsonField("receipt_footer_2", &Branding::receiptFooter2, rd::optText, Put::ifSet),
    jsonField("receipt_paper_width_mm", &Branding::receiptPaperWidthMm, rd::count),
    jsonField("receipt_copies", &Branding::receiptCopies, rd::count),
    jsonField("email_from_name", &Branding::emailFromName, rd::optText, Put::ifSet),
    jsonField("email_from_address", &Branding::emailFromAddress, rd::optText, Put::ifSet),
    jsonField("email_header_color", &Branding::emailHeaderColor, rd::optText),
    jsonField("email_signature", &Branding::emailSignature, rd::optText, Put::ifSet),
    jsonField("customer_display_background", &Branding::customerDisplayBackground, rd::optText),
    jsonField("customer_display_text_color", &Branding::customerDisplayTextColor, rd::optText),
    jsonField("customer_display_message", &Branding::customerDisplayMessage, rd::optText),
    jsonField("customer_display_logo", &Branding::customerDisplayLogo, rd::optText, Put::ifSet),
    jsonField("customer_display_logo_url", &Branding::customerDisplayLogoUrl, rd::optText, Put::ifSet),
    jsonField("color_palette", &Branding::colorPalette, rd::object, Put::ifSet),
    jsonField("created_at", &Branding::createdAt, rd::stamp),
    jsonField("updated_at", &Branding::updatedAt, rd::stamp),
};

}  // namespace

TenantBranding TenantBranding::fromJson(const json& object) {
  requireObject(object, "tenant branding");
  return readFields<TenantBranding>(object, kTenantBrandingFields, currentTimestamp());
}

json TenantBranding::toJson() const { return writeFields<json>(*this, kTenantBrandingFields); }

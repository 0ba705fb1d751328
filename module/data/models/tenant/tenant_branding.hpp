/*
 * Keeps the branding fields in one list that serves twice: expanded here it declares the struct's
 * members with their defaults, and expanded in tenant_branding.cpp it becomes the table that reads
 * and writes the JSON. A field therefore cannot be declared without also having its key and reader
 * beside it. Reading starts from the defaults and replaces what the record supplies, so a sparse
 * record still gives a complete set of colours, fonts and sizes.
 */
#pragma once
// The business's branding: name and images, colours, fonts, and the layout of receipts, e-mails and the
// customer display. Colours are "#RRGGBB" texts, kept as the server sends them.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// A row gives type, member, default, JSON key, reader and, for the optional members, a rule for
// writing. With "color_primary" null the colour stays "#2563EB", and an unreadable
// "font_size_base" stays 14. The name rd is not known in this header; the source file that builds
// the table must define it before expanding the list. Each row but the last needs its closing
// backslash, and notes between rows must use the block form, since a line comment would swallow
// the rows after it. A type with a bare comma, such as a map, would split into two macro
// arguments.
#define TAVRIN_TENANT_BRANDING_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::optInteger, Put::ifSet) \
  F(R, std::string, businessName, {}, "business_name", rd::optText) \
  F(R, std::optional<std::string>, tagline, {}, "tagline", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, logo, {}, "logo", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, logoUrl, {}, "logo_url", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, banner, {}, "banner", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, bannerUrl, {}, "banner_url", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, logoDark, {}, "logo_dark", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, logoDarkUrl, {}, "logo_dark_url", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, favicon, {}, "favicon", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, faviconUrl, {}, "favicon_url", rd::optText, Put::ifSet) \
  F(R, std::string, colorPrimary, "#2563EB", "color_primary", rd::optText) \
  F(R, std::string, colorSecondary, "#7E3AF2", "color_secondary", rd::optText) \
  F(R, std::string, colorAccent, "#0E9F6E", "color_accent", rd::optText) \
  F(R, std::string, colorBackground, "#F9FAFB", "color_background", rd::optText) \
  F(R, std::string, colorText, "#111928", "color_text", rd::optText) \
  F(R, std::string, colorDanger, "#E02424", "color_danger", rd::optText) \
  F(R, std::string, colorSuccess, "#057A55", "color_success", rd::optText) \
  F(R, bool, darkModeDefault, false, "dark_mode_default", rd::flag(false)) \
  F(R, std::string, fontFamilyUi, "Inter", "font_family_ui", rd::optText) \
  F(R, std::string, fontFamilyReceipt, "Courier New", "font_family_receipt", rd::optText) \
  F(R, std::int64_t, fontSizeBase, 14, "font_size_base", rd::count) \
  F(R, bool, receiptShowLogo, false, "receipt_show_logo", rd::flag(false)) \
  F(R, bool, receiptShowBusinessName, false, "receipt_show_business_name", rd::flag(false)) \
  F(R, bool, receiptShowAddress, false, "receipt_show_address", rd::flag(false)) \
  F(R, bool, receiptShowPhone, false, "receipt_show_phone", rd::flag(false)) \
  F(R, bool, receiptShowEmail, false, "receipt_show_email", rd::flag(false)) \
  F(R, bool, receiptShowWebsite, false, "receipt_show_website", rd::flag(false)) \
  F(R, bool, receiptShowTaxId, false, "receipt_show_tax_id", rd::flag(false)) \
  F(R, bool, receiptShowVatBreakdown, false, "receipt_show_vat_breakdown", rd::flag(false)) \
  F(R, bool, receiptShowCashierName, false, "receipt_show_cashier_name", rd::flag(false)) \
  F(R, bool, receiptShowBarcode, false, "receipt_show_barcode", rd::flag(false)) \
  F(R, bool, receiptShowQrCode, false, "receipt_show_qr_code", rd::flag(false)) \
  F(R, std::optional<std::string>, receiptHeader, {}, "receipt_header", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, receiptFooter, {}, "receipt_footer", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, receiptFooter2, {}, "receipt_footer_2", rd::optText, Put::ifSet) \
  F(R, std::int64_t, receiptPaperWidthMm, 80, "receipt_paper_width_mm", rd::count) \
  F(R, std::int64_t, receiptCopies, 1, "receipt_copies", rd::count) \
  F(R, std::optional<std::string>, emailFromName, {}, "email_from_name", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, emailFromAddress, {}, "email_from_address", rd::optText, Put::ifSet) \
  F(R, std::string, emailHeaderColor, "#1A56DB", "email_header_color", rd::optText) \
  F(R, std::optional<std::string>, emailSignature, {}, "email_signature", rd::optText, Put::ifSet) \
  F(R, std::string, customerDisplayBackground, "#1A56DB", "customer_display_background", rd::optText) \
  F(R, std::string, customerDisplayTextColor, "#FFFFFF", "customer_display_text_color", rd::optText) \
  F(R, std::string, customerDisplayMessage, "Welcome! Thank you for shopping with us.", "customer_display_message", rd::optText) \
  F(R, std::optional<std::string>, customerDisplayLogo, {}, "customer_display_logo", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, customerDisplayLogoUrl, {}, "customer_display_logo_url", rd::optText, Put::ifSet) \
  F(R, std::optional<nlohmann::json>, colorPalette, {}, "color_palette", rd::object, Put::ifSet) /* an object */ \
  F(R, Timestamp, createdAt, {}, "created_at", rd::stamp) \
  F(R, Timestamp, updatedAt, {}, "updated_at", rd::stamp)
// Members stand in the order of the rows, so moving a row also moves its member. A
// default-constructed value has the default colours and sizes but value-initialised time stamps;
// the current time comes in only through fromJson.
struct TenantBranding {
  TAVRIN_TENANT_BRANDING_FIELDS(TAVRIN_RECORD_MEMBER, TenantBranding)

  // Texts must be texts and "color_palette" an object (JsonReadError otherwise); the numbers and flags
  // are read tolerantly. Missing time stamps read as the time of reading.
  static TenantBranding fromJson(const nlohmann::json& object);
  // Writes through the same table that fromJson reads with, so the keys match. A missing business
  // name has become an empty text by then, while a missing tagline is still told apart from an
  // empty one.
  nlohmann::json toJson() const;

  // Compares the time stamps too, so two reads of one record without stamps can differ by the
  // moment of reading. Colours compare as plain text: "#2563eb" and "#2563EB" are not equal.
  bool operator==(const TenantBranding&) const = default;
};

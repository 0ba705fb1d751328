#pragma once
// The business's branding: name and images, colours, fonts, and the layout of receipts, e-mails and the
// customer display. Colours are "#RRGGBB" texts, kept as the server sends them.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct TenantBranding {
  std::optional<std::int64_t> id;
  std::string businessName;
  std::optional<std::string> tagline;
  std::optional<std::string> logo;
  std::optional<std::string> logoUrl;
  std::optional<std::string> banner;
  std::optional<std::string> bannerUrl;
  std::optional<std::string> logoDark;
  std::optional<std::string> logoDarkUrl;
  std::optional<std::string> favicon;
  std::optional<std::string> faviconUrl;
  std::string colorPrimary = "#2563EB";
  std::string colorSecondary = "#7E3AF2";
  std::string colorAccent = "#0E9F6E";
  std::string colorBackground = "#F9FAFB";
  std::string colorText = "#111928";
  std::string colorDanger = "#E02424";
  std::string colorSuccess = "#057A55";
  bool darkModeDefault = false;
  std::string fontFamilyUi = "Inter";
  std::string fontFamilyReceipt = "Courier New";
  std::int64_t fontSizeBase = 14;
  bool receiptShowLogo = false;
  bool receiptShowBusinessName = false;
  bool receiptShowAddress = false;
  bool receiptShowPhone = false;
  bool receiptShowEmail = false;
  bool receiptShowWebsite = false;
  bool receiptShowTaxId = false;
  bool receiptShowVatBreakdown = false;
  bool receiptShowCashierName = false;
  bool receiptShowBarcode = false;
  bool receiptShowQrCode = false;
  std::optional<std::string> receiptHeader;
  std::optional<std::string> receiptFooter;
  std::optional<std::string> receiptFooter2;
  std::int64_t receiptPaperWidthMm = 80;
  std::int64_t receiptCopies = 1;
  std::optional<std::string> emailFromName;
  std::optional<std::string> emailFromAddress;
  std::string emailHeaderColor = "#1A56DB";
  std::optional<std::string> emailSignature;
  std::string customerDisplayBackground = "#1A56DB";
  std::string customerDisplayTextColor = "#FFFFFF";
  std::string customerDisplayMessage = "Welcome! Thank you for shopping with us.";
  std::optional<std::string> customerDisplayLogo;
  std::optional<std::string> customerDisplayLogoUrl;
  std::optional<nlohmann::json> colorPalette;  // an object
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts and "color_palette" an object (JsonReadError otherwise); the numbers and flags
  // are read tolerantly. Missing time stamps read as the time of reading.
  static TenantBranding fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const TenantBranding&) const = default;
};

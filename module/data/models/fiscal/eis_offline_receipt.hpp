#pragma once
// A fiscal receipt signed on the device while the server could not be reached, and the pure functions that
// build it: the invoice number, the signed text, its HMAC-SHA256 signature and the verification address.
//
// The invoice number is four groups of base-64 digits joined with "-": the taxpayer's number, the
// terminal's position, the Julian day of the signing date (UTC) and the receipt's serial. The signed text
// is "TI=<invoice>&N=<items>&I=<total>&V=<vat>&T=<julian day digits>"; the signature is base64url without
// padding, and the verification address carries the same values percent-encoded with the signature.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"

struct EisOfflineReceipt {
  std::string invoiceNumber;
  std::string offlineSignature;
  std::string validationUrl;
  Timestamp invoiceDatetime{};
  std::int64_t numItems = 0;
  std::string invoiceTotal;  // the signed text, never re-formatted
  std::string vatAmount;

  bool operator==(const EisOfflineReceipt&) const = default;

  // invoice_number, offline_signature, validation_url, invoice_datetime, num_items, invoice_total,
  // vat_amount, in that order.
  nlohmann::ordered_json toJson() const;
  // Every key is required, of its kind; anything else fails with std::invalid_argument.
  static EisOfflineReceipt fromJson(const nlohmann::json& json);
};

struct EisOfflineSigner {
  EisOfflineSigner() = delete;

  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  struct Terms {
    Timestamp signedAt{};
    std::int64_t numItems = 0;
    std::string secretKey;  // the HMAC key is its UTF-8 bytes as received
    std::int64_t serial = 0;
    std::int64_t taxpayerId = 0;
    std::int64_t terminalPosition = 0;
    double total = 0;
    double vat = 0;
    std::string validationBaseUrl;
  };

  static EisOfflineReceipt issue(const Terms& terms);
  static std::string invoiceNumber(Timestamp signedAt, std::int64_t serial, std::int64_t taxpayerId,
                                   std::int64_t terminalPosition);
  // The amount times 100 (in double precision), rounded half away from zero, written with two decimals and
  // no grouping; a result of zero carries no sign. A non-finite amount, or one beyond 2^53 cents, fails
  // with std::invalid_argument.
  static std::string money(double amount);
  // The Julian Day Number of the UTC date of `at`.
  static std::int64_t julianDay(Timestamp at);
  // "A" for values below 1.
  static std::string base10ToBase64(std::int64_t value);
  // None for an empty text, a character outside the digits, or a value beyond 64 bits.
  static std::optional<std::int64_t> base64ToBase10(std::string_view digits);
  // The serial in the last of at least four "-"-separated groups.
  static std::optional<std::int64_t> serialOf(const std::optional<std::string>& invoiceNumber);

  // The signed text and its signature (base64url of HMAC-SHA256, no "=").
  static std::string signedText(const std::string& invoiceNumber, std::int64_t numItems, const std::string& total,
                                const std::string& vat, std::int64_t julianDay);
  static std::string signature(std::string_view text, std::string_view secretKey);
};

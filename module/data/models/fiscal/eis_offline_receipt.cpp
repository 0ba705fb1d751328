/*
 * Issues a signed receipt for an invoice and converts such receipts to and from JSON. `issue`
 * builds the invoice number, the amounts as text and the Julian day, joins them with the item
 * count into one text, signs it with HMAC-SHA256, and puts the same values and the signature into
 * the validation address. Numbers inside the invoice number are written in a base-64 positional
 * notation, which `serialOf` reads back to recover the serial. `fromJson` is strict: it throws on
 * a field that is missing or of the wrong type.
 */
#include "data/models/fiscal/eis_offline_receipt.hpp"

#include <glib.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "net/request.hpp"

namespace {

using json = nlohmann::json;

// The reference points into `object`, so it is good only while that JSON lives; `fromJson` copies
// or parses it at once.
const std::string& requireText(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    throw std::invalid_argument(fmt::format("The offline receipt has no text \"{}\"", key));
  }
  return it->get_ref<const std::string&>();
}

// A query component as a form encodes it: the unreserved characters stay, a blank becomes "+", every
// other byte "%XX".
std::string formEncode(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto blank = text.find(' ', start);
    out += net::encodeQueryComponent(text.substr(start, blank == std::string_view::npos ? blank : blank - start));
    if (blank == std::string_view::npos) break;
    out += '+';
    start = blank + 1;
  }
  return out;
}

// "TI=" the first time, "&TI=" after a base that already holds a query.
std::string addressBase(const std::string& base) {
  // "host/check//" becomes "host/check/?", and "host/check?x=1" becomes "host/check?x=1&"; an
  // empty base, or one of slashes alone, gives "/?".
  if (base.find('?') != std::string::npos) return base + "&";
  const auto end = base.find_last_not_of('/');
  return (end == std::string::npos ? std::string() : base.substr(0, end + 1)) + "/?";
}

}  // namespace

nlohmann::ordered_json EisOfflineReceipt::toJson() const {
  nlohmann::ordered_json out;
  out["invoice_number"] = invoiceNumber;
  out["offline_signature"] = offlineSignature;
  out["validation_url"] = validationUrl;
  out["invoice_datetime"] = formatIsoTimestamp(invoiceDatetime);
  out["num_items"] = numItems;
  // The amounts stay the text that was signed, since a JSON number could come back written
  // differently, as 12.5 for "12.50".
  out["invoice_total"] = invoiceTotal;
  out["vat_amount"] = vatAmount;
  return out;
}

EisOfflineReceipt EisOfflineReceipt::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("The offline receipt is not an object");
  EisOfflineReceipt receipt;
  receipt.invoiceNumber = requireText(json, "invoice_number");
  receipt.offlineSignature = requireText(json, "offline_signature");
  receipt.validationUrl = requireText(json, "validation_url");
  auto at = parseIsoTimestamp(requireText(json, "invoice_datetime"));
  if (!at) throw std::invalid_argument("The offline receipt's \"invoice_datetime\" is not a date-time");
  receipt.invoiceDatetime = *at;
  auto items = json.find("num_items");
  if (items == json.end() || !items->is_number_integer()) {
    throw std::invalid_argument("The offline receipt has no whole number \"num_items\"");
  }
  receipt.numItems = items->get<std::int64_t>();
  receipt.invoiceTotal = requireText(json, "invoice_total");
  receipt.vatAmount = requireText(json, "vat_amount");
  return receipt;
}

std::string EisOfflineSigner::base10ToBase64(std::int64_t value) {
  if (value < 1) return "A";
  std::string digits;
  // Remainders come out lowest digit first, so each goes in at the front: 2451545 gives the digits
  // at places 9, 22, 33 and 25 of `kDigits`.
  for (auto rest = static_cast<std::uint64_t>(value); rest > 0; rest /= 64) digits.insert(digits.begin(), kDigits[rest % 64]);
  return digits;
}

std::optional<std::int64_t> EisOfflineSigner::base64ToBase10(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto digit = kDigits.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    // Tests before multiplying that `value * 64 + digit` still fits in a signed 64-bit number, so
    // a text that is too long gives none instead of wrapping round.
    if (value > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 64) return std::nullopt;
    value = value * 64 + digit;
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t EisOfflineSigner::julianDay(Timestamp at) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(at)};
  std::int64_t y = static_cast<int>(date.year());
  std::int64_t m = static_cast<unsigned>(date.month());
  const std::int64_t d = static_cast<unsigned>(date.day());
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year. For 1 January 2000, y is 1999, m is 13 and b is -13, and the sum
  // is 2452653 + 428 + 1 - 13 - 1524 = 2451545.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  const std::int64_t a = y / 100;
  const std::int64_t b = 2 - a + a / 4;
  return static_cast<std::int64_t>(std::floor(365.25 * static_cast<double>(y + 4716))) +
         static_cast<std::int64_t>(std::floor(30.6001 * static_cast<double>(m + 1))) + d + b - 1524;
}

std::string EisOfflineSigner::money(double amount) {
  const double cents = amount * 100;
  // Above 2^53 a double can no longer hold every whole number of cents, and infinities and NaN
  // have no cents at all, so these throw instead of being signed as a wrong amount.
  if (!std::isfinite(cents) || std::fabs(cents) > 9007199254740992.0) {
    throw std::invalid_argument("The amount cannot be signed");
  }
  const long long rounded = std::llround(cents);  // halves away from zero
  // The sign is written apart from the digits because -5 / 100 is 0: minus five cents must give
  // "-0.05", not "0.05".
  const unsigned long long magnitude = rounded < 0 ? static_cast<unsigned long long>(-rounded) : rounded;
  return fmt::format("{}{}.{:02}", rounded < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

std::string EisOfflineSigner::invoiceNumber(Timestamp signedAt, std::int64_t serial, std::int64_t taxpayerId,
                                            std::int64_t terminalPosition) {
  return fmt::format("{}-{}-{}-{}", base10ToBase64(taxpayerId), base10ToBase64(terminalPosition),
                     base10ToBase64(julianDay(signedAt)), base10ToBase64(serial));
}

std::optional<std::int64_t> EisOfflineSigner::serialOf(const std::optional<std::string>& invoiceNumber) {
  const std::string text = trimText(invoiceNumber.value_or(""));
  // Three dashes make four parts, hence the start at 1. An absent number is read as empty and
  // gives none, and so does one ending in a dash, as no digits follow it.
  std::size_t parts = 1;
  for (char c : text) parts += c == '-' ? 1 : 0;
  if (parts < 4) return std::nullopt;
  return base64ToBase10(std::string_view(text).substr(text.rfind('-') + 1));
}

std::string EisOfflineSigner::signedText(const std::string& invoiceNumber, std::int64_t numItems,
                                         const std::string& total, const std::string& vat, std::int64_t julianDay) {
  return fmt::format("TI={}&N={}&I={}&V={}&T={}", invoiceNumber, numItems, total, vat, base10ToBase64(julianDay));
}

std::string EisOfflineSigner::signature(std::string_view text, std::string_view secretKey) {
  std::unique_ptr<GHmac, decltype(&g_hmac_unref)> hmac(
      g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secretKey.data()), secretKey.size()), &g_hmac_unref);
  g_hmac_update(hmac.get(), reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_hmac_get_digest(hmac.get(), digest, &length);
  std::unique_ptr<gchar, decltype(&g_free)> encoded(g_base64_encode(digest, length), &g_free);
  std::string out;
  // The 32-byte digest makes 44 Base64 characters, the last a "=". Dropping it and swapping "+"
  // and "/" for "-" and "_" leaves 43 characters that can stand in a URL.
  for (const char* c = encoded.get(); *c != '\0'; ++c) {
    if (*c == '=') continue;
    out += *c == '+' ? '-' : *c == '/' ? '_' : *c;
  }
  return out;
}

EisOfflineReceipt EisOfflineSigner::issue(const Terms& terms) {
  const std::string ti = invoiceNumber(terms.signedAt, terms.serial, terms.taxpayerId, terms.terminalPosition);
  const std::string total = money(terms.total);
  const std::string vat = money(terms.vat);
  const std::int64_t day = julianDay(terms.signedAt);
  const std::string text = signedText(ti, terms.numItems, total, vat, day);
  std::string sig = signature(text, terms.secretKey);
  // The signature was made over the plain values; TI, T and S are encoded only for the address.
  // This has to be built before `sig` is moved into the receipt below.
  std::string address = fmt::format("{}TI={}&N={}&I={}&V={}&T={}&S={}", addressBase(terms.validationBaseUrl),
                                    formEncode(ti), terms.numItems, total, vat, formEncode(base10ToBase64(day)),
                                    formEncode(sig));
  return EisOfflineReceipt{.invoiceNumber = ti,
                           .offlineSignature = std::move(sig),
                           .validationUrl = std::move(address),
                           .invoiceDatetime = terms.signedAt,
                           .numItems = terms.numItems,
                           .invoiceTotal = total,
                           .vatAmount = vat};
}

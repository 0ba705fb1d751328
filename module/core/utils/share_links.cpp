/*
 * Builds chat, SMS, mail and telephone addresses by encoding each variable part before it is
 * joined to the fixed separators, so that a "?" or "&" in a value cannot be read as one. Also
 * decides whether an address counts as a web page.
 */
#include "core/utils/share_links.hpp"

#include <glib.h>

#include <algorithm>

#include "core/utils/text.hpp"

namespace {

// A recipient in an address path: every byte but the letters, digits, "-._~", "@" and "+" encoded.
std::string encodeRecipient(std::string_view value) { return percentEncode(value, "@+"); }

}  // namespace

std::string formEncode(std::string_view value) {
  // Blanks pass through unencoded here only to become "+" in the next step. A "+" in the value is
  // already "%2B" by then, so "a+b c" gives "a%2Bb+c".
  std::string encoded = percentEncode(value, " ");
  std::replace(encoded.begin(), encoded.end(), ' ', '+');
  return encoded;
}

std::string whatsAppNumber(std::string_view phone) {
  const std::string_view trimmed = trimView(phone);
  if (!startsWith(trimmed, "+")) return {};
  std::string digits;
  for (const char c : trimmed)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string shareText(std::string_view message, std::string_view url) {
  return std::string(message) + "\n" + std::string(url);
}

std::string whatsAppShareAddress(std::string_view phone, std::string_view text) {
  return "https://wa.me/" + whatsAppNumber(phone) + "?text=" + formEncode(text);
}

std::string smsShareAddress(std::string_view phone, std::string_view text) {
  return "sms:" + encodeRecipient(trimView(phone)) + "?body=" + formEncode(text);
}

std::string mailShareAddress(std::string_view email, std::string_view subject, std::string_view text) {
  return "mailto:" + encodeRecipient(trimView(email)) + "?subject=" + encodeUriComponent(subject) +
         "&body=" + encodeUriComponent(text);
}

std::string telephoneAddress(std::string_view number) {
  // This set keeps "+" and "*" as they are but not "#", so "*100#" becomes "tel:*100%23" and its
  // end is not taken for a fragment.
  return "tel:" + percentEncode(trimView(number), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH);
}

std::string mailAddress(std::string_view email) { return "mailto:" + encodeRecipient(trimView(email)); }

bool isWebPageAddress(std::string_view url) {
  const std::string address = lowerText(trimView(url));
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!startsWith(address, scheme)) continue;
    const std::string_view rest = std::string_view(address).substr(scheme.size());
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, end);
    return !host.empty() && host.find_first_of(" \t\r\n\\") == std::string_view::npos;
  }
  return false;
}

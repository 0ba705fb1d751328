/*
 * Decides whether the text of a form field is acceptable and answers none or the message to show.
 * Each public validator first settles what an absent or blank value means, an error for required
 * fields and valid for optional ones, and then judges the text by its form. The helpers at the top
 * scan ASCII characters directly and must match the whole text, not a part of it. No state is kept
 * between calls.
 */
#include "core/utils/validators.hpp"

#include <charconv>
#include <cmath>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"

namespace {

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool validatorsIsDigit(char c) { return c >= '0' && c <= '9'; }

// One or more letters, digits and the characters !#$%&'*+/=?^_`{|}~.- before the "@".
bool isEmailLocalPart(std::string_view text) {
  static constexpr std::string_view kExtra = ".!#$%&'*+/=?^_`{|}~-";
  if (text.empty()) return false;
  for (char c : text) {
    if (!isAsciiAlnum(c) && kExtra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// 1 to 63 letters, digits or hyphens, neither beginning nor ending with a hyphen.
bool isDomainLabel(std::string_view label) {
  // The empty test comes first because front() and back() need at least one character.
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!isAsciiAlnum(c) && c != '-') return false;
  }
  return true;
}

// A local part, "@", and a domain of two or more labels joined by dots.
bool isEmailAddress(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || !isEmailLocalPart(text.substr(0, at))) return false;
  std::string_view domain = text.substr(at + 1);
  int labels = 0;
  while (true) {
    const std::size_t dot = domain.find('.');
    if (!isDomainLabel(domain.substr(0, dot))) return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    domain.remove_prefix(dot + 1);
  }
  return labels >= 2;
}

// An optional "+", an optional "1", then 9 to 15 digits and nothing else.
bool isPhoneNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  for (char c : text) {
    if (!validatorsIsDigit(c)) return false;
  }
  // A leading "1" counts as one of the digits, so it matters only at 16: "1" and 15 more pass,
  // while 16 digits beginning with "2" do not. Empty text has size 0 and fails before front() is
  // reached.
  return (text.size() >= 9 && text.size() <= 15) || (text.size() == 16 && text.front() == '1');
}


}  // namespace

Validators::Result Validators::validateEmail(std::optional<std::string_view> value) {
  // An absent value becomes an empty view, so it gets the same message as a blank one.
  const std::string_view trimmed = trimView(value.value_or(std::string_view{}));
  if (trimmed.empty()) return "Email is required";
  if (characterCount(trimmed) > 254 || !isEmailAddress(trimmed)) {
    return "Enter a valid email address";
  }
  return std::nullopt;
}

Validators::Result Validators::validateRequired(std::optional<std::string_view> value, std::string_view fieldName) {
  if (!value || trimView(*value).empty()) return std::string(fieldName) + " is required";
  return std::nullopt;
}

Validators::Result Validators::validatePassword(std::optional<std::string_view> value) {
  if (!value || value->empty()) return "Password is required";
  // Measured on the untrimmed text, so spaces at either end of a password count.
  if (characterCount(*value) < 8) return "Password must be at least 8 characters";
  return std::nullopt;
}

Validators::Result Validators::validatePhone(std::optional<std::string_view> value) {
  if (!value || trimView(*value).empty()) return std::nullopt;
  // Blankness is judged on the trimmed text but the form on the text as typed: a space before or
  // after the digits makes the number invalid.
  if (!isPhoneNumber(*value)) return "Enter a valid phone number";
  return std::nullopt;
}

Validators::Result Validators::optionalEmailValidator(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view text = trimView(*value);
  if (text.empty()) return std::nullopt;
  // A looser test than isEmailAddress: characters outside ASCII pass, and domain labels are not
  // checked one by one.
  const auto plain = [](char c) { return c != '@' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'; };
  const auto at = text.find('@');
  bool valid = at != std::string_view::npos && at > 0;
  // Only the first "@" is excused; a second one fails `plain`, as does white space inside the
  // text.
  for (std::size_t i = 0; valid && i < text.size(); ++i) valid = i == at || plain(text[i]);
  if (valid) {
    // A dot in the part after the "@" with something on both sides of it.
    const std::string_view host = text.substr(at + 1);
    const auto dot = host.find('.', 1);
    valid = dot != std::string_view::npos && dot + 1 < host.size();
  }
  if (!valid) return "Enter a valid email";
  return std::nullopt;
}

Validators::Result Validators::validatePositiveNumber(std::optional<std::string_view> value) {
  if (!value || value->empty()) return "Value is required";
  const auto number = readTypedNumber(*value);
  if (!number || *number <= 0) return "Enter a positive number";
  return std::nullopt;
}

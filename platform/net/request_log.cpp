#include "net/request_log.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace net {

namespace {

using json = nlohmann::json;

enum class Mask { none, whole, number };

constexpr std::string_view kMasked = "***";
// A logged JSON body is cut after this many characters.
constexpr std::size_t kLongestBody = 4096;

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The key's words in lower case: split at every character that is no letter or digit and where a lower-case
// letter or digit meets an upper-case one ("newPassword" → new, password).
std::vector<std::string> wordsOf(std::string_view key) {
  std::vector<std::string> words;
  std::string word;
  char previous = '\0';
  for (char c : key) {
    const bool letterOrDigit = isLower(c) || isUpper(c) || isDigit(c);
    if (!letterOrDigit || (isUpper(c) && (isLower(previous) || isDigit(previous)))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    }
    if (letterOrDigit) word += isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    previous = c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

Mask maskOf(std::string_view key) {
  const std::vector<std::string> words = wordsOf(key);
  std::string joined;
  for (const auto& word : words) joined += word;
  auto has = [&words](std::string_view word) { return std::find(words.begin(), words.end(), word) != words.end(); };
  auto within = [&joined](std::string_view part) { return joined.find(part) != std::string::npos; };
  auto anyWithin = [&within](std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), within);
  };
  auto anyWord = [&has](std::initializer_list<std::string_view> list) { return std::any_of(list.begin(), list.end(), has); };

  // Short words that are parts of harmless ones ("shipping", "spinner") count only as words of their own.
  if (anyWithin({"password", "passwd", "passcode", "passphrase", "secret", "token", "cvv", "cvc", "pincode", "email",
                 "authorization", "cookie", "privatekey", "apikey", "credential", "activationcode"}) ||
      anyWord({"pin", "otp"}) || (has("key") && anyWord({"private", "encryption", "signing", "api"}))) {
    return Mask::whole;
  }
  if (words.size() == 1 && (words[0] == "access" || words[0] == "refresh")) return Mask::whole;
  const bool numbered = anyWord({"number", "no", "num", "nr"});
  // Identity document numbers ("id_number", "passport_no") are never shown, not even in part.
  if (numbered && anyWord({"id", "passport", "identity", "national"})) return Mask::whole;
  if (anyWithin({"cardnumber", "accountnumber", "bankaccount", "iban", "msisdn", "phone", "mobile"}) ||
      (numbered && anyWord({"card", "account"}))) {
    return Mask::number;
  }
  return Mask::none;
}

std::string maskedText(std::string_view text, Mask mask) {
  if (mask == Mask::number) {
    std::string digits;
    for (char c : text) {
      if (isDigit(c)) digits += c;
    }
    if (digits.size() >= 8) return std::string(kMasked) + digits.substr(digits.size() - 4);
  }
  return std::string(kMasked);
}

json masked(const json& value, Mask mask) {
  switch (value.type()) {
    case json::value_t::string: return maskedText(value.get_ref<const std::string&>(), mask);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return maskedText(value.dump(), mask);
    case json::value_t::array: {
      json out = json::array();
      for (const auto& item : value) out.push_back(masked(item, mask));
      return out;
    }
    case json::value_t::object: {
      json out = json::object();
      for (const auto& [key, item] : value.items()) out[key] = masked(item, mask);
      return out;
    }
    default: return value;
  }
}

std::string maskedValue(std::string_view key, std::string value) {
  const Mask mask = maskOf(key);
  return mask == Mask::none ? std::move(value) : maskedText(value, mask);
}

// The address with its own query and the request's query, sensitive values masked; no fragment.
std::string addressOf(const Request& request) {
  std::string_view url = request.url;
  url = url.substr(0, url.find('#'));
  const auto mark = url.find('?');
  std::string out(url.substr(0, mark));
  char separator = '?';
  if (mark != std::string_view::npos) {
    std::string_view own = url.substr(mark + 1);
    while (!own.empty()) {
      const std::string_view pair = own.substr(0, own.find('&'));
      own.remove_prefix(std::min(own.size(), pair.size() + 1));
      if (pair.empty()) continue;
      const auto equals = pair.find('=');
      const std::string_view key = pair.substr(0, equals);
      out += separator;
      separator = '&';
      if (equals != std::string_view::npos && isSensitiveKey(key)) {
        out += fmt::format("{}={}", key, kMasked);
      } else {
        out += pair;
      }
    }
  }
  for (const auto& [key, value] : request.query) {
    out += separator;
    separator = '&';
    out += encodeQueryComponent(key);
    if (value) out += "=" + (isSensitiveKey(key) ? maskedValue(key, *value) : encodeQueryComponent(*value));
  }
  return out;
}

std::string describeForm(const Multipart& form) {
  std::string out = "form:";
  for (const auto& part : form.parts()) {
    out += ' ';
    out += part.name;
    if (part.isFile) {
      out += fmt::format("=file \"{}\"", part.fileName);
      if (part.path.empty()) out += fmt::format(" ({} bytes)", part.value.size());
    } else {
      out += "=" + maskedValue(part.name, part.value);
    }
  }
  return out;
}

std::string describeBody(const Body& body) {
  switch (body.kind()) {
    case Body::Kind::none: return {};
    case Body::Kind::multipart: return describeForm(*body.form());
    case Body::Kind::bytes: break;
  }
  const std::string& bytes = body.data();
  if (body.contentType().find("json") != std::string::npos) {
    const json parsed = json::parse(bytes, nullptr, false);
    if (!parsed.is_discarded()) {
      std::string text = redacted(parsed).dump(-1, ' ', false, json::error_handler_t::replace);
      if (text.size() > kLongestBody) {
        std::size_t cut = kLongestBody;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        text = text.substr(0, cut) + "…";
      }
      return text;
    }
  }
  return fmt::format("({} bytes of {})", bytes.size(), body.contentType());
}

}  // namespace

bool isSensitiveKey(std::string_view key) { return maskOf(key) != Mask::none; }

json redacted(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& item : value) out.push_back(redacted(item));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [key, item] : value.items()) {
    const Mask mask = maskOf(key);
    out[key] = mask == Mask::none ? redacted(item) : masked(item, mask);
  }
  return out;
}

std::string describeForLog(const Request& request) {
  std::string line = fmt::format("{} {}", methodName(request.method), addressOf(request));
  const std::string body = describeBody(request.body);
  if (!body.empty()) line += " " + body;
  return line;
}

}  // namespace net

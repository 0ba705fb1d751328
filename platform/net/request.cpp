#include "net/request.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace net {

std::string_view methodName(Method method) {
  switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::delete_: return "DELETE";
    case Method::head: return "HEAD";
  }
  return "GET";
}

std::string encodeQueryComponent(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string urlWithQuery(std::string_view url, const QueryParameters& query) {
  std::string out(url);
  if (query.empty()) return out;
  // A fragment never goes to the server; the query belongs before it.
  std::string fragment;
  if (const auto hash = out.find('#'); hash != std::string::npos) {
    fragment = out.substr(hash);
    out.resize(hash);
  }
  char separator = out.find('?') == std::string::npos ? '?' : '&';
  if (!out.empty() && (out.back() == '?' || out.back() == '&')) separator = '\0';
  for (const auto& [key, value] : query) {
    if (separator) out += separator;
    separator = '&';
    out += encodeQueryComponent(key);
    if (value) {
      out += '=';
      out += encodeQueryComponent(*value);
    }
  }
  return out + fragment;
}

Body Body::bytes(std::string data, std::string contentType) {
  Body body;
  body.kind_ = Kind::bytes;
  body.data_ = std::make_shared<const std::string>(std::move(data));
  body.contentType_ = std::move(contentType);
  return body;
}

Body Body::json(const nlohmann::json& value) { return bytes(value.dump(), "application/json"); }

Body Body::text(std::string data, std::string contentType) { return bytes(std::move(data), std::move(contentType)); }

Body Body::multipart(Multipart form) {
  Body body;
  body.kind_ = Kind::multipart;
  body.contentType_ = form.contentType();
  body.form_ = std::make_shared<const Multipart>(std::move(form));
  return body;
}

const std::string& Body::data() const {
  static const std::string none;
  return data_ ? *data_ : none;
}

nlohmann::json Body::jsonValue() const { return nlohmann::json::parse(data()); }

nlohmann::json Response::json() const { return nlohmann::json::parse(body); }

}  // namespace net

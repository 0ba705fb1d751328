/*
 * Converts image references between what a view loads and what the server stores, by trimming the
 * text, repairing a doubled media prefix and then looking at how it begins. The JSON overloads
 * reduce a scalar to text and hand it to the text overloads, and the list forms call those for
 * each item. Plain paths count as local only while they are in one process-wide set, guarded by a
 * mutex, which `rememberLocalFile` and `forgetLocalFile` maintain.
 */
#include "data/services/media_url.hpp"

#include <glib.h>

#include "core/config/api_config.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/uri_scheme.hpp"
#include "router/location.hpp"

namespace {

constexpr std::string_view kFileScheme = "file://";

// The files the program produced, by path.
class LocalFiles {
 public:
  static LocalFiles& instance() {
    static LocalFiles files;
    return files;
  }
  void add(std::string path) {
    std::lock_guard lock(mutex_);
    paths_.insert(std::move(path));
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
  }
  // The comparison is by exact text: another spelling of the same path, such as one with "..", is
  // not found.
  bool contains(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    paths_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

// Repairs an absolute address that a server stored below its media prefix.
std::string_view unwrap(std::string_view text) {
  // 7 and 6 are the lengths of "/media/" and "media/", so the result starts at the inner scheme.
  if (startsWith(text, "/media/http://") || startsWith(text, "/media/https://")) return text.substr(7);
  if (startsWith(text, "media/http://") || startsWith(text, "media/https://")) return text.substr(6);
  return text;
}

// The text form of a scalar JSON value (numbers in decimal); none for null, lists and objects.
std::optional<std::string> textOf(const nlohmann::json& value) { return json_value::text(value); }

// The path of an address with a scheme: after the authority, before the query and fragment.
std::string_view pathOfAddress(std::string_view text) {
  std::string_view rest = text.substr(text.find(':') + 1);
  if (startsWith(rest, "//")) {
    rest.remove_prefix(2);
    const auto pathStart = rest.find_first_of("/?#");
    rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  }
  return rest.substr(0, rest.find_first_of("?#"));
}

}  // namespace

std::string MediaUrl::baseUrl() {
  std::string base = ApiEndpoints::baseUrl();
  if (base.empty()) base = ApiConfig::getBaseUrl();
  // The callers add their own "/", so a trailing one would be doubled.
  if (endsWith(base, "/")) base.pop_back();
  return base;
}

std::optional<std::string> MediaUrl::toDisplayUrl(const nlohmann::json& value) {
  const auto text = textOf(value);
  return text ? toDisplayUrl(*text) : std::nullopt;
}

std::optional<std::string> MediaUrl::toDisplayUrl(std::string_view raw) {
  const std::string_view text = trimView(raw);
  if (text.empty()) return std::nullopt;
  // This must come before the prefix tests: a remembered "/tmp/a.jpg" would otherwise get the
  // server's address in front.
  if (isLocalFilePath(text)) return std::string(text);
  const std::string_view reference = unwrap(text);
  if (startsWith(reference, "http://") || startsWith(reference, "https://")) return std::string(reference);
  // "/media/a.jpg", "media/a.jpg" and "a.jpg" all end as the base address plus "/media/a.jpg". Any
  // other path with a leading slash, such as "/static/a.jpg", is taken from the server's root.
  if (startsWith(reference, "/")) return baseUrl() + std::string(reference);
  if (startsWith(reference, "media/")) return baseUrl() + "/" + std::string(reference);
  return baseUrl() + "/media/" + std::string(reference);
}

std::vector<std::string> MediaUrl::toDisplayUrls(const nlohmann::json& value) {
  std::vector<std::string> urls;
  if (!value.is_array()) return urls;
  for (const auto& item : value) {
    if (auto url = toDisplayUrl(item)) urls.push_back(std::move(*url));
  }
  return urls;
}

std::optional<std::string> MediaUrl::toStoragePath(const nlohmann::json& value) {
  const auto text = textOf(value);
  return text ? toStoragePath(*text) : std::nullopt;
}

std::optional<std::string> MediaUrl::toStoragePath(std::string_view raw) {
  std::string_view text = trimView(raw);
  if (text.empty()) return std::nullopt;
  text = unwrap(text);
  if (hasUriScheme(text)) text = pathOfAddress(text);
  if (startsWith(text, "/media/")) {
    text.remove_prefix(7);
  } else if (startsWith(text, "media/")) {
    text.remove_prefix(6);
  } else if (startsWith(text, "/")) {
    text.remove_prefix(1);
  }
  // Decoding comes last, so that an encoded "%3F" or "%2F" in a file name is not taken for a query
  // mark or a slash while the text is cut. "/media/products/a%20b.jpg" gives "products/a b.jpg".
  return router::percentDecode(text);
}

std::vector<std::string> MediaUrl::toStoragePaths(const nlohmann::json& value) {
  std::vector<std::string> paths;
  if (!value.is_array()) return paths;
  for (const auto& item : value) {
    auto path = toStoragePath(item);
    // A reference that is only a prefix, such as "/media/", gives "" and not none, hence the
    // second test.
    if (path && !path->empty()) paths.push_back(std::move(*path));
  }
  return paths;
}

bool MediaUrl::isLocalFilePath(std::string_view raw) {
  const std::string_view text = trimView(raw);
  // The scheme alone is enough; the set is asked only about plain paths.
  if (startsWith(text, kFileScheme)) return true;
  return !text.empty() && LocalFiles::instance().contains(std::string(text));
}

std::optional<std::string> MediaUrl::toLocalFilePath(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  const std::string text = trimText(*raw);
  if (text.empty()) return std::nullopt;
  if (!startsWith(text, kFileScheme)) return text;
  // An address naming another host is no file of this device: only its text after the scheme is kept.
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(text.c_str(), &host, nullptr);
  const bool onThisDevice = path && !host;
  std::string result = onThisDevice ? std::string(path) : std::string();
  g_free(path);
  g_free(host);
  if (onThisDevice) return result;
  return text.substr(kFileScheme.size());
}

void MediaUrl::rememberLocalFile(std::string_view path) {
  if (auto local = toLocalFilePath(path)) LocalFiles::instance().add(std::move(*local));
}

void MediaUrl::forgetLocalFile(std::string_view path) {
  if (auto local = toLocalFilePath(path)) LocalFiles::instance().remove(*local);
}

void MediaUrl::resetLocalFiles() { LocalFiles::instance().clear(); }

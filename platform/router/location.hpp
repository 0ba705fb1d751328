#pragma once
// Locations: parsing "scheme://host/path?query#fragment", percent-encoding and decoding.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace router {

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

struct Uri {
  std::string scheme;    // "" for a plain path such as "/pos/terminal"
  std::string host;
  std::string path;      // as written, not decoded
  std::string query;     // without "?", not decoded
  std::string fragment;  // without "#"

  // The query as decoded key-value pairs, in order ("+" reads as a blank; a key without "=" reads "").
  QueryParameters queryParameters() const;
};

// Never fails: text that is not a well-formed location still gives its parts.
Uri parseUri(std::string_view text);

// Decodes %XX escapes; a malformed escape is kept as written. With `plusAsSpace`, "+" becomes " ".
std::string percentDecode(std::string_view text, bool plusAsSpace = false);
// Encodes everything but A–Z a–z 0–9 - _ . ! ~ * ' ( ) as UTF-8 %XX, as a URI component.
std::string encodeComponent(std::string_view text);
// "path?k=v&k2=v2" with keys and values encoded; no "?" without parameters.
std::string withQuery(std::string path, const QueryParameters& query);

// The non-empty segments of a path: "/products/12/edit/" → products, 12, edit.
std::vector<std::string_view> pathSegments(std::string_view path);

}  // namespace router

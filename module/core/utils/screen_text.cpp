#include "core/utils/screen_text.hpp"

#include <charconv>

#include "core/utils/text.hpp"

std::string exceptionMessage(const std::exception& error) { return withoutExceptionPrefix(error.what()); }

std::optional<std::string> idText(const std::optional<std::int64_t>& id) {
  if (!id) return std::nullopt;
  return std::to_string(*id);
}

std::optional<std::int64_t> idFromText(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const char* first = text->data();
  const char* last = first + text->size();
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc() || end != last) return std::nullopt;
  return id;
}

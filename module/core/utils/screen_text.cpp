/*
 * Turns small values into the text that screens show, and a picker's text back into an id.
 * countText passes the same count to countNumber and countNoun, so either can also be used alone.
 */
#include "core/utils/screen_text.hpp"

#include <charconv>

#include "core/utils/number_format.hpp"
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
  // from_chars stops at the first character that does not fit, so the end is checked as well to
  // refuse "12a". A number too large for 64 bits reports an error and also gives none.
  if (error != std::errc() || end != last) return std::nullopt;
  return id;
}

std::string wordLabel(std::string_view word) {
  std::string label = replaceAll(replaceAll(trimText(word), "_", " "), "-", " ");
  // Only a to z are raised, so the first byte of a multi-byte letter is left intact.
  if (!label.empty() && label.front() >= 'a' && label.front() <= 'z') label.front() = static_cast<char>(label.front() - 'a' + 'A');
  return label;
}

std::string countNoun(double count, std::string_view singular, std::string_view plural) {
  if (count == 1.0) return std::string(singular);
  if (!plural.empty()) return std::string(plural);
  return std::string(singular) + "s";
}

std::string countNumber(double count) { return formatShownNumber(count, 3); }

std::string countText(double count, std::string_view singular, std::string_view plural) {
  return countNumber(count) + " " + countNoun(count, singular, plural);
}

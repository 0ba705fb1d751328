/*
 * Reads library files and their totals from JSON through field tables, turns a list filter into
 * request parameters and a hash, and formats sizes, dates and file names for display and saving.
 * The macros in the header hold the field lists; here they are expanded into tuples that
 * `readFields` walks for each record. The readers for days, flags and counts are named inside
 * those macros, so they have to be declared before the tuples.
 */
#include "data/models/documents/business_document.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;

// A day as written, or the UTC day of a time stamp; none when it reads as neither.
const auto expiryDay = onValue([](const json& value) -> std::optional<Date> {
  const auto text = json_value::text(value);
  if (!text) return std::nullopt;
  if (auto day = parseIsoDate(*text)) return *day;
  // Rounding down, not towards zero, keeps an instant before 1970 on its own day instead of the
  // next one.
  if (auto instant = parseIsoTimestamp(*text)) return Date(std::chrono::floor<std::chrono::days>(*instant));
  return std::nullopt;
});

// The type is tested first because `get<bool>` throws on a value that is not a boolean; the text
// "true" and the number 1 both read as false.
const auto onlyTrue = onValue([](const json& value) { return value.is_boolean() && value.get<bool>(); });

const auto countOf = onValue([](const json& value) -> std::int64_t {
  // Infinity and NaN are stopped before the cast, which has no defined result for them; 12.9
  // becomes 12.
  if (auto number = json_value::number(value); number && std::isfinite(*number)) return std::int64_t(*number);
  return 0;
});

const auto kBusinessDocumentFields = std::tuple{TAVRIN_BUSINESS_DOCUMENT_FIELDS(TAVRIN_RECORD_FIELD, BusinessDocument)};

const auto kLibrarySummaryFields = std::tuple{TAVRIN_LIBRARY_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, LibrarySummary)};

}  // namespace

BusinessDocument BusinessDocument::fromJson(const json& json) {
  return readFields<BusinessDocument>(json, kBusinessDocumentFields);
}

LibrarySummary LibrarySummary::fromJson(const json& json) { return readFields<LibrarySummary>(json, kLibrarySummaryFields); }

json LibraryQuery::queryParameters() const {
  json query{{"page_size", 200}, {"ordering", "-created_at"}};
  const auto first = search.find_first_not_of(" \t\r\n");
  // A search made only of blanks finds no first character, so no "search" key is sent.
  if (first != std::string::npos) {
    const auto last = search.find_last_not_of(" \t\r\n");
    query["search"] = search.substr(first, last - first + 1);
  }
  if (!category.empty()) query["category"] = category;
  if (!expiry.empty()) query["expiry"] = expiry;
  if (archived) query["is_archived"] = true;
  return query;
}

std::size_t hashValue(const LibraryQuery& query) {
  // The same four members that equality compares, with the search untrimmed: "tax" and "tax " are
  // separate keys although they send the same request.
  return state::hashOf(query.search, query.category, query.expiry, query.archived);
}

const std::vector<DocumentCategory>& documentCategories() {
  static const std::vector<DocumentCategory> kCategories{
      {"licence", "Licence or permit"},
      {"tax", "Tax document"},
      {"contract", "Contract or agreement"},
      {"insurance", "Insurance"},
      {"policy", "Policy or procedure"},
      {"financial", "Financial record"},
      {"staff", "Staff document"},
      {"generated", "Saved copy of an issued document"},
      {"other", "Other"},
  };
  return kCategories;
}

std::optional<std::string> documentCategoryLabel(std::string_view key) {
  for (const auto& category : documentCategories()) {
    if (key == category.key) return std::string(category.label);
  }
  return std::nullopt;
}

std::string documentSizeText(std::int64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  // Whole kilobytes, halves rounded up: 1536 bytes is 1.5 and shows as "2 KB".
  if (bytes < 1024 * 1024) return fmt::format("{} KB", std::llround(double(bytes) / 1024.0));
  return PriceFormatter::formatWithoutSymbol(double(bytes) / (1024.0 * 1024.0), 1) + " MB";
}

std::string shortMonthDate(Date date) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = unsigned(date.month());
  return fmt::format("{} {}, {}", kMonths[(month >= 1 && month <= 12) ? month - 1 : 0], unsigned(date.day()),
                     int(date.year()));
}

std::string librarySaveName(std::string_view name, std::string_view fallback) {
  // Both separators count on every platform, so "a/b\c.pdf" gives "c.pdf"; a name ending in one
  // leaves an empty base.
  const auto slash = name.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '_';
  }
  if (base.empty() || base == "." || base == "..") {
    if (fallback.empty() || fallback == name) return "file";
    // The fallback goes through the same cleaning. Its own fallback is empty, so the recursion
    // stops after one step, at worst with "file".
    return librarySaveName(fallback, {});
  }
  return base;
}

std::string titleFromFileName(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  // ".env" is kept whole, while "a.tar.gz" loses only its last part and becomes "a.tar".
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
  return std::string(fileName.substr(0, dot));
}

#include "data/models/documents/business_document.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;

const json& member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

std::string businessDocumentTextOr(const json& object, const char* key, std::string fallback = {}) {
  return json_value::text(member(object, key)).value_or(std::move(fallback));
}

std::optional<std::int64_t> integerOf(const json& object, const char* key) {
  return json_value::integer(member(object, key));
}

}  // namespace

BusinessDocument BusinessDocument::fromJson(const json& json) {
  BusinessDocument document;
  document.id = integerOf(json, "id").value_or(0);
  document.title = businessDocumentTextOr(json, "title");
  document.category = businessDocumentTextOr(json, "category", "other");
  document.categoryDisplay = businessDocumentTextOr(json, "category_display");
  document.description = businessDocumentTextOr(json, "description");
  document.originalName = businessDocumentTextOr(json, "original_name");
  document.contentType = businessDocumentTextOr(json, "content_type");
  document.sizeBytes = integerOf(json, "size_bytes").value_or(0);
  document.reference = businessDocumentTextOr(json, "reference");
  if (auto expiry = json_value::text(member(json, "expires_on"))) {
    if (auto day = parseIsoDate(*expiry)) {
      document.expiresOn = *day;
    } else if (auto instant = parseIsoTimestamp(*expiry)) {
      document.expiresOn = Date(std::chrono::floor<std::chrono::days>(*instant));
    }
  }
  document.expiryStatus = businessDocumentTextOr(json, "expiry_status", "none");
  document.daysToExpiry = integerOf(json, "days_to_expiry");
  document.relatedLabel = businessDocumentTextOr(json, "related_label");
  document.version = integerOf(json, "version").value_or(1);
  const auto& archived = member(json, "is_archived");
  document.isArchived = archived.is_boolean() && archived.get<bool>();
  document.relatedType = businessDocumentTextOr(json, "related_type");
  document.relatedId = businessDocumentTextOr(json, "related_id");
  document.uploadedByName = businessDocumentTextOr(json, "uploaded_by_name");
  document.createdAt = json_value::timestamp(member(json, "created_at"));
  return document;
}

LibrarySummary LibrarySummary::fromJson(const json& json) {
  auto count = [&](const char* key) -> std::int64_t {
    const auto& value = member(json, key);
    if (auto number = json_value::number(value); number && std::isfinite(*number)) return std::int64_t(*number);
    return 0;
  };
  return LibrarySummary{.total = count("total"),
                        .totalBytes = count("total_bytes"),
                        .expired = count("expired"),
                        .expiringSoon = count("expiring_soon"),
                        .archived = count("archived")};
}

json LibraryQuery::queryParameters() const {
  json query{{"page_size", 200}, {"ordering", "-created_at"}};
  const auto first = search.find_first_not_of(" \t\r\n");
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
  if (bytes < 1024 * 1024) return fmt::format("{} KB", std::llround(double(bytes) / 1024.0));
  return fmt::format("{:.1f} MB", double(bytes) / (1024.0 * 1024.0));
}

std::string shortMonthDate(Date date) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = unsigned(date.month());
  return fmt::format("{} {}, {}", kMonths[(month >= 1 && month <= 12) ? month - 1 : 0], unsigned(date.day()),
                     int(date.year()));
}

std::string librarySaveName(std::string_view name, std::string_view fallback) {
  const auto slash = name.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '_';
  }
  if (base.empty() || base == "." || base == "..") {
    if (fallback.empty() || fallback == name) return "file";
    return librarySaveName(fallback, {});
  }
  return base;
}

std::string titleFromFileName(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
  return std::string(fileName.substr(0, dot));
}

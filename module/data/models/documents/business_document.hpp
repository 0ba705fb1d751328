#pragma once
// The business's file library as the server keeps it: one file (`BusinessDocument`), the library's totals
// (`LibrarySummary`), the key of one filtered list (`LibraryQuery`), and the file categories.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_BUSINESS_DOCUMENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field_read::optInteger) \
  F(R, std::string, title, {}, "title", field_read::optText) \
  F(R, std::string, category, "other", "category", field_read::optText) \
  F(R, std::string, categoryDisplay, {}, "category_display", field_read::optText) \
  F(R, std::string, description, {}, "description", field_read::optText) \
  F(R, std::string, originalName, {}, "original_name", field_read::optText) \
  F(R, std::string, contentType, {}, "content_type", field_read::optText) \
  F(R, std::int64_t, sizeBytes, 0, "size_bytes", field_read::optInteger) \
  F(R, std::string, reference, {}, "reference", field_read::optText) \
  F(R, std::optional<Date>, expiresOn, {}, "expires_on", expiryDay) \
  F(R, std::string, expiryStatus, "none", "expiry_status", field_read::optText) \
  F(R, std::optional<std::int64_t>, daysToExpiry, {}, "days_to_expiry", field_read::optInteger) \
  F(R, std::string, relatedLabel, {}, "related_label", field_read::optText) \
  F(R, std::int64_t, version, 1, "version", field_read::optInteger) \
  F(R, bool, isArchived, false, "is_archived", onlyTrue) /* only a JSON true counts */ \
  F(R, std::string, relatedType, {}, "related_type", field_read::optText) \
  F(R, std::string, relatedId, {}, "related_id", field_read::optText) \
  F(R, std::string, uploadedByName, {}, "uploaded_by_name", field_read::optText) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", field_read::timestamp)
// A missing or unreadable text or number keeps the member's default.
struct BusinessDocument {
  TAVRIN_BUSINESS_DOCUMENT_FIELDS(TAVRIN_RECORD_MEMBER, BusinessDocument)

  bool isImage() const { return contentType.starts_with("image/"); }
  bool isPdf() const { return contentType == "application/pdf"; }

  bool operator==(const BusinessDocument& other) const {
    return id == other.id && title == other.title && category == other.category && version == other.version &&
           isArchived == other.isArchived && expiresOn == other.expiresOn && sizeBytes == other.sizeBytes;
  }

  static BusinessDocument fromJson(const nlohmann::json& json);
};

#define TAVRIN_LIBRARY_SUMMARY_FIELDS(F, R) \
  F(R, std::int64_t, total, 0, "total", countOf) \
  F(R, std::int64_t, totalBytes, 0, "total_bytes", countOf) \
  F(R, std::int64_t, expired, 0, "expired", countOf) \
  F(R, std::int64_t, expiringSoon, 0, "expiring_soon", countOf) \
  F(R, std::int64_t, archived, 0, "archived", countOf)
// Each count is a finite number cut to a whole one, else 0.
struct LibrarySummary {
  TAVRIN_LIBRARY_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, LibrarySummary)

  bool operator==(const LibrarySummary&) const = default;
  static LibrarySummary fromJson(const nlohmann::json& json);
};

// One list of the library: equal queries share one loaded list.
struct LibraryQuery {
  std::string search = {};    // as typed
  std::string category = {};  // empty: all types
  std::string expiry = {};    // empty, "expiring" or "expired"
  bool archived = false;

  bool operator==(const LibraryQuery&) const = default;
  // Whether anything narrows the list (a search of blanks counts).
  bool filtered() const { return !search.empty() || !category.empty() || !expiry.empty() || archived; }
  // The list request's parameters: blanks around the search are dropped, and empty values are left out.
  nlohmann::json queryParameters() const;
};
std::size_t hashValue(const LibraryQuery& query);

struct DocumentCategory {
  const char* key;
  const char* label;
};
// The categories in the order every list offers them.
const std::vector<DocumentCategory>& documentCategories();
// The label of a category key, or none for a key outside the table.
std::optional<std::string> documentCategoryLabel(std::string_view key);

// "1023 B", "12 KB", "1.0 MB".
std::string documentSizeText(std::int64_t bytes);
// "Mar 5, 2026".
std::string shortMonthDate(Date date);
// The name a library file is saved under: the last path component of `name` with "/", "\" and control
// characters replaced, so that a name from the server never points into another folder; `fallback` when
// nothing is left.
std::string librarySaveName(std::string_view name, std::string_view fallback);
// A picked file's name without its extension: the text before the last "." unless that dot is the first
// character.
std::string titleFromFileName(std::string_view fileName);

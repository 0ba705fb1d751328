/*
 * Turns the bytes of an uploaded customer file into rows of text cells, and those rows into
 * records ready to send or texts saying what is wrong. Control runs from rowsFromFile to one of
 * the two readers; the rows then go to buildPayload, which matches the header through columnFor
 * and puts the cells of the data rows through the normalising and checking functions. previewCells
 * reuses the column matches that buildPayload leaves in its result. Nothing is kept between calls
 * except constant tables.
 */
#include "screens/customers/customer_import_reading.hpp"

#include <glib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/utils/countries.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/sheet_rows.hpp"
#include "core/utils/text.hpp"
#include "data/models/customers/customer.hpp"
#include "docs/workbook.hpp"
#include "screens/shared/import_rows.hpp"
#include "screens/shared/sheet_import_screen.hpp"

// The order matters: buildPayload takes the first three entries as the required ones, its Field
// enum names these positions, and previewCells indexes by them. A column moved or added here has
// to be carried through to those places and to recognisedNames.
const std::array<CustomerImportColumn, 11> kCustomerImportColumns{{
    {"first_name", "First Name", true},
    {"last_name", "Last Name", true},
    {"phone", "Phone", true},
    {"email", "Email", false},
    {"customer_type", "Customer Type", false},
    {"company_name", "Company Name", false},
    {"address_line1", "Address", false},
    {"city", "City", false},
    {"state", "Region/District", false},
    {"country", "Country", false},
    {"postal_code", "Postal Code", false},
}};

namespace customer_import {
namespace {

struct RecognisedNames {
  // Views of string literals, which outlive the table.
  std::string_view key;
  std::vector<std::string_view> names;
};

// The header names each column is known by, tried from left to right.
const std::vector<RecognisedNames>& recognisedNames() {
  static const std::vector<RecognisedNames> kNames{
      {"first_name", {"first_name", "firstname", "first name", "given name"}},
      {"last_name", {"last_name", "lastname", "last name", "surname"}},
      {"email", {"email", "email address", "mail"}},
      {"phone", {"phone", "phone number", "mobile", "mobile number", "contact"}},
      {"customer_type", {"customer_type", "customer type", "type"}},
      {"company_name", {"company_name", "company name", "company", "business"}},
      {"address_line1", {"address_line1", "address line 1", "address", "street address"}},
      {"city", {"city", "town"}},
      {"state", {"state", "province", "district", "region"}},
      {"country", {"country"}},
      {"postal_code", {"postal_code", "postal code", "zip", "zip code"}},
  };
  return kNames;
}

// Plain ASCII ranges, independent of the locale and well defined for the negative char values that
// UTF-8 bytes can have.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lower case; every run of characters other than a-z and 0-9 one "_"; no "_" at either end.
std::string slug(std::string_view text) {
  std::string out;
  // " Walk-In  Buyer " gives "walk_in_buyer": the leading blank is skipped while out is empty, the
  // second of two blanks finds a "_" already there, and the trailing one is popped after the loop.
  for (char c : lowerText(text)) {
    if ((c >= 'a' && c <= 'z') || isDigit(c)) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

std::string upperText(std::string_view text) {
  // The length is passed because a view need not end in a null. GLib allocates the result, so it
  // is copied and then released with g_free.
  gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string out(upper);
  g_free(upper);
  return out;
}

}  // namespace

CustomerImportRows rowsFromCsv(const std::string& bytes) {
  CustomerImportRows rows = importCsvRows(bytes);
  // A line of blanks splits into one blank cell; a line of commas into several, and stays a row.
  std::erase_if(rows, [](const std::vector<std::string>& row) { return row.size() == 1 && trimView(row.front()).empty(); });
  return rows;
}

CustomerImportRows rowsFromExcel(std::string bytes) {
  const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
  // A workbook without sheets gives no rows, which buildPayload reports as an empty file.
  if (book.sheets.empty()) return {};
  CustomerImportRows rows = importSheetTexts(book.sheets.front());
  // Rows are padded to the widest one, so a short row gains empty cells. Blank rows go only after
  // trimming, when cells holding just spaces have become empty.
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  for (auto& row : rows) {
    row.resize(width);
    for (auto& cell : row) cell = trimImportText(cell);
  }
  std::erase_if(rows, isBlankImportRow);
  return rows;
}

// The name alone decides, not the content. The bytes are taken by value so that they can be moved
// on to the workbook reader without a copy.
CustomerImportRows rowsFromFile(const std::string& fileName, std::string bytes) {
  if (endsWith(lowerText(fileName), ".csv")) return rowsFromCsv(bytes);
  return rowsFromExcel(std::move(bytes));
}

// The leading "::" is needed: without it the name would find this function itself and recurse
// without end.
std::string normalizeHeader(std::string_view text) { return ::normalizeHeader(text); }

// The order of the names outranks the order of the columns: for "phone" and a header of Contact,
// Phone the result is 1, since "phone" is tried before "contact". Of two cells that match the same
// name the leftmost wins.
std::optional<std::size_t> columnFor(const std::vector<std::string>& header, std::string_view key) {
  for (const auto& entry : recognisedNames()) {
    if (entry.key != key) continue;
    for (std::string_view name : entry.names) {
      const std::string wanted = normalizeHeader(name);
      for (std::size_t i = 0; i < header.size(); ++i) {
        if (normalizeHeader(header[i]) == wanted) return i;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> normalizeCustomerType(std::string_view text) {
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return std::string("regular");
  // Each type's wire value with its label made a slug, in the types' order.
  static const std::vector<std::pair<std::string, std::string>> kTypes = [] {
    // Built on the first call that has a non-blank cell, so the labels are made into slugs once
    // and not for every row.
    std::vector<std::pair<std::string, std::string>> types;
    for (const auto& entry : customerTypeTable.entries()) types.emplace_back(std::string(entry.wire), slug(entry.label));
    return types;
  }();
  const std::string wanted = slug(trimmed);
  for (const auto& [wire, label] : kTypes) {
    if (wanted == wire || wanted == label) return wire;
  }
  return std::nullopt;
}

std::string normalizePhone(std::string_view text) {
  std::string out;
  for (char c : trimView(text)) {
    // "+1 (555) 010-0199" becomes "+15550100199". Other characters, such as a dot or a letter, are
    // kept, so that validPhone refuses them instead of their vanishing unseen.
    if (c != ' ' && c != '-' && c != '(' && c != ')') out += c;
  }
  return out;
}

bool validPhone(std::string_view phone) {
  // Only one "+" is taken off, and only from this local view; a second one fails the digit test
  // below. Empty text passes that test but is refused by its length.
  if (!phone.empty() && phone.front() == '+') phone.remove_prefix(1);
  if (!std::all_of(phone.begin(), phone.end(), isDigit)) return false;
  // The optional "1" may be taken or left: 9 to 15 digits, or 10 to 16 beginning with a 1.
  const std::size_t n = phone.size();
  return (n >= 9 && n <= 15) || (n == 16 && phone.front() == '1');
}

bool validEmail(std::string_view email) {
  // This is the first "@"; a second one would land in the domain, where domainChar refuses it.
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  auto localChar = [](char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; };
  if (!std::all_of(email.begin(), email.begin() + static_cast<std::ptrdiff_t>(at), localChar)) return false;
  const std::string_view domain = email.substr(at + 1);
  auto domainChar = [](char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '-'; };
  if (!std::all_of(domain.begin(), domain.end(), domainChar)) return false;
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ending = domain.substr(dot + 1);
  return ending.size() >= 2 && std::all_of(ending.begin(), ending.end(), isLetter);
}

std::string countryCode(std::string_view text) {
  const std::string trimmed = trimText(text);
  // Text the country list does not know is not an error: it goes into the record in upper case.
  if (auto code = countryCodeOf(std::string_view(trimmed))) return *code;
  return upperText(trimmed);
}

// Stops early with a single error when there is no header or a required column is missing.
// Otherwise a row with problems adds one error and no record, and the rows after it are still
// checked, so customers and errors can both be filled; a caller has to look at errors before
// sending.
CustomerImportPayload buildPayload(const CustomerImportRows& rows) {
  CustomerImportPayload out;
  if (rows.empty() || isBlankImportRow(rows.front())) {
    out.errors.emplace_back("The import file is empty.");
    return out;
  }
  const std::vector<std::string>& header = rows.front();
  // Filled before the check for missing columns, so the matches are there for previewCells even
  // when that check fails.
  for (std::size_t i = 0; i < kCustomerImportColumns.size(); ++i) out.columns[i] = columnFor(header, kCustomerImportColumns[i].key);
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!out.columns[i]) missing.emplace_back(kCustomerImportColumns[i].key);
  }
  if (!missing.empty()) {
    std::string text = missing.size() == 1 ? "Missing required column: " : "Missing required columns: ";
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? ", " : "") + missing[i];
    out.errors.push_back(text + ".");
    return out;
  }
  // The values are positions in kCustomerImportColumns and therefore in out.columns.
  enum Field { firstName, lastName, phone, email, type, company, address, city, state, country, postal };
  // A file names few countries, each on many rows: each name is looked up in the country list once.
  std::unordered_map<std::string, std::string> countries;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    if (isBlankImportRow(row)) continue;
    auto value = [&](Field field) -> std::string {
      const auto& column = out.columns[field];
      // CSV rows are not padded and may be shorter than the header, so the index is checked; a
      // missing cell reads as empty, like a missing column.
      return column && *column < row.size() ? trimText(row[*column]) : std::string();
    };
    const std::string first = value(firstName);
    const std::string last = value(lastName);
    const std::string phoneText = normalizePhone(value(phone));
    const std::string mail = lowerText(value(email));
    const std::optional<std::string> customerType = normalizeCustomerType(value(type));
    std::vector<std::string> problems;
    if (first.empty()) problems.emplace_back("first name is required");
    if (last.empty()) problems.emplace_back("last name is required");
    if (phoneText.empty()) {
      problems.emplace_back("phone is required");
    } else if (!validPhone(phoneText)) {
      problems.emplace_back("phone must contain 9 to 15 digits, optionally starting with +");
    }
    if (!mail.empty() && !validEmail(mail)) problems.emplace_back("email is not valid");
    if (!customerType) problems.emplace_back("customer type is not supported");
    if (!problems.empty()) {
      // The header is row 1, so r = 1 is reported as "Row 2". A row's problems share one text, as
      // in "Row 2: last name is required; phone is required."
      std::string text = "Row " + std::to_string(r + 1) + ": ";
      for (std::size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
      out.errors.push_back(text + ".");
      continue;
    }
    // These five keys are written even when the email is empty, while the extras below are left
    // out when blank.
    nlohmann::ordered_json record{{"first_name", first}, {"last_name", last}, {"phone", phoneText}, {"email", mail},
                                  {"customer_type", *customerType}};
    const std::pair<Field, const char*> extras[] = {{company, "company_name"}, {address, "address_line1"}, {city, "city"},
                                                      {state, "state"},         {country, "country"},         {postal, "postal_code"}};
    for (const auto& [field, key] : extras) {
      std::string text = value(field);
      if (text.empty()) continue;
      if (field == country) {
        // The first row with a given spelling adds an empty entry and fills it; later rows with
        // that spelling find added false and reuse the code.
        auto [known, added] = countries.try_emplace(text);
        if (added) known->second = countryCode(text);
        record[key] = known->second;
      } else {
        record[key] = std::move(text);
      }
    }
    out.customers.push_back(std::move(record));
  }
  return out;
}

std::array<std::string, 11> previewCells(const std::vector<std::string>& row,
                                         const std::array<std::optional<std::size_t>, 11>& columns) {
  std::array<std::string, 11> cells;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    // Shows the cell as the file has it, only trimmed: a country name stays a name here though the
    // record may hold its code.
    if (columns[c] && *columns[c] < row.size()) cells[c] = trimText(row[*columns[c]]);
  }
  return cells;
}

}  // namespace customer_import

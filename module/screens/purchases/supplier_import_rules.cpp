/*
 * Turns the text rows of a sheet into supplier bodies ready to send, without touching a screen or
 * a store. buildSupplierImportPayload finds each field's column once from the header, then takes
 * the data rows one by one through the same path: cells trimmed and normalised, checks run,
 * identity compared, body built. A row that is not blank ends in exactly one of the payload's
 * three lists. A fault in the header ends the work at once, while a fault in a row ends only that
 * row.
 */
#include "screens/purchases/supplier_import_rules.hpp"

#include <cmath>
#include <regex>
#include <set>
#include <utility>

#include "core/utils/countries.hpp"
#include "core/utils/sheet_rows.hpp"
#include "core/utils/text.hpp"
#include "screens/purchases/supplier_form_rules.hpp"
#include "screens/shared/import_rows.hpp"

// Each key needs an entry in synonyms(), or columnFor finds no column for it. The template's cells
// and the preview's labels follow this order. `required` only sorts the labels on the upload step;
// the builder names its required keys itself, so the two have to be changed together.
const SupplierImportColumn kSupplierImportColumns[14] = {
    {"name", "Supplier Name", true},        {"contact_person", "Contact Person", false}, {"phone", "Phone", true},
    {"email", "Email", false},              {"supplier_type", "Supplier Type", false},   {"status", "Status", false},
    {"tax_id", "Tax ID / TIN", false},      {"payment_terms", "Payment Terms", false},   {"credit_limit", "Credit Limit", false},
    {"address_line1", "Address", false},    {"city", "City", false},                     {"state", "Region/District", false},
    {"country", "Country", false},          {"is_preferred", "Preferred Supplier", false},
};

namespace supplier_import {
namespace {

struct Synonyms {
  const char* field;
  std::vector<const char*> names;
};

const std::vector<Synonyms>& synonyms() {
  static const std::vector<Synonyms> kSynonyms{
      {"name", {"name", "supplier", "supplier name", "company", "business"}},
      {"contact_person", {"contact_person", "contact person", "contact", "representative"}},
      {"email", {"email", "email address", "mail"}},
      {"phone", {"phone", "phone number", "mobile", "contact number"}},
      {"supplier_type", {"supplier_type", "supplier type", "type"}},
      {"status", {"status"}},
      {"tax_id", {"tax_id", "tax id", "tin", "vat", "vat number"}},
      {"payment_terms", {"payment_terms", "payment terms", "terms"}},
      {"credit_limit", {"credit_limit", "credit limit"}},
      {"address_line1", {"address_line1", "address line 1", "address"}},
      {"city", {"city", "town"}},
      {"state", {"state", "region", "district"}},
      {"country", {"country"}},
      {"is_preferred", {"is_preferred", "preferred", "preferred supplier"}},
  };
  return kSynonyms;
}

// A wire value of `table` for the cell: an empty key gives `fallback`; a key equal to a wire value, or the
// text equal to a label in lower case, gives that member's wire value.
template <typename Table>
std::optional<std::string> wireOf(const Table& table, std::string_view text, bool spacesAsUnderscores, const char* fallback) {
  // "Net 30" becomes the text "net 30" and, with spacesAsUnderscores, the key "net_30", which can
  // equal a wire value. The text keeps its spaces so that it can still equal a label of several
  // words.
  const std::string lowered = lowerText(trimText(text));
  std::string key = lowered;
  if (spacesAsUnderscores) key = replaceAll(key, " ", "_");
  if (key.empty()) return std::string(fallback);
  for (const auto& entry : table.entries()) {
    if (key == entry.wire || lowered == lowerText(entry.label)) return std::string(entry.wire);
  }
  return std::nullopt;
}

// A decimal number: an optional sign, digits with at most one point; no separators, no exponent.
std::optional<double> decimalOf(const std::string& text) {
  // The pattern has to run before std::stod, which would read "12abc" as 12 and also take "1e5" or
  // "inf". "1,000" is refused here; "-5" is a number and is refused later by the credit limit
  // check.
  static const std::regex kDecimal(R"(^[+-]?(\d+\.?\d*|\.\d+)$)");
  if (!std::regex_match(text, kDecimal)) return std::nullopt;
  const double value = std::stod(text);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The line break keeps name and phone apart, so that "a1" with "23" and "a" with "123" give
// different identities. Device suppliers and sheet rows both go through here, which makes their
// texts comparable.
std::string identity(const std::string& name, const std::string& phone) {
  return lowerText(trimText(name)) + "\n" + supplier_form::normalizePhone(phone);
}

}  // namespace

// The leading :: reaches the shared function; without it the call would find this one and recurse
// without end.
std::string normalizeHeader(std::string_view text) { return ::normalizeHeader(text); }

// The order of the synonyms outranks the order of the headers: with the headers "company" and
// "name", the field "name" gives 1, because "name" is tried over the whole header before
// "company". An unknown field gives none.
std::optional<std::size_t> columnFor(const std::vector<std::string>& headers, std::string_view field) {
  for (const auto& entry : synonyms()) {
    if (field != entry.field) continue;
    for (const char* name : entry.names) {
      const std::string wanted = normalizeHeader(name);
      for (std::size_t i = 0; i < headers.size(); ++i) {
        if (normalizeHeader(headers[i]) == wanted) return i;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> normalizeSupplierType(std::string_view text) { return wireOf(supplierTypeTable, text, true, "local"); }
std::optional<std::string> normalizeSupplierStatus(std::string_view text) {
  return wireOf(supplierStatusTable, text, false, "active");
}
std::optional<std::string> normalizePaymentTerms(std::string_view text) { return wireOf(paymentTermsTable, text, true, "net_30"); }

}  // namespace supplier_import

SupplierImportPayload buildSupplierImportPayload(const std::vector<std::vector<std::string>>& rows, const std::string& businessCountryCode,
                                                 const std::vector<SupplierListItem>& existing) {
  using namespace supplier_import;
  SupplierImportPayload out;
  if (rows.empty() || isBlankImportRow(rows.front())) {
    out.errors.emplace_back("The import file is empty.");
    return out;
  }
  const std::vector<std::string>& headers = rows.front();
  std::vector<std::optional<std::size_t>> columns;
  // Runs parallel to kSupplierImportColumns: entry i is the sheet column of key i, or none when
  // the header lacks it. columnOf depends on that pairing.
  for (const auto& column : kSupplierImportColumns) columns.push_back(columnFor(headers, column.key));
  const auto columnOf = [&](std::string_view key) {
    for (std::size_t i = 0; i < std::size(kSupplierImportColumns); ++i) {
      if (key == kSupplierImportColumns[i].key) return columns[i];
    }
    // Spelled out as an optional because both returns of the lambda must deduce the same type.
    return std::optional<std::size_t>();
  };
  std::vector<std::string> missing;
  for (const char* key : {"name", "phone"}) {
    if (!columnOf(key)) missing.emplace_back(key);
  }
  if (!missing.empty()) {
    std::string message = missing.size() > 1 ? "Missing required columns: " : "Missing required column: ";
    for (std::size_t i = 0; i < missing.size(); ++i) message += (i ? ", " : "") + missing[i];
    out.errors.push_back(message + ".");
    return out;
  }
  // Starts with the device's suppliers and grows with each accepted row, so one set catches
  // repeats of both kinds.
  std::set<std::string> known;
  for (const auto& supplier : existing) known.insert(identity(supplier.name, supplier.phone));
  // Matched after normalizePhone, so "0999 123-456" is tested as "0999123456", ten digits, and
  // passes.
  static const std::regex kPhone(R"(^\+?\d{7,15}$)");
  static const std::regex kEmail(R"(^[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}$)", std::regex::icase);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (isBlankImportRow(row)) continue;
    const auto cell = [&](std::string_view key) {
      const auto at = columnOf(key);
      // A row may be shorter than the header; its absent cells read as empty, just like those of
      // an absent column.
      return at && *at < row.size() ? trimText(row[*at]) : std::string();
    };
    const std::string name = cell("name");
    const std::string phone = supplier_form::normalizePhone(cell("phone"));
    const std::string email = lowerText(cell("email"));
    const auto type = normalizeSupplierType(cell("supplier_type"));
    const auto status = normalizeSupplierStatus(cell("status"));
    const auto terms = normalizePaymentTerms(cell("payment_terms"));
    const std::string creditText = cell("credit_limit");
    const auto credit = creditText.empty() ? std::optional<double>(0.0) : decimalOf(creditText);
    // Collected rather than stopping at the first, so one message can read "Row 3: phone is
    // required; email is not valid."
    std::vector<std::string> problems;
    if (name.empty()) problems.emplace_back("supplier name is required");
    if (phone.empty()) {
      problems.emplace_back("phone is required");
    } else if (!std::regex_match(phone, kPhone)) {
      problems.emplace_back("phone must contain 7 to 15 digits, optionally starting with +");
    }
    if (!email.empty() && !std::regex_match(email, kEmail)) problems.emplace_back("email is not valid");
    if (!type) problems.emplace_back("supplier type is not supported");
    if (!status) problems.emplace_back("status is not supported");
    if (!terms) problems.emplace_back("payment terms are not supported");
    if (!credit || *credit < 0) problems.emplace_back("credit limit must be zero or a positive number");
    const std::string number = std::to_string(r + 1);
    if (!problems.empty()) {
      std::string message = "Row " + number + ": ";
      for (std::size_t i = 0; i < problems.size(); ++i) message += (i ? "; " : "") + problems[i];
      out.errors.push_back(message + ".");
      continue;
    }
    // Comes after the checks, so a faulty row never claims its identity and a later, valid row
    // with the same name and phone is still accepted.
    if (!known.insert(identity(name, phone)).second) {
      out.skipped.push_back("Row " + number + ": already exists.");
      continue;
    }
    const std::string contact = cell("contact_person");
    const std::string preferred = lowerText(cell("is_preferred"));
    const std::string country = cell("country");
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["name"] = name;
    body["contact_person"] = contact.empty() ? name : contact;
    body["phone"] = phone;
    body["email"] = email;
    // type, status, terms and credit all hold a value from here on: a row where one is none has a
    // problem and was left above.
    body["supplier_type"] = *type;
    body["status"] = *status;
    // Any other text, a blank cell included, means not preferred and is not reported as a problem.
    body["is_preferred"] = preferred == "1" || preferred == "true" || preferred == "yes" || preferred == "y";
    body["payment_terms"] = *terms;
    body["credit_limit"] = *credit;
    body["tax_id"] = cell("tax_id");
    body["address_line1"] = cell("address_line1");
    body["city"] = cell("city");
    body["state"] = cell("state");
    // A country that is not recognised is no problem either: its text is sent in capitals.
    body["country"] = country.empty() ? businessCountryCode : countryCodeOf(country).value_or(upperAscii(country));
    out.suppliers.push_back(std::move(body));
  }
  return out;
}

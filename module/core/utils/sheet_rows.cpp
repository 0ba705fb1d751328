/*
 * Turns the cells of an imported sheet into JSON rows holding the sheet's row number, the trimmed
 * values under their column keys and an import key. The first filled row is the header; a missing
 * required column ends the read, while a faulty data row is reported and left out. The import key
 * hashes the encoded values together with how often that encoding has occurred so far, so reading
 * the same sheet again gives the same keys while repeated rows stay distinct. One encoding buffer,
 * checksum and occurrence table serve all rows of a read.
 */
#include "core/utils/sheet_rows.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <glib.h>

#include "core/utils/import_parsing.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

SheetRowResult SheetRowResult::fromJson(const nlohmann::json& json) {
  const JsonFields fields(json);
  SheetRowResult result;
  if (const auto* row = fields.find("row"); row && row->is_number()) {
    result.row = json_value::integer(*row).value_or(0);
  }
  result.status = fields.text("status");
  result.message = fields.text("message");
  return result;
}

// Headers and column names are compared in this form, so "Unit Price*" and "unit_price" both
// become "unitprice".
std::string normalizeHeader(std::string_view text) {
  std::string out;
  for (char c : lowerText(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

namespace {

// Compact JSON: no white space, only quotes, backslashes and control characters escaped, text that is no
// UTF-8 replaced. Written into `out`; a value of plain printable ASCII goes as it is, any other the way the
// JSON library writes it.
void encodeValues(const std::vector<std::string>& values, std::string& out) {
  out.clear();
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& value = values[i];
    // Both branches have to write the same bytes for the same value, because import keys are
    // hashes of this text: any change to the encoding changes the keys. Bytes above 127 fail the
    // test whether char is signed or not, so they go to the library.
    const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
      return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
    });
    if (plain) {
      out += '"';
      out += value;
      out += '"';
    } else {
      // With the default error handler, dump throws on text that is not valid UTF-8; replacing
      // lets such a cell through.
      out += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  out += ']';
}

// The SHA-1 of encoded values, "#" and the occurrence; one checksum kept for every row.
class ImportKeys {
 public:
  ImportKeys() : checksum_(g_checksum_new(G_CHECKSUM_SHA1)) {}
  ~ImportKeys() { g_checksum_free(checksum_); }
  // The object owns the checksum, and a copy would free it a second time.
  ImportKeys(const ImportKeys&) = delete;
  ImportKeys& operator=(const ImportKeys&) = delete;

  std::string keyOf(std::string_view encoded, int occurrence) {
    // Reading the digest closes a GChecksum, so it has to be reset before it can take the next
    // row.
    g_checksum_reset(checksum_);
    g_checksum_update(checksum_, reinterpret_cast<const guchar*>(encoded.data()), static_cast<gssize>(encoded.size()));
    // An int needs at most 11 characters, so the 15 after "#" always suffice and the result of
    // to_chars needs no check.
    char suffix[16] = {'#'};
    const auto end = std::to_chars(suffix + 1, suffix + sizeof suffix, occurrence).ptr;
    g_checksum_update(checksum_, reinterpret_cast<const guchar*>(suffix), end - suffix);
    guint8 digest[20];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum_, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    // Two digits per byte, high half first: the 20 bytes give 40 characters, and a byte 0xA7 is
    // written "a7".
    std::string key(2 * length, '0');
    for (gsize i = 0; i < length; ++i) {
      key[2 * i] = kHex[digest[i] >> 4];
      key[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return key;
  }

 private:
  GChecksum* checksum_;
};

// How many rows so far had each encoding of values. The encodings are kept end to end in one text, so
// that a row costs no allocation of its own here.
class Occurrences {
 public:
  explicit Occurrences(size_t expected) : expected_(expected), counts_(expected, Hash{&texts_}, Equal{&texts_}) {}
  // The table's hash and equality point at this object's texts_; a copy's would still point at the
  // original's.
  Occurrences(const Occurrences&) = delete;
  Occurrences& operator=(const Occurrences&) = delete;

  int next(std::string_view encoded) {
    // Room for every row's encoding, judged from the first.
    if (texts_.capacity() == 0) texts_.reserve(encoded.size() * expected_ * 5 / 4);
    // A key can only name text inside texts_, so the encoding is appended before the lookup and
    // cut off again if it was already there. Each encoding is thus stored once.
    texts_.append(encoded);
    const Span added{texts_.size() - encoded.size(), encoded.size()};
    auto [found, inserted] = counts_.try_emplace(added, 0);
    if (!inserted) texts_.resize(added.offset);
    // Counting starts at 1: the first row with an encoding gets 1, an identical later one 2.
    return ++found->second;
  }

 private:
  // An offset and a size rather than a view, since appending may move the text and would leave
  // views dangling.
  struct Span {
    size_t offset;
    size_t size;
  };
  struct Hash {
    const std::string* texts;
    size_t operator()(const Span& span) const {
      return std::hash<std::string_view>()(std::string_view(*texts).substr(span.offset, span.size));
    }
  };
  struct Equal {
    const std::string* texts;
    bool operator()(const Span& a, const Span& b) const {
      const std::string_view all(*texts);
      return all.substr(a.offset, a.size) == all.substr(b.offset, b.size);
    }
  };
  size_t expected_;
  std::string texts_;
  std::unordered_map<Span, int, Hash, Equal> counts_;
};

}  // namespace

// Gives the same key as readSheetRows only for values as that function encodes them: in column
// order, trimmed, dates in ISO form, with the occurrence counted from 1.
std::string sheetImportKey(const std::vector<std::string>& values, int occurrence) {
  return sheetImportKeyOfText(sheetImportKeyText(values), occurrence);
}

std::string sheetImportKeyText(const std::vector<std::string>& values) {
  std::string encoded;
  encodeValues(values, encoded);
  return encoded;
}

std::string sheetImportKeyOfText(std::string_view encoded, int occurrence) {
  return ImportKeys().keyOf(encoded, occurrence);
}

namespace {

std::string joinLabels(const std::vector<const SheetColumn*>& columns) {
  std::string out;
  for (const auto* column : columns) {
    if (!out.empty()) out += ", ";
    out += column->label;
  }
  return out;
}

}  // namespace

SheetReadResult readSheetRows(const std::vector<SheetColumn>& columns,
                              const std::vector<std::vector<std::string>>& rows) {
  SheetReadResult result;
  // An index past the last row stands for no header found.
  size_t headerIndex = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    bool filled = false;
    for (const auto& cell : rows[i]) filled = filled || !trimView(cell).empty();
    if (filled) {
      headerIndex = i;
      break;
    }
  }
  if (headerIndex == rows.size()) {
    result.problems.push_back("The file is empty.");
    return result;
  }

  std::vector<std::string> header;
  for (const auto& cell : rows[headerIndex]) header.push_back(normalizeHeader(cell));
  std::vector<std::optional<size_t>> positions;
  std::vector<const SheetColumn*> missing;
  for (const auto& column : columns) {
    // The order is a preference: with the label "Quantity" and the alias "qty", a sheet having
    // both headers is read from "Quantity", wherever it stands. Among equal headers the leftmost
    // wins.
    std::vector<std::string_view> candidates{column.label, column.key};
    for (const auto& alias : column.aliases) candidates.push_back(alias);
    std::optional<size_t> position;
    for (auto candidate : candidates) {
      const std::string normal = normalizeHeader(candidate);
      for (size_t i = 0; i < header.size() && !position; ++i) {
        if (header[i] == normal) position = i;
      }
      if (position) break;
    }
    // One entry per column, kept even when empty, so that positions and columns share their index.
    // An optional column that is not in the sheet then reads as empty in each row.
    positions.push_back(position);
    if (!position && column.required) missing.push_back(&column);
  }
  if (!missing.empty()) {
    result.problems.push_back("Missing column(s): " + joinLabels(missing) + ". Use the template.");
    return result;
  }

  // Column keys that are distinct and none of the row's own: each row's values are appended in order
  // rather than looked up by key.
  bool distinctKeys = true;
  for (size_t c = 0; c < columns.size() && distinctKeys; ++c) {
    const std::string& key = columns[c].key;
    distinctKeys = key != "row" && key != "import_key";
    for (size_t d = 0; d < c && distinctKeys; ++d) distinctKeys = columns[d].key != key;
  }

  Occurrences seen(rows.size() - headerIndex);
  // This cannot wrap below zero, since headerIndex is a valid row here.
  result.rows.reserve(rows.size() - headerIndex - 1);
  ImportKeys keys;
  std::string encoded;
  std::vector<std::string> values(columns.size());
  for (size_t r = headerIndex + 1; r < rows.size(); ++r) {
    const auto& cells = rows[r];
    // Rows are numbered from 1 over the whole sheet, header and blank rows included, so the row at
    // index 4 is reported as row 5.
    const int64_t number = static_cast<int64_t>(r) + 1;
    bool blank = true;
    for (size_t c = 0; c < columns.size(); ++c) {
      // The strings are reused from row to row and may have been moved from, so each is cleared
      // first. It stays empty when the row is too short to reach the column.
      values[c].clear();
      if (positions[c] && *positions[c] < cells.size()) values[c].assign(trimView(cells[*positions[c]]));
      blank = blank && values[c].empty();
    }
    // Only recognised columns count: a row filled solely under unknown headers is skipped without
    // a problem.
    if (blank) continue;

    std::string problem;
    for (size_t c = 0; c < columns.size(); ++c) {
      const auto& column = columns[c];
      if (column.isDate && !values[c].empty()) {
        if (auto date = parseImportDate(values[c], true)) {
          // Rewritten before the row is encoded, so the key depends on the day and not on how it
          // was typed.
          values[c] = isoDate(*date);
        } else if (problem.empty()) {
          problem = column.label + " \"" + values[c] + "\" is not a date";
        }
      }
      // Only the first problem of a row is kept, in column order.
      if (column.required && values[c].empty() && problem.empty()) problem = column.label + " is empty";
    }
    if (!problem.empty()) {
      result.problems.push_back("Row " + std::to_string(number) + ": " + problem + ".");
      continue;
    }

    encodeValues(values, encoded);
    // Rows with a problem never get here, so they do not raise the occurrence. The key has to be
    // made before the values are moved into the row below.
    std::string importKey = keys.keyOf(encoded, seen.next(encoded));
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    if (distinctKeys) {
      auto& fields = row.get_ref<nlohmann::ordered_json::object_t&>();
      fields.reserve(columns.size() + 2);
      fields.emplace_back("row", number);
      // emplace_back does not look for an existing key, so a repeated one would appear twice in
      // the object; distinctKeys rules that out.
      for (size_t c = 0; c < columns.size(); ++c) fields.emplace_back(columns[c].key, std::move(values[c]));
      fields.emplace_back("import_key", std::move(importKey));
    } else {
      row["row"] = number;
      // With clashing keys the later write wins: a column keyed "row" replaces the row number,
      // while "import_key" ends up holding the computed key.
      for (size_t c = 0; c < columns.size(); ++c) row[columns[c].key] = std::move(values[c]);
      row["import_key"] = std::move(importKey);
    }
    result.rows.push_back(std::move(row));
  }
  // Reached with a header but only blank rows, or none, below it; when rows were refused, their
  // own problems already explain the empty result.
  if (result.rows.empty() && result.problems.empty()) result.problems.push_back("No rows to import.");
  return result;
}

/*
 * Turns a filled price sheet into preview rows, each ready to send or carrying one problem, and a
 * ready row into a request body. The file becomes trimmed rows of text, the first row is indexed
 * by title, and the cells of every later row are parsed and matched to a medicine by DrugMatcher.
 * Clashes with existing agreements are found row by row, clashes inside the file in a second pass.
 * Parsed numbers and dates keep "not given" apart from "given but unreadable", because the first
 * is often allowed and the second is a problem.
 */
#include "screens/verticals/pharmacy/screens/insurer_price_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

#include "core/utils/date_time.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/text.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"

namespace pharmacy {

// ---- reading the file ----

std::vector<std::vector<std::string>> priceImportCsvRows(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  for (auto& cells : importCsvRows(bytes)) {
    // A line blank after trimming gives one empty cell.
    if (cells.size() == 1 && cells.front().empty()) continue;
    rows.push_back(std::move(cells));
  }
  return rows;
}

std::vector<std::vector<std::string>> priceImportWorkbookRows(std::string bytes) {
  const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
  std::vector<std::vector<std::string>> rows;
  // Only the first sheet is read; a book without sheets gives no rows, which the preview turns
  // into an empty list.
  if (book.sheets.empty()) return rows;
  for (auto& cells : importSheetTexts(book.sheets.front())) {
    bool blank = true;
    for (auto& cell : cells) {
      // Trimmed in place, so a row of nothing but spaces counts as blank and the kept rows already
      // hold clean text.
      cell = trimText(cell);
      blank = blank && cell.empty();
    }
    if (!blank) rows.push_back(std::move(cells));
  }
  return rows;
}

std::vector<std::vector<std::string>> priceImportFileRows(const std::string& fileName, std::string bytes) {
  const std::string lower = lowerText(fileName);
  // The length is tested first because size() - 4 would wrap around for a shorter name. Any other
  // ending is read as a workbook.
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0) return priceImportCsvRows(bytes);
  return priceImportWorkbookRows(std::move(bytes));
}

std::string priceImportHeaderKey(std::string_view header) {
  // Case, spaces and punctuation drop out, so "Agreed Price", "agreed_price" and "AGREED-PRICE"
  // all give "agreedprice".
  std::string key;
  for (char c : lowerText(header)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

PriceImportNumber priceImportNumber(std::string_view text) {
  std::string cleaned;
  for (char c : trimText(text)) {
    // A comma counts as a grouping mark, never as a decimal point: "1,250.50" reads as 1250.5.
    if (c != ',') cleaned += c;
  }
  if (cleaned.empty()) return {};
  std::string_view digits = cleaned;
  // std::from_chars does not accept a leading plus, so it is taken off by hand; a lone "+" then
  // leaves no digits and is refused below.
  if (digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up, so "80%" is refused instead of read as 80. from_chars also
  // accepts "inf" and "nan", which the finite test stops. Given without a value is what marks a
  // number as unreadable.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return {.given = true};
  }
  return {.given = true, .value = value};
}

namespace {

bool priceImportAllDigits(std::string_view text) {
  // all_of is true for an empty text, hence the separate test: the date code passes these texts to
  // std::stoi, which throws on an empty one.
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> priceImportCalendarKey(int year, unsigned month, unsigned day) {
  const Date date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // A day the calendar lacks, such as 30 February, gives no key and so ends as an unreadable date.
  if (!date.ok()) return std::nullopt;
  return formatIsoDate(date);
}

// "20240501" and "20240501T10:00" read as their dashed forms.
std::string priceImportDashedDate(std::string_view text) {
  // A ninth digit means the text is no date, so "202405011" stays as it is. The size is compared
  // with 8 before text[8] is read.
  if (text.size() >= 8 && priceImportAllDigits(text.substr(0, 8)) && (text.size() == 8 || !(text[8] >= '0' && text[8] <= '9'))) {
    return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" + std::string(text.substr(6));
  }
  return std::string(text);
}

}  // namespace

PriceImportDate priceImportDate(std::string_view raw) {
  const std::string text = trimText(raw);
  if (text.empty()) return {};
  const std::string dashed = priceImportDashedDate(text);
  // The date is written anew rather than passed on, so "20240501" and "2024-05-01" give the same
  // key; the duplicate checks compare keys as text.
  if (const auto date = parseIsoDate(dashed)) return {.given = true, .key = formatIsoDate(*date)};
  const auto first = text.find('/');
  // Without the npos test, first + 1 would wrap to 0 and the search would start over.
  const auto second = first == std::string::npos ? std::string::npos : text.find('/', first + 1);
  if (second != std::string::npos) {
    const std::string_view day = std::string_view(text).substr(0, first);
    const std::string_view month = std::string_view(text).substr(first + 1, second - first - 1);
    const std::string_view year = std::string_view(text).substr(second + 1);
    // Slashed dates are read day first: "5/3/2024" is 5 March and gives "2024-03-05". A third
    // slash falls into the year and fails its digit test, and the length limits keep std::stoi
    // within range.
    if (priceImportAllDigits(day) && day.size() <= 2 && priceImportAllDigits(month) && month.size() <= 2 &&
        priceImportAllDigits(year) && year.size() == 4) {
      return {.given = true,
              .key = priceImportCalendarKey(std::stoi(std::string(year)), static_cast<unsigned>(std::stoi(std::string(month))),
                                            static_cast<unsigned>(std::stoi(std::string(day))))};
    }
  }
  return {.given = true};
}

// ---- matching ----

std::string normalizeDrugName(std::string_view text) {
  // A gap is only remembered, and its space is written when the next kept character comes. Runs
  // therefore shrink to one space and none stands at either end: " Co-Trimoxazole  480mg." becomes
  // "co trimoxazole 480mg".
  std::string out;
  bool gap = false;
  for (char c : lowerText(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out;
}

std::string normalizeDrugUnit(std::string_view text) {
  static const std::map<std::string, std::string, std::less<>> synonyms{
      {"tab", "tablet"},   {"tabs", "tablet"},      {"tablet", "tablet"},      {"tablets", "tablet"},
      {"cap", "capsule"},  {"caps", "capsule"},     {"capsule", "capsule"},    {"capsules", "capsule"},
      {"ml", "ml"},        {"millilitre", "ml"},    {"millilitres", "ml"},     {"milliliter", "ml"},
      {"milliliters", "ml"}, {"vial", "vial"},      {"vials", "vial"},         {"amp", "ampoule"},
      {"ampoule", "ampoule"}, {"ampoules", "ampoule"}};
  std::string name = normalizeDrugName(text);
  // Looked up after normalizing, so "Tabs." finds "tabs" and gives "tablet". A unit outside the
  // table keeps its normalized text and can still equal the same unit on the other side.
  const auto found = synonyms.find(name);
  return found == synonyms.end() ? name : found->second;
}

namespace {

// A bit per pair of neighbouring characters: a text that holds another has every bit of it.
std::uint64_t drugLetterBits(std::string_view text) {
  std::uint64_t bits = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const auto pair = static_cast<unsigned>(static_cast<unsigned char>(text[i - 1])) * 131u + static_cast<unsigned char>(text[i]);
    // The shift keeps the top 6 bits of a 32-bit product, a bit number from 0 to 63. Different
    // pairs may share a bit, so a missing bit proves a text is not held, while a full set only
    // means the search is worth doing.
    bits |= std::uint64_t{1} << ((pair * 2654435761u) >> 26);
  }
  return bits;
}

std::vector<std::string_view> drugWordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // The last word has no space after it; min turns npos into the end of the text. The words are
    // views, so the text must outlive them.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Walks both lists once, which works only because prepare leaves them sorted and without repeats.
// {1, 4, 7} and {4, 7, 9} share 2.
std::size_t drugSharedWords(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::size_t shared = 0;
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++shared;
      ++i;
      ++j;
    }
  }
  return shared;
}

// Whether `outer` holds `inner` as text, after a quick look at their lengths and letters.
bool drugNameHolds(const std::string& outer, std::uint64_t outerLetters, const std::string& inner, std::uint64_t innerLetters) {
  if (inner.size() > outer.size() || (innerLetters & ~outerLetters) != 0) return false;
  return outer.find(inner) != std::string::npos;
}

}  // namespace

// Splits a normalized name into word numbers. The constructor passes the same map as `known` and
// `adding`, so a word met earlier, even in the same name, is found again under its number. A query
// passes no `adding` and leaves the map untouched.
DrugMatcher::PreparedName DrugMatcher::prepare(std::string text, const WordNumbers& known, WordNumbers* adding) {
  PreparedName name{.text = std::move(text)};
  name.letters = drugLetterBits(name.text);
  for (std::string_view word : drugWordsOf(name.text)) {
    std::string key(word);
    if (const auto found = known.find(key); found != known.end()) {
      name.words.push_back(found->second);
    } else if (adding) {
      // The next number is the map's size, read before the insert: the first word gets 0.
      const auto number = static_cast<std::uint32_t>(adding->size());
      adding->emplace(std::move(key), number);
      name.words.push_back(number);
    }
  }
  std::ranges::sort(name.words);
  name.words.erase(std::unique(name.words.begin(), name.words.end()), name.words.end());
  // Numbers 64 apart share a bit, such as 3 and 67. No common bit proves that no word is shared; a
  // common one still needs the count.
  for (std::uint32_t word : name.words) name.wordBits |= std::uint64_t{1} << (word % 64);
  return name;
}

DrugMatcher::DrugMatcher(const std::vector<DrugProfile>& profiles) {
  profiles_.reserve(profiles.size());
  for (const DrugProfile& profile : profiles) {
    PreparedProfile prepared{.strength = normalizeDrugName(profile.strength), .unit = normalizeDrugUnit(profile.dispensingUomName)};
    // A name with its strength only where there is a name: without a brand, "brand strength" would be the
    // strength alone, and every row naming that strength would hold it.
    const auto withStrength = [&](const std::string& name) { return name.empty() ? std::string() : name + " " + profile.strength; };
    for (const std::string& raw : {profile.genericName, profile.brandName, profile.displayName(), withStrength(profile.genericName),
                                   withStrength(profile.brandName)}) {
      std::string text = normalizeDrugName(raw);
      if (text.empty()) continue;
      prepared.names.push_back(prepare(std::move(text), words_, &words_));
    }
    // Added even when no name was left, because match returns a position in this list and the
    // caller uses it as an index into the medicines.
    profiles_.push_back(std::move(prepared));
  }
}

DrugMatcher::Wanted DrugMatcher::wantedOf(const DrugMatchQuery& query) const {
  Wanted wanted{.strength = normalizeDrugName(query.strength), .unit = normalizeDrugUnit(query.unit)};
  for (const std::string* raw : {&query.name, &query.generic, &query.brand}) {
    std::string text = normalizeDrugName(*raw);
    if (text.empty()) continue;
    // Each wanted name adds its own points, so a repeat would count twice: "amoxicillin" as both
    // name and generic would score 240 instead of 120. Repeats are common, since the preview fills
    // the name from the generic or brand when it is empty.
    if (std::ranges::any_of(wanted.names, [&](const PreparedName& name) { return name.text == text; })) continue;
    // Words no profile has cannot be shared: they are left out.
    wanted.names.push_back(prepare(std::move(text), words_, nullptr));
  }
  return wanted;
}

DrugMatcher::Points DrugMatcher::pointsOf(const Wanted& wanted, const PreparedProfile& profile) const {
  Points points;
  for (const PreparedName& want : wanted.names) {
    int best = 0;
    std::size_t words = 0;
    for (const PreparedName& name : profile.names) {
      // An equal name is worth 120 and nothing can beat it, so the search stops. After a 70, where
      // one name holds the other, it goes on because a later name may still be equal.
      if (want.text == name.text) {
        best = 120;
        break;
      }
      if (best < 70 && (drugNameHolds(want.text, want.letters, name.text, name.letters) ||
                        drugNameHolds(name.text, name.letters, want.text, want.letters))) {
        best = 70;
      }
      if (best == 0 && (want.wordBits & name.wordBits) != 0) words = std::max(words, drugSharedWords(want.words, name.words));
    }
    // Shared words count only when no name was equal or held, at 12 each. Six shared words over
    // all wanted names give 72 and pass the limit of 70 in match; five give 60 and do not.
    points.name += best > 0 ? best : 12 * static_cast<int>(words);
  }
  points.total = points.name;
  // An empty strength or unit earns nothing; otherwise two blanks would count as agreement.
  if (!wanted.strength.empty() && wanted.strength == profile.strength) points.total += 35;
  if (!wanted.unit.empty() && wanted.unit == profile.unit) points.total += 20;
  return points;
}

DrugMatcher::Points DrugMatcher::points(const DrugMatchQuery& query, std::size_t profile) const {
  // Prepares the query on each call, while match prepares it once for all profiles. An index out
  // of range throws.
  return pointsOf(wantedOf(query), profiles_.at(profile));
}

std::optional<std::size_t> DrugMatcher::match(const DrugMatchQuery& query) const {
  const Wanted wanted = wantedOf(query);
  if (wanted.names.empty()) return std::nullopt;
  std::optional<std::size_t> best;
  int bestPoints = -1;
  int secondPoints = -1;
  for (std::size_t i = 0; i < profiles_.size(); ++i) {
    const Points points = pointsOf(wanted, profiles_[i]);
    // A candidate shares a name with the row; strength and unit only rank the candidates.
    if (points.name < 70) continue;
    // Keeps the two highest totals. An equal total fails this test and lands in second place,
    // which is how a tie shows up at the end.
    if (points.total > bestPoints) {
      secondPoints = bestPoints;
      bestPoints = points.total;
      best = i;
    } else if (points.total > secondPoints) {
      secondPoints = points.total;
    }
  }
  // A tie gives no match rather than a guess. Two strengths of one drug both score 120 for a row
  // without a strength; a row naming one of them lifts that profile to 155 and it wins. A single
  // candidate has at least 70 and cannot equal the starting -1.
  if (!best || bestPoints == secondPoints) return std::nullopt;
  return best;
}

// ---- the preview rows ----

std::string PriceImportRow::title() const {
  if (matched) return matched->displayName();
  if (!medicineText.empty()) return medicineText;
  return "Row " + std::to_string(rowNumber);
}

namespace {

using PriceImportHeader = std::map<std::string, std::size_t, std::less<>>;

std::string priceImportValue(const std::vector<std::string>& row, const PriceImportHeader& header,
                             std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const auto found = header.find(key);
    // A row may be shorter than the title row, so the column is checked against its size. An empty
    // cell also falls through to the next key, so the order of `keys` is the order of preference.
    if (found == header.end() || found->second >= row.size()) continue;
    std::string text = trimText(row[found->second]);
    if (!text.empty()) return text;
  }
  return {};
}

// Gives for example "12:2024-05-01". Agreements and rows are compared by this text, so both sides
// must write dates the same way.
std::string priceImportAgreementKey(std::int64_t drug, const std::string& date) { return std::to_string(drug) + ":" + date; }

}  // namespace

std::vector<PriceImportRow> buildPriceImportPreview(const std::vector<std::vector<std::string>>& rows,
                                                    const std::vector<DrugProfile>& medicines,
                                                    const std::vector<InsurerDrugPrice>& agreements,
                                                    const std::string& today) {
  std::vector<PriceImportRow> preview;
  // A title row alone leaves nothing to preview.
  if (rows.size() < 2) return preview;
  PriceImportHeader header;
  // When two titles reduce to the same key, the later column wins.
  for (std::size_t column = 0; column < rows.front().size(); ++column) header[priceImportHeaderKey(rows.front()[column])] = column;
  std::vector<std::string> existing;
  for (const InsurerDrugPrice& agreement : agreements) {
    // Every agreement passed in blocks its drug and date, whatever its other fields say.
    existing.push_back(priceImportAgreementKey(agreement.drug, dateKey(agreement.effectiveFrom)));
  }
  const DrugMatcher matcher(medicines);
  for (std::size_t index = 1; index < rows.size(); ++index) {
    const auto& cells = rows[index];
    // Index 0 is the title row, so index 1 becomes row 2, counting from 1 as a spreadsheet does.
    PriceImportRow row{.rowNumber = static_cast<int>(index) + 1};
    const std::string name = priceImportValue(cells, header, {"medicine", "drug", "drugname", "name"});
    const std::string generic = priceImportValue(cells, header, {"genericname", "generic"});
    const std::string brand = priceImportValue(cells, header, {"brandname", "brand"});
    row.medicineText = !name.empty() ? name : !generic.empty() ? generic : brand;
    const auto price = priceImportNumber(priceImportValue(cells, header, {"agreedprice", "price", "insurerprice", "claimprice"}));
    const auto coverage = priceImportNumber(priceImportValue(cells, header, {"coveragepercent", "coverage", "coverpercent"}));
    const auto copayFixed = priceImportNumber(priceImportValue(cells, header, {"copayfixed"}));
    const auto copayPercent = priceImportNumber(priceImportValue(cells, header, {"copaypercent"}));
    const auto date = priceImportDate(priceImportValue(cells, header, {"effectivefrom", "startdate"}));
    row.agreedPrice = price.value;
    row.coveragePercent = coverage.value;
    row.copayFixed = copayFixed.value;
    row.copayPercent = copayPercent.value;
    // A blank date means today. An unreadable one leaves the text empty, and such a row always
    // gets a problem below.
    row.effectiveDate = date.given ? date.key.value_or("") : today;
    row.notes = priceImportValue(cells, header, {"notes", "comment"});
    const DrugMatchQuery query{.brand = brand,
                               .generic = generic,
                               .name = row.medicineText,
                               .strength = priceImportValue(cells, header, {"strength", "dose", "dosage"}),
                               .unit = priceImportValue(cells, header, {"unit", "uom", "unitofmeasure"})};
    if (const auto found = matcher.match(query)) row.matched = medicines[*found];
    // The first failing test gives the row its only problem. The match must come first because the
    // last test reads row.matched. A price is required and must be above 0, while coverage and
    // copay may be blank and only have to be readable when given.
    if (!row.matched) {
      row.problem = "No matching drug profile found.";
    } else if (!row.agreedPrice || *row.agreedPrice <= 0) {
      row.problem = "Missing or invalid agreed price.";
    } else if (date.unreadable()) {
      row.problem = "Invalid effective date.";
    } else if (coverage.unreadable() || copayFixed.unreadable() || copayPercent.unreadable()) {
      row.problem = "Invalid coverage or copay value.";
    } else if (std::ranges::find(existing, priceImportAgreementKey(row.matched->id, row.effectiveDate)) != existing.end()) {
      row.problem = "A price already exists for this drug and effective date.";
    }
    preview.push_back(std::move(row));
  }
  // Ready rows of the file for the same drug and date: none of them is sent, each names the others.
  std::map<std::string, std::vector<std::size_t>> sameKey;
  // Runs after all rows are built, since a row can clash with a later one. Rows that already have
  // a problem stay out and do not block a good row with the same key.
  for (std::size_t i = 0; i < preview.size(); ++i) {
    if (preview[i].ready()) sameKey[priceImportAgreementKey(preview[i].matched->id, preview[i].effectiveDate)].push_back(i);
  }
  for (const auto& [key, indexes] : sameKey) {
    if (indexes.size() < 2) continue;
    for (std::size_t i : indexes) {
      std::string others;
      for (std::size_t j : indexes) {
        if (j != i) others += (others.empty() ? "" : ", ") + std::to_string(preview[j].rowNumber);
      }
      // With rows 3, 7 and 9 on one key, row 7 says "as rows 3, 9."; with only 3 and 7, row 3 says
      // "as row 7."
      preview[i].problem = fmt::format("Same drug and effective date as row{} {}.", indexes.size() > 2 ? "s" : "", others);
    }
  }
  return preview;
}

nlohmann::json priceAgreementBody(std::int64_t insurerId, const PriceImportRow& row) {
  // Meant for ready rows: without a match or price, drug and price would go out as 0. Blank
  // coverage and copay are left out of the body, so "not given" is not sent as zero.
  nlohmann::json body = nlohmann::json::object();
  body["insurer"] = insurerId;
  body["drug"] = row.matched ? row.matched->id : 0;
  body["agreed_price"] = row.agreedPrice.value_or(0);
  if (row.coveragePercent) body["coverage_percent"] = *row.coveragePercent;
  if (row.copayFixed) body["copay_fixed"] = *row.copayFixed;
  if (row.copayPercent) body["copay_percent"] = *row.copayPercent;
  body["effective_from"] = row.effectiveDate;
  body["is_active"] = true;
  body["notes"] = row.notes;
  return body;
}

std::string priceImportOutcomeText(int imported, int failed) {
  return fmt::format("{} imported, {} failed.", imported, failed);
}

}  // namespace pharmacy

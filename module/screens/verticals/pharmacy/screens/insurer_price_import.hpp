#pragma once
// The rules of an insurer's price import, apart from drawing: a CSV or workbook file to rows of texts,
// the header keys, the values of each row (prices, covers, copays, the effective date), the match of a
// row to one medicine profile by a scored comparison of names, strength and unit, and what makes a row
// ready to send or skipped:
//
//   const auto rows = pharmacy::priceImportFileRows(fileName, bytes);
//   const auto preview = pharmacy::buildPriceImportPreview(rows, medicines, agreements, "2026-12-30");
//   for (const auto& row : preview) if (row.ready()) send(pharmacy::priceAgreementBody(insurer.id, row));
//
// Rows are never errors: a row that cannot be sent keeps its problem, and the preview shows it skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/pharmacy/pharmacy.hpp"

namespace pharmacy {

// ---- reading the file ----

// UTF-8 (malformed sequences replaced), split at LF, CR LF or a lone CR, blank lines dropped, each line
// split into trimmed cells (a quoted cell keeps its commas; "" inside quotes is one quote).
std::vector<std::vector<std::string>> priceImportCsvRows(const std::string& bytes);
// The first sheet of the workbook as texts, rows whose cells are all blank dropped; no sheet, no rows.
// Fails with the reader's message when the bytes are no readable workbook.
std::vector<std::vector<std::string>> priceImportWorkbookRows(std::string bytes);
// CSV when the name ends in ".csv" (any letter case), else a workbook.
std::vector<std::vector<std::string>> priceImportFileRows(const std::string& fileName, std::string bytes);

// "Agreed Price" and "agreed_price" both give "agreedprice": lower case, only a-z and 0-9 kept.
std::string priceImportHeaderKey(std::string_view header);

// A number cell: blank (no value), a number, or a text that does not read as one.
struct PriceImportNumber {
  bool given = false;
  std::optional<double> value = std::nullopt;
  bool unreadable() const { return given && !value; }
};
// Trimmed, every comma removed, then a decimal number ("1,250.50" is 1250.5; "MK 5" and "5 %" do not read).
PriceImportNumber priceImportNumber(std::string_view text);

// A date cell: blank, a date ("2024-05-01"), or a text that is no date.
struct PriceImportDate {
  bool given = false;
  std::optional<std::string> key = std::nullopt;  // year-month-day
  bool unreadable() const { return given && !key; }
};
// An ISO 8601 date or date-time (with or without dashes; the date as written), or day/month/year with one
// or two digits for day and month and four for the year. An impossible date (31/02/2024) is no date.
PriceImportDate priceImportDate(std::string_view text);

// ---- matching ----

// Lower case; each run of characters outside a-z and 0-9 one space; trimmed.
std::string normalizeDrugName(std::string_view text);
// `normalizeDrugName`, then "tabs" is "tablet", "caps" "capsule", "millilitres" "ml", "vials" "vial",
// "ampoules" "ampoule" (and their other spellings).
std::string normalizeDrugUnit(std::string_view text);

// What a row offers to match on.
struct DrugMatchQuery {
  std::string brand = {};
  std::string generic = {};
  std::string name = {};
  std::string strength = {};
  std::string unit = {};
};

// The profiles' names, words, strengths and units, prepared once for any number of rows. A row's wanted
// names (its medicine text, generic and brand name) earn points against each profile's names: 120 for an
// equal name, else 70 when one holds the other, else 12 per shared word. Only a profile with at least 70
// name points is a candidate; an equal strength adds 35 and an equal unit 20. The one candidate with the
// most points is the match; none when there is none or the two best have equal points.
class DrugMatcher {
 public:
  explicit DrugMatcher(const std::vector<DrugProfile>& profiles);

  // The matched profile's position among the profiles given, or none.
  std::optional<std::size_t> match(const DrugMatchQuery& query) const;
  // The points of one profile: its name points, and the whole with strength and unit.
  struct Points {
    int name = 0;
    int total = 0;
  };
  Points points(const DrugMatchQuery& query, std::size_t profile) const;

 private:
  struct PreparedName {
    std::string text = {};
    std::uint64_t letters = 0;  // a bit per pair of neighbouring characters it holds
    std::uint64_t wordBits = 0;  // a bit per word number modulo 64
    std::vector<std::uint32_t> words = {};  // sorted, distinct word numbers
  };
  struct PreparedProfile {
    std::vector<PreparedName> names = {};
    std::string strength = {};
    std::string unit = {};
  };
  struct Wanted {
    std::vector<PreparedName> names = {};
    std::string strength = {};
    std::string unit = {};
  };
  using WordNumbers = std::unordered_map<std::string, std::uint32_t>;
  // Words not in `known` are numbered into `adding`, or left out without it.
  static PreparedName prepare(std::string text, const WordNumbers& known, WordNumbers* adding);
  Wanted wantedOf(const DrugMatchQuery& query) const;
  Points pointsOf(const Wanted& wanted, const PreparedProfile& profile) const;

  std::vector<PreparedProfile> profiles_;
  WordNumbers words_;
};

// ---- the preview rows ----

struct PriceImportRow {
  int rowNumber = 0;  // among the file's non-blank rows, the header being row 1
  std::string medicineText = {};
  std::optional<DrugProfile> matched = std::nullopt;
  std::optional<double> agreedPrice = std::nullopt;
  std::optional<double> coveragePercent = std::nullopt;
  std::optional<double> copayFixed = std::nullopt;
  std::optional<double> copayPercent = std::nullopt;
  std::string effectiveDate = {};  // year-month-day
  std::string notes = {};
  std::string problem = {};  // empty: ready

  bool ready() const { return matched && agreedPrice && problem.empty(); }
  // The matched profile's display name, else the medicine text, else "Row " and the number.
  std::string title() const;
};

// The rows after the header (none with fewer than two rows), matched over `medicines`; `today` is the
// date a row without one takes. A row is skipped, with the first problem that applies, when no profile
// matches, its agreed price is missing, unreadable or not above 0, its date or a cover or copay does not
// read, the insurer already has an agreement for the drug on that date, or another ready row of the file
// is for the same drug and date (both rows are then skipped, each naming the other).
std::vector<PriceImportRow> buildPriceImportPreview(const std::vector<std::vector<std::string>>& rows,
                                                    const std::vector<DrugProfile>& medicines,
                                                    const std::vector<InsurerDrugPrice>& agreements,
                                                    const std::string& today);

// The agreement a ready row creates; the optional numbers only when the row has them.
nlohmann::json priceAgreementBody(std::int64_t insurerId, const PriceImportRow& row);

// "3 imported, 1 failed."
std::string priceImportOutcomeText(int imported, int failed);

}  // namespace pharmacy

// The insurer price import's rules (file rows, header keys, numbers, dates, the scored match of a row to a
// medicine profile, the preview's problems) and the two files of the insurer page (the price template
// and the unpaid-claims export).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "docs/workbook.hpp"
#include "core/utils/import_parsing.hpp"
#include "screens/verticals/pharmacy/screens/insurer_exports.hpp"
#include "screens/verticals/pharmacy/screens/insurer_price_import.hpp"

namespace {

using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// An empty brand stands for a profile known by its generic name alone, as with the first
// Paracetamol below.
DrugProfile insurerTestProfile(std::int64_t id, const std::string& generic, const std::string& brand, const std::string& strength,
                               const std::string& unit) {
  return DrugProfile::fromJson({{"id", id},
                                {"generic_name", generic},
                                {"brand_name", brand},
                                {"strength", strength},
                                {"dispensing_uom_name", unit},
                                {"is_active", true}});
}

// The ids are the positions plus one, which keeps an index apart from an id in the checks.
// Profiles 2 and 3 share a generic name but differ in strength, and 4 and 5 differ in brand alone,
// so a query without a brand cannot tell those two apart. The list is static, so references to it
// stay valid across the tests.
const std::vector<DrugProfile>& insurerTestProfiles() {
  static const std::vector<DrugProfile> profiles{
      insurerTestProfile(1, "Amoxicillin", "Amoxil", "500 mg", "Capsules"),
      insurerTestProfile(2, "Paracetamol", "", "500 mg", "Tablets"),
      insurerTestProfile(3, "Paracetamol", "Panadol", "1 g", "Tablets"),
      insurerTestProfile(4, "Ibuprofen", "Brufen", "400 mg", "tab"),
      insurerTestProfile(5, "Ibuprofen", "Nurofen", "400 mg", "tab"),
  };
  return profiles;
}

TEST(InsurerPriceMatchTest, RowsMatchTheProfileTheirNamesPointTo) {
  const pharmacy::DrugMatcher matcher(insurerTestProfiles());
  struct Case {
    const char* what;
    pharmacy::DrugMatchQuery query;
    std::optional<std::int64_t> matched;
  };
  // The cases run from clear names to none. Equal names are told apart by strength, as "1 g" picks
  // profile 3, but a tie is never settled by list order: "Ibuprofen" alone fits profiles 4 and 5
  // equally and gives no match. Strength and unit can rank candidates but not make one, so "Zinc"
  // at 500 mg in capsules does not become Amoxil.
  const std::vector<Case> cases{
      {"equal brand name", {.brand = "AMOXIL"}, 1},
      {"medicine text of the template", {.name = "Amoxil (Amoxicillin)"}, 1},
      {"generic with strength picks the profile of that strength", {.generic = "Paracetamol", .strength = "1 g"}, 3},
      {"strength and unit rank equal names", {.generic = "paracetamol", .strength = "500 MG", .unit = "tabs"}, 2},
      {"a name held in the profile's name", {.name = "Amoxicil"}, 1},
      {"generic alone shared by two profiles with equal points", {.generic = "Ibuprofen"}, std::nullopt},
      {"strength and unit shared with one profile, no name", {.name = "Zinc", .strength = "500 mg", .unit = "capsules"}, std::nullopt},
      {"only the strength words shared, also with a profile without a brand", {.name = "500 mg capsule"}, std::nullopt},
      {"no name at all", {.strength = "500 mg"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = matcher.match(c.query);
    // match gives a position in the profile list, so it is turned into that profile's id before
    // the comparison, and no match stays an empty optional.
    const std::optional<std::int64_t> id =
        found ? std::optional<std::int64_t>(insurerTestProfiles()[*found].id) : std::nullopt;
    EXPECT_EQ(id, c.matched) << c.what;
  }
}

TEST(InsurerPriceMatchTest, NamePointsDecideWhoIsACandidate) {
  const pharmacy::DrugMatcher matcher(insurerTestProfiles());
  // Strength (35) and unit (20) alone never make a candidate; a contained name does (70).
  const auto onlyStrength = matcher.points({.name = "Zinc", .strength = "500 mg", .unit = "caps"}, 0);
  EXPECT_EQ(onlyStrength.name, 0);
  EXPECT_EQ(onlyStrength.total, 55);
  // "Amox" lies in both the generic and the brand name of the profile and still scores 70 once.
  // The full generic name followed by the strength scores higher, 120, and a text that merely has
  // a word of another medicine scores 0.
  EXPECT_EQ(matcher.points({.name = "Amox"}, 0).name, 70);
  EXPECT_EQ(matcher.points({.name = "amoxicillin 500 mg"}, 0).name, 120);
  EXPECT_EQ(matcher.points({.name = "paracetamol syrup"}, 0).name, 0);
}

// given tells a blank cell from an unreadable one: a blank may be replaced by a default date,
// while a text that is no date has to be reported as a problem.
TEST(InsurerPriceImportTest, DatesReadStrictly) {
  struct Case {
    const char* text;
    bool given;
    std::optional<std::string> key;
  };
  // With slashes the day comes first, so "01/05/2024" is 1 May. A day the month does not have is
  // refused and not carried over into March, and a two-digit year is refused as well. The time
  // part of a full timestamp is dropped.
  const std::vector<Case> cases{
      {"2024-05-01", true, "2024-05-01"},        {"01/05/2024", true, "2024-05-01"},
      {"2024-05-01T10:30:00Z", true, "2024-05-01"}, {"20240501", true, "2024-05-01"},
      {"31/02/2024", true, std::nullopt},        {"2024-02-30", true, std::nullopt},
      {"5/1/24", true, std::nullopt},            {"May 1", true, std::nullopt},
      {"  ", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto date = pharmacy::priceImportDate(c.text);
    EXPECT_EQ(date.given, c.given) << c.text;
    EXPECT_EQ(date.key, c.key) << c.text;
  }
}

TEST(InsurerPriceImportTest, CsvLinesBecomeCells) {
  // The text mixes the three line endings \r\n, \n and a lone \r. The blank after \xff matters in
  // the literal, because a hex escape takes in every hex digit that follows it.
  const std::string bytes =
      "Medicine,Agreed Price,Notes\r\n"
      "\"Amoxil, 500\",\"1,250.50\",\"said \"\"fine\"\"\"\n"
      "   \r"
      "Pan\"ad\"ol ,  12 ,\n"
      "bad \xff byte,3,x";
  const Rows rows = pharmacy::priceImportCsvRows(bytes);
  // Five lines give four rows, since the line holding just blanks is dropped.
  ASSERT_EQ(rows.size(), 4u);
  // Commas inside quotes belong to the cell, and a doubled quote stands for one quote.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Amoxil, 500", "1,250.50", "said \"fine\""}));
  // Quotes in the middle of a cell are removed, blanks around a cell are trimmed, and the comma at
  // the line's end opens a last, empty cell.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"Panadol", "12", ""}));
  // The byte 0xFF cannot occur in UTF-8, so it is replaced by the three bytes of U+FFFD and the
  // rest of the cell is kept.
  EXPECT_EQ(rows[3][0], "bad \xEF\xBF\xBD byte");
}

TEST(InsurerPriceImportTest, PreviewRowsCarryTheirValuesAndProblems) {
  // The titles differ from the template's, with "Generic", "UOM" and "Comment" in place of
  // "Generic Name", "Unit" and "Notes". Each data row but the first aims at one problem, in the
  // order of the problems list below.
  const Rows rows{
      {"Brand Name", "Generic", "Strength", "UOM", "Agreed Price", "Coverage %", "Copay Fixed", "Start Date", "Comment"},
      {"Amoxil", "", "", "", "1,250.50", "80", "", "01/05/2024", "Gold scheme"},
      {"", "Zinc", "500 mg", "caps", "10", "", "", "", ""},
      {"Panadol", "", "", "", "0", "", "", "", ""},
      {"Panadol", "", "", "", "MK 20", "", "", "", ""},
      {"Panadol", "", "", "", "20", "", "", "31/02/2024", ""},
      {"Panadol", "", "", "", "20", "", "5 %", "", ""},
      {"Brufen", "", "", "", "7", "", "", "2024-06-01", ""},
      {"", "Ibuprofen", "", "", "9", "", "", "", ""},
      {"Panadol", "", "", "", "20", "", "", "2024-07-01", ""},
      {"Panadol", "", "", "", "21", "", "", "01/07/2024", ""},
  };
  // This agreement is for profile 4, Brufen, from 2024-06-01, the same medicine and date as the
  // Brufen row of the file.
  const std::vector<InsurerDrugPrice> agreements{
      InsurerDrugPrice::fromJson({{"id", 90}, {"insurer", 3}, {"drug", 4}, {"effective_from", "2024-06-01"}})};
  const auto preview = pharmacy::buildPriceImportPreview(rows, insurerTestProfiles(), agreements, "2026-12-30");
  ASSERT_EQ(preview.size(), 10u);
  // Row numbers count from 1 and include the header, as a spreadsheet shows them, so preview[i] is
  // row i + 2.
  EXPECT_EQ(preview[0].rowNumber, 2);
  EXPECT_TRUE(preview[0].ready()) << preview[0].problem;
  EXPECT_EQ(preview[0].matched->id, 1);
  EXPECT_EQ(preview[0].agreedPrice, 1250.5);
  // "Coverage %" gives the key "coverage".
  EXPECT_EQ(preview[0].coveragePercent, 80);
  EXPECT_EQ(preview[0].effectiveDate, "2024-05-01");
  // The whole body is compared, so a further key would fail the check. The blank copay cell is
  // left out of it instead of being sent as 0 or null.
  EXPECT_EQ(pharmacy::priceAgreementBody(3, preview[0]),
            (json{{"insurer", 3}, {"drug", 1}, {"agreed_price", 1250.5}, {"coverage_percent", 80.0},
                  {"effective_from", "2024-05-01"}, {"is_active", true}, {"notes", "Gold scheme"}}));
  // A price of 0 is refused just like the text "MK 20". The last two rows write one day in two
  // forms, 2024-07-01 and 01/07/2024, and clash because the parsed dates are compared. Each names
  // the other, and neither of them is kept as the valid one.
  const std::vector<std::string> problems{"",
                                          "No matching drug profile found.",
                                          "Missing or invalid agreed price.",
                                          "Missing or invalid agreed price.",
                                          "Invalid effective date.",
                                          "Invalid coverage or copay value.",
                                          "A price already exists for this drug and effective date.",
                                          "No matching drug profile found.",
                                          "Same drug and effective date as row 11.",
                                          "Same drug and effective date as row 10."};
  for (std::size_t i = 0; i < preview.size(); ++i) EXPECT_EQ(preview[i].problem, problems[i]) << "row " << preview[i].rowNumber;
  // A row without a match is titled by the file's own text, while a matched row takes the
  // profile's brand and generic names.
  EXPECT_EQ(preview[1].title(), "Zinc");
  EXPECT_EQ(preview[3].title(), "Panadol (Paracetamol)");
}

TEST(InsurerPriceImportTest, AHeaderAloneOrAnUnknownPriceTitleGivesNothingToSend) {
  EXPECT_TRUE(pharmacy::buildPriceImportPreview({{"Medicine", "Agreed Price"}}, insurerTestProfiles(), {}, "2026-12-30").empty());
  // The title with "(MWK)" is not taken as the price column, so the 12 below it is never read. The
  // row still appears, with a problem, instead of vanishing.
  const auto preview =
      pharmacy::buildPriceImportPreview({{"Medicine", "Agreed Price (MWK)"}, {"Amoxil", "12"}}, insurerTestProfiles(), {}, "2026-12-30");
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0].problem, "Missing or invalid agreed price.");
  EXPECT_EQ(preview[0].effectiveDate, "2026-12-30") << "no date column: today";
}

TEST(InsurerPriceTemplateTest, MedicinesBecomeRowsThatImportBackToThemselves) {
  const Insurer insurer = Insurer::fromJson({{"id", 3}, {"name", "MASM"}, {"default_coverage_percent", 80}});
  // The first profile has a different short text in each field, so a swapped column would show at
  // once.
  const auto rows = pharmacy::priceTemplateRows(insurer, {insurerTestProfile(7, "G", "B", "S", "U"), insurerTestProfiles()[1]},
                                                "2026-12-30");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].front(), "Medicine");
  // The cell at index 5, the agreed price, is left blank to be filled in. The insurer's default
  // coverage is written with two decimals, and the effective date is the day passed in.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"B (G)", "G", "B", "S", "U", "", "80.00", "", "", "2026-12-30", ""}));
  // Without a brand the medicine text is the generic name alone, with no empty brackets.
  EXPECT_EQ(rows[2][0], "Paracetamol");

  // Written and read back, the template offers no ready row (no agreed price); with a price filled in,
  // each row matches its own medicine.
  const std::string bytes = pharmacy::priceTemplateWorkbook(pharmacy::priceTemplateRows(insurer, insurerTestProfiles(), "2026-12-30"));
  auto readBack = pharmacy::priceImportWorkbookRows(bytes);
  ASSERT_EQ(readBack.size(), insurerTestProfiles().size() + 1);
  for (const auto& row : pharmacy::buildPriceImportPreview(readBack, insurerTestProfiles(), {}, "2026-12-30")) {
    EXPECT_FALSE(row.ready());
  }
  // The loop starts at 1 to leave the header as it is. A row may come back without its blank last
  // cells, so it is widened to the template's 11 columns before index 5 is written; max keeps a
  // longer row from being cut.
  for (std::size_t i = 1; i < readBack.size(); ++i) {
    readBack[i].resize(std::max<std::size_t>(readBack[i].size(), 11));
    readBack[i][5] = "10";
  }
  const auto filled = pharmacy::buildPriceImportPreview(readBack, insurerTestProfiles(), {}, "2026-12-30");
  for (std::size_t i = 0; i < filled.size(); ++i) {
    // filled leaves out the header, so filled[i] belongs to readBack[i + 1] and to profile i. The
    // two Ibuprofen profiles are the hard case: the brand column is what tells them apart. ASSERT
    // stops before an empty match is dereferenced.
    ASSERT_TRUE(filled[i].matched) << readBack[i + 1][0];
    EXPECT_EQ(filled[i].matched->id, insurerTestProfiles()[i].id) << readBack[i + 1][0];
    EXPECT_EQ(filled[i].coveragePercent, 80);
  }
}

// The defaults describe a claim that is still owed in full, 120 of 120. update overwrites the keys
// given and adds new ones, so a test states just what differs.
InsuranceClaim insurerTestClaim(json fields) {
  json claim{{"id", 1}, {"prescription", 44}, {"claim_number", "CLM-1"}, {"status", "submitted"},
             {"submission_date", "2026-12-01T10:00:00"}, {"amount_claimed", 120}, {"amount_paid", 0},
             {"outstanding_amount", 120}, {"is_fully_paid", false}};
  claim.update(fields);
  return InsuranceClaim::fromJson(claim);
}

TEST(InsurerClaimsExportTest, OnlyClaimsWithSomethingOutstandingAreUnpaid) {
  // Each of the last three claims changes one field, and each change alone is enough to leave the
  // claim out: the one with status "paid" still has 120 outstanding.
  const std::vector<InsuranceClaim> claims{insurerTestClaim(json::object()), insurerTestClaim({{"outstanding_amount", 0}}),
                                           insurerTestClaim({{"status", "paid"}}), insurerTestClaim({{"is_fully_paid", true}})};
  EXPECT_EQ(pharmacy::unpaidClaimsOf(claims).size(), 1u);
}

TEST(InsurerClaimsExportTest, RowsAndCsvKeepTheTextsLiteral) {
  const auto rows = pharmacy::claimExportRows(
      {insurerTestClaim({{"patient_name", "Phiri, Grace"}, {"notes", "=HYPERLINK(\"x\")"}, {"amount_approved", 100.5},
                         {"expected_payment_date", "2026-12-20T00:00:00"}, {"submitted_via", " portal "}}),
       insurerTestClaim({{"claim_number", "CLM-2"}, {"notes", "line\nbreak"}})});
  ASSERT_EQ(rows.size(), 3u);
  // rows[0] is the header, so the claims start at rows[1]. The numeric prescription id is written
  // as text.
  EXPECT_EQ(rows[1][3], "44");
  EXPECT_EQ(rows[1][7], "2026-12-01");
  EXPECT_EQ(rows[1][8], "2026-12-20");
  EXPECT_EQ(rows[1][10], "100.50");
  // An amount of 0 is written as "0.00", whereas an amount that is not there stays empty, as the
  // approved amount of the second claim shows.
  EXPECT_EQ(rows[1][11], "0.00");
  EXPECT_EQ(rows[2][8], "") << "no expected payment date";
  EXPECT_EQ(rows[2][10], "") << "no approved amount";
  const std::string csv = pharmacy::claimRowsToCsv(rows);
  EXPECT_EQ(csv.substr(0, 13), "Claim Number,");
  EXPECT_NE(csv.find(",\"Phiri, Grace\","), std::string::npos);
  EXPECT_NE(csv.find(", portal ,"), std::string::npos) << "blanks kept, not quoted";
  // The apostrophe put in front makes a spreadsheet show the formula as text. The cell is quoted
  // too, because it holds quotes, and these are doubled.
  EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos) << "a formula goes as text";
  EXPECT_NE(csv.find("\"line\nbreak\""), std::string::npos);
  // Line ends stand between rows and not after the last one, so a reader does not meet an empty
  // last line.
  EXPECT_NE(csv.back(), '\n');
  // The Excel bytes are decoded again, which shows that they form a readable workbook and not
  // merely that some bytes were made.
  const docs::Workbook book = decodeSpreadsheet(pharmacy::claimRowsToExcel(rows));
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets.front().name(), "Unpaid Claims");
}

TEST(InsurerClaimsExportTest, AmountsAreRoundedHalfAwayFromZero) {
  // 100.125 and 0.125 are exact in binary, so both are true ties. Rounding ties to the even digit
  // would give 100.12 and 0.12 instead.
  const auto rows = pharmacy::claimExportRows({insurerTestClaim({{"amount_claimed", 100.125}, {"amount_approved", 0.125}})});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][10], "0.13");
  EXPECT_NE(std::find(rows[1].begin(), rows[1].end(), "100.13"), rows[1].end());
}

TEST(InsurerClaimsExportTest, FileNamesAreSafeAndTimeStamped) {
  // Letters become lower case, a run of other characters such as " / " becomes one hyphen, and
  // none is left at either end. When nothing remains, as with "***", the name falls back to
  // "insurer".
  EXPECT_EQ(pharmacy::safeInsurerFileName("  MASM / Gold+ "), "masm-gold");
  EXPECT_EQ(pharmacy::safeInsurerFileName("***"), "insurer");
  const std::string name = pharmacy::insurerExportFileName("unpaid-claims-insurer", "CSV", currentTimestamp());
  EXPECT_TRUE(name.starts_with("unpaid-claims-insurer-")) << name;
  EXPECT_TRUE(name.ends_with(".csv")) << name;
  // An ISO timestamp has colons, which Windows does not allow in file names, and a "T" between
  // date and time. The prefix is in lower case, so a "T" found here could come just from the
  // timestamp.
  EXPECT_EQ(name.find_first_of(":T"), std::string::npos) << name;
}

}  // namespace

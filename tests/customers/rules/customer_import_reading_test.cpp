// The customer import's reading and checks: headers found by their recognised names, each data row
// checked (phones, e-mails, types, missing values) into one record or one problem, CSV lines and
// workbooks read into rows; and the export's workbook read back.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/import_parsing.hpp"
#include "docs/zip_archive.hpp"
#include "screens/customers/customer_export.hpp"
#include "screens/customers/customer_import_reading.hpp"
#include "screens/customers/customer_import_screen.hpp"
#include "screens/customers/customer_sheets.hpp"

namespace {

using ordered_json_t = nlohmann::ordered_json;
using Rows = std::vector<std::vector<std::string>>;
using namespace customer_import;

const std::vector<std::string> kHeader{"first_name", "last_name", "phone", "email", "customer_type", "country"};

TEST(CustomerImportReading, HeadersAreFoundByTheirRecognisedNames) {
  // The escape for the mark's last byte ends at the G of Given, which is no hexadecimal digit.
  // Upper case, the hyphen in E-mail and the space in zip code must not stop a match either.
  const std::vector<std::string> header{"\xEF\xBB\xBFGiven Name", "SURNAME", "Contact", "Mobile", "Region/District", "E-mail", "zip code"};
  EXPECT_EQ(columnFor(header, "first_name"), 0u);  // a byte-order mark does not disturb the match
  EXPECT_EQ(columnFor(header, "last_name"), 1u);
  EXPECT_EQ(columnFor(header, "phone"), 3u);  // "mobile" is tried before "contact"
  EXPECT_EQ(columnFor(header, "state"), std::nullopt);  // the template's label matches no name
  EXPECT_EQ(columnFor(header, "email"), 5u);
  EXPECT_EQ(columnFor(header, "postal_code"), 6u);
  // A plain district does match state, unlike the combined Region/District above, and it is found
  // between two columns that belong to the phone.
  EXPECT_EQ(columnFor({"phone", "district", "Contact"}, "state"), 1u);
  // The order of the recognised names decides, not the order of the columns: contact stands first
  // in the file, yet Phone wins.
  EXPECT_EQ(columnFor({"contact", "Phone"}, "phone"), 1u);
}

TEST(CustomerImportReading, EachRowGivesOneRecordOrOneProblem) {
  struct Case {
    const char* what;
    Rows rows;
    std::vector<std::string> errors;
    std::size_t customers;
  };
  // Messages number the rows from 1 with the header as row 1, so the first customer is row 2.
  // Header problems end the reading: the row under a header without phone gives no message of its
  // own. The problems of one row are joined into one message with semicolons, and such a row
  // yields no customer while its neighbours still do, as in the types case with four customers and
  // one error. The phone limit is more than a digit count: +1 415 555 0100 12345 has sixteen
  // digits and passes, 2123456789012345 has sixteen and is refused.
  const std::vector<Case> cases{
      {"no rows", {}, {"The import file is empty."}, 0},
      {"blank header", {{" ", ""}, {"Ann", "Lee"}}, {"The import file is empty."}, 0},
      {"header only", {kHeader}, {}, 0},
      {"one required column missing", {{"first name", "surname", "email"}, {"Ann", "Lee", ""}}, {"Missing required column: phone."}, 0},
      {"all three missing", {{"email", "city"}}, {"Missing required columns: first_name, last_name, phone."}, 0},
      {"Malawi, UK and US phones", {kHeader, {"Ann", "Lee", "+265 999 123 456", "", "", ""}, {"Bo", "Ng", "(0999) 123-456", "", "", ""},
                                    {"Cy", "Oh", "+44 20 7946 0958", "", "", ""}, {"Di", "Po", "+1 415 555 0100 12345", "", "", ""}},
       {}, 4},
      {"short, long and lettered phones", {kHeader, {"Ann", "Lee", "123456", "", "", ""}, {"Bo", "Ng", "2123456789012345", "", "", ""},
                                           {"Cy", "Oh", "0999 12x 456", "", "", ""}, {"Di", "Po", "+", "", "", ""}},
       {"Row 2: phone must contain 9 to 15 digits, optionally starting with +.",
        "Row 3: phone must contain 9 to 15 digits, optionally starting with +.",
        "Row 4: phone must contain 9 to 15 digits, optionally starting with +.",
        "Row 5: phone must contain 9 to 15 digits, optionally starting with +."},
       0},
      {"e-mails", {kHeader, {"Ann", "Lee", "0999123456", "Ann.Lee+shop@Mail.Example.MW", "", ""}, {"Bo", "Ng", "0999123457", "bo@host", "", ""},
                   {"Cy", "Oh", "0999123458", "cy@@x.mw", "", ""}, {"Di", "Po", "0999123459", "di@x.m1", "", ""}},
       {"Row 3: email is not valid.", "Row 4: email is not valid.", "Row 5: email is not valid."}, 1},
      {"types", {kHeader, {"Ann", "Lee", "0999123456", "", "Senior Citizen", ""}, {"Bo", "Ng", "0999123457", "", "Military / Veteran", ""},
                 {"Cy", "Oh", "0999123458", "", "SENIOR", ""}, {"Di", "Po", "0999123459", "", "", ""}, {"", "Po", "0999123450", "", "Walk-in", ""}},
       {"Row 6: first name is required; customer type is not supported."}, 4},
      {"every problem of a row, blank rows still counted", {kHeader, {"", "", "", "", "", ""}, {" ", "", "", "x", "", ""}},
       {"Row 3: first name is required; last name is required; phone is required; email is not valid."}, 0},
      {"the same customer twice is sent twice", {kHeader, {"Ann", "Lee", "0999123456", "", "", ""}, {"Ann", "Lee", "0999 123 456", "", "", ""}}, {}, 2},
  };
  for (const auto& c : cases) {
    const CustomerImportPayload out = buildPayload(c.rows);
    EXPECT_EQ(out.errors, c.errors) << c.what;
    EXPECT_EQ(out.customers.size(), c.customers) << c.what;
  }
}

TEST(CustomerImportReading, AValidRowBecomesTheRecordSent) {
  // The headings stand in a different order from the fields and use other spellings, such as Town
  // for city and Surname for last_name. Notes matches no field, so its x appears nowhere in the
  // record.
  const Rows rows{{"Postal Code", "Country", "Company", "Type", "E-mail", "Mobile", "Surname", "First Name", "Town", "Notes"},
                  {"", "malawi", "", "VIP", "Ann@Example.COM", "+265 (999) 123-456", "Lee", " Ann ", "", "x"},
                  {"P.O. 12", "Atlantis", "=SUM(A1)", "", "", "0888123456", "-Ng", "@Bo", "Zomba", ""}};
  const CustomerImportPayload out = buildPayload(rows);
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  ASSERT_EQ(out.customers.size(), 2u);
  // Comparing the dumped text makes the order of the keys part of the expectation. The empty
  // company, town and postal code are left out of the record, but an empty e-mail stays as an
  // empty string in the second one, and its empty type becomes regular. Phone formatting goes
  // while the plus stays: +265 (999) 123-456 becomes +265999123456.
  EXPECT_EQ(out.customers[0].dump(), ordered_json_t({{"first_name", "Ann"}, {"last_name", "Lee"}, {"phone", "+265999123456"}, {"email", "ann@example.com"},
                                           {"customer_type", "vip"}, {"country", "MW"}})
                                         .dump());
  // Text that looks like a formula is kept as typed; an unknown country goes in upper case.
  EXPECT_EQ(out.customers[1].dump(), ordered_json_t({{"first_name", "@Bo"}, {"last_name", "-Ng"}, {"phone", "0888123456"}, {"email", ""},
                                           {"customer_type", "regular"}, {"company_name", "=SUM(A1)"}, {"city", "Zomba"},
                                           {"country", "ATLANTIS"}, {"postal_code", "P.O. 12"}})
                                         .dump());
  // The list is indexed by field and holds positions in the file: First Name is the eighth
  // heading, hence 7 for field 0.
  EXPECT_EQ(out.columns[0], 7u);  // first_name
  EXPECT_EQ(out.columns[8], std::nullopt);  // state
  // The preview shows each cell under the column it was matched to, not by its place in the file.
  const auto cells = previewCells(rows[2], out.columns);
  EXPECT_EQ(cells[0], "@Bo");
  EXPECT_EQ(cells[1], "-Ng");
  EXPECT_EQ(cells[2], "0888123456");
  // City is field 7 but Town is cell 8 of the row, so the value moves one place; field 8, state,
  // has no column and shows as empty.
  EXPECT_EQ(cells[7], "Zomba");
  EXPECT_EQ(cells[8], "");
  EXPECT_EQ(cells[10], "P.O. 12");
}

TEST(CustomerImportReading, FilesBecomeRows) {
  // The text mixes CRLF, CR and LF line endings. The line holding one space and the empty line
  // give no row, the doubled quotes become one quote, and the lone byte FF, which is not valid
  // UTF-8, becomes the replacement character.
  const Rows csv = rowsFromCsv("first_name,last_name,phone\r\n \r\n\"Banda, Ann\",\"Say \"\"hi\"\"\",0999123456\r,,,\n\nBo\xFF,Ng,0999123457");
  EXPECT_EQ(csv, (Rows{{"first_name", "last_name", "phone"},
                       {"Banda, Ann", "Say \"hi\"", "0999123456"},
                       {"", "", "", ""},
                       {"Bo\xEF\xBF\xBD", "Ng", "0999123457"}}));
  // The line of commas is a row: it is skipped without a message but counted.
  const Rows withProblem{csv[0], csv[1], csv[2], {"", "Ng", "0999123457"}};
  // The header is 1, Banda 2 and the commas 3, so the failing row is 4. Lines that rowsFromCsv
  // drops have no number, so messages count the rows read rather than the lines of the text.
  EXPECT_EQ(buildPayload(withProblem).errors, (std::vector<std::string>{"Row 4: first name is required."}));

  // The template is read back through the import itself, so its headings and sample rows must pass
  // the import's own checks. The upper-case ending must still be taken as a workbook.
  const Rows book = rowsFromFile("customers.XLSX", customerImportTemplate("MW", "265"));
  ASSERT_EQ(book.size(), 3u);
  EXPECT_EQ(book[0].size(), 11u);
  EXPECT_EQ(book[1][2], "+265700000001");
  const CustomerImportPayload out = buildPayload(book);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(out.customers.size(), 2u);
  // Without a recognised country the sample phones are "+" and the local digits.
  EXPECT_EQ(rowsFromFile("t.xlsx", customerImportTemplate("MW", ""))[2][2], "+700000002");
  // Bytes that cannot be read as a workbook must end in an exception, not in an empty list of rows
  // that would pass for an empty file.
  EXPECT_THROW(rowsFromFile("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(64, '\0')), std::exception);
}

TEST(CustomerImportReading, TierSharesUseTheTotalCustomers) {
  struct Case {
    std::int64_t count, total;
    double fill;
    const char* text;
  };
  // A total of zero gives 0 and a bare 0% instead of a division by zero, and a count above the
  // total is not capped: 70 of 60 gives 116.7%. The text is rounded to one decimal, so 5 of 60,
  // about 8.33, shows as 8.3%.
  for (const auto& c : std::vector<Case>{{30, 60, 0.5, "50.0%"}, {15, 60, 0.25, "25.0%"}, {5, 60, 5.0 / 60, "8.3%"}, {4, 0, 0, "0%"},
                                         {70, 60, 70.0 / 60, "116.7%"}}) {
    const TierShare share = tierShare(c.count, c.total);
    EXPECT_DOUBLE_EQ(share.fill, c.fill) << c.count << "/" << c.total;
    EXPECT_EQ(share.text, c.text) << c.count << "/" << c.total;
  }
}

TEST(CustomerExportWorkbook, HoldsOneSheetOfTheCustomersWithFormulaLikeTextAsLiteralText) {
  // Name, e-mail, phone and tier begin with =, +, - and @, the characters that can make a
  // spreadsheet take text for a formula.
  CustomerListItem ann{.id = 1, .fullName = "=HYPERLINK(\"http://x\")", .email = "+ann@example.com", .phone = "-0999",
                       .customerType = CustomerType::senior, .totalSpent = 1250.5, .loyaltyPoints = 40, .loyaltyTier = "@Gold",
                       .isActive = true, .lastPurchaseDate = parseIsoTimestamp("2026-03-14T09:30:05Z"),
                       .createdAt = *parseIsoTimestamp("2025-01-02T03:04:05.678Z")};
  CustomerListItem bo{.id = 2, .fullName = "Bo Ng", .customerType = CustomerType::regular, .isActive = false,
                      .createdAt = *parseIsoTimestamp("2025-01-02T00:00:00Z")};
  const std::string bytes = encodeCustomersWorkbook({ann, bo}, "USD");
  const docs::Workbook book = decodeSpreadsheet(bytes);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name(), "Customers");
  const Rows rows = importSheetTexts(book.sheets[0]);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Name", "Email", "Phone", "Type", "Status", "Total Spent (USD)", "Loyalty Points", "Loyalty Tier",
                                               "Last Purchase", "Created"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"=HYPERLINK(\"http://x\")", "+ann@example.com", "-0999", "Senior Citizen", "Active", "1250.5",
                                               "40", "@Gold", "2026-03-14T09:30:05.000Z", "2025-01-02T03:04:05.678Z"}));
  EXPECT_EQ(rows[2][4], "Inactive");
  EXPECT_EQ(rows[2][8], "");
  const docs::SheetRow& first = book.sheets[0].rows()[1];
  EXPECT_EQ(first.filled()[0].type(), docs::CellType::text);  // not a formula
  EXPECT_EQ(first.filled()[5].type(), docs::CellType::decimal);
  // The formula-like texts carry the literal-text mark.
  const std::string styles = docs::ZipReader(bytes).read("xl/styles.xml");
  // This finds the mark somewhere in the styles part; it does not check which cells use that
  // style.
  EXPECT_NE(styles.find("quotePrefix=\"1\""), std::string::npos);

  EXPECT_EQ(customerExportQuestion(1), "Export 1 customer record to Excel.");
  EXPECT_EQ(customerExportQuestion(2), "Export 2 customer records to Excel.");
  std::tm at{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026; single-digit parts
  // are padded to two digits in the name.
  at.tm_year = 126, at.tm_mon = 2, at.tm_mday = 14, at.tm_hour = 9, at.tm_min = 30, at.tm_sec = 5;
  EXPECT_EQ(customersExportFileName(at), "customers_20260314093005.xlsx");
}

}  // namespace

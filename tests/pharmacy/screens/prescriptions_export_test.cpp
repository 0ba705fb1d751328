// The prescription claims report: its rows (one per medicine line, one for a prescription without lines),
// the CSV text with its quoting and guarded formula text, the spreadsheet read back, the PDF's insurer
// groups and page footers, and the file name.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "docs/xlsx_reader.hpp"
#include "screens/verticals/pharmacy/screens/prescriptions_export.hpp"
#include "support/pdf_text.hpp"

namespace {

using json = nlohmann::json;
using namespace pharmacy;
using Rows = std::vector<std::vector<std::string>>;

// The column order of the report. The tests below address cells by position in this list: 9 is the
// medicine, 13 the line total, 16 what the patient paid and 21 the outstanding amount. Inserting a
// column shifts all of these.
const std::vector<std::string> kTitles{"Reference", "Issued On", "Patient", "Customer ID", "Member Number", "Insurer",
                                       "Prescriber", "Status", "Billing", "Medicine", "Quantity", "Unit", "Diagnosis",
                                       "Line Total", "Insurer Covered", "Patient Payable", "Patient Paid", "Claim Number",
                                       "Claim Status", "Claimed", "Paid", "Outstanding"};

// One medicine line whose total is split 80 to 20: 50 gives 40 covered and 10 payable. The id also
// serves as the drug id, and an empty brand leaves just the drug name to show.
json line(int id, const std::string& drug, const std::string& brand, double total, const std::string& diagnosis) {
  return {{"id", id},           {"drug", id},          {"drug_name", drug},
          {"brand_name", brand}, {"quantity_prescribed", 2}, {"unit", "tab"},
          {"diagnosis_code", diagnosis}, {"line_total", total}, {"insurer_covered_total", total * 0.8},
          {"patient_payable_total", total * 0.2}};
}

// Three lines of 50, 30 and 20 make 100, of which 80 is covered and claimed; 30 of the claim is
// paid and 50 outstanding. There is no reference number, so the report has to fall back to "Rx 7".
RxPrescription insured() {
  return RxPrescription::fromJson(
      {{"id", 7}, {"customer_id", 31}, {"patient_name", "Grace Phiri"}, {"member_number", "M-77"}, {"insurer", 4},
       {"insurer_name", "MASM"}, {"prescriber_name", "Dr Banda"}, {"issued_on", "2026-12-01T10:00:00"}, {"status", "partial"},
       {"billing_status", "claim_submitted"}, {"patient_paid_amount", 12.5}, {"insurer_covered_amount", 80},
       {"items", json::array({line(1, "Amoxicillin", "Amoxil", 50, "J02"), line(2, "Paracetamol", "", 30, "R50"),
                              line(3, "Zinc", "", 20, "J02")})},
       {"claims", json::array({{{"id", 9}, {"claim_number", "CLM-9"}, {"status", "submitted"}, {"amount_claimed", 80},
                                {"amount_paid", 30}, {"outstanding_amount", 50}}})}});
}

// The awkward case: no insurer, no lines and no claim, a reference that looks like a formula, a
// name with a comma and quotes, and a negative cover.
RxPrescription walkIn() {
  return RxPrescription::fromJson({{"id", 8}, {"reference_number", "=HYPERLINK(\"x\")"}, {"patient_name", "Phiri, \"Jo\""},
                                   {"issued_on", "2026-12-02T09:00:00"}, {"status", "pending"}, {"billing_status", "unbilled"},
                                   {"total_amount", 15}, {"insurer_covered_amount", -3}, {"patient_payable_amount", 15}});
}

TEST(PrescriptionExport, RowsRepeatThePrescriptionPerLineAndStandAloneWithoutLines) {
  const Rows rows = prescriptionRows({insured(), walkIn()});
  // The title row, three rows for the insured prescription and one for the walk-in.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], kTitles);
  // The issue time is cut to its date, the brand stands before the drug name in brackets, and
  // amounts and quantities have two decimals.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Rx 7", "2026-12-01", "Grace Phiri", "31", "M-77", "MASM", "Dr Banda",
                                               "Partially Dispensed", "Claim Submitted", "Amoxil (Amoxicillin)", "2.00", "tab",
                                               "J02", "50.00", "40.00", "10.00", "12.50", "CLM-9", "Submitted to Insurer",
                                               "80.00", "30.00", "50.00"}));
  // Columns 0 to 8 and 16 to 21 belong to the prescription and repeat on each of its lines. Adding
  // up such a column counts it once per line: the 12.50 paid would become 37.50.
  for (int at : {2, 3}) {
    EXPECT_EQ(std::vector<std::string>(rows[at].begin(), rows[at].begin() + 9), std::vector<std::string>(rows[1].begin(), rows[1].begin() + 9));
    EXPECT_EQ(std::vector<std::string>(rows[at].begin() + 16, rows[at].end()), std::vector<std::string>(rows[1].begin() + 16, rows[1].end()))
        << "the patient's payment and the claim on every row";
  }
  EXPECT_EQ(rows[3][9], "Zinc");
  // Without lines the three totals come from the prescription itself. A missing claim leaves its
  // number and status blank, but its amounts are written as 0.00.
  EXPECT_EQ(rows[4], (std::vector<std::string>{"=HYPERLINK(\"x\")", "2026-12-02", "Phiri, \"Jo\"", "", "", "", "", "Pending",
                                               "Unbilled", "", "", "", "", "15.00", "-3.00", "15.00", "0.00", "", "", "0.00",
                                               "0.00", "0.00"}));
}

TEST(PrescriptionExport, AmountsAreRoundedHalfAwayFromZero) {
  // Both amounts can be held exactly in binary, so they are true halves. Rounding half to even
  // would give 100.12 and 0.12.
  const RxPrescription paid = RxPrescription::fromJson({{"id", 9}, {"issued_on", "2026-12-02T09:00:00"}, {"status", "pending"},
                                                        {"total_amount", 100.125}, {"patient_paid_amount", 0.125}});
  const Rows rows = prescriptionRows({paid});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][13], "100.13");
  EXPECT_EQ(rows[1][16], "0.13");
}

TEST(PrescriptionExport, CsvQuotesWhatNeedsItAndWritesFormulaTextAsText) {
  const std::string csv = prescriptionsToCsv({walkIn()});
  ASSERT_FALSE(csv.empty());
  EXPECT_NE(csv.back(), '\n') << "no line feed after the last row";
  const std::string body = csv.substr(csv.find('\n') + 1);
  // The apostrophe goes in front of a value that starts with "=" and also in front of -3.00. It
  // stands inside the quotes, so guarding comes before quoting. Quotes within a value are doubled,
  // and only values with a quote or comma are wrapped.
  EXPECT_EQ(body,
            "\"'=HYPERLINK(\"\"x\"\")\",2026-12-02,\"Phiri, \"\"Jo\"\"\",,,,,Pending,Unbilled,,,,,15.00,'-3.00,15.00,0.00,,,0.00,0.00,"
            "0.00");
  EXPECT_EQ(csv.substr(0, csv.find('\n')).substr(0, 30), "Reference,Issued On,Patient,Cu");
}

TEST(PrescriptionExport, TheSpreadsheetHoldsTheRowsAsText) {
  const std::string bytes = prescriptionsToExcel({insured(), walkIn()});
  // Reading the bytes back checks the content of the file without depending on how it is packed.
  const docs::Workbook book = docs::readXlsx(bytes);
  ASSERT_EQ(book.sheets.size(), 1u);
  const docs::Sheet& sheet = book.sheets[0];
  EXPECT_EQ(sheet.name(), "Prescriptions");
  ASSERT_EQ(sheet.rows().size(), 5u);
  EXPECT_EQ(sheet.cell(0, 0).text(), "Reference");
  EXPECT_EQ(sheet.cell(0, 21).text(), "Outstanding");
  EXPECT_EQ(sheet.cell(1, 13).text(), "50.00") << "numbers are text cells";
  // Unlike in the CSV there is no apostrophe: a text cell is not evaluated, so the value can stay
  // as it is.
  EXPECT_EQ(sheet.cell(4, 0).text(), "=HYPERLINK(\"x\")") << "kept as literal text, not a formula";
}

TEST(PrescriptionExport, ThePdfGroupsByInsurerNameAndNumbersItsPages) {
  PriceFormatter::configure();
  RxPrescription spaced = insured();
  spaced.insurerName = " MASM ";
  std::vector<RxPrescription> list{insured(), spaced, walkIn()};
  // Forty more prescriptions push the report past one page, without which the footer checks would
  // say little. With the three above they make the 43 expected below.
  for (int i = 0; i < 40; ++i) list.push_back(insured());
  int pages = 0;
  const std::string text = testsupport::pdfText(prescriptionsToPdf(list), &pages, " ");
  ASSERT_GT(pages, 1);
  EXPECT_NE(text.find("Page 1 of " + std::to_string(pages)), std::string::npos);
  EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)), std::string::npos);
  EXPECT_NE(text.find("Prescription Claims Report"), std::string::npos);
  EXPECT_NE(text.find("43 prescriptions"), std::string::npos);
  EXPECT_NE(text.find("Patient pay"), std::string::npos) << "a blank insurer groups under Patient pay";
  EXPECT_NE(text.find("No medicine lines"), std::string::npos);
  // The walk-in's negative cover adds nothing to the outstanding tile: 42 claims of 50 outstanding.
  EXPECT_NE(text.find(PriceFormatter::format(42 * 50.0)), std::string::npos);
  EXPECT_NE(text.find(PriceFormatter::format(-3)), std::string::npos) << "but its group's outstanding cell shows it";
}

TEST(PrescriptionExport, FileNamesCarryTheLocalTimeWithoutSeparators) {
  using namespace std::chrono;
  // An instant at 10:15:02.123 UTC. The hour in the name depends on the machine's time zone, so
  // only the date, the milliseconds and the length are checked. The date stays the 30th in zones
  // from UTC-10 to UTC+13.
  const Timestamp at = Timestamp{sys_days{year(2026) / 12 / 30}.time_since_epoch() + hours(10) + minutes(15) + seconds(2) +
                                 milliseconds(123)};
  const std::string name = prescriptionExportFileName(at, PrescriptionExportFormat::pdf);
  EXPECT_TRUE(name.starts_with("prescription-claims-2026-12-30-")) << name;
  EXPECT_TRUE(name.ends_with("123.pdf")) << name;
  EXPECT_EQ(name.find(':'), std::string::npos);
  EXPECT_EQ(name.size(), std::string("prescription-claims-2026-12-30-101502123.pdf").size()) << name;
  // Microseconds are added only when there are any: 123 ms and 7 µs give "123007", padded to three
  // digits each, where the name above ends in "123".
  EXPECT_TRUE(prescriptionExportFileName(at + microseconds(7), PrescriptionExportFormat::csv).ends_with("123007.csv"));
  // The second J02 is dropped, the order of the lines is kept, and the summary stops after three
  // different codes, so E11 does not appear.
  EXPECT_EQ(prescriptionDiagnosisSummary(RxPrescription::fromJson(
                {{"items", json::array({line(1, "A", "", 1, "J02"), line(2, "B", "", 1, "J02"), line(3, "C", "", 1, "R50"),
                                        line(4, "D", "", 1, "K21"), line(5, "E", "", 1, "E11")})}})),
            "J02, R50, K21");
}

}  // namespace

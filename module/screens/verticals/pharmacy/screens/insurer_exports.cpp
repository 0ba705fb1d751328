/*
 * Builds the rows of the price template and of the claims export as plain text, encodes them, and
 * hands the bytes to the save helper. Row building is kept apart from encoding, so one set of
 * claim rows serves both CSV and workbook. claimExportRows writes whatever claims it is given, so
 * the unpaid ones have to be picked out with unpaidClaimsOf beforehand. The template's titles are
 * read back by the price import, which ties the two files together.
 */
#include "screens/verticals/pharmacy/screens/insurer_exports.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/csv.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/verticals/pharmacy/screens/insurer_price_import.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescriptions_export.hpp"

namespace pharmacy {

bool isUnpaidClaim(const InsuranceClaim& claim) {
  // All three tests must agree: a claim with 50.00 outstanding is still left out once it is
  // flagged fully paid or has the status paid.
  return !claim.isFullyPaid && claim.status != ClaimStatus::paid && claim.outstandingAmount > 0;
}

std::vector<InsuranceClaim> unpaidClaimsOf(const std::vector<InsuranceClaim>& claims) {
  std::vector<InsuranceClaim> unpaid;
  for (const InsuranceClaim& claim : claims) {
    if (isUnpaidClaim(claim)) unpaid.push_back(claim);
  }
  return unpaid;
}

std::string safeInsurerFileName(std::string_view name) {
  // normalizeDrugName leaves words parted by single spaces and none at the ends, so swapping
  // spaces for dashes is enough: "Health & Care Plan" becomes "health-care-plan".
  std::string safe = normalizeDrugName(name);
  std::ranges::replace(safe, ' ', '-');
  return safe.empty() ? std::string("insurer") : safe;
}

std::string insurerExportFileName(std::string_view base, std::string_view extension, Timestamp now) {
  // Only the extension is lowered. `base` goes in as it stands, so an insurer's name has to pass
  // through safeInsurerFileName first.
  return std::string(base) + "-" + exportFileStamp(now) + "." + lowerText(extension);
}

namespace {

std::string insurerAmount(double value) { return twoDecimalText(value); }

// Every cell a text cell, the first row at the top.
std::string insurerTextWorkbook(const std::string& sheetName, const std::vector<std::vector<std::string>>& rows,
                                const std::string& failure) {
  try {
    docs::XlsxWriter book(docs::XlsxOptions{.guardFormulaText = true});
    docs::XlsxSheet& sheet = book.addSheet(sheetName);
    for (const auto& row : rows) {
      std::vector<docs::XlsxCell> cells(row.begin(), row.end());
      sheet.appendRow(cells);
    }
    return book.finish();
  } catch (const std::exception&) {
    // The cause is dropped and the caller's wording thrown instead, whether adding the sheet,
    // adding a row or finishing the book failed.
    throw std::runtime_error(failure);
  }
}

}  // namespace

std::vector<std::vector<std::string>> priceTemplateRows(const Insurer& insurer, const std::vector<DrugProfile>& medicines,
                                                        const std::string& today) {
  // The import finds its columns by these titles, reduced to letters and digits: "Agreed Price" is
  // looked up as "agreedprice". A renamed title must still reduce to a key that
  // buildPriceImportPreview asks for.
  std::vector<std::vector<std::string>> rows{{"Medicine", "Generic Name", "Brand Name", "Strength", "Unit", "Agreed Price",
                                              "Coverage Percent", "Copay Fixed", "Copay Percent", "Effective From", "Notes"}};
  const std::string cover = insurerAmount(insurer.defaultCoveragePercent);
  for (const DrugProfile& medicine : medicines) {
    const std::string title = medicine.brandName.empty() ? medicine.genericName
                                                         : medicine.brandName + " (" + medicine.genericName + ")";
    // The price cell starts empty, and the import refuses a row without a price, so medicines left
    // unfilled create no agreement. The cells must keep the order of the eleven titles.
    rows.push_back({title, medicine.genericName, medicine.brandName, medicine.strength, medicine.dispensingUomName, "", cover,
                    "", "", today, ""});
  }
  return rows;
}

std::string priceTemplateWorkbook(const std::vector<std::vector<std::string>>& rows) {
  return insurerTextWorkbook("Drug Price Template", rows, "Could not encode price template");
}

std::vector<std::vector<std::string>> claimExportRows(const std::vector<InsuranceClaim>& claims) {
  std::vector<std::vector<std::string>> rows{{"Claim Number", "Insurer Claim Number", "Prescription Reference", "Prescription ID",
                                              "Patient", "Insurer", "Status", "Submitted On", "Expected Payment",
                                              "Amount Claimed", "Amount Approved", "Amount Paid", "Outstanding",
                                              "Patient Responsibility", "Submitted Via", "Payment Reference", "Notes"}};
  for (const InsuranceClaim& claim : claims) {
    // The cells follow the seventeen titles one for one. An absent payment date or approved amount
    // gives an empty cell, which keeps "no amount" apart from an approved 0.00.
    rows.push_back({claim.claimNumber, claim.insurerClaimNumber, claim.prescriptionReference, std::to_string(claim.prescription),
                    claim.patientName, claim.insurerName, std::string(claim.status.label()), dateKey(claim.submissionDate),
                    claim.expectedPaymentDate ? dateKey(*claim.expectedPaymentDate) : std::string(),
                    insurerAmount(claim.amountClaimed),
                    claim.amountApproved ? insurerAmount(*claim.amountApproved) : std::string(), insurerAmount(claim.amountPaid),
                    insurerAmount(claim.outstandingAmount), insurerAmount(claim.patientResponsibility), claim.submittedVia,
                    claim.paymentReference, claim.notes});
  }
  return rows;
}

std::string claimRowsToCsv(const std::vector<std::vector<std::string>>& rows) {
  const docs::CsvWriteOptions options{.lineEnd = "\n", .guardFormulaText = true};
  std::string text = docs::writeCsv(rows, options);
  // Takes off at most one line feed, the one that closes the last row.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string claimRowsToExcel(const std::vector<std::vector<std::string>>& rows) {
  return insurerTextWorkbook("Unpaid Claims", rows, "Could not encode claims export");
}

// The strings are taken by value so that they live in the coroutine while it is suspended. An
// extension other than csv, in either case, goes to the Excel saver.
async::Task<std::optional<std::string>> saveInsurerFile(std::string base, std::string extension, std::string bytes) {
  const std::string name = insurerExportFileName(base, extension, currentTimestamp());
  if (lowerText(extension) == "csv") co_return co_await FileSaveHelper::saveCsv(std::move(bytes), name, "Save CSV export");
  co_return co_await FileSaveHelper::saveExcel(std::move(bytes), name, "Save Excel file");
}

}  // namespace pharmacy

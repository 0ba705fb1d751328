#pragma once
// The two files the insurer details page writes for one insurer: the price template (a workbook listing
// the medicines, for the agreed prices to be filled in and imported again) and the insurer's unpaid
// claims as CSV or a workbook. Text cells a spreadsheet would run as a formula are written as text; file
// names carry the insurer's name made safe and a time stamp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/pharmacy/pharmacy.hpp"

namespace pharmacy {

enum class ClaimExportFormat { csv, excel };

// Not fully paid, not of the status paid, and something outstanding.
bool isUnpaidClaim(const InsuranceClaim& claim);
std::vector<InsuranceClaim> unpaidClaimsOf(const std::vector<InsuranceClaim>& claims);

// Lower case, each run outside a-z and 0-9 one "-", no dash at either end; "insurer" when nothing is left.
std::string safeInsurerFileName(std::string_view name);
// "<base>-<time stamp>.<extension>", the extension in lower case.
std::string insurerExportFileName(std::string_view base, std::string_view extension, Timestamp now);

// The titles, then a row per medicine in the order given; `today` is year-month-day.
std::vector<std::vector<std::string>> priceTemplateRows(const Insurer& insurer, const std::vector<DrugProfile>& medicines,
                                                        const std::string& today);
// One sheet, "Drug Price Template", every cell text. Fails with "Could not encode price template".
std::string priceTemplateWorkbook(const std::vector<std::vector<std::string>>& rows);

// The titles, then a row per claim in the order given; amounts with two decimals.
std::vector<std::vector<std::string>> claimExportRows(const std::vector<InsuranceClaim>& claims);
// Cells joined by ",", rows by a line feed, none after the last; UTF-8 without a byte order mark.
std::string claimRowsToCsv(const std::vector<std::vector<std::string>>& rows);
// One sheet, "Unpaid Claims", every cell text. Fails with "Could not encode claims export".
std::string claimRowsToExcel(const std::vector<std::vector<std::string>>& rows);

// Asks where to save `bytes` as "<base>-<time stamp>.<extension>" (csv or xlsx); the saved path, or none
// when the user cancelled.
async::Task<std::optional<std::string>> saveInsurerFile(std::string base, std::string extension, std::string bytes);

}  // namespace pharmacy

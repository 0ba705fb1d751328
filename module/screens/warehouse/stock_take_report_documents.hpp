#pragma once
// The documents of finished counts, and the readers through which they and the report screens take values
// out of the server's report answers, so that a figure reads the same on screen and on paper: the report of
// one stock take as a PDF (the lines with a difference, or every line) and as a workbook, and the variance
// report over a period as a PDF. The builders work on the answers as the server sent them, need no network
// and return the document's bytes; they may run on a worker thread.

#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

// The maps of the list under `key` (other elements skipped); none when it is missing or no list.
std::vector<nlohmann::json> reportRows(const nlohmann::json& answer, const char* key);
// The lines of the answer; with `differencesOnly`, only those of kind "short" or "over".
std::vector<nlohmann::json> reportLines(const nlohmann::json& answer, bool differencesOnly = false);
// The answer's `summary`, an empty map when it has none.
nlohmann::json reportSummary(const nlohmann::json& answer);
// A value's text as received: a number in its own text form, "" for none.
std::string reportText(const nlohmann::json& value);
// The value of `key` in a map, null when missing.
const nlohmann::json& reportField(const nlohmann::json& map, const char* key);
// The value's text without its ","s as a decimal number; 0 when missing or no number.
double reportNumber(const nlohmann::json& value);
// The number as money in the configured format.
std::string reportMoney(const nlohmann::json& value);
// "-3", "+3", "0"; with `money` the formatted amount with its sign. Without `money` a missing value is "-".
std::string reportSigned(const nlohmann::json& value, bool money = false);
// An ISO time stamp in local time, "5 Mar 2026, 14:07" (or "5 Mar 2026" without `time`); "-" when missing
// or no time.
std::string reportDay(const nlohmann::json& value, bool time = true);
// The line's name, with " (variant)" when it has one.
std::string reportProduct(const nlohmann::json& line);
// The value's text, "-" when empty.
std::string reportOrDash(const nlohmann::json& value);
// A count of the answer as a whole number: a number cut to an integer, 0 otherwise.
long long reportCount(const nlohmann::json& value);
// Typographic quotes and dashes as plain ones, for the PDFs' fonts.
std::string reportPrintable(std::string text);

// `printedAt` is the moment printed in every footer (now when none).
std::string buildStockTakeReportPdf(const nlohmann::json& report, const std::string& businessName, bool differencesOnly = true,
                                    std::optional<Timestamp> printedAt = std::nullopt);
std::string buildStockTakeReportExcel(const nlohmann::json& report);
std::string buildVarianceReportPdf(const nlohmann::json& variances, const std::string& businessName, const std::string& subtitle,
                                   std::optional<Timestamp> printedAt = std::nullopt);

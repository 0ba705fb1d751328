/*
 * Formats receipt values as text and sums a receipt's tax per tax code. Tax lines are keyed by
 * receiptItemTaxCode and gathered into buckets, while money takes either a fixed legal form or the
 * business's currency format, depending on the kind of receipt. fmtPdfDate prefers the time stamp
 * as written, whereas the legal date and time are converted to the machine's local zone.
 */
#include "data/models/receipts/receipt_formats.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"

namespace {

// The order of the list is the priority; an entry without usable text is passed over for the next
// one.
std::string firstPresent(std::initializer_list<const std::optional<std::string>*> texts) {
  for (const auto* text : texts) {
    if (auto value = presentText(*text)) return *value;
  }
  return {};
}

std::optional<std::tm> localFields(const Receipt& receipt) {
  if (!receipt.date) return std::nullopt;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(*receipt.date));
  std::tm fields{};
  // localtime_r fills the caller's struct instead of a shared static buffer, so calls on several
  // threads don't overwrite each other.
  if (localtime_r(&seconds, &fields) == nullptr) return std::nullopt;
  return fields;
}

}  // namespace

std::string receiptItemTaxCode(const ReceiptItem& item) { return firstPresent({&item.taxExternalRateId, &item.taxCode}); }

std::string receiptRateText(double rate) {
  if (rate == std::trunc(rate)) return fmt::format("{:.0f}%", rate);
  return fmt::format("{:.2f}%", roundHalfAwayFromZero(rate, 2));
}

std::vector<ReceiptTaxBucket> receiptTaxBreakdown(const Receipt& receipt) {
  std::vector<ReceiptTaxBucket> buckets;
  for (const auto& item : receipt.items) {
    const double tax = item.tax.value_or(0);
    // Written as a negation so that NaN is skipped along with zero and negative tax.
    if (!(tax > 0)) continue;
    std::string key = receiptItemTaxCode(item);
    if (key.empty()) key = "TAX";
    auto bucket = std::find_if(buckets.begin(), buckets.end(), [&](const auto& b) { return b.code == key; });
    const double taxable = item.taxableAmount.value_or(item.total);
    // Later lines with the same code add only their amounts: the bucket keeps the rate and label
    // of its first line, even where theirs differ.
    if (bucket != buckets.end()) {
      bucket->taxableAmount += taxable;
      bucket->taxAmount += tax;
      continue;
    }
    const double rate = item.taxRate.value_or(0);
    std::string label = presentText(item.taxName).value_or(key);
    // The label is read on a customer's receipt, in the business's decimals; the fiscal lines keep the
    // fixed form of `receiptRateText`.
    if (rate > 0)
      label += " " + (rate == std::trunc(rate) ? receiptRateText(rate)
                                               : PriceFormatter::formatWithoutSymbol(roundHalfAwayFromZero(rate, 2), 2) + "%");
    buckets.push_back({key, rate, label, taxable, tax});
  }
  // Stable, so buckets whose labels differ only in case stay in the order the receipt's lines
  // introduced them.
  std::stable_sort(buckets.begin(), buckets.end(),
                   [](const auto& a, const auto& b) { return lowerText(a.label) < lowerText(b.label); });
  return buckets;
}

std::string fmtLegalMoney(double amount) {
  if (amount == 0) return "0.00";
  const double rounded = roundHalfAwayFromZero(std::fabs(amount), 2);
  return fmt::format("{}{:.2f}", amount < 0 ? "-" : "", rounded);
}

std::string receiptMoney(const Receipt& receipt, double amount) {
  return receipt.isMraEisReceipt() ? fmtLegalMoney(amount) : PriceFormatter::format(amount);
}

std::string fmtPdfDate(const Receipt& receipt) {
  // The wall-clock fields as written: "YYYY-MM-DDTHH:MM..." or "YYYY-MM-DD HH:MM...".
  const std::string& written = receipt.dateWritten;
  // The length check guards the indexes and substr calls. "2024-05-01T14:30:00+02:00" gives
  // "2024-05-01 14:30": seconds and offset are cut off and no zone is applied.
  if (written.size() >= 16 && (written[10] == 'T' || written[10] == 't' || written[10] == ' ') && written[13] == ':') {
    return written.substr(0, 10) + " " + written.substr(11, 5);
  }
  // Ten characters are taken as a bare date, which gets midnight as its time.
  if (written.size() == 10) return written + " 00:00";
  if (!receipt.date) return "";
  // Splits the time point without a zone conversion, unlike the legal formats. floor rounds down
  // even before 1970, so the time of day never comes out negative.
  const auto days = std::chrono::floor<std::chrono::days>(*receipt.date);
  const std::chrono::year_month_day ymd{days};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::minutes>(*receipt.date - days)};
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                     time.minutes().count());
}

std::string fmtLegalDate(const Receipt& receipt) {
  auto fields = localFields(receipt);
  if (!fields) return "";
  // tm counts months from 0 and years from 1900, so tm_mon 4 and tm_year 124 print as 05 and 2024.
  return fmt::format("{:02d}-{:02d}-{:04d}", fields->tm_mday, fields->tm_mon + 1, fields->tm_year + 1900);
}

std::string fmtLegalTime(const Receipt& receipt) {
  auto fields = localFields(receipt);
  if (!fields) return "";
  return fmt::format("{:02d}:{:02d}:{:02d}", fields->tm_hour, fields->tm_min, fields->tm_sec);
}

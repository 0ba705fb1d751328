#pragma once
// What the PDF and the ESC/POS receipt share: the tax analysis by tax code, the money and date formats
// and a line's tax code.

#include <string>
#include <vector>

#include "data/models/receipts/receipt.hpp"

struct ReceiptTaxBucket {
  std::string code;
  double rate = 0;  // percent
  std::string label;
  double taxableAmount = 0;
  double taxAmount = 0;
};

// The taxed lines grouped by external rate id, else tax code, else "TAX"; sorted by label ignoring case.
std::vector<ReceiptTaxBucket> receiptTaxBreakdown(const Receipt& receipt);
// "16%" for a whole rate, "16.50%" otherwise.
std::string receiptRateText(double rate);
// The external rate id, else the tax code, trimmed; empty when neither.
std::string receiptItemTaxCode(const ReceiptItem& item);
// 2 decimals, no currency and no separators; "-" in front of a negative amount, exactly 0 as "0.00".
std::string fmtLegalMoney(double amount);
// The legal format on a fiscal receipt, else the business's currency format.
std::string receiptMoney(const Receipt& receipt, double amount);
// "YYYY-MM-DD HH:MM" of the time stamp's wall-clock fields as the order wrote them.
std::string fmtPdfDate(const Receipt& receipt);
// Local time: "DD-MM-YYYY" and "HH:MM:SS".
std::string fmtLegalDate(const Receipt& receipt);
std::string fmtLegalTime(const Receipt& receipt);

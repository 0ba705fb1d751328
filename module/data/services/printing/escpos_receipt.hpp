#pragma once
// A receipt as an ESC/POS command stream for a network receipt printer: fixed-width text columns of 32,
// 48 or 64 characters (58, 80, 112 mm rolls), QR and CODE128 symbols, one cut at the end. Text outside
// the commands is printable ASCII only.

#include <string>
#include <string_view>
#include <vector>

#include "data/models/receipts/receipt.hpp"
#include "data/services/printing/printer_config.hpp"

namespace escpos {

// Characters per line on the roll: 32, 48 or 64.
int lineWidth(PaperSize paperSize);
// Printable ASCII kept; white space and characters outside ASCII as a blank (a UTF-8 character as one
// blank), other control bytes and DEL as "?"; trailing blanks removed.
std::string sanitize(std::string_view text);
std::string rule(int width);
// The left text cut and padded so that the right text ends at the last column; a right text of at
// least width − 4 characters stands alone.
std::string twoColumns(std::string_view left, std::string_view right, int width);
// Greedy word wrap; a word longer than the line is cut into pieces of the line width.
std::vector<std::string> wrap(std::string_view text, int width);

// The whole stream of one copy, from the initialisation to the cut.
std::string buildReceiptBytes(const Receipt& receipt, const PrinterConfig& config);

}  // namespace escpos

#pragma once
// QR codes and linear barcodes as plain geometry: a square matrix of dark and light modules, or a row of
// bars and gaps measured in modules. The canvas, the PDF builder and the receipt printer layout each draw
// them in their own units.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace docs {

enum class ErrorCorrection { low, medium, quartile, high };  // QR levels L, M, Q, H

class QrMatrix {
 public:
  // Encodes the bytes of `text` at the given level; fails when the text does not fit in a QR code.
  static QrMatrix encode(std::string_view text, ErrorCorrection level = ErrorCorrection::medium);

  int size() const { return size_; }        // modules per side, without a quiet zone
  int version() const { return version_; }  // 1 … 40
  bool dark(int x, int y) const { return modules_[static_cast<size_t>(y) * size_ + x] != 0; }

 private:
  int size_ = 0;
  int version_ = 0;
  std::vector<uint8_t> modules_;
};

enum class Symbology { code128, ean13 };

// A linear barcode: `widths` alternate bar, gap, bar, … and start with a bar, each a whole number of
// modules; `totalModules` is their sum. `text` is the human-readable line (for EAN-13, all 13 digits).
struct BarPattern {
  std::vector<int> widths;
  int totalModules = 0;
  std::string text;
  // EAN-13 guard bars (start, centre, end) run longer than the others: the indexes into `widths`.
  std::vector<int> guardBars;
};

// Code 128 with automatic code sets; fails on empty data or data Code 128 cannot carry.
BarPattern encodeCode128(std::string_view data);
// EAN-13 from 12 digits (the check digit is added) or 13 (the check digit must be right).
BarPattern encodeEan13(std::string_view digits);
BarPattern encodeBarcode(Symbology symbology, std::string_view data);

}  // namespace docs

/*
 * Walks an ESC/POS byte stream once, gathering text lines, QR payloads and barcodes into a current
 * copy until a cut files it in the document and starts an empty one. A command it doesn't
 * recognise ends the walk with an error, keeping the copies already cut.
 */
#include "printing/escpos_decoder.hpp"

#include <utility>

#include <fmt/format.h>

namespace testprinting {

EscPosDocument decodeEscPos(std::string_view bytes) {
  EscPosDocument document;
  EscPosCopy copy;
  std::string line;
  bool pending = false;  // something of the current copy was seen
  std::size_t i = 0;
  // Reads 0 past the end, so a truncated command can be examined without a bounds check at each
  // byte.
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(k < bytes.size() ? bytes[k] : 0); };
  // The message takes the offset before i jumps to the end, which stops the loop.
  auto fail = [&](const char* what) {
    document.error = fmt::format("{} at byte {}", what, i);
    i = bytes.size();
  };
  while (i < bytes.size()) {
    const unsigned char b = at(i);
    pending = true;
    if (b == 0x0a) {
      copy.lines.push_back(std::exchange(line, {}));
      ++i;
    } else if (b == 0x1b) {
      const unsigned char c = at(i + 1);
      if (c == 0x40) {
        i += 2;
      } else if ((c == 0x61 || c == 0x45) && at(i + 2) <= 2) {
        i += 3;
      } else {
        fail("unknown ESC command");
      }
    } else if (b == 0x1d) {
      const unsigned char c = at(i + 1);
      if (c == 0x28 && at(i + 2) == 0x6b) {
        const std::size_t length = at(i + 3) + 256u * at(i + 4);
        if (i + 5 + length > bytes.size() || at(i + 5) != 0x31) {
          fail("broken QR command");
          continue;
        }
        // The length counts the three bytes 0x31 0x50 0x30 ahead of the data, so 13 leaves a
        // payload of 10.
        if (at(i + 6) == 0x50 && at(i + 7) == 0x30) copy.qrCodes.emplace_back(bytes.substr(i + 8, length - 3));
        i += 5 + length;
      } else if (c == 0x68 || c == 0x48) {
        i += 3;
      } else if (c == 0x77) {
        copy.barcodeModuleWidths.push_back(at(i + 2));
        i += 3;
      } else if (c == 0x6b && at(i + 2) == 0x49) {
        const std::size_t length = at(i + 3);
        if (length < 2 || bytes.substr(i + 4, 2) != "{B" || i + 4 + length > bytes.size()) {
          fail("broken CODE128 command");
          continue;
        }
        // Here the length includes the {B prefix: 8 gives 6 characters.
        copy.barcodes.emplace_back(bytes.substr(i + 6, length - 2));
        i += 4 + length;
      } else if (c == 0x56 && at(i + 2) == 0x41) {
        i += 4;
        ++document.cuts;
        if (!line.empty()) copy.lines.push_back(std::exchange(line, {}));
        document.copies.push_back(std::exchange(copy, {}));
        pending = false;
      } else {
        fail("unknown GS command");
      }
    } else {
      if (b < 0x20 || b > 0x7e) document.onlyPrintableText = false;
      line += static_cast<char>(b);
      ++i;
    }
  }
  // Only a cut clears pending, so a walk ended by an error gets here too.
  if (pending) document.unterminated = line;
  return document;
}

}  // namespace testprinting

#pragma once
// Reads an ESC/POS stream back for tests: the text lines as printed, the symbols' data, the cuts, and
// whether anything outside the known commands is not printable ASCII. Unknown commands are an error.

#include <string>
#include <string_view>
#include <vector>

namespace testprinting {

struct EscPosCopy {
  std::vector<std::string> lines;  // text between line feeds, commands removed
  std::vector<std::string> qrCodes;
  std::vector<std::string> barcodes;
  std::vector<int> barcodeModuleWidths;
};

struct EscPosDocument {
  std::vector<EscPosCopy> copies;  // one per cut; a trailing part without a cut is `unterminated`
  int cuts = 0;
  bool onlyPrintableText = true;
  std::string unterminated;
  std::string error;  // the first byte sequence that is no known command
};

EscPosDocument decodeEscPos(std::string_view bytes);

}  // namespace testprinting

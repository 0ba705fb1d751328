/*
 * Turns text into QR module matrices, and barcode data into run lengths of bars and gaps, using
 * qrencode and zint through a function table filled on first use. The public barcode encoders
 * choose the symbology and check digits where needed; encodeLinear does the zint work and flattens
 * a row of bits into widths. Library objects sit in unique_ptrs whose deleters come from the same
 * table, and results are copied out before these release them.
 */
#include "docs/symbols.hpp"

#include <cerrno>
#include <memory>

#include <fmt/format.h>
#include <qrencode.h>
#include <zint.h>

#include "docs/error.hpp"
#include "docs/opened_library.hpp"

namespace docs {
namespace {

// The barcode and QR code libraries, opened with the first code made rather than linked: nothing needs
// them at start. Opened once; a failure is an error of the code that needed them (the next one tries
// again).
struct CodeLibraries {
  decltype(&::ZBarcode_Create) create;
  decltype(&::ZBarcode_Encode) encode;
  decltype(&::ZBarcode_Delete) remove;
  decltype(&::QRcode_encodeData) qrEncodeData;
  decltype(&::QRcode_free) qrFree;
};

const CodeLibraries& codeLibraries() {
  // If the lambda throws, the static stays uninitialised, which is why the next call runs it
  // again.
  static const CodeLibraries loaded = [] {
    CodeLibraries libraries{};
    void* zint = openLibrary(TAVRIN_ZINT_LIBRARY, "barcode");
    bindFunction(zint, libraries.create, "ZBarcode_Create", "barcode");
    bindFunction(zint, libraries.encode, "ZBarcode_Encode", "barcode");
    bindFunction(zint, libraries.remove, "ZBarcode_Delete", "barcode");
    void* qrencode = openLibrary(TAVRIN_QRENCODE_LIBRARY, "QR code");
    bindFunction(qrencode, libraries.qrEncodeData, "QRcode_encodeData", "QR code");
    bindFunction(qrencode, libraries.qrFree, "QRcode_free", "QR code");
    return libraries;
  }();
  return loaded;
}

QRecLevel qrLevel(ErrorCorrection level) {
  switch (level) {
    case ErrorCorrection::low: return QR_ECLEVEL_L;
    case ErrorCorrection::medium: return QR_ECLEVEL_M;
    case ErrorCorrection::quartile: return QR_ECLEVEL_Q;
    case ErrorCorrection::high: return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_M;
}

struct ZintDelete {
  void operator()(zint_symbol* symbol) const { codeLibraries().remove(symbol); }
};

// Modules are packed eight to a byte, lowest bit first: column 13 is bit 5 of byte 1.
bool moduleSet(const zint_symbol& symbol, int row, int column) {
  return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

BarPattern encodeLinear(int symbology, std::string_view data, std::string_view name) {
  // An empty view is refused here because zint takes length 0 to mean NUL-terminated data, which a
  // string_view does not promise.
  if (data.empty()) throw DocumentError(fmt::format("A {} barcode needs data", name));
  std::unique_ptr<zint_symbol, ZintDelete> symbol(codeLibraries().create());
  if (!symbol) throw DocumentError("Out of memory while making a barcode");
  symbol->symbology = symbology;
  symbol->input_mode = DATA_MODE;
  const int status =
      codeLibraries().encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // Codes below ZINT_ERROR are warnings, and a symbol made with one is used.
  if (status >= ZINT_ERROR) {
    throw DocumentError(fmt::format("Could not make a {} barcode of \"{}\": {}", name, data, symbol->errtxt));
  }
  BarPattern pattern;
  // EAN-13 symbols may carry an add-on row; the bars are the first row.
  const int row = 0;
  // Run-length encoding: modules 1 1 0 1 give widths 2, 1, 1. A run is pushed when the colour
  // changes, so the last one has to be pushed after the loop.
  bool current = moduleSet(*symbol, row, 0);
  int run = 0;
  for (int column = 0; column < symbol->width; ++column) {
    const bool set = moduleSet(*symbol, row, column);
    if (set != current) {
      pattern.widths.push_back(run);
      current = set;
      run = 0;
    }
    ++run;
  }
  if (run > 0) pattern.widths.push_back(run);
  // Widths must start with a bar. A row that starts light gets a bar of width 0 in front, so
  // modules 0 0 1 give 0, 2, 1 and even indexes stay bars.
  if (!moduleSet(*symbol, row, 0)) pattern.widths.insert(pattern.widths.begin(), 0);
  pattern.totalModules = symbol->width;
  pattern.text = reinterpret_cast<const char*>(symbol->text);
  return pattern;
}

}  // namespace

QrMatrix QrMatrix::encode(std::string_view text, ErrorCorrection level) {
  if (text.empty()) throw DocumentError("A QR code needs some text");
  // Cleared so that an ERANGE left by an earlier call is not taken for a text that is too long.
  errno = 0;
  QRcode* code = codeLibraries().qrEncodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   0, qrLevel(level));
  if (!code) {
    if (errno == ERANGE) throw DocumentError("The text is too long for a QR code");
    throw DocumentError("Could not make the QR code");
  }
  std::unique_ptr<QRcode, decltype(&QRcode_free)> owned(code, codeLibraries().qrFree);
  QrMatrix matrix;
  matrix.size_ = code->width;
  matrix.version_ = code->version;
  const size_t count = static_cast<size_t>(code->width) * code->width;
  matrix.modules_.resize(count);
  // One byte per module, row by row; the lowest bit is the dark flag and the others are dropped.
  for (size_t i = 0; i < count; ++i) matrix.modules_[i] = code->data[i] & 1;
  return matrix;
}

BarPattern encodeCode128(std::string_view data) { return encodeLinear(BARCODE_CODE128, data, "Code 128"); }

BarPattern encodeEan13(std::string_view digits) {
  if (digits.size() != 12 && digits.size() != 13)
    throw DocumentError(fmt::format("An EAN-13 barcode needs 12 or 13 digits, not \"{}\"", digits));
  for (char c : digits)
    if (c < '0' || c > '9') throw DocumentError(fmt::format("An EAN-13 barcode takes digits only, not \"{}\"", digits));
  BarPattern pattern = encodeLinear(BARCODE_EANX, digits, "EAN-13");
  // The EANX symbology also covers shorter codes, so the length of the text line confirms that a
  // 13-digit one came out.
  if (pattern.text.size() != 13) throw DocumentError(fmt::format("Not an EAN-13 code: \"{}\"", digits));
  // Bars are every even index; the guards are bars 0–1 (start), 14–15 (centre), 28–29 (end).
  pattern.guardBars = {0, 2, 28, 30, 56, 58};
  return pattern;
}

BarPattern encodeBarcode(Symbology symbology, std::string_view data) {
  return symbology == Symbology::ean13 ? encodeEan13(data) : encodeCode128(data);
}

}  // namespace docs

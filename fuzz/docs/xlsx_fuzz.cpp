// libFuzzer target: any bytes given to the XLSX reader either read or fail with a DocumentError.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docs/error.hpp"
#include "docs/xlsx_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const docs::Workbook book = docs::readXlsx(std::string_view(reinterpret_cast<const char*>(data), size),
                                               {.maxPartBytes = 64u << 20});
    size_t cells = 0;
    for (const docs::Sheet& sheet : book.sheets)
      for (const docs::SheetRow& row : sheet.rows()) {
        for (const docs::Cell& cell : row.filled()) cells += cell.text().size() + (cell.cachedValue().empty() ? 0 : 1);
        cells += row[row.size()].empty() ? 0 : 1;
      }
    (void)cells;
  } catch (const docs::DocumentError&) {
  }
  return 0;
}

// libFuzzer target for the XML side of the XLSX reader: the input, split at its first NUL byte, becomes
// the worksheet and the shared-strings part of an otherwise sound workbook, so mutations reach the XML
// scanner and the cell parsing instead of stopping at the archive's checksums.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "docs/error.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/zip_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view sheet = input.substr(0, split);
  const std::string_view strings = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  docs::ZipWriter zip(1);
  zip.add("xl/workbook.xml",
          R"(<workbook xmlns:r="r"><workbookPr date1904="0"/><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  zip.add("xl/_rels/workbook.xml.rels",
          R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
          R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
          R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)");
  zip.add("xl/styles.xml",
          R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="d mmm yyyy h:mm"/></numFmts>)"
          R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="21"/></cellXfs></styleSheet>)");
  zip.add("xl/worksheets/sheet1.xml", std::string(sheet));
  zip.add("xl/sharedStrings.xml", std::string(strings));
  try {
    const docs::Workbook book = docs::readXlsx(zip.finish());
    for (const docs::SheetRow& row : book.sheets.at(0).rows())
      for (const docs::Cell& cell : row.filled()) (void)cell.cachedValue().text();
  } catch (const docs::DocumentError&) {
  }
  return 0;
}

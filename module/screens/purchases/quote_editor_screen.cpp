#include "screens/purchases/quote_editor_screen.hpp"

async::Task<std::optional<SupplierQuotation>> openQuoteEditor(ui::StatefulView&, QuoteEditorProps) { co_return std::nullopt; }

async::Task<void> showSheetImportSummary(ui::BuildContext&, ParsedQuoteSheet) { co_return; }

std::string sheetImportTitle(const ParsedQuoteSheet& sheet) {
  const std::size_t count = sheet.lines.size();
  return std::to_string(count) + (count == 1 ? " price" : " prices") + " read";
}

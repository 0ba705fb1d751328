#pragma once
// The import of past owner drawings, owner contributions, grants and withholding tax at
// "/accounting/owner-tax/import": the spreadsheet wizard with the adjustment columns, checked and imported
// 100 rows a call. Once rows went in, the adjustments page loads its entries again.

#include "screens/shared/sheet_import_screen.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The wizard's settings, without the send (the screen adds it).
SheetImportSettings ownerTaxImportSettings();

class OwnerTaxImportScreen final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

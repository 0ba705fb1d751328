/*
 * Builds the spreadsheet wizard for past adjustments from a fixed description of its sheet.
 * `ownerTaxImportSettings` holds the columns, guidance and sample rows; `build` adds the two
 * callbacks that need a live page, one handing rows to the repository and one reloading the
 * entries, then passes everything to the shared `SheetImportScreen`.
 */
#include "screens/accounting/owner_tax_import_screen.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "providers/owner_tax_providers.hpp"
#include "screens/shared/screen_registry.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

// Nothing here refers to this object by name; constructing it at program start is what registers
// the screen.
const ScreenRegistration<OwnerTaxImportScreen> kOwnerTaxImportScreen{ScreenModule::accounting};

}  // namespace

SheetImportSettings ownerTaxImportSettings() {
  // Date, type, description and amount are the required columns. The sample rows are keyed by the
  // column keys, so a renamed key has to change in both places. The second sample names no payment
  // method, since a customer who paid less moved no money through one of the accounts.
  SheetImportSettings settings{
      .title = "Import owner, grant & tax adjustments",
      .description = "Owner drawings, owner contributions, grants received and withholding tax, one per row. Each is "
                     "booked to the ledger when imported.",
      .sheetName = "Entries",
      .templateFileName = "tavrin_owner_grant_tax_template.xlsx",
      .columns = {{.key = "date", .label = "Date", .aliases = {"entry date", "expense date"}, .required = true,
                   .isDate = true, .width = 14},
                  {.key = "type", .label = "Type", .aliases = {"kind"}, .required = true, .width = 24},
                  {.key = "description", .label = "Description", .required = true, .width = 36},
                  {.key = "amount", .label = "Amount", .required = true, .width = 14},
                  {.key = "payment_method", .label = "Paid with / into", .aliases = {"paid with", "payment method"},
                   .width = 18},
                  {.key = "party", .label = "Owner, funder or customer", .aliases = {"party", "name"}, .width = 26},
                  {.key = "withheld_from", .label = "Withholding tax: what happened", .aliases = {"withheld from"},
                   .width = 30},
                  {.key = "reference", .label = "Reference (optional)", .aliases = {"reference"}, .width = 18},
                  {.key = "notes", .label = "Notes", .width = 30}},
      .instructions = {"How to fill in this template", "",
                       "1. One row per entry on the \"Entries\" sheet. Replace the example rows.",
                       "2. Type: Owner drawing, Owner contribution, Grant received or Withholding tax.",
                       "3. Date: the day it happened, e.g. 2026-03-15 or 15/03/2026.",
                       "4. Paid with / into: cash, bank, mobile money, Airtel Money, cheque.",
                       "5. Withholding tax: what happened - \"Customer paid less\" (the customer kept it back from "
                       "their payment) or \"Paid from our account\".",
                       "6. Importing the same file again skips rows already imported."},
      .examples = {{{"date", "2026-01-03"}, {"type", "Owner drawing"}, {"description", "Director drawings"},
                    {"amount", "3322.50"}, {"payment_method", "Bank transfer"}, {"party", "Director"}},
                   {{"date", "2026-01-08"}, {"type", "Withholding tax"}, {"description", "WHT on invoice 102"},
                    {"amount", "4375"}, {"party", "Chikondi Traders Ltd"}, {"withheld_from", "Customer paid less"}}},
      .batchSize = 100};
  return settings;
}

Node OwnerTaxImportScreen::build(BuildContext&) {
  SheetImportSettings settings = ownerTaxImportSettings();
  auto repository = read(ownerTaxRepositoryProvider);
  // The repository is captured by value, so sending does not reach back into this screen. `dryRun`
  // is passed through untouched: the same call serves the check and the real import.
  settings.send = sheetSendOf([repository](json rows, bool dryRun) { return repository->importHistorical(std::move(rows), dryRun); });
  // The wizard may report after this screen is gone, so the lifetime is taken now and tested
  // before `this` is used.
  settings.onImported = [this, alive = lifetime()] {
    if (alive) invalidate(ownerTaxEntriesProvider);
  };
  return view<SheetImportScreen>(std::move(settings), "owner-tax-import-wizard");
}

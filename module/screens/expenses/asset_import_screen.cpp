/*
 * Builds the asset import wizard in two steps. assetImportSettings() gives the fixed part:
 * columns, template texts, example rows and batching. The screen's build then adds what depends on
 * its state: the send to the repository, the refresh after an import and the panel with the
 * owned-before switch. Turning the switch changes state and so leads to another build, whose send
 * holds the new value. The rows reach importHistorical in the batches that assetImportBatches
 * cuts.
 */
#include "screens/expenses/asset_import_screen.hpp"

#include "core/components/standard_page.hpp"
#include "providers/assets_providers.hpp"
#include "screens/expenses/asset_register_rules.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/screen_registry.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

// Nothing here refers to this object by name: it exists for what its constructor does with the
// screen type at static initialization.
const ScreenRegistration<AssetImportScreen> kAssetImportScreen{ScreenModule::expenses};

}  // namespace

SheetImportSettings assetImportSettings() {
  // The column keys are a contract. The example rows are written with the same keys, and
  // assetImportBatches groups rows by the literal key "asset", so renaming that key here alone
  // would leave each row in a group of its own. The sheet name "Assets" is also quoted in the
  // first instruction. The examples show one asset over three payments: 1453330 as the purchase,
  // then 100000 and 110000, for a cost of 1663330.
  SheetImportSettings settings{
      .title = "Import assets",
      .description = "One row per payment. Rows with the same asset name become one asset: the earliest is the "
                     "purchase, the rest (duty, clearing, transport) are added to its cost.",
      .sheetName = "Assets",
      .templateFileName = "tavrin_assets_template.xlsx",
      .columns = {{.key = "asset", .label = "Asset", .aliases = {"asset name", "name"}, .required = true, .width = 28},
                  {.key = "category", .label = "Asset category", .aliases = {"category"}, .width = 22},
                  {.key = "date", .label = "Date paid", .aliases = {"date", "purchase date"}, .required = true,
                   .isDate = true, .width = 14},
                  {.key = "description", .label = "What was paid for", .aliases = {"description"}, .width = 36},
                  {.key = "amount", .label = "Amount", .aliases = {"cost"}, .required = true, .width = 14},
                  {.key = "payment_method", .label = "Paid with", .aliases = {"payment method"}, .width = 16},
                  {.key = "useful_life_years", .label = "Useful life (years)", .aliases = {"useful life", "life"},
                   .width = 18},
                  {.key = "salvage_value", .label = "Value at end of life", .aliases = {"salvage value", "residual value"},
                   .width = 18},
                  {.key = "location", .label = "Location", .width = 18},
                  {.key = "reference", .label = "Reference (optional)", .aliases = {"reference"}, .width = 18},
                  {.key = "notes", .label = "Notes", .width = 30}},
      .instructions = {"How to fill in this template", "",
                       "1. One row per payment on the \"Assets\" sheet. Replace the example rows.",
                       "2. Asset: the same name on every row for one asset. The earliest row is the purchase; later rows "
                       "(duty, clearing, transport, installation) are added to its cost.",
                       "3. Asset category: on the first row of an asset, e.g. Production equipment, Vehicles, Furniture. "
                       "A new category is created if needed.",
                       "4. Date paid: e.g. 2026-03-15 or 15/03/2026.",
                       "5. Paid with: cash, bank, mobile money, Airtel Money, cheque.",
                       "6. Useful life (years): how long you expect to use it. Leave empty for no depreciation.",
                       "7. Importing the same file again skips rows already imported."},
      .examples = {{{"asset", "40 l sterilizer"}, {"category", "Production equipment"}, {"date", "2026-06-29"},
                    {"description", "40 l sterilizer"}, {"amount", "1453330"}, {"payment_method", "Bank transfer"},
                    {"useful_life_years", "5"}},
                   {{"asset", "40 l sterilizer"}, {"date", "2026-07-08"}, {"description", "Clearing agent"},
                    {"amount", "100000"}, {"payment_method", "Bank transfer"}},
                   {{"asset", "40 l sterilizer"}, {"date", "2026-07-31"}, {"description", "MRA import duty"},
                    {"amount", "110000"}, {"payment_method", "Bank transfer"}}},
      .batchSize = 500,
      .batches = [](const SheetRows& rows, int batchSize) { return assetImportBatches(rows, batchSize); }};
  return settings;
}

Node AssetImportScreen::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  SheetImportSettings settings = assetImportSettings();
  auto repository = read(assetsRepositoryProvider);
  // The value is copied into the send: a run holds the one it started with.
  settings.send = sheetSendOf([repository, owned = alreadyOwned_](json rows, bool dryRun) {
    // A check and an import take this same call and differ only in `dryRun`, so both work with the
    // same rows and the same `owned`. Reading alreadyOwned_ here instead would let a turn of the
    // switch halfway book the later batches differently from the earlier ones.
    return repository->importHistorical(std::move(rows), owned, dryRun);
  });
  settings.onImported = [this, alive = lifetime()] {
    // The callback can come after the screen is gone, so the lifetime is tested before `this` is
    // used to reach the context. The refresh acts on the container, which makes other screens that
    // watch the register see the new assets too.
    if (alive) refreshAssetRegister(containerOf(this->context()));
  };
  settings.extraPanel = _Panel{
      .key = "asset-import-owned",
      .child = Row{.gap = 12,
                   .children = {Expanded{.child = Column{
                                    .gap = 4,
                                    .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = "The business owned these before using Tavrin",
                                                      .style = {.weight = 700, .color = tones.strong}},
                                                 Text{.text = "On: booked as owner equity - no money leaves your accounts "
                                                              "today. Off: booked as paid from cash, bank or mobile money on "
                                                              "the date paid.",
                                                      .style = {.size = 12, .color = tones.muted}}}}},
                                Switch{.key = "asset-import-owned-switch",
                                       .value = alreadyOwned_,
                                       .onChanged = [this](bool on) { setState([&] { alreadyOwned_ = on; }); }}}},
      .padding = EdgeInsets::all(12)};
  // The settings are made anew in each build and moved out here, so nothing may use them after
  // this line. The wizard's key stays the same from build to build.
  return view<SheetImportScreen>(std::move(settings), "asset-import-wizard");
}

/*
 * Edits a product's pack sizes in one dialog and asks for a typed name before a permanent deletion
 * in another. The pack editor turns the product's packs into rows of text fields, and on saving
 * reads them back as drafts, has `packsToSave` check them and passes the packs with a write key to
 * the caller's `SavePackSizes`. A saved product closes the dialog and becomes the awaited result;
 * a failure leaves the rows in place for another try. One `showPackSizesEditor` takes units and
 * save function directly, while the other fetches both from the providers and calls the first.
 */
#include "screens/products/pack_sizes_editor.hpp"

#include <algorithm>
#include <memory>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

namespace {

using tones::kRed;

// One line of the editor. The controllers are on the heap because the text fields keep raw
// pointers to them: when `rows_` grows or closes a gap the rows move, but the controllers keep
// their addresses.
struct PackRow {
  std::optional<std::int64_t> unitId;
  std::unique_ptr<ui::TextController> quantity = std::make_unique<ui::TextController>();
  std::unique_ptr<ui::TextController> price = std::make_unique<ui::TextController>();
  std::unique_ptr<ui::TextController> barcode = std::make_unique<ui::TextController>();
};

struct PackEditorProps {
  Product product;
  std::vector<UnitOfMeasurement> offered;
  SavePackSizes save;
};


class PackSizesEditor final : public ui::StatefulViewOf<PackEditorProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const std::string base = packBaseLabel(p.product);
    std::vector<DropdownOption> options;
    // The dropdown works with text, so a unit's id goes in as "7" and `onChanged` turns it back
    // into the number 7.
    for (const auto& unit : p.offered) options.push_back({.value = std::to_string(unit.id.value_or(0)), .label = unit.name});
    Nodes lines{Text{.text = "How many " + base +
                             " each pack holds. Leave the price empty if you don't sell whole packs."}};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      PackRow& row = rows_[i];
      // Stays empty when the row's unit is not among those offered, such as one that is no longer
      // active. The row still keeps its `unitId`, and `save` sends that on unless the user picks
      // another.
      std::optional<std::string> shown;
      if (row.unitId && std::any_of(p.offered.begin(), p.offered.end(),
                                    [&](const UnitOfMeasurement& u) { return u.id == row.unitId; })) {
        shown = std::to_string(*row.unitId);
      }
      // Keys and callbacks go by position, so after a removal the next build numbers the remaining
      // rows again: with row 0 gone, the former "pack-1" becomes "pack-0" and takes its own
      // controllers along.
      const std::string k = "pack-" + std::to_string(i);
      lines.push_back(Wrap{
          .spacing = 8,
          .runSpacing = 8,
          .crossAxisAlignment = CrossAxisAlignment::center,
          .children = {
              SizedBox{.width = 170,
                       .child = Dropdown{.key = k + "-unit", .value = shown, .options = options,
                                         .onChanged = [this, i](const std::optional<std::string>& value) {
                                           setState([&] {
                                             rows_[i].unitId = value ? std::optional<std::int64_t>(std::stoll(*value))
                                                                     : std::nullopt;
                                           });
                                         },
                                         .label = "Pack"}},
              SizedBox{.width = 110, .child = TextField{.key = k + "-qty", .controller = row.quantity.get(), .label = "Holds",
                                                        .suffix = Text{.text = base}}},
              SizedBox{.width = 140, .child = TextField{.key = k + "-price", .controller = row.price.get(),
                                                        .label = "Pack price", .prefix = prefixNode()}},
              SizedBox{.width = 140, .child = TextField{.key = k + "-barcode", .controller = row.barcode.get(), .label = "Barcode"}},
              Button{.key = k + "-remove", .label = "Remove", .variant = ButtonVariant::text,
                     .onPressed = [this, i] { setState([&] { rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i)); }); }},
          }});
    }
    lines.push_back(Align{.alignment = alignment::centerLeft,
                          .child = Button{.key = "pack-add", .label = "Add a pack", .icon = "add",
                                          .variant = ButtonVariant::text,
                                          .onPressed = [this] { setState([&] { rows_.emplace_back(); }); }}});
    if (error_) lines.push_back(Text{.key = "pack-error", .text = *error_, .style = {.color = kRed}});
    // "Save packs", and Enter in a pack's field: `save` ignores either while the packs are being saved.
    const auto saveNow = [this] { async::spawn(save(), "pack sizes save"); };
    Nodes actions{Button{.key = "pack-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "pack-save", .label = saving_ ? "Saving..." : "Save packs", .onPressed = saveNow, .enabled = !saving_}};
    Node body = formDialogBody(context, "inventory_2", "Packs of " + p.product.name,
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(lines)},
                          std::move(actions), std::nullopt, saveNow);
    return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context()); });
  }

 protected:
  // The rows are filled once, when the dialog opens. From then on they hold the user's edits, and
  // a rebuild does not read the product's packs again.
  void initState() override {
    for (const auto& draft : packDraftsOf(props().product)) {
      PackRow row;
      row.unitId = draft.unitId;
      row.quantity->setText(draft.quantity);
      row.price->setText(draft.price);
      row.barcode->setText(draft.barcode);
      rows_.push_back(std::move(row));
    }
  }

 private:
  ui::Node prefixNode() const {
    const std::string prefix = PriceFormatter::inputPrefix();
    return prefix.empty() ? ui::Node{} : ui::Node{ui::Text{.text = prefix}};
  }

  // Checks the rows, then sends them under a write key. It can be started from the button or with
  // Enter, and a second start during a save ends at the `saving_` test. Everything up to the
  // `co_await` on the save call runs without a pause, so the packs sent are those on screen at the
  // start.
  async::Task<void> save() {
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    const auto& p = props();
    std::vector<PackDraftValues> drafts;
    for (const auto& row : rows_) {
      drafts.push_back({.unitId = row.unitId, .quantity = row.quantity->text(), .price = row.price->text(),
                        .barcode = row.barcode->text()});
    }
    // Copied into the lambda, so the name lookup does not lean on the props. An id that is not
    // offered gives an empty name.
    const auto offered = p.offered;
    auto nameOf = [offered](std::int64_t id) {
      for (const auto& unit : offered) {
        if (unit.id == id) return unit.name;
      }
      return std::string();
    };
    // The quantity and price go in as typed, together with the user's separators, so that they can
    // be read in the same format as prices are shown.
    PackSaveResult result = packsToSave(drafts, p.product, packBaseLabel(p.product), nameOf,
                                        PriceFormatter::thousandsSeparator(), PriceFormatter::decimalSeparator());
    // A row that fails the check stops the save before a key is asked for, so `saving_` stays
    // false and the fields can be corrected at once.
    if (result.error) {
      setState([&] { error_ = result.error; });
      co_return;
    }
    // The key is asked for with the exact payload of the packs, so `keyedCreate` can tell a repeat
    // of the same content from changed packs.
    nlohmann::json content = nlohmann::json::array();
    for (const auto& pack : result.packs) content.push_back(pack.toPayload());
    const KeyedCreate attempt = keyedCreate(key_, content);
    setState([&] { keyedSaveBegun(attempt, saving_, error_); });
    // Without a key there is nothing to send under, so the attempt ends here; the `setState` above
    // has already passed its outcome to `saving_` and `error_`.
    if (!attempt.key) co_return;
    // The token, the save function and the product id are taken before the wait, because the
    // dialog and its props may be gone when the call returns.
    const auto alive = lifetime();
    const auto saveCall = p.save;
    const std::int64_t productId = p.product.id.value_or(0);
    std::optional<Product> saved;
    std::string failure;
    // Kept beyond the catch block, because both `settleCreate` and `writeOutcomeOf` need the
    // exception itself and not just its text.
    std::exception_ptr thrown;
    try {
      saved = co_await saveCall(productId, std::move(result.packs), *attempt.key);
    } catch (const std::exception& error) {
      thrown = std::current_exception();
      failure = failureText(error, FailedWork::write);
    }
    // Has to come before any use of `key_`, `setState` or `context()`, which all belong to the
    // dialog.
    if (!alive) co_return;
    // The product is read again as its one record, packs and all.
    settleCreate(key_, thrown, "/api/products/" + std::to_string(productId) + "/");
    // `saving_` is left true on success, so the buttons stay disabled while the dialog goes away.
    if (saved) {
      ui::closePopup(context(), *saved);
      co_return;
    }
    // The dialog keeps the packs and their key: saved again, they go as a retry.
    if (thrown && writeOutcomeOf(thrown) == WriteOutcome::unknown) failure = kMayHaveBeenRecorded;
    // Makes the buttons usable again and picks the message: the "may have been recorded" text if
    // the outcome is unknown, else the failure's own text, else the fixed sentence, which also
    // covers a call that returned no product without throwing.
    setState([&] {
      saving_ = false;
      error_ = failure.empty() ? std::string("Could not save the packs.") : failure;
    });
  }

  std::vector<PackRow> rows_;
  bool saving_ = false;
  // Either the first problem `packsToSave` reports or the reason a save failed; shown below the
  // rows.
  std::optional<std::string> error_;
  // Belongs to the dialog's state, so it lasts from one attempt to the next, and a newly opened
  // editor starts with a fresh one.
  WriteKey key_{"pack-sizes"};
};

struct DeletionProps {
  std::string name;
};

// Closes with true or false. The delete button is enabled only while the typed text passes
// `permanentDeletionConfirmed` for the product's name.
class PermanentDeletionDialog final : public ui::StatefulViewOf<DeletionProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const std::string& name = props().name;
    // Worked out anew on each build. That is why the field's `onChanged` calls an empty
    // `setState`: without it the button would not follow the typing.
    const bool confirmed = permanentDeletionConfirmed(typed_.text(), name);
    return AlertDialog{
        .title = "Permanently delete product?",
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = "This removes " + name +
                                                    " from the catalogue, including its current stock and product "
                                                    "settings. Past transactions are kept."},
                                       TextField{.key = "confirm-name", .controller = &typed_,
                                                 .label = "Confirm product name", .helper = "Type " + name + " to confirm.",
                                                 .onChanged = [this](const std::string&) { setState([] {}); }}}},
        .actions = {Button{.key = "delete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(context(), false); }},
                    Button{.key = "delete-confirm", .label = "Permanently delete",
                           .onPressed = [this] { closePopup(context(), true); }, .enabled = confirmed,
                           .background = kRed, .foreground = Color::rgb(0xFFFFFF)}}};
  }

 private:
  ui::TextController typed_;
};

}  // namespace

async::Task<std::optional<Product>> showPackSizesEditor(ui::BuildContext& context, async::LifetimeToken alive,
                                                        Product product, std::vector<UnitOfMeasurement> units,
                                                        SavePackSizes save) {
  std::vector<UnitOfMeasurement> offered;
  // Empty when the product has no unit or its unit has no id; then no unit is left out as the
  // base.
  const std::optional<std::int64_t> baseId = product.unit ? product.unit->id : std::nullopt;
  for (auto& unit : units) {
    // Offers active units other than the base unit: with base 3 and active units 3 and 7, only 7
    // remains. The test of `baseId` matters, since two empty ids compare equal and a unit without
    // an id would otherwise be dropped whenever the base is unknown.
    if (unit.isActive && !(baseId && unit.id == baseId)) offered.push_back(std::move(unit));
  }
  // Plain string order, in which capitals come before small letters: "Box" stands before "bag".
  std::sort(offered.begin(), offered.end(),
            [](const UnitOfMeasurement& a, const UnitOfMeasurement& b) { return a.name < b.name; });
  // A tap outside the dialog must not throw away half-typed packs.
  ui::ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 620};
  // Passes copies of product, units and save function, so the builder can run more than once.
  auto builder = [product = std::move(product), offered = std::move(offered), save](ui::BuildContext&) -> ui::Node {
    return ui::Dialog{.child = ui::view<PackSizesEditor>(PackEditorProps{product, offered, save})};
  };
  auto saved = co_await ui::showResponsiveDialog<Product>(context, options, builder);
  // `context` belongs to the caller's view, so the message is shown only while that view lives.
  // The saved product is returned either way.
  if (saved && alive) AppSnackBar::showSuccess(context, "Packs saved");
  co_return saved;
}

async::Task<std::optional<Product>> showPackSizesEditor(ui::BuildContext& context, async::LifetimeToken alive,
                                                        state::ConsumerRef& ref, Product product) {
  std::vector<UnitOfMeasurement> units;
  // Takes the units only if they are already loaded and does not wait for them; otherwise the
  // editor opens with no packs to choose from.
  if (const auto* loaded = ref.read(unitsProvider).valueOrNull()) units = *loaded;
  auto repository = ref.read(productRepositoryProvider);
  // Holds the repository instead of `ref`, so a save made later in the dialog does not need to
  // read the provider again.
  SavePackSizes save = [repository](std::int64_t id, std::vector<ProductPackSize> packs, std::string key) {
    return repository->savePackSizes(id, std::move(packs), std::move(key));
  };
  co_return co_await showPackSizesEditor(context, std::move(alive), std::move(product), std::move(units), std::move(save));
}

// Gives true for "Permanently delete", false for "Cancel" and nothing when the dialog closes
// without either. It only asks; the deletion is left to the caller.
async::Task<std::optional<bool>> confirmPermanentProductDeletion(ui::BuildContext& context, std::string productName) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  auto builder = [name = std::move(productName)](ui::BuildContext&) -> ui::Node {
    return ui::view<PermanentDeletionDialog>(DeletionProps{name});
  };
  co_return co_await ui::showResponsiveDialog<bool>(context, options, builder);
}

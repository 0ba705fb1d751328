/*
 * Lists drug batches under three expiry tabs and opens two forms, one to receive a batch and one
 * to adjust a batch's stock. Changing the tab only filters the batches already loaded by
 * drugBatchesProvider. Both forms share formOpen_, which is set before the work begins and has to
 * be cleared on every way out while the screen is alive. A form's input sits in a shared state
 * object that the fields, the save step and the opener all hold; the save step records there
 * whether the write was queued, and the opener reads that to choose its closing message.
 */
#include "screens/verticals/pharmacy/screens/drug_batches_screen.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// ---- the receive form ----

struct ReceiptFormState {
  // Loaded by openReceive before the sheet opens and not changed afterwards, so each rebuild
  // offers the same choices.
  std::vector<DrugProfile> medicines;
  // Set to the first medicine once the list has been loaded, so the 0 is never offered as a choice
  // in the sheet.
  std::int64_t medicine = 0;
  // None until the user picks one: a receipt without its expiry date is refused.
  std::optional<ui::Date> expiryDate;
  ui::TextController batchNumber, quantity, costPrice, supplierName, notes;
  SheetWriteKey key{"drug-batch"};
  // Written by the write callback and read by openReceive after the sheet has closed.
  bool queued = false;  // the receipt waits in the outbox
};
using ReceiptForm = std::shared_ptr<ReceiptFormState>;

// Returns a check that reads the field's text each time it is called. It keeps a plain pointer to
// the controller, so the form that owns the controller has to outlive the check. Blank,
// unreadable, 0 and negative entries are refused; a fraction such as 0.5 passes.
FieldCheck positiveQuantity(const ui::TextController* text) {
  return [text]() -> std::optional<std::string> {
    const std::optional<double> value = readTypedNumber(text->text());
    if (!value || *value <= 0) return std::string("Enter a valid quantity");
    return std::nullopt;
  };
}

// Shows the date picker and stores the choice in the form. The form is held by value so that it
// survives the wait, while the opener is a plain pointer whose context must stay valid until the
// picker closes.
async::Task<void> pickExpiry(ui::BuildContext* opener, ReceiptForm form, std::function<void()> rebuild) {
  const ui::Date today = todayDate();
  // Starts at the date chosen before, or 365 days ahead on first use. The range runs 3650 days
  // both ways, so a batch that has already expired can be entered too.
  ui::DatePickerOptions options{.initial = form->expiryDate.value_or(addDays(today, 365)),
                                .first = addDays(today, -3650),
                                .last = addDays(today, 3650),
                                .title = "Expiry Date"};
  const std::optional<ui::Date> chosen = co_await ui::showDatePicker(*opener, options);
  // Closing the picker without a choice keeps the earlier date, if there was one.
  if (!chosen) co_return;
  form->expiryDate = *chosen;
  // The date is a plain value and no controller announces its change, so without this call the
  // tile would go on showing the old text.
  rebuild();
}

// Builds the receive form afresh from its state. Text fields keep their content in controllers;
// the medicine and the date are plain members, so their handlers store the value and then ask for
// a rebuild. The handlers capture the form's shared_ptr and a copy of the rebuild function, since
// they run long after this call has returned.
ui::Nodes receiptFields(ui::BuildContext& context, const ReceiptForm& form, const std::function<void()>& rebuild) {
  using namespace ui;
  std::vector<DropdownOption> options;
  for (const DrugProfile& medicine : form->medicines) options.push_back(medicineOption(medicine));
  // The date handler needs the context later, so it captures this pointer by value; pickExpiry
  // uses it to open the picker from the sheet.
  BuildContext* opener = &context;
  return {sectionHeader("Medicine"),
          recordChoice("batch-medicine", std::move(options), form->medicine, "Medicine *", "Search medicines",
                       [form, rebuild](std::int64_t id) {
                         form->medicine = id;
                         rebuild();
                       }),
          sectionHeader("Batch details"),
          checkedField(TextField{.key = "batch-number", .controller = &form->batchNumber, .label = "Batch / Lot number *"},
                       requiredText(&form->batchNumber)),
          checkedControl(
              [form, opener, rebuild](const std::string& error) {
                // The tile is not a text field, so checkedControl passes it the current error text
                // to display. A press starts pickExpiry as a separate task, because the handler
                // itself cannot wait.
                return dateTile("batch-expiry", "Expiry Date *",
                                form->expiryDate ? formatIsoDate(*form->expiryDate) : "Select expiry date",
                                [form, opener, rebuild] { async::spawn(pickExpiry(opener, form, rebuild), "batch expiry date"); },
                                error);
              },
              [form]() -> std::optional<std::string> {
                // Saving depends on this check: saveReceipt throws when it finds no date.
                if (!form->expiryDate) return std::string("Required");
                return std::nullopt;
              }),
          fieldPair(checkedField(TextField{.key = "batch-quantity", .controller = &form->quantity, .label = "Quantity received *",
                                           .filters = {numberEntryFilter()}},
                                 positiveQuantity(&form->quantity)),
                    checkedField(TextField{.key = "batch-cost", .controller = &form->costPrice, .label = "Cost price",
                                           .prefix = Text{.text = PriceFormatter::inputPrefix()}, .filters = {numberEntryFilter()}},
                                 [form]() -> std::optional<std::string> {
                                   // The reader returns an optional inside an optional: the outer
                                   // level says whether the entry is acceptable, the inner one
                                   // whether it holds a number. Only a missing outer level is an
                                   // error here.
                                   if (!readOptionalNumber(form->costPrice.text())) return std::string("Enter a valid cost price");
                                   return std::nullopt;
                                 })),
          TextField{.key = "batch-supplier", .controller = &form->supplierName, .label = "Supplier name"},
          sectionHeader("Notes"),
          TextField{.key = "batch-notes", .controller = &form->notes, .label = "Notes", .multiline = true, .minLines = 2,
                    .maxLines = 2}};
}

// Builds the receipt from the form and sends it through the form's key. On success it refreshes
// nothing itself; openReceive does that after the sheet has closed.
async::Task<void> saveReceipt(ReceiptForm form, state::Container* container) {
  // The fields were validated: the date is set and the numbers read.
  const std::optional<std::optional<double>> cost = readOptionalNumber(form->costPrice.text());
  // Guards the two dereferences below. It repeats the field checks so that this function does not
  // depend on having been called after them.
  if (!form->expiryDate || !cost) throw std::runtime_error("Check the highlighted fields.");
  // The body is complete before the first wait, so edits made while sending do not change it. The
  // cost passes on its inner optional, so a receipt without a cost stays without one instead of
  // becoming 0.
  const json body = batchReceiptBody({.drug = form->medicine,
                                      .batchNumber = form->batchNumber.text(),
                                      .expiryDate = *form->expiryDate,
                                      .quantity = readTypedNumber(form->quantity.text()).value_or(0),
                                      .costPrice = *cost,
                                      .supplierName = form->supplierName.text(),
                                      .notes = form->notes.text()});
  std::shared_ptr<PharmacyRepository> repository = container->read(pharmacyRepositoryProvider);
  std::function<async::Task<void>(json, std::string)> write = [repository, form](json sent, std::string key) -> async::Task<void> {
    // Sends the JSON it was handed, so batchReceiptBody is the one place that decides the
    // receipt's content. The result is kept in the form, which the callback holds, because it is
    // needed after this write has ended.
    form->queued = (co_await repository->createDrugBatch(std::move(sent), std::move(key))).queued();
  };
  std::function<void()> reload = [container] {
    // Both refreshes are started as separate tasks and not awaited, so neither holds up the other
    // or the report of the failure.
    async::spawn(container->read(drugBatchesProvider.notifier()).refresh(), "batches after a failed receipt");
    async::spawn(container->read(drugProfilesProvider.notifier()).refresh(), "medicines after a failed receipt");
    container->invalidate(pharmacyDashboardProvider);
  };
  // A failure passes through to the sheet's save step, so openReceive does not continue as if the
  // batch had been saved.
  co_await form->key.send(body, std::move(write), std::move(reload));
}

// ---- the adjust form ----

struct AdjustFormState {
  // The batch as it was when the form opened; the quantity on hand shown in the sheet comes from
  // this copy and does not follow later changes.
  DrugBatch batch;
  ui::TextController adjustment, reason;
  SheetWriteKey key{"drug-batch-adjustment"};
  bool queued = false;  // the adjustment waits in the outbox
};
using AdjustForm = std::shared_ptr<AdjustFormState>;

// Sends a signed change, not a new quantity: with 10 on hand, an entry of -3 asks for three to be
// removed. Unlike a receipt it goes through the list's notifier instead of the repository.
async::Task<void> saveAdjustment(AdjustForm form, state::Container* container) {
  const double adjustment = readTypedNumber(trimText(form->adjustment.text())).value_or(0);
  std::string reason = trimText(form->reason.text());
  // The batch id is part of the content, so the same change and reason for another batch is
  // different content. The write uses its captures and the form's batch instead of this JSON, so
  // the two have to agree.
  const json content = {{"batch", form->batch.id}, {"adjustment", adjustment}, {"reason", reason}};
  auto& batches = container->read(drugBatchesProvider.notifier());
  // The notifier was obtained as a reference, which would not keep it alive. Capturing its shared
  // pointer does, so the call can finish even if the provider is disposed during the wait.
  std::function<async::Task<void>(json, std::string)> write = [keep = batches.shared_from_this(), reason, adjustment,
                                                               form](json, std::string key) -> async::Task<void> {
    // The shared pointer has to be cast back to the concrete notifier to reach adjustStock. The
    // cast is unchecked and relies on the object having been read from drugBatchesProvider.
    const PharmacyDelivery delivery =
        co_await std::static_pointer_cast<DrugBatchesNotifier>(keep)->adjustStock(form->batch.id, reason, adjustment, std::move(key));
    // Tells openAdjust whether the change was delivered or is still waiting.
    form->queued = delivery == PharmacyDelivery::queued;
  };
  std::function<void()> reload = [container] {
    // Only the batches are refreshed here; a receipt's reload also covers the medicines and the
    // dashboard.
    async::spawn(container->read(drugBatchesProvider.notifier()).refresh(), "batches after a failed adjustment");
  };
  co_await form->key.send(content, std::move(write), std::move(reload));
}

}  // namespace

// Draws one batch as an icon, its text lines, its badges and the adjust button. The card holds no
// state; the button calls the callback that the screen supplied.
ui::Node BatchCard::build(ui::BuildContext&) const {
  using namespace ui;
  // The expiry colour is used for the icon, the circle behind it and the expiry badge. The status
  // badge stays neutral, so colour on the left of the card speaks of expiry only.
  const Color tone = batchExpiryColor(batch);
  const Color grey = dark ? Color::rgb(0x94A3B8) : kSlate;
  Nodes lines{Text{.text = batch.medicineName(), .style = {.size = 14, .weight = 700}, .maxLines = 2},
              Text{.text = "Batch " + batch.batchNumber + " - " + oneDecimal(batch.quantityOnHand) + " " + batch.unit + " on hand",
                   .style = {.size = 12, .color = grey}}};
  // A batch without a storage place gets no third line, instead of an empty one.
  if (const std::string place = batch.storageLabel(); !place.empty()) {
    lines.push_back(Text{.text = place, .style = {.size = 11, .color = grey}});
  }
  Nodes badges{Badge{.key = "batch-expiry-" + std::to_string(batch.id), .label = batchExpiryText(batch), .color = tone},
               Badge{.label = std::string(batch.status.label()), .color = kSlate}};
  // Shown in addition to the status badge, not in place of it, so a batch can carry three badges.
  if (batch.isLowStock) badges.push_back(Badge{.label = "Low stock", .color = kAmber});
  return Box{.key = key,
             .margin = EdgeInsets::only(0, 0, 0, 10),
             .child = pharmacyCard(dark,
                                   Row{.gap = 12,
                                       .crossAxisAlignment = CrossAxisAlignment::start,
                                       .children = {Box{.width = 40.0, .height = 40.0, .alignment = alignment::center,
                                                        .color = tone.withOpacity(0.12), .circle = true,
                                                        .child = Icon{.name = "inventory_2", .size = 20, .color = tone}},
                                                    Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                             .mainAxisSize = MainAxisSize::min,
                                                                             .children = std::move(lines)}},
                                                    Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end,
                                                           .mainAxisSize = MainAxisSize::min, .children = std::move(badges)},
                                                    IconButton{.key = "batch-adjust-" + std::to_string(batch.id), .icon = "tune",
                                                               .onPressed = onAdjust, .tooltip = "Adjust stock", .iconSize = 18.0}}})};
}

}  // namespace pharmacy

using pharmacy::BatchTab;

// Hands recordList the watched batches, the tab filter and the card builder. The filter reads tab_
// when it runs, so switching tabs needs only a rebuild.
ui::Node DrugBatchesScreen::body(ui::BuildContext& context) {
  const bool dark = context.theme().isDark();
  const pharmacy::RecordList list{.key = "batches", .emptyIcon = "inventory_2", .emptyMessage = "No batches match this filter.",
                                  .estimatedExtent = 100, .retry = [this] {
                                    async::spawn(read(drugBatchesProvider.notifier()).refresh(), "batches retry");
                                  }};
  return pharmacy::recordList<DrugBatch>(
      watch(drugBatchesProvider), list, [this](const std::vector<DrugBatch>& all) { return pharmacy::batchesInTab(all, tab_); },
      [this, dark](const DrugBatch& batch) -> ui::Node {
        // The callback copies the batch, because the reference points into a list that a refresh
        // may replace before the button is pressed.
        return pharmacy::BatchCard{.key = "batch-" + std::to_string(batch.id), .batch = batch, .dark = dark,
                                   .onAdjust = [this, batch] { openAdjust(batch); }};
      });
}

ui::Node DrugBatchesScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // The index has to match the order of the tab items below, and onChanged maps it back again. A
  // new tab needs a change in all three places.
  const int index = tab_ == BatchTab::all ? 0 : tab_ == BatchTab::expiring ? 1 : 2;
  Node tabs = Box{.padding = EdgeInsets::only(16, 12, 16, 4),
                  .child = TavrinTabs{.key = "batch-tabs",
                                      .selectedIndex = index,
                                      .onChanged = [this](int chosen) {
                                        setState([&] {
                                          // Any index other than 1 or 2 selects all batches, so an
                                          // unexpected value shows too much rather than too
                                          // little.
                                          tab_ = chosen == 1 ? BatchTab::expiring : chosen == 2 ? BatchTab::expired : BatchTab::all;
                                        });
                                      },
                                      .items = {{.label = "All", .icon = "inventory"},
                                                {.label = "Expiring", .icon = "event_busy"},
                                                {.label = "Expired", .icon = "warning"}},
                                      .framed = false,
                                      .showDescriptions = false}};
  return pharmacy::pharmacyPage(
      context,
      pharmacy::PharmacyAppBar{.title = "Drug Batches",
                               .onRefresh = [this] { async::spawn(read(drugBatchesProvider.notifier()).refresh(), "batches refresh"); }},
      std::move(tabs), body(context),
      AdaptiveFloatingActionButton{.key = "batch-receive", .onPressed = [this] { openReceive(); }, .icon = "add", .label = "Receive Batch"});
}

// Loads the medicines first, because the form cannot be filled in without one, and then opens the
// sheet. There are three ways out before the sheet: the screen has gone, the list could not be
// read, or it is empty.
void DrugBatchesScreen::openReceive() {
  if (formOpen_) return;
  // Set before the medicines are loaded, so that pressing again during the load does not start a
  // second form.
  formOpen_ = true;
  // Screen and token are passed as parameters, which live in the coroutine's frame; captures of
  // this temporary lambda would be gone at the first wait.
  ui::spawnFor(*this, [](DrugBatchesScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    state::Container& container = screen->container();
    auto form = std::make_shared<pharmacy::ReceiptFormState>();
    std::exception_ptr unread;
    try {
      form->medicines = co_await pharmacy::loadEveryMedicine(container);
    } catch (...) {
      // The failure is kept and shown further down, after the alive check. Reporting it here would
      // use the screen before knowing that it still exists.
      unread = std::current_exception();
    }
    // Has to come before the context is taken, because the screen may have been closed during the
    // load.
    if (!alive.alive()) co_return;
    ui::BuildContext& context = screen->context();
    if (unread) {
      // Each early exit on a living screen has to clear the flag, or neither form could be opened
      // again.
      screen->formOpen_ = false;
      pharmacy::showUnreadList(context, "medicines", unread);
      co_return;
    }
    // Also what makes front() valid below, which must not be called on an empty list. The user is
    // offered the page where medicines are added.
    if (form->medicines.empty()) {
      screen->formOpen_ = false;
      pharmacy::showMissingRecord(context, "Register a medicine before receiving batches.", "Add medicine",
                                  "/verticals/pharmacy/drug-profiles");
      co_return;
    }
    form->medicine = form->medicines.front().id;
    state::Container* store = &container;
    pharmacy::FormDialog sheet{.title = "Receive Drug Batch",
                               .fieldsBuilder = [form](ui::BuildContext& inner, std::function<void()> rebuild) {
                                 return pharmacy::receiptFields(inner, form, rebuild);
                               },
                               .onSave = [form, store]() -> async::Task<void> { co_await pharmacy::saveReceipt(form, store); },
                               .saveLabel = "Receive"};
    const bool saved = co_await pharmacy::showFormDialog(context, std::move(sheet), false);
    // The sheet may have been open for long, so the token is checked again before the screen, its
    // context or the container is used.
    if (!alive.alive()) co_return;
    screen->formOpen_ = false;
    if (!saved) co_return;
    // A receipt adds a batch, and the medicines and the dashboard are read separately, so all
    // three are brought up to date. The refreshes run on their own, and the message below does not
    // wait for them.
    async::spawn(container.read(drugBatchesProvider.notifier()).refresh(), "batches after a receipt");
    async::spawn(container.read(drugProfilesProvider.notifier()).refresh(), "medicines after a receipt");
    container.invalidate(pharmacyDashboardProvider);
    // The queued flag lets the message tell a receipt that was delivered from one still waiting in
    // the outbox.
    pharmacy::showSavedOrKept(context, form->queued, "Batch received.");
  }(this, lifetime()), "receive batch");
}

// Opens at once, since the batch is all it needs and nothing has to be loaded. After a saved
// adjustment it only reports; it starts no refresh of its own.
void DrugBatchesScreen::openAdjust(DrugBatch batch) {
  if (formOpen_) return;
  formOpen_ = true;
  ui::spawnFor(*this, [](DrugBatchesScreen* screen, async::LifetimeToken alive, DrugBatch batch) -> async::Task<void> {
    auto form = std::make_shared<pharmacy::AdjustFormState>();
    // The title and the fields read the batch from the form, because the parameter has been moved
    // from at this point.
    form->batch = std::move(batch);
    state::Container* store = &screen->container();
    pharmacy::FormDialog sheet{
        .title = "Adjust Stock - " + form->batch.batchNumber,
        .fieldsBuilder = [form](ui::BuildContext&, std::function<void()>) -> ui::Nodes {
          using namespace ui;
          // Shows the quantity on hand next to the entry, since the user types a difference and
          // not the new total. No rebuild function is needed: both inputs are text fields with
          // their own controllers.
          return {Text{.key = "adjust-on-hand",
                       .text = "Current on hand: " + pharmacy::oneDecimal(form->batch.quantityOnHand) + " " + form->batch.unit,
                       .style = {.size = 13, .weight = 600}},
                  pharmacy::checkedField(TextField{.key = "adjust-amount", .controller = &form->adjustment, .label = "Adjustment",
                                                   .helper = "Positive = add stock - Negative = remove stock",
                                                   .filters = {numberEntryFilter({.negative = true})}},
                                         [form]() -> std::optional<std::string> {
                                           // Negative numbers pass, because they remove stock; 0
                                           // is refused as a change that does nothing. No
                                           // comparison is made with the quantity on hand.
                                           const std::optional<double> value = readTypedNumber(form->adjustment.text());
                                           if (!value || *value == 0) return std::string("Enter a non-zero adjustment");
                                           return std::nullopt;
                                         }),
                  pharmacy::checkedField(TextField{.key = "adjust-reason", .controller = &form->reason, .label = "Reason *"},
                                         pharmacy::requiredText(&form->reason))};
        },
        .onSave = [form, store]() -> async::Task<void> { co_await pharmacy::saveAdjustment(form, store); },
        .saveLabel = "Adjust"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), false);
    if (!alive.alive()) co_return;
    screen->formOpen_ = false;
    // The form is still held by this coroutine after the sheet has closed, so the queued flag can
    // be read here.
    if (saved) pharmacy::showSavedOrKept(screen->context(), form->queued, "Stock adjusted.");
  }(this, lifetime(), std::move(batch)), "adjust batch stock");
}

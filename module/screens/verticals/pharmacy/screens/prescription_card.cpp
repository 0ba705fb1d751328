/*
 * Draws one prescription as a card and carries out the writes that start from it: dispensing a
 * line, submitting the insurance claim and creating the sale. Dispensing goes through a bottom
 * sheet that checks quantity and verification, then hands its choice back to the card's
 * sendDispense; the claim and the sale are sent straight from their buttons. Each write takes a
 * key for its content, sets the shared busy_ flag, awaits the action, and settles the key with the
 * outcome before busy_ is cleared. After each such wait the card's lifetime is tested before its
 * members are touched again.
 */
#include "screens/verticals/pharmacy/screens/prescription_card.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "async/log.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/till_session_prompt.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

// ---- the dispense sheet ----

struct DispenseSheetProps {
  RxPrescription prescription;
  // The line whose button was pressed on the card. An id that is not among the offered lines makes
  // the sheet start on the first offered one.
  std::int64_t line = 0;
  // The batch list as it stood when the sheet opened.
  std::vector<DrugBatch> batches;
  // Sends the choice while the sheet stays open; a failure is said inside it, the choice kept.
  SaveOf<DispenseChoice> send;
};

// The form for one dispensing. The permitted maximum and the need for a check are not stored: each
// build works them out from the selected line, the chosen batch and the loaded medicines, and
// hands them to submit through the button.
class DispenseSheet final : public SaveSheet<DispenseSheetProps, ui::ConsumerStatefulViewOf<DispenseSheetProps>> {
 public:
  void initState() override {
    for (const PrescriptionItem& item : props().prescription.items) {
      // The card tests remainingQuantity the same way before it draws a "Dispense" button, so a
      // line pressed there is also found in this list.
      if (item.remainingQuantity != 0) offered_.push_back(item);
    }
    select(props().line);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // Watched rather than read, so that the verification rule is worked out again when the
    // medicines arrive while the sheet is open.
    const DrugProfilesState& medicines = watch(drugProfilesProvider);
    const PrescriptionItem* item = selected();
    // Null only when no line was offered at all, since selected() otherwise falls back to the
    // first one.
    if (!item) return SizedBox{};
    const std::vector<DrugBatch> eligible = eligibleBatches(props().batches, item->drug);
    // With eligible batches one is always chosen: a cleared choice falls back to the first to expire.
    if (!batch_ || std::ranges::none_of(eligible, [&](const DrugBatch& b) { return b.id == *batch_; })) {
      batch_ = preselectedBatch(eligible);
    }
    const DrugBatch* chosen = chosenBatch(eligible);
    const double maximum = dispenseMaximum(*item, chosen);
    if (!quantityShownFor_ || *quantityShownFor_ != std::pair(item->id, batch_)) {
      quantityShownFor_ = std::pair(item->id, batch_);
      quantity_.setText(typedNumberText(maximum));
    }
    // While the profiles are loading or have failed, the rule gets a null pointer instead of a
    // list, so that "not known yet" can be told from "loaded, and this medicine is not in it".
    const bool loaded = !medicines.isLoading && !medicines.error;
    const bool needsCheck = lineNeedsVerification(*item, loaded ? &medicines.items : nullptr);

    std::vector<DropdownOption> lineOptions;
    for (const PrescriptionItem& line : offered_) {
      lineOptions.push_back({.value = std::to_string(line.id), .label = line.medicineName(),
                             .subtitle = oneDecimal(line.remainingQuantity) + " " + line.unit + " remaining",
                             .searchText = line.drugName});
    }
    // The option without a value stands for no batch, and is the sole choice when no batch is
    // eligible.
    std::vector<DropdownOption> batchOptions{{.value = std::nullopt, .label = "No specific batch"}};
    for (const DrugBatch& option : eligible) {
      // The medicine goes into the search text only, as "brand (drug)" or the drug name alone when
      // there is no brand, so a batch can be found by either name although its label is the batch
      // number.
      const std::string medicine = option.brandName.empty() ? option.drugName : option.brandName + " (" + option.drugName + ")";
      batchOptions.push_back({.value = std::to_string(option.id), .label = option.batchNumber,
                              .subtitle = oneDecimal(option.availableQuantity) + " " + option.unit + " - exp " + dateKey(option.expiryDate),
                              .searchText = medicine + " " + option.storageLabel()});
    }
    Nodes children{
        Row{.children = {Expanded{.child = Text{.text = "Dispense Medicine", .style = {.size = 18, .weight = 700}}},
                         IconButton{.key = "dispense-close", .icon = "close", .onPressed = [this] { closePopup(this->context()); },
                                    .enabled = !saving_, .tooltip = "Close"}}},
        SearchableDropdownField{.key = "dispense-line", .options = std::move(lineOptions), .value = std::to_string(item->id),
                                .onChanged = [this](const std::optional<std::string>& value) {
                                  // A cleared value is ignored, since the sheet has to have a line
                                  // selected.
                                  if (!value) return;
                                  // std::stoll reads back the text that std::to_string made from
                                  // the item ids, so the value is a whole number within range.
                                  setState([&] { select(std::stoll(*value)); });
                                },
                                .labelText = "Prescription item", .searchHintText = "Search items"},
        SearchableDropdownField{.key = "dispense-batch", .options = std::move(batchOptions),
                                .value = batch_ ? std::optional(std::to_string(*batch_)) : std::nullopt,
                                .onChanged = [this](const std::optional<std::string>& value) {
                                  // Clearing stores no batch for the moment; the rebuild that
                                  // follows puts the preselected one back if the line has eligible
                                  // batches.
                                  setState([&] { batch_ = value ? std::optional(std::stoll(*value)) : std::nullopt; });
                                },
                                .labelText = "Batch", .searchHintText = "Search batches", .clearable = true},
        TextField{.key = "dispense-quantity", .controller = &quantity_, .label = "Quantity to dispense",
                  .error = error_.value_or(""), .suffix = Text{.text = item->unit},
                  .onChanged = [this](const std::string&) {
                    // A rebuild is asked for only when there is an error to take away, not on
                    // every keystroke.
                    if (error_) setState([&] { error_.reset(); });
                  }}};
    if (needsCheck) {
      children.push_back(Checkbox{.key = "dispense-verified", .value = verified_,
                                  .onChanged = [this](bool value) {
                                    setState([&] {
                                      verified_ = value;
                                      unverified_ = false;
                                    });
                                  },
                                  .label = "Prescription verified"});
      if (unverified_) {
        children.push_back(Text{.key = "dispense-unverified", .text = "Tick \"Prescription verified\" before dispensing this medicine.",
                                .style = {.size = 13, .color = kRed}});
      }
      children.push_back(Text{.text = "A controlled medicine, or one whose profile is not loaded, is dispensed only once the "
                                      "prescription has been checked.",
                              .style = {.size = 12, .color = kAmber}});
    }
    if (std::optional<Node> failure = failureNotice(context, Key("dispense-failure"), failure_)) children.push_back(std::move(*failure));
    // The submit button captures maximum and needsCheck by value, so a press is judged by the
    // limits of the build on screen. Typing does not make them out of date, as neither depends on
    // the text in the field.
    children.push_back(Row{.gap = 12,
                           .mainAxisAlignment = MainAxisAlignment::end,
                           .children = {Button{.key = "dispense-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                        Button{.key = "dispense-submit", .label = "Dispense", .icon = "medication",
                                               .onPressed = [this, maximum, needsCheck] { submit(maximum, needsCheck); },
                                               .enabled = !saving_, .loading = saving_}}});
    return Box{.padding = EdgeInsets::only(20, 8, 20, 20),
               .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min, .children = std::move(children)}};
  }

 private:
  // Returns a pointer into offered_, which stays valid because that list is filled once in
  // initState and not changed afterwards. If line_ matches nothing the first item is used: with
  // line_ 0 and offered ids 4 and 6, the result is item 4.
  const PrescriptionItem* selected() const {
    for (const PrescriptionItem& item : offered_) {
      if (item.id == line_) return &item;
    }
    return offered_.empty() ? nullptr : &offered_.front();
  }
  // The pointer leads into the caller's list and must not outlive it. Null means no batch is
  // chosen, or the chosen one is not eligible.
  const DrugBatch* chosenBatch(const std::vector<DrugBatch>& eligible) const {
    for (const DrugBatch& batch : eligible) {
      if (batch_ && batch.id == *batch_) return &batch;
    }
    return nullptr;
  }
  // Another line: its batch is chosen anew and the quantity shows its most.
  void select(std::int64_t line) {
    // Does not call setState itself: the dropdown wraps the call in one, and initState calls it
    // before there is anything to rebuild. Emptying quantityShownFor_ forces the quantity to be
    // filled again even if the same line is picked twice. The verification tick is dropped because
    // it was given for the previous line.
    line_ = line;
    batch_.reset();
    quantityShownFor_.reset();
    error_.reset();
    verified_ = false;
    unverified_ = false;
  }
  // Checks run in order, quantity first and verification second, and each one that fails marks the
  // form and returns before anything is sent.
  void submit(double maximum, bool needsCheck) {
    // The button is disabled while saving as well; this stops a press that was already on its way.
    if (saving_) return;
    const PrescriptionItem* item = selected();
    if (!item) return;
    const auto quantity = dispenseQuantity(quantity_.text(), maximum);
    if (!quantity) {
      setState([&] { error_ = dispenseQuantityMessage(maximum); });
      return;
    }
    if (needsCheck && !verified_) {
      setState([&] { unverified_ = true; });
      return;
    }
    // The id comes from the item and not from line_, which may hold an id that matched nothing
    // when selected() fell back to the first line.
    DispenseChoice choice{.drug = item->drug, .line = item->id, .unit = item->unit, .quantity = *quantity, .batch = batch_};
    ui::spawnFor(*this, saveWhileOpen(props().send, std::move(choice), true), "a dispensing");
  }

  // Copies of the lines that still have something to dispense, in the order of the prescription.
  std::vector<PrescriptionItem> offered_;
  std::int64_t line_ = 0;
  // Empty means no specific batch, which sendDispense passes on as a missing batch and not as some
  // special id.
  std::optional<std::int64_t> batch_;
  // The line and batch whose most the quantity field was last filled with.
  std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> quantityShownFor_;
  ui::TextController quantity_;
  std::optional<std::string> error_;
  // Not put into the DispenseChoice: the tick only lets submit go on.
  bool verified_ = false;
  // "Dispense" was pressed on a line that needs the check before it was ticked.
  bool unverified_ = false;
};

}  // namespace

ui::Node PrescriptionCard::header(ui::BuildContext&) {
  using namespace ui;
  const RxPrescription& rx = props().prescription;
  const Color status = prescriptionStatusColor(rx.status);
  const Color secondary = props().dark ? Color::rgb(0x94A3B8) : Color::rgb(0x64748B);
  Nodes texts{Text{.text = rx.patientName, .style = {.size = 15, .weight = 700}, .maxLines = 1}};
  // The date is shown only alongside a reference number or a prescriber; with neither, the whole
  // line is left out.
  if (rx.referenceNumber || !rx.prescriberName.empty()) {
    std::vector<std::string> parts;
    if (rx.referenceNumber) parts.push_back(*rx.referenceNumber);
    if (!rx.prescriberName.empty()) parts.push_back(rx.prescriberName);
    parts.push_back("Given " + dateKey(rx.issuedOn));
    std::string line;
    // The separator is added only once the line has text, so parts A, B and C grow as "A", "A -
    // B", "A - B - C", with no dash at the start.
    for (const auto& part : parts) line += (line.empty() ? "" : " - ") + part;
    texts.push_back(Text{.text = line, .style = {.size = 12, .color = secondary}, .maxLines = 2});
  }
  if (!rx.insurerName.empty()) texts.push_back(Text{.text = rx.insurerName, .style = {.size = 12, .weight = 600, .color = kBlue}});
  return Row{.gap = 12,
             .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Box{.width = 40, .height = 40, .alignment = alignment::center, .color = status.withOpacity(0.14), .circle = true,
                              .child = Icon{.name = "person", .size = 22, .color = status}},
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                          Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                 .children = {Badge{.label = std::string(rx.status.label()), .color = status},
                                              Badge{.label = rx.billingStatusDisplay(), .color = prescriptionBillingColor(rx.billingStatus)}}}}};
}

ui::Node PrescriptionCard::lines(ui::BuildContext&) {
  using namespace ui;
  const RxPrescription& rx = props().prescription;
  const Color secondary = props().dark ? Color::rgb(0x94A3B8) : Color::rgb(0x64748B);
  Nodes rows;
  for (const PrescriptionItem& item : rx.items) {
    Nodes texts{Text{.text = item.medicineName(), .style = {.size = 13, .weight = 600}},
                Text{.text = oneDecimal(item.quantityDispensed) + " / " + oneDecimal(item.quantityPrescribed) + " " + item.unit + " dispensed",
                     .style = {.size = 12, .color = secondary}}};
    const std::string diagnosis = diagnosisFor(item);
    if (!diagnosis.empty()) texts.push_back(Text{.text = "Disease/diagnosis: " + diagnosis, .style = {.size = 12, .color = secondary}});
    if (item.waitingDispensed > 0) {
      texts.push_back(Text{.key = "dispense-waiting-" + std::to_string(item.id),
                           .text = oneDecimal(item.waitingDispensed) + " " + item.unit + " waiting to sync",
                           .style = {.size = 12, .weight = 600, .color = kBlue}});
    }
    if (item.remainingQuantity > 0) {
      texts.push_back(Text{.text = oneDecimal(item.remainingQuantity) + " remaining", .style = {.size = 12, .weight = 600, .color = kAmber}});
    }
    Nodes row{Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}};
    if (item.remainingQuantity != 0) {
      // The id is copied because the button's closure outlives this loop, while item is a
      // reference into props that may be replaced by then.
      const std::int64_t id = item.id;
      row.push_back(Button{.key = "dispense-" + std::to_string(id), .label = "Dispense", .icon = "medication",
                           .variant = ButtonVariant::tonal,
                           .onPressed = busy_ ? std::function<void()>() : std::function<void()>([this, id] { openDispenseSheet(id); }),
                           .loading = busy_});
    }
    rows.push_back(Row{.gap = 12, .children = std::move(row)});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

// New props for the same prescription id leave both flags set, so a step already made from this
// card is not offered again just because the list was rebuilt.
void PrescriptionCard::didUpdateProps(const PrescriptionCardProps& old) {
  // A list keeps its cards by place: another prescription here has made nothing yet.
  if (old.prescription.id != props().prescription.id) claimMade_ = saleMade_ = false;
}

ui::Node PrescriptionCard::actions() {
  using namespace ui;
  const RxPrescription& rx = props().prescription;
  Nodes buttons;
  // canCreateSale judges the prescription as last loaded, which may still look unsold right after
  // a sale. saleMade_ covers that gap; claimMade_ does the same for the claim below.
  if (canCreateSale(rx) && !saleMade_) {
    buttons.push_back(Button{.key = "create-sale-" + std::to_string(rx.id), .label = "Create sale", .icon = "point_of_sale",
                             .variant = ButtonVariant::outlined,
                             .onPressed = busy_ ? std::function<void()>()
                                                : std::function<void()>([this] { ui::spawnFor(*this, createSale(), "prescription sale"); }),
                             .loading = busy_});
  }
  if (canSubmitClaim(rx) && !claimMade_) {
    buttons.push_back(Button{.key = "submit-claim-" + std::to_string(rx.id), .label = "Submit claim", .icon = "send",
                             .onPressed = busy_ ? std::function<void()>()
                                                : std::function<void()>([this] { ui::spawnFor(*this, submitClaim(), "prescription claim"); }),
                             .loading = busy_});
  }
  if (rx.claimWaiting) {
    // Inserted at the front so that the note stands before the buttons, although it is tested
    // last.
    buttons.insert(buttons.begin(), Text{.key = "claim-waiting-" + std::to_string(rx.id), .text = "Claim waiting to sync",
                                         .style = {.size = 12, .weight = 600, .color = kBlue}});
  }
  return Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end, .children = std::move(buttons)};
}

ui::Node PrescriptionCard::build(ui::BuildContext& context) {
  using namespace ui;
  const RxPrescription& rx = props().prescription;
  Nodes children{header(context)};
  if (rx.totalAmount > 0) {
    children.push_back(Wrap{.spacing = 8, .runSpacing = 8,
                            .children = {MoneyPill{.label = "Total", .amount = rx.totalAmount, .color = kBlue},
                                         MoneyPill{.label = "Insurer covers", .amount = rx.insurerCoveredAmount, .color = kGreen},
                                         MoneyPill{.label = "Patient owes", .amount = rx.patientPayableAmount, .color = kRed}}});
  }
  // With 3 refills authorized and 2 left this reads "Refills: 2 / 3 remaining"; a prescription
  // without authorized refills shows no such text.
  if (rx.refillsAuthorized > 0) {
    children.push_back(Text{.text = "Refills: " + std::to_string(rx.refillsRemaining) + " / " + std::to_string(rx.refillsAuthorized) +
                                    " remaining",
                            .style = {.size = 12}});
  }
  if (!rx.items.empty()) {
    children.push_back(Divider{.thickness = 1, .space = 1});
    children.push_back(lines(context));
  }
  children.push_back(Divider{.thickness = 1, .space = 1});
  children.push_back(actions());
  return pharmacyCard(props().dark,
                      Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)},
                      EdgeInsets::all(14), "prescription-" + std::to_string(rx.id));
}

void PrescriptionCard::openDispenseSheet(std::int64_t lineId) {
  // Opening the sheet does not set busy_; only sendDispense does, once there is really something
  // to send.
  if (busy_) return;
  ui::spawnFor(*this, dispense(lineId), "prescription dispense");
}

async::Task<void> PrescriptionCard::dispense(std::int64_t lineId) {
  const auto alive = lifetime();
  const auto& loaded = read(drugBatchesProvider);
  const std::vector<DrugBatch>* batches = loaded.valueOrNull();
  // Sent with the sheet open, which keeps the choice through a refusal or an answer that was lost.
  SaveOf<DispenseChoice> send = [this, alive](DispenseChoice choice) -> async::Task<std::optional<std::string>> {
    // The sheet may outlive the card that opened it, so the card is tested before sendDispense
    // uses any of its members.
    if (!alive.alive()) co_return std::nullopt;
    co_return co_await sendDispense(std::move(choice));
  };
  // Prescription and batches are copied into the sheet, so a reload behind it does not change
  // them. If the batches are not loaded or failed to load, the list is empty and the sheet can
  // offer no specific batch only.
  DispenseSheetProps sheet{.prescription = props().prescription, .line = lineId,
                           .batches = batches && !loaded.hasError() ? *batches : std::vector<DrugBatch>{}, .send = std::move(send)};
  ui::SheetOptions options{.maxHeightFactor = 0.92};
  // The sheet reads the medicines through the opener's providers.
  const auto withProviders = openerProviders(context());
  // Captured by value, so the builder can run again for a rebuild without leaning on this
  // function's locals.
  ui::OverlayBuilder content = [sheet, withProviders](ui::BuildContext&) -> ui::Node {
    return withProviders(ui::view<DispenseSheet>(sheet));
  };
  // The sheet's result is not used: sendDispense has already given the success message or returned
  // the failure text.
  co_await ui::showBottomSheet<bool>(context(), options, std::move(content));
}

// Returns no value when the dispensing was recorded or queued, or when the card is gone, and
// otherwise a text for the sheet, which stays open. The choice is taken by value so that the
// coroutine keeps it alive across its co_await.
async::Task<std::optional<std::string>> PrescriptionCard::sendDispense(DispenseChoice picked) {
  if (busy_) co_return std::string();
  const auto alive = lifetime();
  const DispenseChoice* choice = &picked;
  // Read before the wait, as the card may be given another prescription's props while the call is
  // running.
  const std::int64_t prescriptionId = props().prescription.id;
  auto action = read(dispenseActionProvider);
  // This is the content the key is tied to, not what is handed to the action, which gets the same
  // values one by one. Every field that makes it a different dispensing belongs here, the batch
  // included.
  nlohmann::json dispensed = {{"prescription", prescriptionId}, {"drug", choice->drug},    {"line", choice->line},
                            {"unit", choice->unit},           {"quantity", choice->quantity}, {"batch", nullptr}};
  if (choice->batch) dispensed["batch"] = *choice->batch;
  const KeyedCreate create = keyedCreate(dispenseKey_, dispensed);
  // No key comes back when an earlier attempt with other content may have been recorded. Say 10
  // tablets were sent and the answer was lost: trying 5 now could dispense twice, so nothing is
  // sent and the lists are reloaded to show what happened.
  if (!create.key) {
    reloadLists();
    co_return std::string(kCreateMayHaveBeenRecorded);
  }
  // Set only after the early returns above, so none of them can leave the card stuck as busy.
  setState([&] { busy_ = true; });
  std::optional<PharmacyDelivery> done;
  std::exception_ptr failure;
  // The exception is kept instead of handled in place, so that settling the key and clearing busy_
  // are written once for success and failure; failure stays null on success.
  try {
    done = co_await action->call(choice->drug, prescriptionId, choice->line, choice->unit, choice->quantity,
                                 choice->batch, *create.key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return std::nullopt;
  settleCreate(dispenseKey_, failure, kAnyReadBack);
  setState([&] { busy_ = false; });
  if (failureLeavesPageStale(failure)) reloadLists();
  // Tested before the general failure, or a dispensing that may have gone through would be
  // announced as "Dispense failed" and invite another one.
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) co_return std::string(kMayHaveBeenRecorded);
  if (failure) co_return writeFailureText(failure, "Dispense failed: ");
  // done holds a value here, because every failure has returned above.
  if (*done == PharmacyDelivery::queued) {
    showKeptOrDone(context(), true, kSavedOnThisDevice);
  } else {
    AppSnackBar::showSuccess(context(), "Medicine dispensed.");
  }
  co_return std::nullopt;
}

// Takes the same course as sendDispense, but with no sheet open both success and failure are told
// in a message on the page.
async::Task<void> PrescriptionCard::submitClaim() {
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::int64_t prescriptionId = props().prescription.id;
  auto action = read(submitClaimActionProvider);
  const KeyedCreate create = keyedCreate(claimKey_, nlohmann::json{{"prescription", prescriptionId}});
  // showStepFailure returns void, so this runs it and ends the coroutine; null tells it that no
  // key was given and nothing was sent.
  if (!create.key) co_return showStepFailure(nullptr);
  setState([&] { busy_ = true; });
  std::optional<PharmacySaved<InsuranceClaim>> claim;
  std::exception_ptr failure;
  try {
    claim = co_await action->call(prescriptionId, *create.key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  settleCreate(claimKey_, failure, kAnyReadBack);
  setState([&] { busy_ = false; });
  if (failure) co_return showStepFailure(failure);
  // Set before the queued case branches off, so a claim that is still waiting on this device also
  // hides the button.
  setState([&] { claimMade_ = true; });
  if (claim->delivery == PharmacyDelivery::queued) {
    showKeptOrDone(context(), true, kSavedOnThisDevice);
    co_return;
  }
  const std::string& number = claim->record.claimNumber;
  AppSnackBar::showSuccess(context(), number.empty() ? std::string("Claim submitted.") : "Claim " + number + " submitted.");
}

async::Task<void> PrescriptionCard::createSale() {
  if (busy_) co_return;
  const auto alive = lifetime();
  // Looked up before a key is taken, so that a missing till session leaves no attempt behind.
  const std::optional<std::int64_t> session = saleSessionId(read(currentSessionProvider));
  if (!session) {
    showNoTillSession(context(), "Open your POS session before completing a prescription sale.");
    co_return;
  }
  const std::int64_t prescriptionId = props().prescription.id;
  auto action = read(createSalesOrderActionProvider);
  const KeyedCreate create =
      keyedCreate(saleKey_, nlohmann::json{{"prescription", prescriptionId}, {"session", *session}});
  if (!create.key) co_return showStepFailure(nullptr);
  setState([&] { busy_ = true; });
  std::optional<PharmacySaved<RxPrescription>> sold;
  std::exception_ptr failure;
  try {
    sold = co_await action->call(prescriptionId, *session, *create.key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  settleCreate(saleKey_, failure, kAnyReadBack);
  setState([&] { busy_ = false; });
  if (failure) co_return showStepFailure(failure);
  setState([&] { saleMade_ = true; });
  AppSnackBar::showSuccess(context(), "Sale created: " + sold->record.relatedOrderNumber);
}

// Drops the loaded prescriptions, claims and dashboard together, since each of these writes can
// change what more than one of them shows. Within this class it is called only when a step failed
// or was held back.
void PrescriptionCard::reloadLists() {
  invalidate(prescriptionsProvider);
  invalidate(insuranceClaimsProvider);
  invalidate(pharmacyDashboardProvider);
}

// Shared by the claim and the sale. Null means held back, an unknown outcome gets a text saying it
// may have been recorded, and any other failure is shown with its own text.
void PrescriptionCard::showStepFailure(std::exception_ptr failure) {
  // None: held back, as an earlier attempt of other content may have been recorded. A 409 (the prescription
  // moved on meanwhile) leaves the lists out of date as well.
  if (!failure || failureLeavesPageStale(failure)) reloadLists();
  // Null is tested first, so writeOutcomeOf is asked only about a real exception.
  if (!failure || writeOutcomeOf(failure) == WriteOutcome::unknown) {
    AppSnackBar::showError(context(), failure ? kMayHaveBeenRecorded : kCreateMayHaveBeenRecorded);
    return;
  }
  AppSnackBar::showError(context(), failureText(failure));
}

}  // namespace pharmacy

/*
 * Runs the full-page editor in which a quotation is priced against the requested items, either by
 * the business for a supplier or, with `portal` set, by the supplier itself. The opening function
 * shows the screen as a dialog and waits for the quotation it closes with. Start values are
 * layered: defaults, then an existing quotation, then a price sheet, all written into text
 * controllers that the cards, the total and the save read back. `busy_` covers sheet work and
 * `saving_` the save, and each blocks the other. The asynchronous methods check that the page is
 * still alive after waiting and before touching its state.
 */
#include "screens/purchases/quote_editor_screen.hpp"

#include <algorithm>

#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/form_errors.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// Steps in blocks of 24 hours from the current instant and only then takes the local calendar day;
// a negative count goes back, so -365 is about a year ago.
Date dayFromNow(int days) { return localDateOf(currentTimestamp() + std::chrono::hours(24) * days); }

// A default `Node` tests as false, so a title without a trailing part gets a row with the text
// alone.
Node sectionTitle(const Theme& theme, const std::string& text, Node trailing = {}) {
  Nodes row{Expanded{.child = Text{.text = text, .style = {.size = 15, .weight = 700, .color = theme.colors.onSurface}}}};
  if (trailing) row.push_back(std::move(trailing));
  return Row{.children = std::move(row)};
}

}  // namespace

// ---- state ----

void QuoteEditorScreen::initState() {
  // The order matters: the lines must exist before a quotation or a sheet can be matched to them,
  // and the sheet comes last so that its values win over the quotation's.
  const QuoteEditorProps& given = props();
  // One key object serves the page's whole life, so a second press of the save button is judged
  // against the attempts before it.
  saveKey_ = PurchasesRepository::writeKey("supplier_quotation");
  quoteDate_ = localDateOf(currentTimestamp());
  // The supplier is the one given, else the existing quotation's, else the sole invited one. With
  // two or more invites and neither of the others it stays empty, and outside the portal the user
  // has to choose before saving.
  supplierId_ = given.supplierId;
  if (!supplierId_ && given.existing) supplierId_ = given.existing->supplier;
  if (!supplierId_ && given.invites.size() == 1) supplierId_ = given.invites.front().supplier;
  // The lines are held by pointer so that their addresses stay put while the vector grows; the
  // cards and the sheet import work on plain pointers to them.
  for (const auto& item : given.items) lines_.push_back(std::make_unique<QuoteLineInput>(item));
  if (given.existing) applyExisting(*given.existing);
  if (given.sheet) _applySheet(*given.sheet);
}

// Lays a recorded quotation over the fresh page. It sets the members directly without `setState`,
// which suits its call from `initState`, before the first build.
void QuoteEditorScreen::applyExisting(const SupplierQuotation& quote) {
  reference_.setText(quote.supplierReference);
  // A quotation without a date keeps today's, set in `initState`, while a missing validity clears
  // the field on the next line.
  if (quote.quoteDate) quoteDate_ = localDateOf(*quote.quoteDate);
  validUntil_ = quote.validUntil ? std::optional<Date>(localDateOf(*quote.validUntil)) : std::nullopt;
  // A lead time of 0 is written as "0", unlike the money fields below, where 0 becomes an empty
  // field.
  leadTime_.setText(std::to_string(quote.leadTimeDays));
  paymentTerms_.setText(quote.paymentTerms);
  deliveryTerms_.setText(quote.deliveryTerms);
  shipping_.setText(formatQtyOrEmpty(quote.shippingCost));
  tax_.setText(formatQtyOrEmpty(quote.taxAmount));
  discount_.setText(formatQtyOrEmpty(quote.discountAmount));
  notes_.setText(quote.notes);
  internalNotes_.setText(quote.internalNotes);
  for (const auto& line : lines_) {
    // Lines are paired by the id of the requested item, not by position, so the two lists may
    // differ in order and length. If two quoted lines name the same item, the first is taken.
    const auto found = std::find_if(quote.lines.begin(), quote.lines.end(),
                                    [&](const SupplierQuotationLine& quoted) { return quoted.rfqItem == line->item.id; });
    if (found == quote.lines.end()) {
      // An item the quotation does not price starts left out, so saving again does not add it by
      // accident.
      line->included = false;
      continue;
    }
    // The last four arguments are all numbers, in the order discount, quantity, tax rate, unit
    // cost; swapping two would still compile.
    line->fill(found->availability, found->notes, found->supplierSku, found->discountAmount, found->quantity, found->taxRate, found->unitCost);
  }
}

// Lays a sheet over what the page already holds: a header value that is missing or blank leaves
// its field alone. It does not ask for a rebuild itself, so a caller on a live page has to wrap it
// in `setState`, as `_importSheet` does.
void QuoteEditorScreen::_applySheet(const ParsedQuoteSheet& sheet) {
  const std::pair<const char*, TextController*> texts[] = {
      {"supplier_reference", &reference_}, {"payment_terms", &paymentTerms_}, {"delivery_terms", &deliveryTerms_},
      {"notes", &notes_},                  {"lead_time_days", &leadTime_},    {"shipping_cost", &shipping_},
      {"tax_amount", &tax_},               {"discount_amount", &discount_}};
  // Missing members and text of nothing but spaces both come out as an empty string, which the
  // loop and the date parsing below treat as not given.
  const auto textOf = [&](const char* key) { return trimText(jsonMemberText(sheet.header, key).value_or("")); };
  for (const auto& [key, field] : texts) {
    if (const std::string value = textOf(key); !value.empty()) field->setText(value);
  }
  // A date that is blank or does not parse keeps the one on the page, so a sheet can set the
  // validity but not clear it.
  if (const auto day = parseIsoDate(textOf("quote_date"))) quoteDate_ = *day;
  if (const auto day = parseIsoDate(textOf("valid_until"))) validUntil_ = *day;
  // The pointers are borrowed for this one call; `lines_` goes on owning the lines.
  std::vector<QuoteLineInput*> inputs;
  for (const auto& line : lines_) inputs.push_back(line.get());
  applySheetLines(sheet, inputs);
}

// The views point into `lines_` and own nothing, so they hold only while the lines are there.
// `_save` is done with them before its first wait.
std::vector<const QuoteLineInput*> QuoteEditorScreen::lineViews() const {
  std::vector<const QuoteLineInput*> views;
  for (const auto& line : lines_) views.push_back(line.get());
  return views;
}

// No filter is needed here, as a line that is left out or unavailable totals 0.
double QuoteEditorScreen::_subtotal() const {
  double sum = 0;
  for (const auto& line : lines_) sum += line->total();
  return sum;
}

// Reads the fields as they are being typed, so a blank or unreadable amount counts as 0 rather
// than stopping the total. With a subtotal of 200, shipping 15, tax 20 and a discount of 10 it
// gives 225.
double QuoteEditorScreen::_total() const {
  return _subtotal() + readTypedNumber(shipping_.text()).value_or(0) + readTypedNumber(tax_.text()).value_or(0) - readTypedNumber(discount_.text()).value_or(0);
}

// ---- actions ----

async::Task<void> QuoteEditorScreen::_save() {
  // As a local of the coroutine the hold lasts across the request below and ends at whichever
  // `co_return` is reached.
  const ui::PopupHold heldOpen(context());
  // Nothing waits between this check and the setting of `saving_` further down, so a second press
  // cannot start a second request in between.
  if (saving_ || busy_) co_return;
  // Taken before the first wait, because the page can be gone by the time the request answers and
  // its members must not be touched then.
  const auto alive = lifetime();
  setState([&] {
    error_.reset();
    // Stays on after a failed try, so the fields check themselves again while the user corrects
    // them.
    showErrors_ = true;
  });
  const bool portal = props().portal;
  // These are the same checks whose texts the fields show, so a refusal here has a visible error
  // to go with it. The supplier counts only outside the portal, where there is a field to choose
  // it in.
  bool invalid = !quoteLeadTimeError(leadTime_.text()).empty() || !quoteMoneyError(shipping_.text()).empty() ||
                 !quoteMoneyError(tax_.text()).empty() || !quoteMoneyError(discount_.text()).empty() || (!portal && !supplierId_);
  for (const auto& line : lines_) invalid = invalid || quoteLineHasError(*line);
  // The fields show their own errors (the first comes into view with the focus); what is wrong across the
  // lines goes to the error line over the button.
  if (invalid) {
    revealFirstError(context());
    co_return;
  }
  const auto views = lineViews();
  // Runs once the fields have passed, so the error line is not filled with something a field
  // already says.
  if (const auto problem = quoteSaveProblem(portal, supplierId_, views)) {
    setState([&] { error_ = *problem; });
    co_return;
  }
  // The texts go in as typed; turning them into values is left to `buildQuoteBody`. A revised
  // quotation keeps its own currency if it has one, so a change of the app's currency does not
  // relabel its prices.
  QuoteHeaderDraft header{.rfqId = props().rfqId,
                          .supplierId = supplierId_,
                          .supplierReference = reference_.text(),
                          .quoteDate = quoteDate_,
                          .validUntil = validUntil_,
                          .leadTime = leadTime_.text(),
                          .currency = props().existing && !props().existing->currency.empty() ? props().existing->currency
                                                                                              : PriceFormatter::currencyCode(),
                          .paymentTerms = paymentTerms_.text(),
                          .deliveryTerms = deliveryTerms_.text(),
                          .shipping = shipping_.text(),
                          .tax = tax_.text(),
                          .discount = discount_.text(),
                          .notes = notes_.text(),
                          .internalNotes = internalNotes_.text()};
  nlohmann::json body = buildQuoteBody(header, portal, views);
  // The attempt is worked out from the finished body, so it has to come before the body is moved
  // into the request.
  const WriteKey::Attempt attempt = saveKey_.attempt(body);
  if (attempt.readBackFirst) {
    // The quote as first entered may have been recorded: this one waits until the list shows whether it was.
    setState([&] { error_ = kCreateMayHaveBeenRecorded; });
    co_return;
  }
  const std::string key = attempt.key;
  // From here the fields, the back button and both sheet actions are disabled. A failure sets it
  // back; after a success it stays set, as the page closes.
  setState([&] { saving_ = true; });
  auto repository = read(rfqRepositoryProvider);
  std::optional<SupplierQuotation> saved;
  std::string failure;
  // Starts as recorded, so a request that returns without throwing settles the key that way; only
  // the handler below changes it.
  WriteOutcome outcome = WriteOutcome::recorded;
  bool stale = false;
  try {
    if (portal) {
      saved = co_await repository->submitMyQuotation(std::move(body), key);
    } else {
      saved = co_await repository->recordQuotation(std::move(body), key);
    }
  } catch (const std::exception& error) {
    // All three are read inside the handler because `std::current_exception` has the error only
    // while it is being handled.
    failure = writeFailureText(error);
    outcome = writeOutcomeOf(std::current_exception());
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!alive.alive()) co_return;
  // The key is settled for success and failure alike, before the paths part, so the next attempt
  // knows how this one ended.
  saveKey_.settle(outcome);
  // Some failures mean the data behind the page is out of date; the opener is then asked to read
  // again while the editor stays open with the user's entries.
  if (stale && props().reread) props().reread();
  // `saved` is empty when the request threw, and `failure` then holds the text to show.
  if (!saved) {
    setState([&] {
      error_ = failure;
      saving_ = false;
    });
    co_return;
  }
  AppSnackBar::showSuccess(context(), _revising() ? "Quote updated." : portal ? "Quote sent to the business." : "Quote recorded.");
  // The value is handed over as a plain `SupplierQuotation`, not an optional, because that is the
  // type `openQuoteEditor` waits for.
  closePopup(context(), std::any(*saved));
}

async::Task<void> QuoteEditorScreen::_pickDate(bool validUntil) {
  const auto alive = lifetime();
  DatePickerOptions options;
  if (validUntil) {
    // The validity is offered from the quote date onwards and starts 30 days from today if none is
    // set. The quote date itself ranges from 365 days back to 730 days ahead.
    options = DatePickerOptions{.initial = validUntil_.value_or(dayFromNow(30)), .first = quoteDate_, .last = dayFromNow(730)};
  } else {
    options = DatePickerOptions{.initial = quoteDate_, .first = dayFromNow(-365), .last = dayFromNow(730)};
  }
  const auto picked = co_await showDatePicker(context(), options);
  // Closing the picker without a choice leaves the date as it was.
  if (!alive.alive() || !picked) co_return;
  setState([&] {
    if (validUntil) {
      validUntil_ = *picked;
    } else {
      quoteDate_ = *picked;
    }
  });
}

async::Task<void> QuoteEditorScreen::_downloadSheet() {
  // `busy_` is shared with the import, so the two sheet actions cannot overlap, and neither runs
  // during a save.
  if (busy_ || saving_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  auto repository = read(rfqRepositoryProvider);
  const bool portal = props().portal;
  const std::string fileName = "quote_" + props().rfqNumber + ".xlsx";
  std::optional<std::string> saved;
  std::optional<std::string> failure;
  try {
    std::string bytes;
    if (portal) {
      bytes = co_await repository->myQuoteTemplate(props().rfqId);
    } else {
      // The supplier may still be unchosen here; the empty optional is passed on as it is.
      bytes = co_await repository->quoteTemplate(props().rfqId, supplierId_);
    }
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), fileName, "Save the price sheet");
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  // There are three endings: an error, a saved file, or neither when no path came back, which
  // shows no message. All of them clear `busy_` below.
  if (failure) {
    AppSnackBar::showError(context(), *failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), portal ? "Sheet saved. Fill in your prices, then import it here."
                                               : "Sheet saved. Send it to the supplier, then import it when it comes back.");
  }
  setState([&] { busy_ = false; });
}

async::Task<void> QuoteEditorScreen::_importSheet() {
  if (busy_ || saving_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "Excel price sheet", .extensions = {"xlsx"}}}};
  std::optional<std::string> path;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    // The picker can also fail after the page has gone, so the handler checks before using the
    // context.
    if (alive.alive()) AppSnackBar::showError(context(), std::string("Could not open the file picker: ") + failureText(error));
    co_return;
  }
  // `busy_` is set only after a file has been chosen, so a cancelled or failed picker leaves
  // nothing to undo.
  if (!path || !alive.alive()) co_return;
  setState([&] { busy_ = true; });
  auto repository = read(rfqRepositoryProvider);
  const bool portal = props().portal;
  const std::int64_t rfqId = props().rfqId;
  std::optional<ParsedQuoteSheet> sheet;
  std::optional<std::string> failure;
  try {
    // Reading the file and having it parsed share one handler, so a failure of either shows the
    // same kind of message and leaves the fields untouched.
    std::string bytes = co_await readImportFileOffLoop(*path);
    if (portal) {
      sheet = co_await repository->parseMyQuoteSheet(rfqId, std::move(bytes), importFileName(*path));
    } else {
      sheet = co_await repository->parseQuoteSheet(rfqId, std::move(bytes), importFileName(*path));
    }
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    AppSnackBar::showError(context(), *failure);
  } else if (sheet) {
    // The values are in the fields before the summary opens, so it reports on a page that is
    // already filled. `busy_` stays set until the summary is closed, which holds back a save until
    // then.
    setState([&] { _applySheet(*sheet); });
    co_await showSheetImportSummary(context(), *sheet);
    if (!alive.alive()) co_return;
  }
  setState([&] { busy_ = false; });
}

// ---- the page ----

Node QuoteEditorScreen::header(BuildContext& context) {
  const bool portal = props().portal;
  const bool enabled = !saving_;
  // The money fields rebuild at each change because the total in the bottom bar is read from their
  // controllers.
  const auto rebuild = [this] { setState(); };
  Nodes fields;
  if (!portal) {
    std::vector<DropdownOption> options;
    for (const auto& invite : props().invites) {
      options.push_back({.value = std::to_string(invite.supplier),
                         .label = invite.supplierName.empty() ? "Supplier #" + std::to_string(invite.supplier) : invite.supplierName});
    }
    // The supplier is fixed once a quotation is being revised; it can be changed only while
    // recording a new one.
    const bool canChange = enabled && !_revising();
    // The options carry the supplier's id as text, and `onChanged` turns it back into a number, so
    // option values must stay plain whole numbers.
    fields.push_back(Dropdown{.key = "quote-supplier",
                              .value = supplierId_ ? std::optional<std::string>(std::to_string(*supplierId_)) : std::nullopt,
                              .options = std::move(options),
                              .onChanged = [this](const std::optional<std::string>& value) {
                                setState([&] { supplierId_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                              },
                              .label = "Supplier",
                              .error = showErrors_ && !supplierId_ ? "Choose the supplier" : "",
                              .enabled = canChange});
  }
  fields.push_back(TextField{.key = "quote-reference", .controller = &reference_,
                             .label = portal ? "Your quote reference (optional)" : "Supplier's quote reference (optional)",
                             .enabled = enabled, .maxLength = 100});
  fields.push_back(QuoteDateField{.name = "quote-date", .label = "Quote date", .date = quoteDate_,
                                  .onTap = enabled ? std::function<void()>([this] { spawnFor(*this, _pickDate(false), "picking the quote date"); })
                                                   : std::function<void()>()});
  // The clear button gets its action only while there is a date to clear and no save is running.
  fields.push_back(QuoteDateField{.name = "quote-valid-until", .label = "Valid until (optional)", .date = validUntil_,
                                  .onTap = enabled ? std::function<void()>([this] { spawnFor(*this, _pickDate(true), "picking the validity"); })
                                                   : std::function<void()>(),
                                  .onClear = validUntil_ && enabled ? std::function<void()>([this] { setState([&] { validUntil_.reset(); }); })
                                                                    : std::function<void()>()});
  // The lead time is in no total, so typing here rebuilds the page only once errors are being
  // shown.
  fields.push_back(TextField{.key = "quote-lead-time", .controller = &leadTime_, .label = "Lead time (days)",
                             .helper = "Days from order to delivery",
                             .error = showErrors_ ? quoteLeadTimeError(leadTime_.text()) : std::string(), .enabled = enabled,
                             .onChanged = [this](const std::string&) { if (showErrors_) setState(); }});
  fields.push_back(TextField{.key = "quote-payment-terms", .controller = &paymentTerms_, .label = "Payment terms (optional)",
                             .hint = "e.g. 30 days, cash on delivery", .enabled = enabled, .maxLength = 50});
  fields.push_back(TextField{.key = "quote-delivery-terms", .controller = &deliveryTerms_, .label = "Delivery terms (optional)",
                             .hint = "e.g. delivered to shop", .enabled = enabled, .maxLength = 100});
  fields.push_back(QuoteMoneyField{.key = "quote-shipping", .controller = &shipping_, .label = "Shipping / delivery cost", .enabled = enabled,
                                   .onChanged = rebuild, .showErrors = showErrors_});
  fields.push_back(QuoteMoneyField{.key = "quote-tax", .controller = &tax_, .label = "Tax (total)", .enabled = enabled, .onChanged = rebuild,
                                   .showErrors = showErrors_});
  fields.push_back(QuoteMoneyField{.key = "quote-discount", .controller = &discount_, .label = "Discount on the whole quote",
                                   .enabled = enabled, .onChanged = rebuild, .showErrors = showErrors_});
  // The builder runs during layout, after this method has returned, so it keeps its own copy of
  // the fields.
  Node grid = LayoutBuilder{.builder = [fields](BuildContext&, const Constraints& c) -> Node {
    // Gaps of 12 are taken off before dividing: at 900 wide, three columns of (900 - 24) / 3 =
    // 292; at 560, two of 274; below that, one column of the full width.
    const int columns = c.maxWidth >= 900 ? 3 : c.maxWidth >= 560 ? 2 : 1;
    const double width = (c.maxWidth - (columns - 1) * 12) / columns;
    Nodes cells;
    // The fields are copied rather than moved, as the builder can run again with another width.
    for (const auto& field : fields) cells.push_back(SizedBox{.width = width, .child = field});
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cells)};
  }};
  Nodes column{std::move(grid),
               TextField{.key = "quote-notes", .controller = &notes_,
                         .label = portal ? "Notes for the business (optional)" : "Notes from the supplier (optional)", .enabled = enabled,
                         .multiline = true, .minLines = 2, .maxLines = 2}};
  if (!portal) {
    column.push_back(TextField{.key = "quote-internal-notes", .controller = &internalNotes_, .label = "Internal notes (not shown to the supplier)",
                               .enabled = enabled, .multiline = true, .minLines = 2, .maxLines = 2});
  }
  (void)context;
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

Node QuoteEditorScreen::bottomBar(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool portal = props().portal;
  // Four labels come from two questions: who is quoting, and whether a quotation is being revised.
  const std::string label = portal ? (_revising() ? "Send revised quote" : "Send quote") : (_revising() ? "Save changes" : "Save quote");
  Node row = Row{.gap = 12,
                 .children = {Expanded{.child = Column{.mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = "Quote total", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                                    Text{.key = "quote-total", .text = PriceFormatter::format(_total()),
                                                                         .style = {.size = 18, .weight = 800}}}}},
                              Button{.key = "quote-save", .label = label, .icon = portal ? "send" : "save",
                                     .onPressed = [this] { spawnFor(*this, _save(), "saving a quote"); },
                                     .enabled = !saving_ && !busy_, .loading = saving_}}};
  // What stops the save shows over the button that failed, in view however far the quote is scrolled.
  Nodes parts;
  // An empty message gets no box, so a failure without text does not leave a blank one.
  if (error_ && !error_->empty()) parts.push_back(ActionError{.key = "quote-error", .message = error_});
  parts.push_back(std::move(row));
  return Box{.padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(parts)}};
}

Node QuoteEditorScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const QuoteEditorProps& given = props();
  const bool portal = given.portal;
  // Sheet actions need both flags clear. When either is set their functions are left empty, which
  // disables the banner's buttons, and the app bar's icons follow the same flag.
  const bool idle = !busy_ && !saving_;
  const std::string title = portal ? (_revising() ? "Revise your quote" : "Your quote") : (_revising() ? "Edit supplier quote" : "Record supplier quote");
  const std::function<void()> download = idle ? std::function<void()>([this] { spawnFor(*this, _downloadSheet(), "saving the price sheet"); })
                                              : std::function<void()>();
  const std::function<void()> import = idle ? std::function<void()>([this] { spawnFor(*this, _importSheet(), "importing a price sheet"); })
                                            : std::function<void()>();
  Nodes body;
  // The bar stands for sheet work alone; a running save shows on its own button.
  if (busy_) body.push_back(LinearProgress{});
  body.push_back(Text{.key = "quote-subtitle", .text = given.rfqNumber + " · " + given.rfqTitle, .style = {.color = theme.colors.onSurfaceVariant}});
  if (given.revisionNote && !given.revisionNote->empty()) {
    body.push_back(QuoteNotice{.key = "quote-revision-notice", .color = Color::rgb(0xF59E0B), .icon = "reply",
                               .title = "The business asked you to revise your quote", .text = *given.revisionNote});
  }
  if (portal) {
    std::string text = "Enter your price for each item you can supply, with your validity, delivery time and terms. The business compares the "
                       "quotes it receives. You can revise or withdraw your quote until it decides";
    // The due date is added before the closing full stop, so the sentence ends the same way with
    // or without it.
    if (given.dueDate) text += " - quotes are due " + quoteDayText(localDateOf(*given.dueDate));
    body.push_back(QuoteNotice{.key = "quote-portal-notice", .color = theme.colors.primary, .icon = "sell", .title = "You set the prices",
                               .text = text + "."});
  }
  body.push_back(QuoteImportBanner{.key = "quote-import-banner", .portal = portal, .onImport = import, .onDownload = download});
  body.push_back(sectionTitle(theme, "Quote details"));
  body.push_back(header(context));
  // Counts lines that are included, even those marked unavailable, so the count can be higher than
  // the number of lines that add to the total.
  const auto included = std::count_if(lines_.begin(), lines_.end(), [](const auto& line) { return line->included; });
  body.push_back(sectionTitle(theme, "Prices",
                              Text{.key = "quote-line-count",
                                   .text = std::to_string(included) + " of " + countText(lines_.size(), "item"),
                                   .style = {.color = theme.colors.onSurfaceVariant}}));
  for (const auto& line : lines_) {
    // The key comes from the requested item's id, so a card stays with its item across rebuilds.
    // The card edits the line in place through the pointer, and `onChanged` then refreshes the
    // total and the count.
    body.push_back(QuoteLineCard{.key = Key("quote-line-" + std::to_string(line->item.id)), .line = line.get(), .editable = !saving_,
                                 .onChanged = [this] { setState(); }, .showTargets = given.showTargets,
                                 .targetLabel = portal ? "Target" : "Your target", .showErrors = showErrors_});
  }
  Nodes appActions{IconButton{.key = "quote-price-sheet", .icon = "download", .onPressed = download, .enabled = idle,
                              .tooltip = "Download the Excel price sheet"},
                   IconButton{.key = "quote-import-sheet", .icon = "upload", .onPressed = import, .enabled = idle,
                              .tooltip = "Import a filled price sheet"}};
  // The back button closes the page without a value, so the opener receives none. Its handler asks
  // the view for its context when pressed instead of keeping the one passed to this build.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = title,
                                                 .leading = IconButton{.key = "quote-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePopup(this->context()); },
                                                                       .enabled = !saving_, .tooltip = "Back"},
                                                 .actions = std::move(appActions)},
                                          Expanded{.child = Scroll{.child = Box{.padding = EdgeInsets::all(16),
                                                                                .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                .mainAxisSize = MainAxisSize::min,
                                                                                                .children = std::move(body)}}}},
                                          bottomBar(context)}}};
}

// ---- opening ----

async::Task<std::optional<SupplierQuotation>> openQuoteEditor(ui::StatefulView& screen, QuoteEditorProps props, PageFrame frame) {
  // No margin, no rounded corners, full height and a very large width limit make the dialog fill
  // the window like a page.
  DialogOptions options{.minWidth = 0, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  // The builder owns the props and the frame and hands out copies, so it can be run more than once
  // while the dialog is open.
  OverlayBuilder content = [props = std::move(props), frame = std::move(frame)](BuildContext&) -> Node {
    Node page = view<QuoteEditorScreen>(props);
    // The frame is optional; without one the page is shown bare. The host sits inside the dialog
    // so that the editor's messages have a place there.
    return SnackBarHost{.child = frame ? frame(std::move(page)) : std::move(page)};
  };
  std::optional<SupplierQuotation> saved = co_await showDialog<SupplierQuotation>(screen.context(), options, withOpenerScopes(screen.context(), content));
  co_return saved;
}

// Only exactly 1 takes the singular: "1 price read", but "0 prices read" and "3 prices read".
std::string sheetImportTitle(const ParsedQuoteSheet& sheet) {
  const std::size_t count = sheet.lines.size();
  return std::to_string(count) + (count == 1 ? " price" : " prices") + " read";
}

// Takes its own copy of the sheet and moves it into the builder, so the dialog does not depend on
// the caller's. The context is a reference and has to outlast the opening of the dialog.
async::Task<void> showSheetImportSummary(ui::BuildContext& context, ParsedQuoteSheet sheet) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  OverlayBuilder builder = [sheet = std::move(sheet)](BuildContext& c) -> Node {
    Nodes lines{Text{.text = "Check the prices before saving."}};
    // Each list appears with its heading only when it has entries, so a complete sheet without
    // warnings shows just the reminder.
    if (!sheet.missingItems.empty()) {
      lines.push_back(Text{.text = "Not priced in the sheet (left out):", .style = {.weight = 700}});
      for (const auto& item : sheet.missingItems) lines.push_back(Text{.text = "• " + item});
    }
    if (!sheet.warnings.empty()) {
      lines.push_back(Text{.text = "Notes:", .style = {.weight = 700}});
      for (const auto& warning : sheet.warnings) lines.push_back(Text{.text = "• " + warning});
    }
    // Points to the dialog's own context, so OK closes this summary and not the editor beneath it.
    BuildContext* at = &c;
    return AlertDialog{.title = sheetImportTitle(sheet),
                       .content = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(lines)},
                       .actions = {Button{.key = "quote-sheet-summary-ok", .label = "OK", .onPressed = [at] { closePopup(*at); }}}};
  };
  co_await showResponsiveDialog(context, options, std::move(builder));
}

/*
 * Runs the form that composes a request for quotation and sends it through the purchases
 * repository. After the first load, build shows either the item import view or the form with its
 * bottom bar, and user actions change the members inside setState so that the next build reflects
 * them. Dialogs, loading and saving are coroutines that take a lifetime token before their first
 * co_await and test it after resuming, before touching the screen again. Item lines are owned
 * through unique_ptr while cards and callbacks hold raw pointers to them, so a removed line is
 * moved to retired_ instead of being destroyed. Saving checks the form, settles any earlier
 * attempt of unknown fate, sends the body under key_ and then replaces the page with the new
 * request.
 */
#include "screens/purchases/create_request_for_quotation_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "screens/purchases/rfq_actions.hpp"
#include "screens/purchases/rfq_item_import_screen.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

const ScreenRegistration<CreateRequestForQuotationScreen> kCreateRequestForQuotationScreen{ScreenModule::quotationRequests};

// Adds a plain "s" for any count but 1: 0 gives "0 items", 1 gives "1 item", 3 gives "3 items". A
// word with an irregular plural would come out wrong, so pass only regular ones.
std::string plural(std::size_t count, const char* word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

}  // namespace

// The write key is made once for the screen, so repeated presses of the create button go through
// the same key_. Loading is posted to the loop instead of being started here, and since the posted
// callback runs later, it first tests that the screen still exists.
void CreateRequestForQuotationScreen::initState() {
  key_ = PurchasesRepository::writeKey("request_for_quotation");
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, load(), "loading the RFQ form");
  });
}

// Fills suppliers_ and makes sure the form has a line to type in. A failure is held as text and
// shown after the try block; loading_ is cleared on that path too, so the form opens even when the
// suppliers could not be fetched.
async::Task<void> CreateRequestForQuotationScreen::load() {
  const auto alive = lifetime();
  setState([&] { loading_ = true; });
  auto store = read(purchasesRepositoryProvider);
  std::string failure;
  try {
    auto active = co_await store->getActiveSuppliers();
    if (!alive.alive()) co_return;
    suppliers_.clear();
    // The status is tested again here, so a supplier whose status is anything but "active" never
    // reaches the picker.
    for (auto& supplier : active) {
      if (supplier.status == "active") suppliers_.push_back(std::move(supplier));
    }
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // The test inside the try block is skipped when the call throws, so the lifetime is tested again
  // before members or context() are used.
  if (!alive.alive()) co_return;
  if (lines_.empty()) _addLine();
  if (!failure.empty()) AppSnackBar::showError(context(), "Could not load RFQ form: " + failure);
  setState([&] { loading_ = false; });
}

// Compares addresses and never dereferences the pointer. A line that was moved to retired_ gives
// false, which is how a dialog's result for a line removed in the meantime gets dropped.
bool CreateRequestForQuotationScreen::owns(const RfqLineDraft* line) const {
  return std::any_of(lines_.begin(), lines_.end(), [line](const auto& own) { return own.get() == line; });
}

// Moves each matching line to retired_ and keeps the order of the rest. Moving the unique_ptr
// leaves the draft at the same address, so cards and callbacks built for an earlier frame still
// point at a live object. The iterator comes from erase, because the old one is invalid after it.
void CreateRequestForQuotationScreen::retire(const std::function<bool(const RfqLineDraft&)>& test) {
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (test(**it)) {
      retired_.push_back(std::move(*it));
      it = lines_.erase(it);
    } else {
      ++it;
    }
  }
}

// Keys only count up and are not reused after a removal. They name the line's card in form(), so a
// new line cannot be taken for a removed one.
void CreateRequestForQuotationScreen::_addLine() {
  setState([&] { lines_.push_back(std::make_unique<RfqLineDraft>(nextLineKey_++)); });
}

// The last remaining line is emptied in place instead of removed, so the form keeps at least one
// line. With two or more lines the given one is retired.
void CreateRequestForQuotationScreen::_removeLine(RfqLineDraft* line) {
  setState([&] {
    if (lines_.size() == 1 && lines_.front().get() == line) {
      line->clear();
      return;
    }
    retire([line](const RfqLineDraft& own) { return &own == line; });
  });
}

// Appends one line per imported item, without merging items that name the same product. Lines that
// are still empty are retired first: a form with one blank line and 3 imported items ends with 3
// lines, not 4.
void CreateRequestForQuotationScreen::_importItems(std::vector<RfqImportedItem> items) {
  if (items.empty()) return;
  const std::size_t count = items.size();
  setState([&] {
    retire([](const RfqLineDraft& own) { return own.isEmpty(); });
    for (const auto& item : items) {
      auto line = std::make_unique<RfqLineDraft>(nextLineKey_++);
      // The product is applied first and the imported values are written over it, so the quantity,
      // target cost and notes of the import win. An item without a target cost gets a blank field,
      // whatever the product put there.
      line->useProduct(item.product);
      line->quantity.setText(typedNumberText(item.quantity));
      line->targetCost.setText(item.targetCost ? typedNumberText(*item.targetCost) : std::string());
      line->targetFromProduct = false;
      line->notes.setText(item.notes);
      lines_.push_back(std::move(line));
    }
  });
  AppSnackBar::showSuccess(context(), plural(count, "item") + " added.");
}

// Counts by productId alone, so a line with a quantity or notes but no product is counted as well.
// These are the same lines that _save leaves out of the body.
std::size_t CreateRequestForQuotationScreen::linesLeftOut() const {
  return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [](const auto& line) { return !line->productId; }));
}

// The user can cancel the dialog, and the line may be gone by the time it closes, so the result is
// used only if it has an id and the line is still owned. The lifetime test comes first because
// owns() reads a member.
async::Task<void> CreateRequestForQuotationScreen::pickProduct(RfqLineDraft* line) {
  const auto alive = lifetime();
  const auto chosen = co_await pickCatalogProduct(*this);
  if (!alive.alive() || !chosen || !chosen->id || !owns(line)) co_return;
  setState([&] { line->useProduct(*chosen); });
}

async::Task<void> CreateRequestForQuotationScreen::createProduct(RfqLineDraft* line) {
  const auto alive = lifetime();
  ProductsNotifier& products = read(productsProvider.notifier());
  // Holds a shared reference to the notifier while the dialog is open; the plain reference above
  // would not keep it alive across the co_await.
  auto keep = products.shared_from_this();
  QuickPurchaseProductOptions options{.costRequired = false};
  const auto created = co_await showQuickCreatePurchaseProduct(context(), products, std::move(options));
  if (!alive.alive() || !created || !created->id || !owns(line)) co_return;
  setState([&] { line->useProduct(*created); });
  // Made while the server was out of reach, the product is kept on the device under a temporary id.
  showSavedOrKept(context(), OfflineWrites::isTemporaryId(*created->id), created->name + " added to your products.");
}

// The picker starts from the current selection and its result replaces that selection as a whole.
// Closing it without a result leaves the invited suppliers as they were.
async::Task<void> CreateRequestForQuotationScreen::pickSuppliers() {
  const auto alive = lifetime();
  const auto chosen = co_await showRfqSupplierPicker(context(), suppliers_, selected_);
  if (!alive.alive() || !chosen) co_return;
  setState([&] { selected_ = *chosen; });
}

async::Task<void> CreateRequestForQuotationScreen::pickDueDate() {
  const auto alive = lifetime();
  // The choice is bounded by today and the day 365 days ahead, so the picker does not offer a due
  // date in the past.
  DatePickerOptions options{.initial = dueDate_, .first = rfqLocalDayFromNow(0), .last = rfqLocalDayFromNow(365)};
  const auto picked = co_await showDatePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  setState([&] { dueDate_ = *picked; });
}

void CreateRequestForQuotationScreen::goBack() { closePageOr(context(), "/purchases/rfqs"); }


// Checks the form, resolves an earlier attempt if the key asks for it, sends the request and opens
// its page. Everything up to setting saving_ runs without a co_await, so a second press cannot
// slip in between the guard and the flag.
async::Task<void> CreateRequestForQuotationScreen::_save() {
  if (saving_) co_return;
  const auto alive = lifetime();
  bool valid = !trimView(title_.text()).empty();
  // Every line is checked, with or without a product, so a bad quantity stops the save even in a
  // line that would not be sent.
  for (const auto& line : lines_) {
    valid = valid && !rfqQuantityError(line->quantity.text()) && !rfqTargetCostError(line->targetCost.text());
  }
  if (!valid) {
    // The flag stays on from here, so field errors are worked out anew on each later build and
    // disappear as the user corrects them.
    setState([&] { showErrors_ = true; });
    co_return;
  }
  // Borrowed pointers into lines_, used up by building the body before the coroutine first
  // suspends. Do not use them after a co_await, when the lines may have changed.
  std::vector<const RfqLineDraft*> withProduct;
  for (const auto& line : lines_) {
    if (line->productId) withProduct.push_back(line.get());
  }
  if (const auto problem = rfqSaveProblem(selected_.size(), withProduct.size())) {
    AppSnackBar::showError(context(), *problem);
    co_return;
  }
  const RfqRequestDraft draft{.title = title_.text(),
                              .dueDate = dueDate_,
                              .supplierIds = selected_.ids(),
                              .terms = terms_.text(),
                              .notes = notes_.text(),
                              .shareTargetPrices = shareTargetPrices_};
  nlohmann::json body = buildRfqRequestBody(draft, withProduct);
  setState([&] { saving_ = true; });
  auto store = read(purchasesRepositoryProvider);
  WriteKey::Attempt attempt = key_.attempt(body);
  if (attempt.readBackFirst) {
    // The earlier request may have been created: the server's requests of its title say whether it was.
    const nlohmann::json earlier = key_.content();
    // The title comes from the body of the earlier attempt, not from the form, because the user
    // may have changed the title since then.
    const std::string earlierTitle = trimText(earlier.value("title", std::string()));
    auto rfqs = read(rfqRepositoryProvider);
    // Stays unknown if the lookup throws. An empty result means not recorded, and one or more
    // matches mean recorded.
    WriteOutcome seen = WriteOutcome::unknown;
    try {
      const std::vector<RequestForQuotation> found = co_await rfqs->findRequestsTitled(earlierTitle);
      seen = found.empty() ? WriteOutcome::notRecorded : WriteOutcome::recorded;
    } catch (const std::exception&) {
    }
    if (!alive.alive()) co_return;
    // Only a confirmed "not recorded" lets the new body go out; otherwise a second request could
    // be created beside the first. A recorded one settles the key, while an unknown one leaves it
    // unsettled, so the question stays open for the next press.
    if (seen != WriteOutcome::notRecorded) {
      if (seen == WriteOutcome::recorded) key_.settle(WriteOutcome::recorded);
      setState([&] { saving_ = false; });
      AppSnackBar::showError(context(), seen == WriteOutcome::recorded
                                            ? "The earlier request \"" + earlierTitle + "\" was created before the connection dropped, so the changed one was not sent. Check the RFQ list."
                                            : std::string("It is not known yet whether the earlier request was created, so the changed one was not sent. Save it unchanged to try it again."));
      co_return;
    }
    // The earlier attempt is closed before a new one is taken, because the attempt held so far
    // still describes the state before the lookup. The body is still whole here; it is moved only
    // in the create call below.
    key_.settle(WriteOutcome::notRecorded);
    attempt = key_.attempt(body);
  }
  std::optional<RequestForQuotation> created;
  std::string failure;
  WriteOutcome written = WriteOutcome::recorded;
  try {
    created = co_await store->createRequestForQuotation(std::move(body), attempt.key);
  } catch (const std::exception&) {
    failure = writeFailureText(std::current_exception(), "Could not create RFQ: ");
    // The outcome is derived from the exception, since a failed call does not by itself tell
    // whether the server recorded the request. Settling the key with it decides how the next press
    // is treated.
    written = writeOutcomeOf(std::current_exception());
  }
  // Must come before key_.settle, since key_ belongs to the screen and is gone with it.
  if (!alive.alive()) co_return;
  key_.settle(written);
  setState([&] { saving_ = false; });
  if (!created) {
    AppSnackBar::showError(context(), failure);
    co_return;
  }
  // Marks the provider of the request list as stale, so the list does not go on showing its state
  // from before this request.
  invalidate(requestForQuotationsProvider);
  // Kept while the server was out of reach (or its answer lost), the request carries a temporary id.
  showSavedOrKept(context(), OfflineWrites::isTemporaryId(created->id), "Request for quotation created.");
  // The form's page is replaced, not covered, so going back from the new request does not return
  // to the filled form. Without page info or a router the screen stays where it is.
  if (const RoutePageInfo* info = context().find<RoutePageInfo>(); info && info->router) {
    info->router->replace("/purchases/rfqs/" + std::to_string(created->id));
  }
}

ui::Node CreateRequestForQuotationScreen::form(ui::BuildContext& context, bool dark) {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // An empty title is reported only after a failed save, so a fresh form does not open with an
  // error. For the same reason typing triggers a rebuild only while errors are shown.
  const std::string titleError = showErrors_ && trimView(title_.text()).empty() ? std::string("Title is required") : std::string();
  Node titleField = TextField{.key = "rfq-title", .controller = &title_, .label = "Title", .hint = "e.g. Q3 packaging supplies",
                              .error = titleError, .onChanged = [this](const std::string&) { if (showErrors_) setState(); }};
  const std::string shownDue = rfqDayText(dueDate_);
  // The text is derived from dueDate_ on each build, and the controller is written only when the
  // day shown has changed. The field is read-only, so the date picker is the way to change it.
  if (dueShown_.text() != shownDue) dueShown_.setText(shownDue);
  Node dueField = TextField{.key = "rfq-due-date", .controller = &dueShown_, .label = "Quotes due by",
                            .suffix = IconButton{.key = "rfq-pick-due-date", .icon = "calendar_today",
                                                 .onPressed = [this] { ui::spawnFor(*this, pickDueDate(), "picking the due date"); },
                                                 .tooltip = "Pick a date", .size = 32},
                            .readOnly = true};
  // Both fields are captured by value, because the builder can run after this method's locals are
  // gone. From a width of 640 they have a fixed width in a Wrap: side by side they need 360 + 12 +
  // 360 = 732, so between 640 and 731 the date moves below the title. Narrower pages stretch both
  // in a column.
  Node details = LayoutBuilder{.builder = [titleField, dueField](BuildContext&, const Constraints& c) -> Node {
    const Node& due = dueField;
    if (c.maxWidth >= 640) {
      return Wrap{.spacing = 12, .runSpacing = 12,
                  .children = {SizedBox{.width = 360, .child = titleField}, SizedBox{.width = 360, .child = due}}};
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {titleField, due}};
  }};

  Node invited;
  if (selected_.empty()) {
    invited = Text{.text = "No suppliers selected yet. Tap \"Select Suppliers\" to invite one or more suppliers to quote.",
                   .style = {.color = muted}};
  } else {
    Nodes chips;
    for (const std::int64_t id : selected_.ids()) {
      // The fallback label serves an id that is not in suppliers_: id 12 shows as "Supplier #12"
      // until a matching entry is found.
      std::string name = "Supplier #" + std::to_string(id);
      for (const auto& supplier : suppliers_) {
        if (supplier.id == id) name = supplier.name;
      }
      chips.push_back(Chip{.key = Key("rfq-invited-" + std::to_string(id)), .label = name,
                           .onRemove = [this, id] { setState([&] { selected_.erase(id); }); }});
    }
    invited = Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)};
  }

  Nodes items{Box{.padding = EdgeInsets::all(12),
                  .color = theme.colors.primary.withOpacity(0.06),
                  .radius = BorderRadius::all(8),
                  .child = Text{.text = "Suppliers set their own prices when they quote. The target cost is your budget per item (it starts at "
                                        "the product cost price - change or clear it) and helps you judge the quotes. Have a list already? Use "
                                        "\"Import\" to add every item at once from Excel or CSV.",
                                .style = {.size = 13}}},
              Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {Switch{.key = "rfq-share-targets", .value = shareTargetPrices_,
                                         .onChanged = [this](bool on) { setState([&] { shareTargetPrices_ = on; }); },
                                         .label = "Show target costs to suppliers"},
                                  Text{.text = shareTargetPrices_ ? "Suppliers see your target cost per item as a guide."
                                                                  : "Private - suppliers quote their own prices without seeing your budget (usual practice).",
                                       .style = {.size = 12, .color = muted}}}}};
  for (const auto& own : lines_) {
    // The callbacks capture the draft's own address, not its place in lines_. Growing the vector
    // moves the unique_ptrs but not the drafts, so the pointer stays right when lines are added or
    // removed.
    RfqLineDraft* line = own.get();
    items.push_back(RfqLineCard{.key = Key("rfq-line-" + std::to_string(line->key)), .line = line, .dark = dark, .showErrors = showErrors_,
                                .onPickProduct = [this, line] { ui::spawnFor(*this, pickProduct(line), "picking a product"); },
                                .onCreateProduct = [this, line] { ui::spawnFor(*this, createProduct(line), "creating a product"); },
                                .onRemove = [this, line] { _removeLine(line); },
                                .onChanged = [this] { setState(); }});
  }

  Nodes sections{
      RfqSection{.title = "RFQ Details", .icon = "description", .dark = dark, .child = details},
      RfqSection{.title = "Invite Suppliers", .icon = "groups", .dark = dark, .child = invited,
                 .trailing = Button{.key = "rfq-select-suppliers", .label = "Select Suppliers", .variant = ButtonVariant::outlined,
                                    .onPressed = [this] { ui::spawnFor(*this, pickSuppliers(), "picking suppliers"); }}},
      RfqSection{.title = "Requested Items", .icon = "list_alt", .dark = dark,
                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(items)},
                 .trailing = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                 .children = {Button{.key = "rfq-import", .label = "Import", .icon = "upload_file", .variant = ButtonVariant::outlined,
                                                     .onPressed = [this] { setState([&] { importing_ = true; }); }},
                                              Button{.key = "rfq-add-line", .label = "Add Item", .icon = "add", .variant = ButtonVariant::tonal,
                                                     .onPressed = [this] { _addLine(); }}}}},
      RfqSection{.title = "Terms & Notes", .icon = "notes", .dark = dark,
                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = {TextField{.key = "rfq-terms", .controller = &terms_, .label = "Terms (shown to suppliers)",
                                                        .multiline = true, .minLines = 3, .maxLines = 3},
                                              TextField{.key = "rfq-notes", .controller = &notes_, .label = "Internal Notes",
                                                        .multiline = true, .minLines = 2, .maxLines = 2}}}}};
  return Scroll{.padding = EdgeInsets::all(16),
                .child = Center{.child = Box{.maxWidth = 1100,
                                             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(sections)}}}};
}

// Shows what a save would send. With 5 lines of which 3 have a product, and 2 suppliers, it reads
// "3 items · 2 suppliers" and below it "2 lines without a product are not sent". The second text
// is hidden while no line has a product. All buttons are disabled during a save.
ui::Node CreateRequestForQuotationScreen::bottomBar(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  std::size_t withProduct = 0;
  for (const auto& line : lines_) withProduct += line->productId ? 1 : 0;
  Nodes left{Text{.key = "rfq-summary", .text = plural(withProduct, "item") + " · " + plural(selected_.size(), "supplier"),
                  .style = {.weight = 600}}};
  const std::size_t leftOut = linesLeftOut();
  if (withProduct > 0 && leftOut > 0) {
    left.push_back(Text{.key = "rfq-left-out",
                        .text = plural(leftOut, "line") + " without a product " + (leftOut == 1 ? "is" : "are") + " not sent",
                        .style = {.size = 12, .color = Color::rgb(0xF59E0B)}});
  }
  return Box{.padding = EdgeInsets::symmetric(16, 10),
             .color = theme.colors.surface,
             .border = {theme.dividerColor, 1},
             .child = Row{.gap = 10,
                          .children = {Expanded{.child = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(left)}},
                                       Button{.key = "rfq-cancel", .label = "Cancel", .variant = ButtonVariant::outlined,
                                              .onPressed = [this] { goBack(); }, .enabled = !saving_},
                                       Button{.key = "rfq-create", .label = "Create RFQ", .icon = "send",
                                              .onPressed = [this] { ui::spawnFor(*this, _save(), "creating an RFQ"); },
                                              .enabled = !saving_, .loading = saving_}}}};
}

ui::Node CreateRequestForQuotationScreen::build(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  // The import view takes the place of the whole form. Typed text, lines and selections are
  // members of the screen, so they are still there when it closes.
  if (importing_) {
    return view<RfqItemImportScreen>(RfqItemImportProps{.onClosed = [this](std::optional<std::vector<RfqImportedItem>> items) {
                                       // Leaves import mode first and then adds the items, if
                                       // there are any; closing without a result changes nothing
                                       // else.
                                       setState([&] { importing_ = false; });
                                       if (items) _importItems(std::move(*items));
                                     }},
                                     Key("rfq-item-import"));
  }
  Nodes children{AppBar{.title = "New Request for Quotation",
                        .leading = IconButton{.key = "rfq-create-back", .icon = "arrow_back", .onPressed = [this] { goBack(); }, .enabled = !saving_, .tooltip = "Back"}}};
  if (loading_) {
    children.push_back(Expanded{.child = SkeletonScreen{.showHeader = true, .statCount = 0, .rowCount = 4}});
  } else {
    children.push_back(Expanded{.child = form(context, theme.isDark())});
    children.push_back(bottomBar(context));
  }
  // Only the form page is wrapped with the saving state, as the import view has already returned
  // above.
  return heldWhileSaving(saving_, Box{.color = theme.colors.background,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}});
}

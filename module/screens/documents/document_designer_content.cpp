/*
 * Edits the design of one document type at a time beside a PDF preview of it. The list of
 * templates comes from a provider, while settings_ holds the working copy and saved_ its text as
 * last loaded. A change goes through set, which rebuilds the controls and asks for a new preview.
 * Choosing a document, saving and resetting all end in load, which replaces the working copy, the
 * text fields and the preview together. Work that waits takes a lifetime token first and checks it
 * before touching the editor again.
 */
#include "screens/documents/document_designer_content.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/receipts/receipt_design.hpp"
#include "data/services/failure_text.hpp"
#include "providers/receipt_design_providers.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/images.hpp"
#include "ui/pickers.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using Options = std::vector<std::pair<std::string, std::string>>;

// Marks the "Not saved" note in the action bar.
constexpr ui::Color kDocumentDesignerContentAmber = ui::Color::rgb(0xB45309);

// Returns a pointer into the given list, valid only as long as that list is, or nullptr when no
// template has the type. Callers that wait or defer work copy the entry first.
const DocumentTemplateInfo* templateOf(const std::vector<DocumentTemplateInfo>& templates, const std::string& type) {
  for (const auto& info : templates) {
    if (info.docType == type) return &info;
  }
  return nullptr;
}

// A question with a way back and a way on; closing it counts as the way back.
async::Task<bool> askToGoOn(ui::BuildContext& context, std::string title, std::string message, std::string stay,
                            std::string go) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  ui::OverlayBuilder dialog = [title, message, stay, go](ui::BuildContext&) -> ui::Node {
    // The Builder supplies a context from inside the dialog. Both buttons pass that one to
    // closePopup, so it is the dialog that closes and not something around the opener.
    return ui::Builder{.builder = [title, message, stay, go](ui::BuildContext& inside) -> ui::Node {
      return ui::AlertDialog{
          .title = title,
          .content = ui::Text{.text = message},
          .actions = {ui::Button{.label = stay, .variant = ui::ButtonVariant::text,
                                 .onPressed = [&inside] { ui::closePopup(inside, false); }},
                      ui::Button{.label = go, .onPressed = [&inside] { ui::closePopup(inside, true); }}}};
    }};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(dialog));
  co_return answer.value_or(false);
}

}  // namespace

bool isReceiptDesignerType(std::string_view docType) { return isReceiptTemplateType(docType); }

// ---- state ----

ui::TextController& DocumentDesignerContent::controller(std::string_view key) {
  // Controllers are created on first use and kept in the editor, so a field keeps its text and
  // cursor across rebuilds. Each is held by pointer, so a reference handed out stays valid when
  // further keys are added.
  auto found = controllers_.find(key);
  if (found == controllers_.end()) {
    found = controllers_.emplace(std::string(key), std::make_unique<ui::TextController>()).first;
  }
  return *found->second;
}

// Gives nullopt for a missing key and for a value that is not a string, so callers can supply
// their own default without a type error.
std::optional<std::string> DocumentDesignerContent::text(const std::string& key) const {
  auto found = settings_.find(key);
  if (found == settings_.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Makes a template the design being edited. Call it with docType_ already set, since the preview
// it starts reads that field, and inside setState, since it does not ask for a rebuild itself.
void DocumentDesignerContent::load(const DocumentTemplateInfo& info) {
  // A deep copy through the JSON text, so that nothing is shared with the listed template.
  json copy = json::parse(info.settings.dump());
  // Settings that are not an object, such as null, become an empty one, because set writes by key
  // and that would throw on an array or a plain value.
  if (!copy.is_object()) copy = json::object();
  settings_ = std::move(copy);
  // Taken from the working copy after that fallback, so both describe the same design and a
  // freshly loaded one has no changes.
  saved_ = settings_.dump();
  // The text fields keep their own text, so they have to be brought in line with the new settings;
  // a key the design lacks empties its field. A field that already shows the right text is left
  // alone.
  for (std::string_view key : kDesignTextKeys) {
    const std::string shown = text(std::string(key)).value_or("");
    auto& field = controller(key);
    if (field.text() != shown) field.setText(shown);
  }
  refreshPreview(true);
}

void DocumentDesignerContent::refreshPreview(bool immediately) {
  // A waiting refresh is dropped first, so a run of delayed calls while someone types ends in one
  // request, sent kDesignPreviewDelay after the last change.
  previewTimer_.cancel();
  auto start = [this] {
    // Each request gets the next number, which is how its answer is recognised later.
    const int request = ++previewRequests_;
    preview_ = Preview{.request = request, .running = true, .pdf = nullptr, .failure = {}};
    // The job captures nothing and takes its arguments by value, so the coroutine owns all it
    // needs and later edits do not alter a request under way. A failure becomes text in the
    // result, to be shown where the PDF would be.
    auto job = [](std::shared_ptr<DocumentsRepository> repository, std::string type, json settings) -> async::Task<Preview> {
      Preview done;
      done.running = false;
      try {
        done.pdf = std::make_shared<const std::string>(co_await repository->previewPdf(std::move(type), std::move(settings)));
      } catch (const std::exception& error) {
        done.failure = failureText(error);
      }
      co_return done;
    };
    ui::spawnFor(*this, job(read(documentsRepositoryProvider), docType_, settings_), [this, request](Preview done) {
      // If request 4 starts while 3 is still running, preview_ holds 4 and the late answer to 3 is
      // dropped, so an older design never replaces a newer one.
      if (!preview_ || preview_->request != request) return;  // a later request replaced it
      done.request = request;
      setState([&] { preview_ = std::move(done); });
    });
  };
  if (immediately) {
    // No setState here: load, which asks for this, is itself called inside one.
    start();
    return;
  }
  // The timer may fire after the editor is gone, so it holds a lifetime token and checks it before
  // using this.
  const auto alive = lifetime();
  previewTimer_ = async::Loop::current().startTimer(kDesignPreviewDelay, [this, alive, start] {
    if (!alive.alive()) return;
    setState(start);
  });
}

// The one way for the controls to change a setting: it stores the value, rebuilds so that rows
// depending on it appear or go, and then asks for a preview of the new settings.
void DocumentDesignerContent::set(const std::string& key, json value) {
  setState([&] { settings_[key] = std::move(value); });
  refreshPreview();
}

// Connects the control rows to this editor. Changes come back through set, and text fields use the
// editor's own controllers, so this object can be made anew on each build without losing what was
// typed.
DesignControls DocumentDesignerContent::designControls() {
  return DesignControls(
      context(), settings_, [this](const std::string& key, json value) { set(key, std::move(value)); },
      [this](std::string_view key) -> ui::TextController& { return controller(key); }, customColour_);
}

async::Task<void> DocumentDesignerContent::save() {
  const auto alive = lifetime();
  // Fixed before the first wait, so the key, the request and the receipt check all concern the
  // same document type.
  const std::string type = docType_;
  // The design's key: saved again after a lost answer, the same design goes under it; another design waits
  // until the list of designs was read again.
  const KeyedCreate keyed = keyedCreate(saveKey_, json{{"doc_type", type}, {"settings", settings_}});
  // Without a key nothing is sent. The list is invalidated so that it is read again, and saving_
  // has not been set yet, so returning here leaves the button usable.
  if (!keyed.key) {
    invalidate(documentTemplatesProvider);
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  setState([&] { saving_ = true; });
  std::exception_ptr failure;
  try {
    auto repository = read(documentsRepositoryProvider);
    DocumentTemplateInfo saved = co_await repository->saveTemplate(type, settings_, *keyed.key);
    if (alive.alive()) {
      // The key is told how the attempt ended: a null exception stands for success here, and the
      // failure branch passes the one it caught.
      settleCreate(saveKey_, nullptr, kAnyReadBack);
      invalidate(documentTemplatesProvider);
      // Receipt types have a second provider for the design in use; it is invalidated too, so that
      // its readers do not keep the design from before the save.
      if (isReceiptDesignerType(type)) invalidate(receiptDesignProvider);
      // Loads what the server answered and not what was sent, so the editor shows the design as
      // stored and counts as unchanged.
      setState([&] { load(saved); });
      AppSnackBar::showSuccess(context(), "Design saved");
    }
  } catch (const std::exception& error) {
    // Has to be captured inside the handler, where the exception is still the current one.
    failure = std::current_exception();
    if (alive.alive()) {
      settleCreate(saveKey_, failure, kAnyReadBack);
      // The editor keeps the design; after a lost answer or a refusal as a conflict the designs are read again.
      if (failureLeavesPageStale(failure)) invalidate(documentTemplatesProvider);
      AppSnackBar::showError(context(), writeFailureText(error));
    }
  }
  // Placed after the handler, so success and a caught failure both give the save button back.
  if (alive.alive()) setState([&] { saving_ = false; });
}

async::Task<void> DocumentDesignerContent::reset() {
  const auto alive = lifetime();
  const bool sure = co_await askToGoOn(context(), "Go back to the standard design?",
                                       "Your changes to this document will be removed. Other documents are not affected.",
                                       "Cancel", "Reset");
  // The editor may have been closed while the question was open, so a yes alone is not enough to
  // go on.
  if (!sure || !alive.alive()) co_return;
  const std::string type = docType_;
  try {
    auto repository = read(documentsRepositoryProvider);
    // The server answers with the standard design, which is then loaded like any other template;
    // until it arrives the editor keeps the present one.
    DocumentTemplateInfo standard = co_await repository->resetTemplate(type);
    if (!alive.alive()) co_return;
    invalidate(documentTemplatesProvider);
    if (isReceiptDesignerType(type)) invalidate(receiptDesignProvider);
    setState([&] { load(standard); });
    AppSnackBar::showSuccess(context(), "Back to the standard design");
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    // Pressed again after a lost answer, the reset goes under the first press's key.
    if (failureLeavesPageStale(std::current_exception())) invalidate(documentTemplatesProvider);
    AppSnackBar::showError(context(), writeFailureText(error));
  }
}

void DocumentDesignerContent::switchType(const std::string& type, const std::vector<DocumentTemplateInfo>& templates) {
  // Choosing the document already open does nothing, so it neither asks about changes nor reloads
  // over them.
  if (type == docType_) return;
  ui::spawnFor(*this, switchTypeAsync(type, templates));
}

// Takes the type and the list by value: the caller's references may be gone by the time the
// question has been answered.
async::Task<void> DocumentDesignerContent::switchTypeAsync(std::string type, std::vector<DocumentTemplateInfo> templates) {
  const auto alive = lifetime();
  if (dirty()) {
    const bool discard = co_await askToGoOn(context(), "Discard your changes?",
                                            "You have changes to this document that are not saved.", "Keep editing",
                                            "Discard");
    if (!discard || !alive.alive()) co_return;
  }
  const DocumentTemplateInfo* chosen = templateOf(templates, type);
  // A type that is not in the list leaves the editor as it is.
  if (chosen == nullptr) co_return;
  const DocumentTemplateInfo info = *chosen;
  setState([&] {
    // Set before load, whose preview request reads it. Until this point docType_ is unchanged, so
    // after "Keep editing" the dropdown still names the document being edited.
    docType_ = type;
    load(info);
  });
}

// Needs a list with at least one entry, as it falls back on the first when docType_ is not among
// them.
void DocumentDesignerContent::chooseFirstTemplate(const std::vector<DocumentTemplateInfo>& templates) {
  // Set at once and not after the frame, so another build before the load does not choose again.
  initialised_ = true;
  const DocumentTemplateInfo* chosen = templateOf(templates, docType_);
  if (chosen == nullptr) chosen = &templates.front();
  docType_ = chosen->docType;
  const DocumentTemplateInfo info = *chosen;
  const auto alive = lifetime();
  // This is called while building, where the state must not be changed, so the load waits until
  // the frame is done. It works on a copy, as the list may have been replaced by then.
  async::Loop::current().afterFrame([this, alive, info] {
    if (alive.alive()) setState([&] { load(info); });
  });
}

// ---- build ----

ui::Node DocumentDesignerContent::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& templates = watch(documentTemplatesProvider);
  return templates.when(
      [&](const std::vector<DocumentTemplateInfo>& list) -> Node {
        // A list being read again may still be the one of the business left: the design is chosen from
        // the list once it is read.
        if (!initialised_ && !list.empty() && !templates.isLoading()) chooseFirstTemplate(list);
        // Nothing is drawn until a design is loaded: in the first frame after the list arrives,
        // and for as long as the list is empty.
        if (settings_.empty()) return SizedBox{};
        const double window = context.metrics().size.height;
        // The builder keeps its own copy of the list, so it does not depend on the provider's
        // value still being there when the layout is worked out.
        return LayoutBuilder{.builder = [this, list, window](BuildContext&, const Constraints& constraints) -> Node {
          // Inside a scrolling parent there is no height to fill, so one is derived from the
          // window: 1000 gives 800, 700 gives the minimum of 560, and 1800 gives the maximum of
          // 1400.
          const double height = constraints.hasBoundedHeight() ? constraints.maxHeight
                                                               : std::clamp(window - 200, 560.0, 1400.0);
          return SizedBox{.height = height, .child = layout(list, constraints.maxWidth)};
        }};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return Center{.child = Column{
                          .gap = 12,
                          .crossAxisAlignment = CrossAxisAlignment::center,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = "Could not load document designs: " + message},
                                       Button{.label = "Retry", .icon = "refresh",
                                              .onPressed = [this] { invalidate(documentTemplatesProvider); }}}}};
      },
      []() -> Node { return Center{.child = CircularProgress{}}; });
}

ui::Node DocumentDesignerContent::layout(const std::vector<DocumentTemplateInfo>& templates, double width) {
  using namespace ui;
  {
    // Measures the width given to the editor and not the window's. At 980 the controls take 440
    // and the preview gets roughly the other 540; below that the two take turns behind the Design
    // and Preview buttons.
    if (width >= 980) {
      return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {SizedBox{.width = 440, .child = controls(templates)},
                              Divider{.axis = Axis::vertical, .thickness = 1, .space = 1},
                              Expanded{.child = previewPane()}}};
    }
    return Column{.children = {
                      Box{.padding = EdgeInsets::all(8),
                          .child = SegmentedButtons{
                              .segments = {{.value = "design", .label = "Design", .icon = "tune"},
                                           {.value = "preview", .label = "Preview", .icon = "visibility"}},
                              .selected = showingPreview_ ? "preview" : "design",
                              .onChanged = [this](const std::string& v) { setState([&] { showingPreview_ = v == "preview"; }); }}},
                      Expanded{.child = showingPreview_ ? previewPane() : controls(templates)}}};
  }
}

ui::Node DocumentDesignerContent::previewPane() {
  using namespace ui;
  if (!preview_) return SizedBox{};
  if (preview_->running) return Center{.child = CircularProgress{}};
  // The request has ended without a PDF, so the failure text is shown in its place.
  if (!preview_->pdf) {
    return Center{.child = Box{.padding = EdgeInsets::all(24), .child = Text{.text = preview_->failure}}};
  }
  // The request number in the key makes each finished preview a new view, so the viewer does not
  // carry on with the previous document's pages.
  return PdfView{.key = Key(fmt::format("design-preview-{}", preview_->request)), .bytes = preview_->pdf,
                 .maxPageWidth = 640, .padding = EdgeInsets::all(16)};
}

ui::Node DocumentDesignerContent::controls(const std::vector<DocumentTemplateInfo>& templates) {
  using namespace ui;
  const DocumentTemplateInfo* current = templateOf(templates, docType_);
  // Decides which rows appear, and holds for the type "receipt" alone; isReceiptDesignerType is a
  // separate test that decides about the receipt provider.
  const bool receipt = docType_ == "receipt";
  const DesignControls c = designControls();
  std::vector<DropdownOption> types;
  for (const auto& info : templates) {
    // The mark comes from the listed template, so unsaved edits do not set it.
    types.push_back({.value = info.docType, .label = info.label + (info.customized ? "  \u2022  customised" : "")});
  }
  Nodes items{
      Dropdown{.key = "design-document", .value = docType_, .options = std::move(types),
               .onChanged = [this, templates](const std::optional<std::string>& v) { if (v) switchType(*v, templates); },
               .label = "Document"},
      Text{.text = "Your business name, address, logo and tax details come from Business Profile and Branding.",
           .style = {.color = context().theme().colors.onSurfaceVariant}},
      c.section("Page and style"),
      c.dropdown("paper", "Paper size",
               {{"a4", "A4 page"}, {"a5", "A5 (half page)"}, {"letter", "US Letter"}, {"thermal80", "Till roll 80 mm"},
                {"thermal58", "Till roll 58 mm"}}),
  };
  // A till roll has no direction to choose. A design without a paper setting counts as a page and
  // gets the row. Hiding the row does not remove a stored orientation.
  if (!text("paper").value_or("").starts_with("thermal")) {
    items.push_back(c.dropdown("orientation", "Direction", {{"portrait", "Upright"}, {"landscape", "Sideways"}}));
  }
  items.push_back(c.dropdown("font", "Lettering",
                           {{"helvetica", "Clean (Helvetica)"}, {"times", "Classic (Times)"}, {"courier", "Typewriter (Courier)"}}));
  items.push_back(c.slider());
  items.push_back(c.colourPicker());

  items.push_back(c.section("Your logo and details"));
  items.push_back(c.switchRow("show_logo", "Show logo"));
  // The position row follows the switch above it: set rebuilds the controls, so it appears or goes
  // as soon as the logo is switched.
  if (c.flag("show_logo")) items.push_back(c.dropdown("logo_position", "Logo position", {{"left", "Left"}, {"center", "Centre"}, {"right", "Right"}}));
  const std::pair<const char*, const char*> details[] = {
      {"show_business_name", "Business name"}, {"show_tagline", "Tagline"},     {"show_address", "Address"},
      {"show_phone", "Phone number"},          {"show_email", "Email"},         {"show_website", "Website"},
      {"show_tax_id", "Tax ID"},               {"show_registration", "Registration number"}};
  for (const auto& [key, label] : details) items.push_back(c.switchRow(key, label));

  items.push_back(c.section("Wording"));
  const std::string defaultTitle = current ? current->defaultTitle : std::string();
  items.push_back(c.field("title", "Heading", "Leave empty to use \"" + defaultTitle + "\"", 1, 60));
  items.push_back(c.field("header_note", "Note above the items", {}, 2, 500));
  items.push_back(c.field("terms", "Terms and conditions", {}, 3, 2000));
  items.push_back(c.switchRow("show_terms", "Print the terms"));
  // The payment wording is for documents other than receipts; a receipt has rows about how it was
  // paid further down.
  if (!receipt) {
    items.push_back(c.field("payment_instructions", "How to pay", "Bank name, account number, mobile money number\u2026", 3, 800));
    items.push_back(c.switchRow("show_payment_instructions", "Print how to pay"));
  }
  items.push_back(c.field("footer_note", "Closing message", {}, 2, 500));

  items.push_back(c.section("What appears in the table"));
  const std::pair<const char*, const char*> columns[] = {{"sku", "Item code"}, {"quantity", "Quantity"},
                                                         {"unit_price", "Unit price"}, {"discount", "Discount"},
                                                         {"tax", "Tax"}, {"line_total", "Line total"}};
  for (const auto& [key, label] : columns) items.push_back(c.columnSwitch(key, label));
  items.push_back(c.switchRow("show_customer_details", "Customer or supplier details"));
  items.push_back(c.switchRow("show_notes", "Notes"));
  items.push_back(c.switchRow("show_tax_breakdown", "Tax breakdown"));
  if (receipt) {
    items.push_back(c.switchRow("show_cashier", "Who served the customer"));
    items.push_back(c.switchRow("show_payment_details", "How it was paid and change"));
    items.push_back(c.switchRow("show_barcode", "Barcode of the order number"));
    items.push_back(c.switchRow("show_qr_code", "QR code"));
    items.push_back(c.section("At the till"));
    items.push_back(c.stepper());
    items.push_back(c.switchRow("auto_print", "Print automatically after each sale"));
    items.push_back(c.switchRow("prompt_email", "Ask to email the receipt"));
  }

  items.push_back(c.section("Extras"));
  if (!receipt) {
    items.push_back(c.switchRow("show_signature", "Signature lines"));
    // The two label fields are offered only while signature lines are switched on; what was typed
    // in them stays in the settings.
    if (c.flag("show_signature")) {
      items.push_back(c.field("signature_left", "Left signature label"));
      items.push_back(c.field("signature_right", "Right signature label"));
    }
    items.push_back(c.switchRow("show_page_numbers", "Page numbers"));
    items.push_back(c.switchRow("show_status_stamp", "Stamp such as PAID"));
  }
  items.push_back(c.field("watermark", "Watermark text", "For example COPY or DRAFT", 1, 30));

  return Column{.children = {Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                      .child = Column{.gap = 10, .children = std::move(items)}}},
                             actionBar(current)}};
}

// Accepts nullptr for a type that is not in the list; it then counts as not customised.
ui::Node DocumentDesignerContent::actionBar(const DocumentTemplateInfo* current) {
  using namespace ui;
  const bool unsaved = dirty();
  const bool customised = current != nullptr && current->customized;
  // "Standard" is offered for a design customised on the server and for one merely edited here, as
  // both differ from the standard. In other cases the empty function leaves the button without an
  // action.
  Nodes row{Button{.label = "Standard", .icon = "restart_alt", .variant = ButtonVariant::outlined,
                   .onPressed = customised || unsaved ? std::function<void()>([this] { ui::spawnFor(*this, reset()); })
                                                      : std::function<void()>{}},
            Spacer{}};
  if (unsaved) row.push_back(Text{.text = "Not saved", .style = {.weight = 600, .color = kDocumentDesignerContentAmber}});
  // Works only with changes to save and no save under way, so a second press cannot start a
  // parallel one.
  row.push_back(Button{.key = "design-save", .label = "Save design", .icon = "check",
                       .onPressed = !saving_ && unsaved ? std::function<void()>([this] { ui::spawnFor(*this, save()); })
                                                        : std::function<void()>{},
                       .loading = saving_});
  return Column{.mainAxisSize = MainAxisSize::min,
                .children = {Divider{.thickness = 1, .space = 1},
                             Box{.padding = EdgeInsets::symmetric(16, 10), .child = Row{.gap = 12, .children = std::move(row)}}}};
}

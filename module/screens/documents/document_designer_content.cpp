#include "screens/documents/document_designer_content.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/receipts/receipt_design.hpp"
#include "providers/receipt_design_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/images.hpp"
#include "ui/pickers.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using Options = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kDefaultColour = "#0E9F6E";
constexpr const char* kSwatches[] = {"#0E9F6E", "#059669", "#1D4ED8", "#4F46E5", "#7C3AED", "#BE185D",
                                     "#DC2626", "#EA580C", "#B45309", "#0F766E", "#334155", "#111827"};
constexpr ui::Color kAmber = ui::Color::rgb(0xB45309);

std::string capitals(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

ui::Color colourOf(const std::string& hex) { return ui::Color::rgb(std::uint32_t(std::stoul(hex.substr(1), nullptr, 16))); }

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

std::optional<std::string> designColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  if (!std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return std::nullopt;
  return capitals(std::string(text));
}

// ---- state ----

ui::TextController& DocumentDesignerContent::controller(std::string_view key) {
  auto found = controllers_.find(key);
  if (found == controllers_.end()) {
    found = controllers_.emplace(std::string(key), std::make_unique<ui::TextController>()).first;
  }
  return *found->second;
}

bool DocumentDesignerContent::flag(const std::string& key) const {
  auto found = settings_.find(key);
  return found != settings_.end() && found->is_boolean() && found->get<bool>();
}

std::optional<std::string> DocumentDesignerContent::text(const std::string& key) const {
  auto found = settings_.find(key);
  if (found == settings_.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

void DocumentDesignerContent::load(const DocumentTemplateInfo& info) {
  // A deep copy through the JSON text, so that nothing is shared with the listed template.
  json copy = json::parse(info.settings.dump());
  if (!copy.is_object()) copy = json::object();
  settings_ = std::move(copy);
  saved_ = settings_.dump();
  for (std::string_view key : kDesignTextKeys) {
    const std::string shown = text(std::string(key)).value_or("");
    auto& field = controller(key);
    if (field.text() != shown) field.setText(shown);
  }
  refreshPreview(true);
}

void DocumentDesignerContent::refreshPreview(bool immediately) {
  previewTimer_.cancel();
  auto start = [this] {
    const int request = ++previewRequests_;
    preview_ = Preview{.request = request, .running = true, .pdf = nullptr, .failure = {}};
    auto job = [](std::shared_ptr<DocumentsRepository> repository, std::string type, json settings) -> async::Task<Preview> {
      Preview done;
      done.running = false;
      try {
        done.pdf = std::make_shared<const std::string>(co_await repository->previewPdf(std::move(type), std::move(settings)));
      } catch (const std::exception& error) {
        done.failure = withoutExceptionPrefix(error.what());
      }
      co_return done;
    };
    ui::spawnFor(*this, job(read(documentsRepositoryProvider), docType_, settings_), [this, request](Preview done) {
      if (!preview_ || preview_->request != request) return;  // a later request replaced it
      done.request = request;
      setState([&] { preview_ = std::move(done); });
    });
  };
  if (immediately) {
    start();
    return;
  }
  const auto alive = lifetime();
  previewTimer_ = async::Loop::current().startTimer(kDesignPreviewDelay, [this, alive, start] {
    if (!alive.alive()) return;
    setState(start);
  });
}

void DocumentDesignerContent::set(const std::string& key, json value) {
  setState([&] { settings_[key] = std::move(value); });
  refreshPreview();
}

void DocumentDesignerContent::setColumn(const std::string& key, bool on) {
  json columns = settings_.contains("columns") && settings_["columns"].is_object() ? settings_["columns"] : json::object();
  columns[key] = on;
  set("columns", std::move(columns));
}

async::Task<void> DocumentDesignerContent::save() {
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  const std::string type = docType_;
  try {
    auto repository = read(documentsRepositoryProvider);
    DocumentTemplateInfo saved = co_await repository->saveTemplate(type, settings_);
    if (alive.alive()) {
      invalidate(documentTemplatesProvider);
      if (isReceiptDesignerType(type)) invalidate(receiptDesignProvider);
      setState([&] { load(saved); });
      AppSnackBar::showSuccess(context(), "Design saved");
    }
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), withoutExceptionPrefix(error.what()));
  }
  if (alive.alive()) setState([&] { saving_ = false; });
}

async::Task<void> DocumentDesignerContent::reset() {
  const auto alive = lifetime();
  const bool sure = co_await askToGoOn(context(), "Go back to the standard design?",
                                       "Your changes to this document will be removed. Other documents are not affected.",
                                       "Cancel", "Reset");
  if (!sure || !alive.alive()) co_return;
  const std::string type = docType_;
  try {
    auto repository = read(documentsRepositoryProvider);
    DocumentTemplateInfo standard = co_await repository->resetTemplate(type);
    if (!alive.alive()) co_return;
    invalidate(documentTemplatesProvider);
    if (isReceiptDesignerType(type)) invalidate(receiptDesignProvider);
    setState([&] { load(standard); });
    AppSnackBar::showSuccess(context(), "Back to the standard design");
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), withoutExceptionPrefix(error.what()));
  }
}

void DocumentDesignerContent::switchType(const std::string& type, const std::vector<DocumentTemplateInfo>& templates) {
  if (type == docType_) return;
  ui::spawnFor(*this, switchTypeAsync(type, templates));
}

async::Task<void> DocumentDesignerContent::switchTypeAsync(std::string type, std::vector<DocumentTemplateInfo> templates) {
  const auto alive = lifetime();
  if (dirty()) {
    const bool discard = co_await askToGoOn(context(), "Discard your changes?",
                                            "You have changes to this document that are not saved.", "Keep editing",
                                            "Discard");
    if (!discard || !alive.alive()) co_return;
  }
  const DocumentTemplateInfo* chosen = templateOf(templates, type);
  if (chosen == nullptr) co_return;
  const DocumentTemplateInfo info = *chosen;
  setState([&] {
    docType_ = type;
    load(info);
  });
}

void DocumentDesignerContent::chooseFirstTemplate(const std::vector<DocumentTemplateInfo>& templates) {
  initialised_ = true;
  const DocumentTemplateInfo* chosen = templateOf(templates, docType_);
  if (chosen == nullptr) chosen = &templates.front();
  docType_ = chosen->docType;
  const DocumentTemplateInfo info = *chosen;
  const auto alive = lifetime();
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
        if (!initialised_ && !list.empty()) chooseFirstTemplate(list);
        if (settings_.empty()) return SizedBox{};
        const double window = context.metrics().size.height;
        return LayoutBuilder{.builder = [this, list, window](BuildContext&, const Constraints& constraints) -> Node {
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
  if (!preview_->pdf) {
    return Center{.child = Box{.padding = EdgeInsets::all(24), .child = Text{.text = preview_->failure}}};
  }
  return PdfView{.key = Key(fmt::format("design-preview-{}", preview_->request)), .bytes = preview_->pdf,
                 .maxPageWidth = 640, .padding = EdgeInsets::all(16)};
}

ui::Node DocumentDesignerContent::controls(const std::vector<DocumentTemplateInfo>& templates) {
  using namespace ui;
  const DocumentTemplateInfo* current = templateOf(templates, docType_);
  const bool receipt = docType_ == "receipt";
  std::vector<DropdownOption> types;
  for (const auto& info : templates) {
    types.push_back({.value = info.docType, .label = info.label + (info.customized ? "  \u2022  customised" : "")});
  }
  Nodes items{
      Dropdown{.key = "design-document", .value = docType_, .options = std::move(types),
               .onChanged = [this, templates](const std::optional<std::string>& v) { if (v) switchType(*v, templates); },
               .label = "Document"},
      Text{.text = "Your business name, address, logo and tax details come from Business Profile and Branding.",
           .style = {.color = context().theme().colors.onSurfaceVariant}},
      section("Page and style"),
      dropdown("paper", "Paper size",
               {{"a4", "A4 page"}, {"a5", "A5 (half page)"}, {"letter", "US Letter"}, {"thermal80", "Till roll 80 mm"},
                {"thermal58", "Till roll 58 mm"}}),
  };
  if (!text("paper").value_or("").starts_with("thermal")) {
    items.push_back(dropdown("orientation", "Direction", {{"portrait", "Upright"}, {"landscape", "Sideways"}}));
  }
  items.push_back(dropdown("font", "Lettering",
                           {{"helvetica", "Clean (Helvetica)"}, {"times", "Classic (Times)"}, {"courier", "Typewriter (Courier)"}}));
  items.push_back(slider());
  items.push_back(colourPicker());

  items.push_back(section("Your logo and details"));
  items.push_back(switchRow("show_logo", "Show logo"));
  if (flag("show_logo")) items.push_back(dropdown("logo_position", "Logo position", {{"left", "Left"}, {"center", "Centre"}, {"right", "Right"}}));
  const std::pair<const char*, const char*> details[] = {
      {"show_business_name", "Business name"}, {"show_tagline", "Tagline"},     {"show_address", "Address"},
      {"show_phone", "Phone number"},          {"show_email", "Email"},         {"show_website", "Website"},
      {"show_tax_id", "Tax ID"},               {"show_registration", "Registration number"}};
  for (const auto& [key, label] : details) items.push_back(switchRow(key, label));

  items.push_back(section("Wording"));
  const std::string defaultTitle = current ? current->defaultTitle : std::string();
  items.push_back(field("title", "Heading", "Leave empty to use \"" + defaultTitle + "\"", 1, 60));
  items.push_back(field("header_note", "Note above the items", {}, 2, 500));
  items.push_back(field("terms", "Terms and conditions", {}, 3, 2000));
  items.push_back(switchRow("show_terms", "Print the terms"));
  if (!receipt) {
    items.push_back(field("payment_instructions", "How to pay", "Bank name, account number, mobile money number\u2026", 3, 800));
    items.push_back(switchRow("show_payment_instructions", "Print how to pay"));
  }
  items.push_back(field("footer_note", "Closing message", {}, 2, 500));

  items.push_back(section("What appears in the table"));
  const std::pair<const char*, const char*> columns[] = {{"sku", "Item code"}, {"quantity", "Quantity"},
                                                         {"unit_price", "Unit price"}, {"discount", "Discount"},
                                                         {"tax", "Tax"}, {"line_total", "Line total"}};
  for (const auto& [key, label] : columns) items.push_back(columnSwitch(key, label));
  items.push_back(switchRow("show_customer_details", "Customer or supplier details"));
  items.push_back(switchRow("show_notes", "Notes"));
  items.push_back(switchRow("show_tax_breakdown", "Tax breakdown"));
  if (receipt) {
    items.push_back(switchRow("show_cashier", "Who served the customer"));
    items.push_back(switchRow("show_payment_details", "How it was paid and change"));
    items.push_back(switchRow("show_barcode", "Barcode of the order number"));
    items.push_back(switchRow("show_qr_code", "QR code"));
    items.push_back(section("At the till"));
    items.push_back(stepper());
    items.push_back(switchRow("auto_print", "Print automatically after each sale"));
    items.push_back(switchRow("prompt_email", "Ask to email the receipt"));
  }

  items.push_back(section("Extras"));
  if (!receipt) {
    items.push_back(switchRow("show_signature", "Signature lines"));
    if (flag("show_signature")) {
      items.push_back(field("signature_left", "Left signature label"));
      items.push_back(field("signature_right", "Right signature label"));
    }
    items.push_back(switchRow("show_page_numbers", "Page numbers"));
    items.push_back(switchRow("show_status_stamp", "Stamp such as PAID"));
  }
  items.push_back(field("watermark", "Watermark text", "For example COPY or DRAFT", 1, 30));

  return Column{.children = {Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                      .child = Column{.gap = 10, .children = std::move(items)}}},
                             actionBar(current)}};
}

ui::Node DocumentDesignerContent::actionBar(const DocumentTemplateInfo* current) {
  using namespace ui;
  const bool unsaved = dirty();
  const bool customised = current != nullptr && current->customized;
  Nodes row{Button{.label = "Standard", .icon = "restart_alt", .variant = ButtonVariant::outlined,
                   .onPressed = customised || unsaved ? std::function<void()>([this] { ui::spawnFor(*this, reset()); })
                                                      : std::function<void()>{}},
            Spacer{}};
  if (unsaved) row.push_back(Text{.text = "Not saved", .style = {.weight = 600, .color = kAmber}});
  row.push_back(Button{.label = "Save design", .icon = "check",
                       .onPressed = !saving_ && unsaved ? std::function<void()>([this] { ui::spawnFor(*this, save()); })
                                                        : std::function<void()>{},
                       .loading = saving_});
  return Column{.mainAxisSize = MainAxisSize::min,
                .children = {Divider{.thickness = 1, .space = 1},
                             Box{.padding = EdgeInsets::symmetric(16, 10), .child = Row{.gap = 12, .children = std::move(row)}}}};
}

// ---- control builders ----

ui::Node DocumentDesignerContent::section(const std::string& title) {
  const ui::Theme& theme = context().theme();
  return ui::Box{.padding = ui::EdgeInsets{.top = 12},
                 .child = ui::Text{.text = capitals(title),
                                   .style = theme.text.labelLarge.merge({.weight = 700, .color = theme.colors.primary})}};
}

ui::Node DocumentDesignerContent::switchRow(const std::string& key, const std::string& label) {
  return ui::Switch{.key = "design-" + key, .value = flag(key),
                    .onChanged = [this, key](bool on) { set(key, on); }, .label = label};
}

ui::Node DocumentDesignerContent::columnSwitch(const std::string& key, const std::string& label) {
  bool on = false;
  if (auto columns = settings_.find("columns"); columns != settings_.end() && columns->is_object()) {
    auto entry = columns->find(key);
    on = entry != columns->end() && entry->is_boolean() && entry->get<bool>();
  }
  return ui::Switch{.key = "design-column-" + key, .value = on,
                    .onChanged = [this, key](bool value) { setColumn(key, value); }, .label = label};
}

ui::Node DocumentDesignerContent::dropdown(const std::string& key, const std::string& label, const Options& options) {
  std::vector<ui::DropdownOption> entries;
  std::optional<std::string> shown;
  const auto value = text(key);
  for (const auto& [option, name] : options) {
    entries.push_back({.value = option, .label = name});
    if (value == option) shown = option;
  }
  if (!settings_.contains(key) || settings_[key].is_null()) shown = options.front().first;
  return ui::Dropdown{.key = "design-" + key, .value = shown, .options = std::move(entries),
                      .onChanged = [this, key](const std::optional<std::string>& v) { if (v) set(key, *v); },
                      .label = label};
}

ui::Node DocumentDesignerContent::field(const std::string& key, const std::string& label, std::string hint, int maxLines,
                                        int maxLength) {
  return ui::TextField{.key = "design-" + key, .controller = &controller(key), .label = label, .hint = std::move(hint),
                       .multiline = maxLines > 1, .minLines = maxLines, .maxLines = maxLines, .maxLength = maxLength,
                       .onChanged = [this, key](const std::string& typed) { set(key, typed); }};
}

ui::Node DocumentDesignerContent::slider() {
  using namespace ui;
  double value = 1.0;
  if (auto found = settings_.find("font_scale"); found != settings_.end() && found->is_number()) value = found->get<double>();
  value = std::clamp(value, 0.8, 1.3);
  const std::string percent = fmt::format("{}%", std::lround(value * 100));
  return Row{.gap = 12,
             .children = {Text{.text = "Text size"},
                          Expanded{.child = Slider{.key = "design-font_scale", .value = value, .min = 0.8, .max = 1.3,
                                                   .divisions = 10,
                                                   .onChanged = [this](double v) { set("font_scale", std::round(v * 100) / 100); },
                                                   .label = percent}},
                          Text{.text = percent}}};
}

ui::Node DocumentDesignerContent::stepper() {
  using namespace ui;
  int copies = 1;
  if (auto found = settings_.find("copies"); found != settings_.end() && found->is_number()) {
    copies = int(std::clamp(found->get<double>(), 1.0, 5.0));
  }
  return Row{.gap = 8,
             .children = {Expanded{.child = Text{.text = "Copies to print"}},
                          IconButton{.key = "design-copies-fewer", .icon = "remove",
                                     .onPressed = [this, copies] { set("copies", copies - 1); },
                                     .enabled = copies > 1, .tooltip = "Fewer"},
                          Text{.text = std::to_string(copies), .style = {.weight = 700}},
                          IconButton{.key = "design-copies-more", .icon = "add",
                                     .onPressed = [this, copies] { set("copies", copies + 1); },
                                     .enabled = copies < 5, .tooltip = "More"}}};
}

ui::Node DocumentDesignerContent::colourPicker() {
  using namespace ui;
  const std::string current = text("accent_color").value_or(kDefaultColour);
  Nodes swatches;
  for (const char* hex : kSwatches) {
    const bool chosen = capitals(current) == hex;
    const std::string colour = hex;
    swatches.push_back(GestureDetector{
        .onTap = [this, colour] { set("accent_color", colour); },
        .child = Box{.key = Key("design-swatch-" + colour), .width = 30, .height = 30, .color = colourOf(colour),
                     .border = chosen ? Border{.color = context().theme().colors.onSurface, .width = 2} : Border{},
                     .circle = true,
                     .child = chosen ? Node(Center{.child = Icon{.name = "check", .size = 16, .color = Color::rgb(0xFFFFFF)}})
                                     : Node{}}});
  }
  return Column{.gap = 8,
                .children = {Text{.text = "Colour"}, Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(swatches)},
                             TextField{.key = "design-custom-colour", .controller = &customColour_, .label = "Custom colour",
                                       .hint = "#RRGGBB",
                                       .onSubmitted = [this](const std::string& typed) {
                                         if (auto colour = designColour(trimText(typed))) set("accent_color", *colour);
                                       }}}};
}

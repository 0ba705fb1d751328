/*
 * Builds the bottom sheet where a till's receipt printer and barcode scanner are set up, tested
 * and saved, along with the checks that turn typed text into configurations.
 * showPrinterSettingsSheet opens the view, whose load() copies the settings held by PrintService
 * and BarcodeService into form members. Edits stay in those members until an action runs: save(),
 * testPrint() and testScanner() first pass the form through buildPrinterConfig or
 * buildScannerConfig and stop if it is refused. Actions are coroutines, so each one that touches
 * the view after an await checks its lifetime token first. Test prints and previews share one
 * sample receipt from buildTestReceipt.
 */
#include "screens/pos/devices/printer_settings_sheet.hpp"

#include <chrono>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "async/combinators.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/printing/print_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "providers/tenant_config_provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/form_errors.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using tones::kGreen;
using tones::kAmber;

// The tab on show. It picks both the body in build() and the first button in footer(), so a new
// value needs a branch in each as well as a tab chip.
enum class Section { printer, scanner, preview };

struct TypeTile {
  const char* title;
  const char* subtitle;
  const char* icon;
  PrinterType type;
};
// Tiles appear in this order. Unavailable types stay in the table, because availability is asked
// of PrintService on each build rather than fixed here.
constexpr TypeTile kTypeTiles[] = {
    {"Receipt Preview", "Show on screen before printing", "visibility", PrinterType::preview},
    {"System Printer", "USB, network, or cloud (OS dialog)", "print", PrinterType::systemPdf},
    {"Network Thermal", "ESC/POS over TCP/IP (Ethernet)", "lan", PrinterType::thermalNetwork},
    {"Bluetooth Thermal", "Wireless thermal (Android)", "bluetooth", PrinterType::thermalBluetooth},
    {"USB Thermal", "Direct USB connection", "usb", PrinterType::thermalUsb},
};

// Folds a missing value and one holding only whitespace into the same empty string, so callers
// need a single empty() test before falling back to sample text.
std::string blankToEmpty(const std::optional<std::string>& text) { return trimText(text.value_or("")); }

// Changes only the ASCII letters a to z and leaves other bytes alone, so multi-byte UTF-8
// characters survive intact: "Café" becomes "CAFé".
std::string capitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// Holds the whole form as members, so text and choices outlive the widgets that show them. The
// static and const helpers aside, the section methods only read this state to build nodes, while
// the coroutines further down change it through setState.
class PrinterSettingsSheetView final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    // Kept in a member because testReceipt() also runs from button actions, outside build, and
    // needs the value that the last build saw.
    eisLinked_ = watch(isMraEisIntegrationEnabledProvider);
    // The form stays hidden until load() has finished. Otherwise text typed early would be
    // overwritten when the stored settings are copied into the controllers.
    if (loading_) return Box{.height = 200, .child = Center{.child = CircularProgress{}}};
    Nodes tabs;
    for (auto [label, section] : {std::pair{"Printer", Section::printer}, std::pair{"Scanner", Section::scanner},
                                  std::pair{"Preview", Section::preview}}) {
      tabs.push_back(Chip{.label = label, .selected = section_ == section,
                          .onPressed = [this, section] { setState([&] { section_ = section; }); }});
    }
    // Only the chosen section is built. Switching tabs loses no input, since the controllers,
    // switches and error texts belong to this object and not to the nodes.
    Node body = section_ == Section::printer   ? printerSection(context)
                : section_ == Section::scanner ? scannerSection(context)
                                               : previewSection(context);
    return Column{
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {
            Box{.padding = EdgeInsets::only(20, 4, 12, 8),
                .child = Row{.gap = 10,
                             .children = {Icon{.name = "devices", .size = 22, .color = theme.colors.primary},
                                          Expanded{.child = Text{.text = "POS Device Settings",
                                                                 .style = theme.text.titleMedium.merge({.weight = 700})}},
                                          IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); },
                                                     .tooltip = "Close"}}}},
            Box{.padding = EdgeInsets::symmetric(20, 4), .child = Row{.gap = 8, .children = std::move(tabs)}},
            Expanded{.child = Scroll{.child = Box{.padding = EdgeInsets::all(20), .child = std::move(body)}}},
            footer(),
        }};
  }

 protected:
  // initState cannot await, so loading runs as a task tied to this view, and build() shows the
  // spinner in the meantime.
  void initState() override { ui::spawnFor(*this, load()); }

 private:
  // ---- sections ----

  static ui::Node heading(ui::BuildContext& context, const std::string& text) {
    return ui::Text{.text = capitals(text), .style = context.theme().text.labelSmall.merge({.weight = 700})};
  }

  // A bordered box with a bold title and muted text. Nodes passed in more are moved in below the
  // text, which is how the printer section adds its button.
  ui::Node card(ui::BuildContext& context, std::string title, std::string text, ui::Nodes more = {}) {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes children{Text{.text = std::move(title), .style = {.weight = 700}},
                   Text{.text = std::move(text), .style = {.color = theme.colors.onSurfaceVariant}}};
    for (auto& node : more) children.push_back(std::move(node));
    return Box{.padding = EdgeInsets::all(14),
               .border = {theme.colors.outline.withOpacity(0.5), 1},
               .radius = BorderRadius::all(12),
               .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
  }

  ui::Node printerSection(ui::BuildContext& context) {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes children{heading(context, "Printer Type")};
    for (const TypeTile& tile : kTypeTiles) {
      // Availability only changes how the tile looks. The tile can still be tapped, and
      // chooseType() then explains why the type is refused instead of selecting it.
      const bool available = PrintService::isTypeAvailable(tile.type);
      const bool selected = type_ == tile.type;
      Nodes row{Icon{.name = tile.icon, .size = 22,
                     .color = available ? theme.colors.primary : theme.colors.onSurfaceVariant.withOpacity(0.4)},
                Expanded{.child = Column{.gap = 2,
                                         .children = {Text{.text = tile.title, .style = {.weight = 600}},
                                                      Text{.text = tile.subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}};
      if (!available) row.push_back(Text{.text = "Use System Printer", .style = {.size = 11, .weight = 700, .color = kAmber}});
      if (selected) row.push_back(Icon{.name = "check_circle", .size = 20, .color = theme.colors.primary});
      // The callback runs long after this loop has ended, so it captures its own copy of the enum
      // value rather than the loop's reference.
      const PrinterType type = tile.type;
      children.push_back(Tappable{.onTap = [this, type] { chooseType(type); },
                                  .label = tile.title,
                                  .child = Box{.padding = EdgeInsets::all(12),
                                               .color = selected ? theme.colors.primary.withOpacity(0.08) : Color{},
                                               .border = {selected ? theme.colors.primary : theme.colors.outline.withOpacity(0.4), 1},
                                               .radius = BorderRadius::all(10),
                                               .child = Row{.gap = 12, .children = std::move(row)}}});
    }
    // Address and port are drawn for the network type alone. Their controllers keep the text while
    // hidden, so choosing another type and coming back shows what was typed before.
    if (type_ == PrinterType::thermalNetwork) {
      children.push_back(Text{.text = "Printer IP Address", .style = {.weight = 600}});
      children.push_back(TextField{.controller = &address_, .hint = "e.g. 192.168.1.100"});
      children.push_back(Text{.text = "Port", .style = {.weight = 600}});
      children.push_back(TextField{.controller = &port_, .hint = "9100", .error = portError_.value_or(""),
                                   .filters = {filters::digitsOnly()},
                                   .onChanged = [this](const std::string&) {
                                     // The first edit removes the error mark. The test avoids a
                                     // rebuild on every keystroke when there is nothing to clear.
                                     if (portError_) setState([&] { portError_.reset(); });
                                   }});
    }
    if (type_ == PrinterType::systemPdf) {
      children.push_back(Text{.text = "Uses the OS print dialog - works with any printer the OS has drivers for (USB, network, cloud, PDF).",
                              .style = {.color = theme.colors.onSurfaceVariant}});
    }
    children.push_back(heading(context, "Paper Size"));
    Nodes chips;
    // The paper size applies to every printer type, preview() included, so these chips are shown
    // whatever tile is selected.
    for (auto [label, size] : {std::pair{"58mm", PaperSize::mm58}, std::pair{"80mm", PaperSize::mm80}, std::pair{"112mm", PaperSize::mm112}}) {
      chips.push_back(Chip{.label = label, .selected = paper_ == size, .onPressed = [this, size] { setState([&] { paper_ = size; }); }});
    }
    children.push_back(Row{.gap = 8, .children = std::move(chips)});
    children.push_back(card(context, "Need to verify the full receipt layout?",
                            "Open the Preview tab to inspect a complete sample receipt before testing the printer.",
                            {Button{.label = "Open preview", .variant = ButtonVariant::outlined,
                                    .onPressed = [this] { setState([&] { section_ = Section::preview; }); }}}));
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)};
  }

  // One builder serves all the scanner switches. The pointer to member names the flag, so the
  // value shown and the value written by onChanged are sure to be the same field of
  // scanner_.switches.
  ui::Node scannerSwitch(const char* title, const char* subtitle, bool BarcodeScannerConfig::*flag) {
    using namespace ui;
    const bool value = scanner_.switches.*flag;
    return Row{.gap = 12,
               .children = {Expanded{.child = Column{.gap = 2,
                                                     .children = {Text{.text = title, .style = {.weight = 600}},
                                                                  Text{.text = subtitle, .style = {.size = 12}}}}},
                            Switch{.value = value, .onChanged = [this, flag](bool on) { setState([&] { scanner_.switches.*flag = on; }); },
                                   .label = {}}}};
  }

  ui::Node scannerSection(ui::BuildContext& context) {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes children{heading(context, "Handheld / HID scanner"),
                   card(context, "USB and Bluetooth handheld scanners are supported",
                        "Most handheld scanners act like a fast keyboard. Connect or pair the scanner with the device, set it "
                        "to send Enter after each scan, then test it below."),
                   scannerSwitch("Enable handheld scanner input", "Listen for USB/Bluetooth keyboard-wedge scanners.",
                                 &BarcodeScannerConfig::hidEnabled),
                   scannerSwitch("Require fast scanner-style input",
                                 "Prevents normal typing from being mistaken for a barcode on desktop.",
                                 &BarcodeScannerConfig::requireFastInput),
                   scannerSwitch("Submit when scanner sends Enter", "Recommended for most handheld scanners.",
                                 &BarcodeScannerConfig::submitOnEnter),
                   scannerSwitch("Submit when scanner sends Tab", "Enable only if your scanner is configured to end with Tab.",
                                 &BarcodeScannerConfig::submitOnTab),
                   scannerSwitch("Consume scanner submit key", "Stops scanner Enter/Tab from triggering other focused fields.",
                                 &BarcodeScannerConfig::consumeSubmitKey),
                   heading(context, "Sensitivity")};
    // The available width is known only at layout time, so the three number fields are built
    // inside this callback, which may run again whenever the constraints change.
    children.push_back(LayoutBuilder{.builder = [this](BuildContext&, const Constraints& constraints) -> Node {
      // The error argument selects which member of scannerErrors_ belongs to the field, so editing
      // one field clears its own mark and leaves the other two. It is captured by value because
      // onChanged outlives this call; the controller is a member of the view, so its address stays
      // good.
      auto field = [this](TextController& controller, const char* label, const char* hint,
                          std::optional<std::string> ScannerFormErrors::*error) -> Node {
        return TextField{.controller = &controller, .label = label, .hint = hint,
                         .error = (scannerErrors_.*error).value_or(""), .filters = {filters::digitsOnly()},
                         .onChanged = [this, error](const std::string&) {
                           if (scannerErrors_.*error) setState([&] { (scannerErrors_.*error).reset(); });
                         }};
      };
      Nodes fields{field(minLength_, "Minimum barcode length", "4", &ScannerFormErrors::minLength),
                   field(interKey_, "Max time between characters (ms)", "80", &ScannerFormErrors::interKeyTimeoutMs),
                   field(bufferClear_, "Clear incomplete scan after (ms)", "220", &ScannerFormErrors::bufferClearMs)};
      // Below 560 the fields are stacked at full width; from 560 upwards they share one row in
      // equal parts.
      if (constraints.maxWidth < 560) return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(fields)};
      Nodes row;
      for (auto& field : fields) row.push_back(Expanded{.child = std::move(field)});
      // A field's error line under it leaves its neighbours where they are.
      return Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)};
    }});
    children.push_back(heading(context, "Camera and manual fallback"));
    children.push_back(scannerSwitch("Enable camera scanner where available",
                                     "Mobile/tablet camera scanner; desktop still uses handheld/manual.",
                                     &BarcodeScannerConfig::cameraEnabled));
    children.push_back(scannerSwitch("Enable manual barcode entry", "Fallback for damaged barcodes or devices without a scanner.",
                                     &BarcodeScannerConfig::manualEntryEnabled));
    // While waiting_ is set, the button gets an empty callback and a loading mark, so pressing it
    // has no handler to start a second capture. The icon turns green once captured_ holds a code.
    Nodes test{Row{.gap = 10,
                   .children = {Icon{.name = "sensors", .size = 22, .color = captured_ ? kGreen : theme.colors.onSurfaceVariant},
                                Expanded{.child = Text{.text = "Scanner test", .style = {.weight = 700}}},
                                Button{.label = waiting_ ? "Waiting…" : "Test scan", .variant = ButtonVariant::outlined,
                                       .onPressed = waiting_ ? std::function<void()>() : [this] { ui::spawnFor(*this, testScanner()); },
                                       .loading = waiting_}}},
               Text{.text = scanMessage_.value_or("Click Test scan, then scan a barcode with your handheld USB/Bluetooth scanner.")}};
    // captured_ is reset when a new capture starts and stays empty if none arrives, so this box
    // never shows a code from an earlier test.
    if (captured_) {
      test.push_back(Box{.padding = EdgeInsets::all(10), .color = theme.colors.outline.withOpacity(0.12), .radius = BorderRadius::all(8),
                         .child = Text{.text = *captured_, .style = {.family = "monospace"}}});
    }
    children.push_back(Box{.padding = EdgeInsets::all(14),
                           .border = {theme.colors.outline.withOpacity(0.5), 1},
                           .radius = BorderRadius::all(12),
                           .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(test)}});
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)};
  }

  ui::Node previewSection(ui::BuildContext& context) {
    using namespace ui;
    // Built by the same function that testPrint() and preview() use, so the figures in this
    // summary match the receipt they produce, for example a total of 55350.
    const Receipt sample = testReceipt();
    auto line = [](std::string label, std::string value) -> Node {
      return Row{.children = {Expanded{.child = Text{.text = std::move(label)}}, Text{.text = std::move(value), .style = {.weight = 600}}}};
    };
    Nodes summary{line("Receipt #", sample.receiptNumber), line("Order Ref", sample.orderNumber),
                  line("Payment", sample.paymentMethod), line("Total", PriceFormatter::format(sample.total))};
    // Shown only for a linked business, matching buildTestReceipt, which fills this number only
    // when eisLinked is true.
    if (eisLinked_) summary.push_back(line("MRA Fiscal #", sample.mraEisInvoiceNumber.value_or("-")));
    return Column{
        .gap = 10,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = Nodes{heading(context, "Receipt preview"),
                     card(context, "Preview a complete receipt before using it live",
                          eisLinked_ ? "The sample includes receipt number, order reference, cashier, tax ID, discount, tax, payment, "
                                       "change, and MRA EIS references."
                                     : "The sample includes receipt number, order reference, cashier, tax ID, discount, tax, payment, "
                                       "and change."),
                     Box{.padding = EdgeInsets::all(14), .color = context.theme().colors.outline.withOpacity(0.12), .radius = BorderRadius::all(10),
                         .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(summary)}},
                     Button{.label = "Open Full Receipt Preview", .onPressed = [this] { ui::spawnFor(*this, preview()); }, .expand = true}}};
  }

  // The save button is present on all tabs, while the button beside it runs the test that fits the
  // current section. Both scanner buttons depend on the same waiting_ flag, so they change
  // together.
  ui::Node footer() {
    using namespace ui;
    // Starts as an empty node and relies on the switch covering every Section value. A section
    // added without a case would leave a blank space next to the save button.
    Node first;
    switch (section_) {
      case Section::printer:
        first = Button{.label = printing_ ? "Printing…" : "Test Print", .variant = ButtonVariant::outlined,
                       .onPressed = printing_ ? std::function<void()>() : [this] { ui::spawnFor(*this, testPrint()); },
                       .loading = printing_, .expand = true};
        break;
      case Section::scanner:
        first = Button{.label = waiting_ ? "Waiting…" : "Test Scanner", .variant = ButtonVariant::outlined,
                       .onPressed = waiting_ ? std::function<void()>() : [this] { ui::spawnFor(*this, testScanner()); },
                       .expand = true};
        break;
      case Section::preview:
        first = Button{.label = "Open Preview", .variant = ButtonVariant::outlined,
                       .onPressed = [this] { ui::spawnFor(*this, preview()); }, .expand = true};
        break;
    }
    Node saveButton = Button{.label = "Save Settings", .onPressed = [this] { ui::spawnFor(*this, save()); }, .expand = true};
    // The builder can run more than once, so it holds copies of both nodes and copies them again
    // instead of moving them out. In a row the widths split 1 to 2: at 432, less the gap of 12,
    // that is 140 and 280. Below 420 they are stacked with the save button on top.
    return Box{.padding = EdgeInsets::all(16),
               .child = LayoutBuilder{.builder = [first, saveButton](BuildContext&, const Constraints& constraints) -> Node {
                 if (constraints.maxWidth >= 420) {
                   return Row{.gap = 12, .children = {Expanded{.flex = 1, .child = first}, Expanded{.flex = 2, .child = saveButton}}};
                 }
                 return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = {saveButton, first}};
               }}};
  }

  // ---- actions ----

  void chooseType(PrinterType type) {
    // An availability message means the type cannot be used here. It is shown and the earlier
    // selection stays, so type_ is never set to a refused type by a tap.
    if (auto message = PrintService::availabilityMessage(type)) {
      AppSnackBar::showError(context(), *message);
      return;
    }
    setState([&] { type_ = type; });
  }

  // Uses read rather than watch because it also runs from actions, where only the current tenant
  // is wanted. The clock is read on each call, so two samples may carry different times.
  Receipt testReceipt() {
    const auto& business = read(authProvider).currentTenant;
    return buildTestReceipt(wallClockNow(), business, businessCountryOf(business), eisLinked_);
  }

  // Turns the form into a configuration, or shows the reason and returns nothing. Callers only
  // need to stop on an empty result, since the user has already been told.
  std::optional<PrinterConfig> formPrinterConfig() {
    // Takes the current form values, not the stored ones, so a test print tries the settings
    // before they are saved.
    auto built = buildPrinterConfig(type_, address_.text(), port_.text(), paper_);
    if (auto* message = std::get_if<std::string>(&built)) {
      // A refused port is marked on its field, on the section that shows it, rather than by a notice over it.
      std::optional<std::string> error = type_ == PrinterType::thermalNetwork ? printerPortError(port_.text()) : std::nullopt;
      // buildPrinterConfig returns a bare message, so the port check is run again and the texts
      // compared to learn whether the port was at fault. With an empty address and port 70000, the
      // message is about the address and differs from the port error, so it goes to the notice
      // instead of marking the port.
      if (error && *error == *message) {
        setState([&] {
          portError_ = std::move(error);
          // Saving can be started from any tab, but the port field exists only in the printer
          // section. That section has to be selected before the error can be revealed.
          section_ = Section::printer;
        });
        ui::revealFirstError(context());
      } else {
        AppSnackBar::showError(context(), *message);
      }
      return std::nullopt;
    }
    return std::get<PrinterConfig>(built);
  }

  // The scanner settings of the form, or none with its field errors shown on the scanner section.
  std::optional<BarcodeScannerConfig> formScannerConfig() {
    // The switches come from the live form state and the three numbers from their controllers as
    // raw text, so that empty or unreadable input is still visible to buildScannerConfig.
    auto built = buildScannerConfig({.switches = scanner_.switches,
                                     .minLength = minLength_.text(),
                                     .interKeyTimeoutMs = interKey_.text(),
                                     .bufferClearMs = bufferClear_.text()});
    if (auto* errors = std::get_if<ScannerFormErrors>(&built)) {
      // The lambda captures by reference and moves the errors out of built, which works because
      // they are not read again afterwards.
      setState([&] {
        scannerErrors_ = std::move(*errors);
        section_ = Section::scanner;
      });
      ui::revealFirstError(context());
      return std::nullopt;
    }
    // Clears marks left by an earlier failed attempt, including those on fields that were not
    // edited since.
    setState([&] { scannerErrors_ = {}; });
    return std::get<BarcodeScannerConfig>(built);
  }

  // Fills the form once all three sources are ready. They are started together and awaited as a
  // group, so the wait is about that of the slowest and not their sum.
  async::Task<void> load() {
    // Taken before the first suspension. The sheet may be closed during the wait, and after that
    // no member may be touched, so the token has to be a local of the coroutine.
    const auto alive = lifetime();
    auto& tenantConfig = read(tenantConfigProvider.notifier());
    std::vector<async::Task<void>> loads;
    loads.push_back(tenantConfig.ensureIntegrationsLoaded());
    loads.push_back(PrintService::instance().loadSavedConfig());
    loads.push_back(BarcodeService::instance().loadSavedScannerConfig());
    co_await async::whenAll(std::move(loads));
    if (!alive) co_return;
    // Read only after the await, because the services' configurations may be replaced by the loads
    // above.
    const PrinterConfig& printer = PrintService::instance().config();
    const BarcodeScannerConfig& scanner = BarcodeService::instance().config();
    setState([&] {
      // A stored type that this device cannot use falls back to the system printer, so the form
      // does not open on a selection that buildPrinterConfig would refuse.
      type_ = PrintService::isTypeAvailable(printer.type) ? printer.type : PrinterType::systemPdf;
      address_.setText(printer.networkIp.value_or(""));
      port_.setText(std::to_string(printer.networkPort));
      paper_ = printer.paperSize;
      scanner_.switches = scanner;
      minLength_.setText(std::to_string(scanner.minLength));
      interKey_.setText(std::to_string(scanner.interKeyTimeoutMs));
      bufferClear_.setText(std::to_string(scanner.bufferClearMs));
      // Set in the same state change as the values, so the first form the user sees is already
      // filled in.
      loading_ = false;
    });
  }

  // Both halves of the form are checked before either is stored, so a bad scanner number also
  // keeps the printer settings from being saved. The printer goes first; if both are wrong, only
  // its error is shown until it is corrected.
  async::Task<void> save() {
    const auto alive = lifetime();
    auto printer = formPrinterConfig();
    if (!printer) co_return;
    auto scanner = formScannerConfig();
    if (!scanner) co_return;
    std::vector<async::Task<void>> saves;
    saves.push_back(PrintService::instance().saveConfig(*printer));
    saves.push_back(BarcodeService::instance().saveScannerConfig(*scanner));
    try {
      // A failure in either save ends up in the catch below, which leaves the sheet open with the
      // input intact so the user can try again.
      co_await async::whenAll(std::move(saves));
    } catch (const std::exception& error) {
      // The failure may arrive after the sheet has closed, in which case there is no context left
      // to show it on and the task simply ends.
      if (alive) AppSnackBar::showError(context(), failureText(error));
      co_return;
    }
    // The page under the sheet shows the notice once the sheet has closed.
    if (alive) closePopup(context(), true);
  }

  // Prints the sample with the configuration in the form and does not store it. printing_ is
  // raised only after the form is accepted, so a refused form never leaves the button in its busy
  // state.
  async::Task<void> testPrint() {
    const auto alive = lifetime();
    auto printer = formPrinterConfig();
    if (!printer) co_return;
    setState([&] { printing_ = true; });
    Receipt receipt = testReceipt();
    // The print job runs across suspensions, so the context pointer travels with the lifetime
    // token that tells whether it may still be used.
    PrintContext where{.alive = alive, .context = &context()};
    auto job = PrintService::instance().printReceipt(where, std::move(receipt), *printer);
    const PrintResult result = co_await std::move(job);
    if (!alive) co_return;
    setState([&] { printing_ = false; });
    if (result.success) {
      // The service's own message is preferred, with a fixed text used only when it gives none.
      AppSnackBar::showSuccess(context(), result.message.value_or("Test print successful"));
    } else {
      AppSnackBar::showError(context(), "Test print failed: " + result.error.value_or(""));
    }
  }

  // Uses nothing from the form but the paper size. It therefore works even while the printer
  // address is empty or the port is marked as wrong.
  async::Task<void> preview() {
    const auto alive = lifetime();
    PrintContext where{.alive = alive, .context = &context()};
    auto job = PrintService::instance().printReceipt(where, testReceipt(), PrinterConfig::preview(paper_));
    co_await std::move(job);
  }

  // Captures one scan with the settings on the form. captureNextHidScan takes no configuration, so
  // they are handed to BarcodeService beforehand through saveScannerConfig; running a test thus
  // stores the scanner settings without a press of the save button.
  async::Task<void> testScanner() {
    const auto alive = lifetime();
    auto scanner = formScannerConfig();
    if (!scanner) co_return;
    auto saved = BarcodeService::instance().saveScannerConfig(*scanner);
    co_await std::move(saved);
    if (!alive) co_return;
    // The old result is dropped as waiting begins, so the prompt is not shown beside a code from
    // the previous test.
    setState([&] {
      waiting_ = true;
      captured_.reset();
      scanMessage_ = "Waiting for a handheld scanner. Scan any barcode now.";
    });
    auto capture = BarcodeService::instance().captureNextHidScan();
    const auto code = co_await std::move(capture);
    if (!alive) co_return;
    // The capture yields an optional: with a code, the box and green icon appear; without one,
    // captured_ stays empty and the message tells the user what to check.
    setState([&] {
      waiting_ = false;
      captured_ = code;
      scanMessage_ = code ? "Captured successfully."
                          : "No barcode captured. Check that the scanner is connected and sends Enter or Tab after scanning.";
    });
  }

  bool loading_ = true;
  bool printing_ = false;
  bool waiting_ = false;
  // Refreshed at the top of every build; the actions only read it.
  bool eisLinked_ = false;
  Section section_ = Section::printer;
  // Starts from what the service holds at construction, then load() replaces it with the loaded
  // type or the fallback. The paper size below follows the same path.
  PrinterType type_ = PrintService::instance().config().type;
  PaperSize paper_ = PrintService::instance().config().paperSize;
  ui::TextController address_;
  ui::TextController port_;
  // Set only when formPrinterConfig() finds the port at fault, and cleared by the next edit of
  // that field.
  std::optional<std::string> portError_;
  // Only its switches member is live here. The number texts sit in the three controllers below and
  // join the switches in formScannerConfig().
  ScannerForm scanner_;
  ui::TextController minLength_;
  ui::TextController interKey_;
  ui::TextController bufferClear_;
  ScannerFormErrors scannerErrors_;
  std::optional<std::string> captured_;
  // Empty until the first test, when the section shows its standing instruction instead.
  std::optional<std::string> scanMessage_;
};

}  // namespace

// Gives either a usable configuration or the message for the first problem found. The order
// matters: availability comes first, and the system and preview types return before the address
// and port are looked at, so leftover text in those hidden fields cannot block them.
std::variant<PrinterConfig, std::string> buildPrinterConfig(PrinterType type, std::string_view address,
                                                            std::string_view port, PaperSize paperSize) {
  if (auto message = PrintService::availabilityMessage(type)) return *message;
  if (type == PrinterType::systemPdf) return PrinterConfig::systemPdf(paperSize);
  if (type == PrinterType::preview) return PrinterConfig::preview(paperSize);
  const std::string host = trimText(address);
  if (host.empty()) return std::string("Enter the network printer IP address.");
  // Must come before the return below, which dereferences the parsed number and narrows it to int.
  // Once this passes, the port is either empty or a whole number from 1 to 65535.
  if (auto error = printerPortError(port)) return *error;
  const std::string_view text = trimView(port);
  // An empty port takes the default, while " 9100 " is trimmed and read as 9100. The trimming
  // matches printerPortError, so both functions judge the same text.
  return PrinterConfig::network(host, text.empty() ? PrinterConfig::kDefaultPort : int(*readTypedWholeNumber(text)),
                                paperSize);
}

// Accepts an empty port because the default stands in for it. Otherwise 1 and 65535 pass, while 0,
// 65536 and text that is not a whole number get the message. formPrinterConfig() compares this
// text with the builder's, so both must keep coming from here.
std::optional<std::string> printerPortError(std::string_view port) {
  const std::string_view text = trimView(port);
  if (text.empty()) return std::nullopt;
  const std::optional<std::int64_t> number = readTypedWholeNumber(text);
  if (!number || *number < 1 || *number > 65535) return std::string("Printer port must be between 1 and 65535.");
  return std::nullopt;
}

// Returns a complete configuration or the errors of the fields, never a mix. It begins as a copy
// of the form's switches, and the numbers that copy carries are then replaced by the typed ones.
std::variant<BarcodeScannerConfig, ScannerFormErrors> buildScannerConfig(const ScannerForm& form) {
  BarcodeScannerConfig config = form.switches;
  const BarcodeScannerConfig defaults;
  ScannerFormErrors errors;
  // Empty keeps the default; text that does not read is the field's error. Beyond an int the value is
  // clamped anyway: keep it within range before narrowing.
  auto number = [](const std::string& text, int fallback, int& into, std::optional<std::string>& error) {
    // Text made only of spaces counts as empty too, so it selects the default instead of raising
    // an error.
    if (trimView(text).empty()) {
      into = fallback;
      return;
    }
    const std::optional<std::int64_t> value = readTypedWholeNumber(text);
    if (!value) {
      error = "Enter a whole number";
      return;
    }
    // Typing 5000000000 gives 1000000 here; a bare cast to a 32-bit int would wrap it to
    // 705032704, which looks like a real setting. The limits are wide on purpose of range alone:
    // the final bounds come from clamped().
    into = int(std::clamp<std::int64_t>(*value, -1'000'000, 1'000'000));
  };
  // All three fields are read before the errors are examined, so every bad one is marked in a
  // single pass.
  number(form.minLength, defaults.minLength, config.minLength, errors.minLength);
  number(form.interKeyTimeoutMs, defaults.interKeyTimeoutMs, config.interKeyTimeoutMs, errors.interKeyTimeoutMs);
  number(form.bufferClearMs, defaults.bufferClearMs, config.bufferClearMs, errors.bufferClearMs);
  if (errors.any()) return errors;
  // Brings the numbers into the accepted range silently, so a value that is readable but too large
  // or small is adjusted rather than reported.
  return config.clamped();
}

// Fills a receipt with fixed sample goods and amounts under the business's own name, address and
// phone where those exist. A missing tenant, a null country and blank fields are all accepted,
// each with its own fallback. The time is passed in, so equal inputs in the same time zone give
// the same receipt.
Receipt buildTestReceipt(Timestamp now, const std::optional<Tenant>& business, const Country* country, bool eisLinked) {
  // time_t counts whole seconds here, so the fraction is floored off first. localtime_r then
  // applies the device's time zone and writes into the caller's struct instead of a shared buffer.
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Zero padding keeps the width
  // fixed, so March becomes 03.
  const std::string day = fmt::format("{:04d}{:02d}{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // Copied into a string that is empty without a country. The plus sign is added where the phone
  // numbers are put together.
  const std::string dial = country ? std::string(country->dialCode) : std::string();

  Receipt receipt;
  receipt.receiptNumber = "RCP-DEMO-" + day + "-001";
  receipt.orderNumber = "ORD-DEMO-0001";
  const std::string name = business ? trimText(business->name) : std::string();
  receipt.businessName = name.empty() ? "DEMO BUSINESS" : capitals(name);
  // Only parts with text are collected, so the join leaves no stray commas: a blank street with a
  // city and country gives just "city, country". The sample street is used only if all three are
  // missing.
  std::vector<std::string> address;
  if (business) {
    for (const auto& part : {blankToEmpty(business->address), blankToEmpty(business->city)}) {
      if (!part.empty()) address.push_back(part);
    }
  }
  if (country && !trimText(country->name).empty()) address.emplace_back(country->name);
  receipt.businessAddress = address.empty() ? "12 Market Street" : fmt::format("{}", fmt::join(address, ", "));
  const std::string phone = business ? blankToEmpty(business->phone) : std::string();
  receipt.businessPhone = phone.empty() ? "+" + dial + " 700 000 001" : phone;
  receipt.businessEmail = "hello@demo-business.example";
  receipt.taxId = "Tax ID 12345678";
  receipt.customer = ReceiptCustomer{.fullName = "Chikondi Banda",
                                     .companyName = std::nullopt,
                                     .taxId = std::nullopt,
                                     .email = "chikondi.banda@example.com",
                                     .phone = "+" + dial + " 700 000 002"};
  receipt.date = now;
  receipt.dateWritten = formatLocalDateTime(now);
  // The line total is passed in and not worked out, so each row must keep quantity times price
  // equal to it, as in 2 × 2500 = 5000.
  auto item = [](std::string name, std::string code, double quantity, double price, double total) {
    ReceiptItem line;
    line.name = std::move(name);
    line.sku = std::move(code);
    line.quantity = quantity;
    line.unitPrice = price;
    line.total = total;
    line.isTaxable = true;
    return line;
  };
  receipt.items = {item("Paracetamol 500mg Tablets", "MED-PARA-500", 2, 2500, 5000),
                   item("Maize Seed 10kg", "AGR-MAIZE-10KG", 1, 37500, 37500),
                   item("Zero-rated Essential Item", "ZERO-001", 1, 6500, 6500)};
  // These amounts are literals that have to agree with the items and each other: 5000 + 37500 +
  // 6500 = 49000, then 49000 + 7350 − 1000 + 0 = 55350, and 60000 − 55350 = 4650 in change.
  // Altering one item means updating the subtotal, total and change too.
  receipt.subtotal = 49000;
  receipt.tax = 7350;
  receipt.discount = 1000;
  receipt.discountLabel = "Demo discount";
  receipt.deliveryFee = 0;
  receipt.total = 55350;
  receipt.amountTendered = 60000;
  receipt.change = 4650;
  receipt.paymentMethod = "Cash / Mobile Money";
  receipt.cashierName = "Demo Cashier";
  receipt.footerNote = "Thank you for shopping with us. Keep this receipt.";
  receipt.fontScale = 1;
  receipt.copies = 1;
  // Every display option is set outright, so the sample's layout does not depend on the defaults
  // of Receipt or on the business's own receipt settings.
  receipt.showLogo = receipt.showBusinessName = receipt.showAddress = receipt.showPhone = receipt.showTaxId = true;
  receipt.showCustomerDetails = receipt.showNotes = receipt.showTaxBreakdown = receipt.showCashier = true;
  receipt.showPaymentDetails = receipt.showBarcode = true;
  receipt.showTagline = receipt.showEmail = receipt.showWebsite = receipt.showRegistration = false;
  receipt.showTerms = receipt.showQrCode = false;
  receipt.showQuantityColumn = receipt.showUnitPriceColumn = receipt.showLineTotalColumn = true;
  receipt.showSkuColumn = receipt.showDiscountColumn = receipt.showTaxColumn = false;
  receipt.mraEisEnabled = eisLinked;
  if (eisLinked) {
    // Sample references only: the paper says so, and its code holds nothing a verifier would accept.
    receipt.title = kTestReceiptMark;
    receipt.headerNote = kTestReceiptMark;
    receipt.mraEisStatus = "submitted";
    receipt.mraEisInvoiceNumber = "MRA-DEMO-001";
    receipt.mraEisGlobalInvoiceNumber = "GIN-DEMO-" + day + "-001";
    receipt.mraEisQrCode = std::string(kTestReceiptMark);
  } else {
    // The reference numbers and the test mark stay unset in this branch, so an unlinked business
    // gets a sample without any fiscal details.
    receipt.mraEisStatus = "not_required";
  }
  return receipt;
}

// Opens the sheet and completes when it closes, giving true only after a successful save. The
// token guards the caller's context, which may be gone by the time the user is done.
async::Task<bool> showPrinterSettingsSheet(ui::BuildContext& context, async::LifetimeToken alive) {
  // Both factors are equal, so the sheet opens at its greatest height.
  ui::SheetOptions options{.initialHeightFactor = 0.85, .maxHeightFactor = 0.85};
  ui::OverlayBuilder builder =
      withOpenerScopes(context, [](ui::BuildContext&) -> ui::Node {
        // Its own host: the sheet's notices show above it, not on the page it covers.
        return ui::SnackBarHost{.child = ui::view<PrinterSettingsSheetView>()};
      });
  auto sheet = ui::showBottomSheet<bool>(context, options, std::move(builder));
  // Closing without a result leaves the optional empty, which counts as not saved.
  const bool saved = (co_await std::move(sheet)).value_or(false);
  // By now the sheet and its own notice host are gone, so the success notice goes to the page that
  // opened it. The saved result is still returned when that page no longer exists.
  if (saved && alive) AppSnackBar::showSuccess(context, "Device settings saved");
  co_return saved;
}

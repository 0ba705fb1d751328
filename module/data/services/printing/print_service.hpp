#pragma once
// The one receipt printer of the application: the device's printer settings (read once from the
// preferences under "tavrin_printer_config_v1") and the printing of a receipt as a PDF (the desktop's print
// dialog or the in-app preview sheet) or as ESC/POS bytes over TCP to a network receipt printer. Every
// print answers a `PrintResult` instead of throwing.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/receipts/receipt.hpp"
#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/services/printing/printer_config.hpp"
#include "docs/page_format.hpp"
#include "tcp/tcp_connection.hpp"

namespace ui {
class BuildContext;
}
namespace docs {
class ImageData;
}

// The screen a print was started from: whether it still exists, and its build context for the preview
// (used only while `alive` holds). `notice` is a success message the screen has just shown; the preview,
// which lies over the screen's own messages, shows it again while it is open.
struct PrintContext {
  async::LifetimeToken alive;
  ui::BuildContext* context = nullptr;
  std::optional<std::string> notice = std::nullopt;
};

class PrintService {
 public:
  static constexpr const char* kConfigKey = "tavrin_printer_config_v1";
  static constexpr const char* kScreenClosed = "Print cancelled because the screen was closed.";
  static constexpr const char* kPrintCancelled = "Print cancelled.";
  static constexpr const char* kBluetoothRefused =
      "Direct Bluetooth thermal printing is not enabled in this build. Pair the printer in device settings and "
      "use System Printer.";
  static constexpr const char* kUsbRefused =
      "Direct USB thermal printing is not enabled in this build. Install the printer driver and use System "
      "Printer.";

  using LogoImage = std::shared_ptr<const docs::ImageData>;
  // Shows the receipt's PDF in the preview sheet and completes when the sheet is closed. The screens
  // install it; without one a preview prints through the print dialog instead.
  using PreviewPresenter = std::function<async::Task<void>(PrintContext, Receipt, std::string pdf)>;
  // Builds the receipt's PDF for a roll (with the logo when one is given).
  using PdfBuilder = std::function<std::string(const Receipt&, PaperSize, const LogoImage&)>;
  // Downloads a logo's bytes.
  using LogoFetcher = std::function<async::Task<std::string>(std::string url)>;

  static PrintService& instance();
  // Forgets the process's service (tests).
  static void reset();

  // Completes once the stored settings have been read; concurrent callers share the one read. Never fails.
  async::Task<void> loadSavedConfig();
  static bool isTypeAvailable(PrinterType type);
  // The settings in force.
  const PrinterConfig& config() const { return config_; }
  bool loaded() const { return loaded_; }
  // Makes `config` the settings in force and stores it.
  async::Task<void> saveConfig(PrinterConfig config);

  // Prints with `override` when given, else with the settings in force; a ready PDF in `pdfBytesOverride`
  // is printed instead of one built from the receipt.
  async::Task<PrintResult> printReceipt(PrintContext context, Receipt receipt,
                                        std::optional<PrinterConfig> override = std::nullopt,
                                        std::optional<std::string> pdfBytesOverride = std::nullopt);

  // The receipt's PDF for its paper, handed to the share service under its file name. Fails on failure.
  async::Task<void> shareReceiptPdf(Receipt receipt);
  // The receipt's PDF offered through the save dialog ("Save receipt PDF"); the saved place, or none when
  // the user cancelled. Fails on failure.
  async::Task<std::optional<std::string>> saveReceiptPdf(Receipt receipt);
  // `saveReceiptPdf` as a result: "Receipt saved. Open it from the folder you selected." or cancelled.
  async::Task<PrintResult> downloadReceiptPdf(Receipt receipt);
  // Hands a shown PDF to the print dialog on the receipt's paper; false when the user cancelled.
  async::Task<bool> printShownPdf(Receipt receipt, std::string pdf);

  // Starts loading the receipt logo into the cache; returns at once.
  void precacheReceiptLogo(std::string logoUrl);
  // The logo prepared for a PDF, or none when it cannot be resolved or loaded (failures stay cached).
  async::Task<LogoImage> loadPdfLogoImage(std::string logoUrl);
  // The logo's absolute address: an address with a scheme unchanged, a server path after the base address.
  static std::optional<std::string> resolveReceiptAssetUrl(std::string_view logoUrl, std::string_view baseUrl);

  // The roll a receipt prints on: the printer's own paper when a printer is set up (`device`), else the
  // receipt's paper width when set and above 0, else 80 mm.
  static PaperSize paperSizeForReceipt(const Receipt& receipt, std::optional<PaperSize> device);
  // 58, 80 or 112 mm wide, 297 mm high, margins of 4, 5 or 7 mm.
  static docs::PageFormat pdfPageFormat(PaperSize paperSize);
  // "receipt_" + the receipt number with runs of other characters than A–Z, a–z, 0–9, ".", "_", "-" as one
  // "_" + ".pdf".
  static std::string receiptFileName(const Receipt& receipt);
  // The receipt's PDF on the roll, with its logo when one loads.
  async::Task<std::string> buildReceiptPdf(Receipt receipt, PaperSize paperSize);

  // Sends the receipt as ESC/POS to the configured network printer, `copies` times on one connection.
  async::Task<PrintResult> printNetwork(Receipt receipt, PrinterConfig config);
  // Sends a prepared byte stream to a network printer once; the results' texts are those of a receipt.
  async::Task<PrintResult> sendToNetworkPrinter(PrinterConfig config, std::string bytes, int copies = 1);

  // Why a printer type cannot be used on this device; none when it can.
  static std::optional<std::string> availabilityMessage(PrinterType type);
  // Prints a kitchen or bar slip with the settings in force: ESC/POS to a network printer, or a PDF through
  // the print dialog (a cancelled dialog is a failure). Never throws.
  async::Task<PrintResult> printKitchenSlip(KitchenSlip slip);

  void setPreviewPresenter(PreviewPresenter presenter) { previewPresenter_ = std::move(presenter); }
  // The presenter every service of the process starts with (the screens install the preview sheet).
  static void installPreviewPresenter(PreviewPresenter presenter);
  // Called instead of the save dialog and the share service (tests).
  using FileSaver = std::function<async::Task<std::optional<std::string>>(std::string pdf, std::string fileName,
                                                                          std::string dialogTitle)>;
  void setFileSaver(FileSaver saver) { fileSaver_ = std::move(saver); }
  void setSharer(FileSaver sharer) { sharer_ = std::move(sharer); }
  void setPdfBuilder(PdfBuilder builder) { pdfBuilder_ = std::move(builder); }
  void setLogoFetcher(LogoFetcher fetcher) { logoFetcher_ = std::move(fetcher); }
  // Time-outs of the network printer's connection (5 s to connect by default).
  void setNetworkOptions(tcp::TcpOptions options) { networkOptions_ = options; }
  // Called with the job name and page format instead of the print dialog (tests).
  using DialogPrinter = std::function<async::Task<bool>(std::string pdf, std::string jobName, docs::PageFormat)>;
  void setDialogPrinter(DialogPrinter printer) { dialogPrinter_ = std::move(printer); }

 private:
  PrintService();
  async::Task<void> readSavedConfig();
  async::Task<PrintResult> dispatch(bool deviceConfig, PrintContext context, Receipt receipt, PrinterConfig config,
                                    std::optional<std::string> pdfBytes);
  async::Task<PrintResult> printPdf(PrintContext context, Receipt receipt, PrinterConfig config,
                                    std::optional<std::string> pdfBytes, bool deviceConfig);
  // The paper of the settings in force when they were set up on this device (saved or read back).
  std::optional<PaperSize> devicePaper() const;
  // The print dialog (or the test's printer in its place): whether a job was sent.
  async::Task<bool> printThroughDialog(std::string pdf, std::string jobName, docs::PageFormat format);
  async::Task<PrintResult> printSlipNetwork(const KitchenSlip& slip);

  PrinterConfig config_ = PrinterConfig::preview(PaperSize::mm80);
  std::optional<async::Completer<void>> loading_;
  bool loaded_ = false;
  // The settings in force came from this device's printer set-up, not the built-in default.
  bool configured_ = false;
  std::map<std::string, std::shared_ptr<async::Completer<LogoImage>>> logoCache_;
  PreviewPresenter previewPresenter_;
  PdfBuilder pdfBuilder_;
  LogoFetcher logoFetcher_;
  DialogPrinter dialogPrinter_;
  FileSaver fileSaver_;
  FileSaver sharer_;
  tcp::TcpOptions networkOptions_;
};

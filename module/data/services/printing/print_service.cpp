/*
 * Carries a receipt to paper, to a preview, or to a shared or saved file. A print first waits for
 * the stored settings, then branches on the printer type: a network printer gets ESC/POS bytes,
 * while the PDF types get a document, built with a cached logo unless one was supplied, for the
 * preview or the print dialog. Sharing and saving also load the settings first, because these
 * decide the paper. One service, created on first use, holds the settings, the logo cache and the
 * replaceable hooks. State may change during a wait, so the print path checks the screen's token
 * again after waiting.
 */
#include "data/services/printing/print_service.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/utils/uri_scheme.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/native/printing.hpp"
#include "data/services/printing/escpos_receipt.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/printing/receipt_pdf.hpp"
#include "docs/image.hpp"
#include "ui/images.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<PrintService>& storage() {
  static std::unique_ptr<PrintService> service;
  return service;
}

// Kept apart from the service, so a presenter can be installed before the service exists and is
// still there for the next one after reset().
PrintService::PreviewPresenter& installedPresenter() {
  static PrintService::PreviewPresenter presenter;
  return presenter;
}

}  // namespace

// The PDF comes from the receipt layout, and the logo through the image cache's downloads (memory, then
// disk, then the server).
PrintService::PrintService()
    : previewPresenter_(installedPresenter()),
      pdfBuilder_(receipt_pdf::build),
      logoFetcher_([](std::string url) -> async::Task<std::string> {
        auto load = ui::ImageCache::instance().load(std::move(url));
        ui::ImageBytes bytes = co_await std::move(load);
        // The exception is caught in loadPdfLogoImage, which turns it into a missing logo, so the
        // receipt is still built.
        if (!bytes) throw std::runtime_error("no image");
        co_return std::string(bytes->begin(), bytes->end());
      }) {}

void PrintService::installPreviewPresenter(PreviewPresenter presenter) {
  // Copied here and moved only in the next line; the other way round, services created later would
  // start with a moved-from presenter.
  installedPresenter() = presenter;
  if (storage()) storage()->previewPresenter_ = std::move(presenter);
}

PrintService& PrintService::instance() {
  auto& service = storage();
  // The constructor is private, so std::make_unique could not call it.
  if (!service) service.reset(new PrintService());
  return *service;
}

// References obtained from instance() are invalid after this; the next instance() call builds a
// service with an empty logo cache and unread settings.
void PrintService::reset() { storage().reset(); }

// Must name the same types for which availabilityMessage gives no text. readSavedConfig uses it to
// replace stored types that cannot print.
bool PrintService::isTypeAvailable(PrinterType type) {
  return type == PrinterType::preview || type == PrinterType::systemPdf || type == PrinterType::thermalNetwork;
}

async::Task<void> PrintService::loadSavedConfig() {
  if (loaded_) co_return;
  if (!loading_) {
    // The completer must exist before the read starts, because readSavedConfig dereferences it.
    // Callers that arrive while the read is pending find it set and wait on it instead of starting
    // a second read.
    loading_.emplace();
    async::spawn(readSavedConfig(), "printer settings");
  }
  async::Task<void> wait = loading_->task();
  co_await std::move(wait);
}

async::Task<void> PrintService::readSavedConfig() {
  // Runs on the UI thread; the preferences answer from memory. Failures stay here.
  async::Completer<void> done = *loading_;
  try {
    auto text = StorageService::getString(kConfigKey);
    if (text && !trimText(*text).empty()) {
      json value = json::parse(*text);
      if (!value.is_object()) throw std::runtime_error("the stored settings are not an object");
      // Parsed into a local first: when anything throws, config_ keeps its built-in default and
      // configured_ stays false.
      PrinterConfig config = PrinterConfig::fromJson(value);
      // A stored type that cannot print here becomes the print dialog on the same roll: USB with
      // 58 mm paper turns into the system PDF type with 58 mm. The device still counts as
      // configured.
      if (!isTypeAvailable(config.type)) config = PrinterConfig::systemPdf(config.paperSize);
      config_ = config;
      configured_ = true;
    }
  } catch (const std::exception& error) {
    async::logWarning("[PrintService] Could not load printer settings: {}", error.what());
  }
  // Set after a failed read too, so bad settings are logged once and not read again by later
  // calls. It comes before the completion, so resumed callers already see it.
  loaded_ = true;
  // saveConfig may have completed it already, hence the check.
  if (!done.isCompleted()) done.complete();
  co_return;
}

async::Task<void> PrintService::saveConfig(PrinterConfig config) {
  config_ = config;
  configured_ = true;
  loaded_ = true;
  // Releases callers waiting in loadSavedConfig; the new settings are in force before they resume.
  // If storing then fails, the exception reaches the caller with these settings still in force.
  if (loading_ && !loading_->isCompleted()) loading_->complete();
  co_await StorageService::saveString(kConfigKey, config.toJson().dump());
}

async::Task<PrintResult> PrintService::printReceipt(PrintContext context, Receipt receipt,
                                                    std::optional<PrinterConfig> override,
                                                    std::optional<std::string> pdfBytesOverride) {
  try {
    co_await loadSavedConfig();
    // The screen may have closed during the wait for the settings.
    if (!context.alive) co_return PrintResult::failed(kScreenClosed);
    // Read after the load, which may set configured_. When false, the paper comes from the receipt
    // and not from the built-in default config.
    const bool deviceConfig = override.has_value() || configured_;
    PrinterConfig config = override.value_or(config_);
    // Awaited inside the try block, so that exceptions from dispatch reach the catch below and
    // become a failed result.
    co_return co_await dispatch(deviceConfig, std::move(context), std::move(receipt), std::move(config), std::move(pdfBytesOverride));
  } catch (const std::exception& error) {
    co_return PrintResult::failed(std::string("Print failed: ") + error.what());
  }
}

async::Task<PrintResult> PrintService::dispatch(bool deviceConfig, PrintContext context, Receipt receipt, PrinterConfig config,
                                                std::optional<std::string> pdfBytes) {
  switch (config.type) {
    // Stored settings with this type were replaced while loading, but an override or a config
    // passed to saveConfig can still carry it.
    case PrinterType::thermalBluetooth: co_return PrintResult::failed(kBluetoothRefused);
    case PrinterType::thermalUsb: co_return PrintResult::failed(kUsbRefused);
    case PrinterType::thermalNetwork: co_return co_await printNetwork(std::move(receipt), std::move(config));
    case PrinterType::systemPdf:
    case PrinterType::preview: break;
  }
  co_return co_await printPdf(std::move(context), std::move(receipt), std::move(config), std::move(pdfBytes), deviceConfig);
}

async::Task<PrintResult> PrintService::printPdf(PrintContext context, Receipt receipt, PrinterConfig config,
                                                std::optional<std::string> pdfBytes, bool deviceConfig) {
  // With no printer set up, a receipt of width 58 gets paperSizeForWidth(58) although the built-in
  // config says 80 mm; with a printer set up for 80 mm, the same receipt gets 80 mm.
  const PaperSize paper = paperSizeForReceipt(receipt, deviceConfig ? std::optional(config.paperSize) : std::nullopt);
  std::string pdf;
  if (pdfBytes) {
    pdf = std::move(*pdfBytes);
  } else {
    pdf = co_await buildReceiptPdf(receipt, paper);
  }
  // Building the PDF may have waited for a logo download, so the screen is checked again before
  // its context goes to the presenter.
  if (!context.alive) co_return PrintResult::failed(kScreenClosed);
  if (config.type == PrinterType::preview && previewPresenter_) {
    // A local copy, so the callable and what it captured outlive the wait even if the member is
    // replaced meanwhile. The other asynchronous hooks are copied for the same reason.
    PreviewPresenter presenter = previewPresenter_;
    async::Task<void> shown = presenter(context, receipt, std::move(pdf));
    co_await std::move(shown);
    co_return PrintResult::ok();
  }
  // The dialog says whether a job was sent: a cancelled dialog is no printed receipt.
  async::Task<bool> job = printThroughDialog(std::move(pdf), receiptFileName(receipt), pdfPageFormat(paper));
  if (!co_await std::move(job)) co_return PrintResult::failed(kPrintCancelled);
  co_return PrintResult::ok();
}

async::Task<bool> PrintService::printThroughDialog(std::string pdf, std::string jobName, docs::PageFormat format) {
  if (dialogPrinter_) {
    DialogPrinter printer = dialogPrinter_;
    async::Task<bool> job = printer(std::move(pdf), std::move(jobName), format);
    co_return co_await std::move(job);
  }
  async::Task<bool> job = Printing::printPdf(std::move(pdf), std::move(jobName), format);
  co_return co_await std::move(job);
}

async::Task<bool> PrintService::printShownPdf(Receipt receipt, std::string pdf) {
  const PaperSize paper = paperSizeForReceipt(receipt, devicePaper());
  async::Task<bool> job = printThroughDialog(std::move(pdf), receiptFileName(receipt), pdfPageFormat(paper));
  co_return co_await std::move(job);
}

async::Task<void> PrintService::shareReceiptPdf(Receipt receipt) {
  // devicePaper() answers none until the settings are read, and the receipt's own width would then
  // win over the printer's roll.
  co_await loadSavedConfig();
  const PaperSize paper = paperSizeForReceipt(receipt, devicePaper());
  std::string pdf = co_await buildReceiptPdf(receipt, paper);
  const std::string name = receiptFileName(receipt);
  FileSaver sharer = sharer_;
  if (sharer) {
    async::Task<std::optional<std::string>> shared = sharer(std::move(pdf), name, "");
    co_await std::move(shared);
    co_return;
  }
  async::Task<std::optional<std::string>> shared = Printing::sharePdf(std::move(pdf), name);
  co_await std::move(shared);
}

async::Task<std::optional<std::string>> PrintService::saveReceiptPdf(Receipt receipt) {
  co_await loadSavedConfig();
  const PaperSize paper = paperSizeForReceipt(receipt, devicePaper());
  std::string pdf = co_await buildReceiptPdf(receipt, paper);
  const std::string name = receiptFileName(receipt);
  FileSaver saver = fileSaver_;
  if (saver) {
    async::Task<std::optional<std::string>> saved = saver(std::move(pdf), name, "Save receipt PDF");
    co_return co_await std::move(saved);
  }
  async::Task<std::optional<std::string>> saved = FileSaveHelper::savePdf(std::move(pdf), name, "Save receipt PDF");
  co_return co_await std::move(saved);
}

async::Task<PrintResult> PrintService::downloadReceiptPdf(Receipt receipt) {
  auto saved = co_await saveReceiptPdf(std::move(receipt));
  // No saved place means that the dialog was cancelled; failures arrive as exceptions and are not
  // turned into a result here.
  if (!saved) co_return PrintResult::cancelled();
  co_return PrintResult::ok("Receipt saved. Open it from the folder you selected.");
}

async::Task<std::string> PrintService::buildReceiptPdf(Receipt receipt, PaperSize paperSize) {
  LogoImage logo;
  // The logo stays null when it is switched off, has no address or fails to load; the builder is
  // called all the same.
  if (receipt.showLogo && receipt.logoUrl) logo = co_await loadPdfLogoImage(*receipt.logoUrl);
  if (!pdfBuilder_) throw std::runtime_error("no receipt layout is installed");
  co_return pdfBuilder_(receipt, paperSize, logo);
}

std::optional<PaperSize> PrintService::devicePaper() const {
  if (!configured_) return std::nullopt;
  return config_.paperSize;
}

PaperSize PrintService::paperSizeForReceipt(const Receipt& receipt, std::optional<PaperSize> device) {
  if (device) return *device;
  if (receipt.paperWidthMm && *receipt.paperWidthMm > 0) return paperSizeForWidth(*receipt.paperWidthMm);
  return PaperSize::mm80;
}

// The margins count on both sides, so the widths left for content are 58 − 8 = 50, 80 − 10 = 70
// and 112 − 14 = 98 mm.
docs::PageFormat PrintService::pdfPageFormat(PaperSize paperSize) {
  switch (paperSize) {
    case PaperSize::mm58: return docs::PageFormat::fromMillimetres(58, 297, docs::EdgeInsets::all(4));
    case PaperSize::mm80: return docs::PageFormat::fromMillimetres(80, 297, docs::EdgeInsets::all(5));
    case PaperSize::mm112: return docs::PageFormat::fromMillimetres(112, 297, docs::EdgeInsets::all(7));
  }
  return docs::PageFormat::fromMillimetres(80, 297, docs::EdgeInsets::all(5));
}

std::string PrintService::receiptFileName(const Receipt& receipt) {
  std::string name;
  for (char c : receipt.receiptNumber) {
    // The cast is needed because std::isalnum is undefined for negative char values. The 0x80
    // limit keeps out letters that a locale may accept beyond ASCII.
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80;
    if (kept || c == '.' || c == '-') {
      name += c;
    } else if (name.empty() || name.back() != '_') {
      // "A/12 #3" becomes "A_12_3": the blank adds "_" and the "#" after it adds nothing. An
      // underscore in the number takes this branch too, so doubled ones shrink to one.
      name += '_';
    }
  }
  return "receipt_" + name + ".pdf";
}

std::optional<std::string> PrintService::resolveReceiptAssetUrl(std::string_view logoUrl, std::string_view baseUrl) {
  const std::string url = trimText(logoUrl);
  if (url.empty()) return std::nullopt;
  if (hasUriScheme(url)) return url;
  std::string base = trimText(baseUrl);
  // One trailing slash is dropped so that the join below has exactly one there: "base/" with
  // "img/a.png" or with "/img/a.png" gives "base/img/a.png".
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) return std::nullopt;
  return base + (url.front() == '/' ? "" : "/") + url;
}

async::Task<PrintService::LogoImage> PrintService::loadPdfLogoImage(std::string logoUrl) {
  auto resolved = resolveReceiptAssetUrl(logoUrl, ApiEndpoints::baseUrl());
  if (!resolved) co_return nullptr;
  // Keyed by the resolved address, so a relative and an absolute form of one logo share an entry.
  // The entry is filled before the download is spawned, which lets later callers join it.
  auto& entry = logoCache_[*resolved];
  if (!entry) {
    entry = std::make_shared<async::Completer<LogoImage>>();
    auto completer = entry;
    auto fetcher = logoFetcher_;
    std::string address = *resolved;
    // The lambda captures nothing and takes its values as parameters: these live in the
    // coroutine's frame, whereas captures would vanish with the lambda when this function ends.
    auto load = [](std::shared_ptr<async::Completer<LogoImage>> done, LogoFetcher fetch,
                   std::string url) -> async::Task<void> {
      LogoImage image;
      try {
        if (!fetch) throw std::runtime_error("no image download is installed");
        std::string bytes = co_await fetch(url);
        image = std::make_shared<const docs::ImageData>(docs::ImageData::decode(bytes));
      } catch (const std::exception& error) {
        async::logWarning("Receipt logo could not be loaded: {}", error.what());
        image = nullptr;
      }
      // Runs after a failure as well, with a null image; otherwise the waiting callers would never
      // resume.
      done->complete(image);
    };
    async::spawn(load(completer, fetcher, address), "receipt logo");
  }
  // This copy of the shared pointer keeps the completer alive during the wait, independently of
  // the map entry.
  auto completer = entry;
  async::Task<LogoImage> wait = completer->task();
  co_return co_await std::move(wait);
}

void PrintService::precacheReceiptLogo(std::string logoUrl) {
  auto resolved = resolveReceiptAssetUrl(logoUrl, ApiEndpoints::baseUrl());
  // A logo already loaded, loading or failed has an entry, so no further task is spawned for it.
  if (!resolved || logoCache_.count(*resolved) != 0) return;
  async::spawn(loadPdfLogoImage(std::move(logoUrl)), "receipt logo");
}

async::Task<PrintResult> PrintService::printNetwork(Receipt receipt, PrinterConfig config) {
  const std::string address = trimText(config.networkIp.value_or(""));
  if (address.empty()) co_return PrintResult::failed("No printer IP configured");
  if (config.networkPort < 1 || config.networkPort > 65535) {
    co_return PrintResult::failed("Printer port must be between 1 and 65535");
  }
  std::string bytes;
  try {
    bytes = escpos::buildReceiptBytes(receipt, config);
  } catch (const std::exception& error) {
    co_return PrintResult::failed(std::string("Network printer failed: ") + error.what());
  }
  // The receipt's count is limited to 1 to 5 here: 0 prints one copy, 9 prints five.
  co_return co_await sendToNetworkPrinter(std::move(config), std::move(bytes), std::clamp(receipt.copies, 1, 5));
}

// Repeats the address and port checks of printNetwork because it can be called directly with any
// config. A count below 1 sends one copy.
async::Task<PrintResult> PrintService::sendToNetworkPrinter(PrinterConfig config, std::string bytes, int copies) {
  const std::string address = trimText(config.networkIp.value_or(""));
  if (address.empty()) co_return PrintResult::failed("No printer IP configured");
  const int port = config.networkPort;
  if (port < 1 || port > 65535) co_return PrintResult::failed("Printer port must be between 1 and 65535");
  const std::string peer = fmt::format("{}:{}", address, port);
  std::unique_ptr<tcp::TcpConnection> connection;
  std::optional<PrintResult> failure;
  try {
    connection = co_await tcp::TcpConnection::open(address, port, networkOptions_);
    // The stream holds its own initialisation and cut, so writing it again yields a separate
    // receipt.
    for (int copy = 0; copy < std::max(copies, 1); ++copy) co_await connection->write(bytes);
    co_await connection->flush();
    connection->close();
  } catch (const tcp::TcpFailure& error) {
    if (error.kind() == tcp::TcpFailureKind::timeout) {
      failure = PrintResult::failed("Network printer at " + peer + " did not respond.");
    } else {
      failure = PrintResult::failed("Could not reach network printer at " + peer + ". " + error.what());
    }
  } catch (const std::exception& error) {
    failure = PrintResult::failed(std::string("Network printer failed: ") + error.what());
  }
  // Reached after success and after a caught failure, so a connection opened before a failed write
  // is closed as well; it is null when opening failed.
  if (connection) connection->close();
  if (failure) co_return *failure;
  co_return PrintResult::ok("Receipt sent to " + peer);
}

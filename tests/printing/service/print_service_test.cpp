/*
 * Drives the print service from its stored settings to the finished job and checks the exact
 * result texts. Settings, file names and PDF jobs run on a manual loop, with hooks in place of the
 * print dialog, PDF builder and preview. Network jobs run on a GLib loop against local sockets
 * that record, refuse or ignore what is sent. The service is one shared instance, so the fixture
 * resets it around each test, and hooks or timeouts must be set before the print they are meant
 * for.
 */
#include "data/services/printing/print_service.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "data/services/printing/escpos_receipt.hpp"
#include "data/services/storage_service.hpp"
#include "docs/docs_test_support.hpp"
#include "printing/fake_tcp_printer.hpp"
#include "printing/glib_runner.hpp"
#include "printing/receipt_fixtures.hpp"
#include "support/raw_listener.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Resets the shared service before and after a test. The hooks installed below capture a test's
// local variables by reference, so they must not be called once that test is over.
class PrintServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { PrintService::reset(); }
  void TearDown() override { PrintService::reset(); }

  // Stands for the screen that asks for the print. It lives as long as the fixture, so a context()
  // taken from it belongs to a screen that is still open; a test of a closed screen makes its own
  // Lifetime.
  async::Lifetime screen_;
  PrintContext context() { return PrintContext{screen_.token(), nullptr}; }
};

// Writes each raw text to the preferences, loads it with a fresh service and compares type, port
// and paper. A bad field falls back by itself and leaves the others as stored.
TEST_F(PrintServiceTest, StoredSettingsAreReadTolerantly) {
  struct Case {
    const char* stored;
    PrinterType type;
    int port;
    PaperSize paper;
  };
  // Port "9101" is accepted although it is a string, while "nine" gives 9100. An unknown type such
  // as "laser" becomes preview, and an unknown paper such as "a4" becomes mm80. The stored USB and
  // Bluetooth types turn into systemPdf but keep their paper. An array, text that is not JSON and
  // a blank string give the full defaults: preview, 9100, mm80.
  const Case cases[] = {
      {R"({"type":"thermalNetwork","networkIp":"10.0.0.9","networkPort":"9101","paperSize":"mm58"})",
       PrinterType::thermalNetwork, 9101, PaperSize::mm58},
      {R"({"type":"thermalNetwork","networkPort":"nine"})", PrinterType::thermalNetwork, 9100, PaperSize::mm80},
      {R"({"type":"laser","networkPort":9100.5,"paperSize":"a4"})", PrinterType::preview, 9100, PaperSize::mm80},
      {R"({"type":"thermalUsb","paperSize":"mm58"})", PrinterType::systemPdf, 9100, PaperSize::mm58},
      {R"({"type":"thermalBluetooth","paperSize":"mm112","bluetoothDeviceName":"TP"})", PrinterType::systemPdf,
       9100, PaperSize::mm112},
      {R"([1,2])", PrinterType::preview, 9100, PaperSize::mm80},
      {R"(not json)", PrinterType::preview, 9100, PaperSize::mm80},
      {"   ", PrinterType::preview, 9100, PaperSize::mm80},
  };
  docs::testing::TempDir folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    async::ManualLoop loop;
    StorageService::reset(folder.path("prefs"));
    loop.await(StorageService::init());
    // Stored as raw text rather than through saveConfig(), which could not produce the malformed
    // cases.
    loop.await(StorageService::saveString(PrintService::kConfigKey, c.stored));
    // The reset comes after the text is stored and before instance() is taken, so the settings
    // under test are read by a service that has loaded nothing yet.
    PrintService::reset();
    auto& service = PrintService::instance();
    // Two callers share one read.
    auto first = service.loadSavedConfig();
    // Called before the first task is awaited, so the two loads overlap; both must complete.
    auto second = service.loadSavedConfig();
    loop.await(first);
    loop.await(second);
    EXPECT_TRUE(service.loaded());
    EXPECT_EQ(service.config().type, c.type);
    EXPECT_EQ(service.config().networkPort, c.port);
    EXPECT_EQ(service.config().paperSize, c.paper);
    // Pending writes are awaited here because this iteration's loop ends with the block.
    loop.await(StorageService::whenSaved());
    StorageService::reset(folder.path("prefs"));
  }
  StorageService::reset();
}

// Checks both halves of the round trip: the JSON that saveConfig() writes, then the config that a
// reset service reads back from it.
TEST_F(PrintServiceTest, SavedSettingsRoundTripThroughThePreferences) {
  docs::testing::TempDir folder;
  async::ManualLoop loop;
  StorageService::reset(folder.path("prefs"));
  loop.await(StorageService::init());
  auto config = PrinterConfig::network("192.0.2.10", 9101, PaperSize::mm112);
  loop.await(PrintService::instance().saveConfig(config));
  auto stored = json::parse(*StorageService::getString(PrintService::kConfigKey));
  // Compared as parsed JSON, so key order and spacing do not matter. The port is written as a
  // number, and the unused Bluetooth name is written as null, not left out.
  EXPECT_EQ(stored, json::parse(R"({"type":"thermalNetwork","networkIp":"192.0.2.10","networkPort":9101,
                                   "bluetoothDeviceName":null,"paperSize":"mm112"})"));
  // Without this reset the comparison below could pass on the config still held in memory.
  PrintService::reset();
  loop.await(PrintService::instance().loadSavedConfig());
  EXPECT_EQ(PrintService::instance().config(), config);
  loop.await(StorageService::whenSaved());
  StorageService::reset();
}

// Covers the static helpers, which need neither a loop nor stored settings.
TEST_F(PrintServiceTest, PaperFileNameAndAvailability) {
  Receipt receipt = testprinting::saleReceipt();
  // Without a printer set up the receipt's own width decides; a set-up printer's roll always wins.
  const std::pair<std::optional<int>, PaperSize> widths[] = {
      {std::nullopt, PaperSize::mm80}, {0, PaperSize::mm80},  {58, PaperSize::mm58}, {60, PaperSize::mm58},
      {61, PaperSize::mm80},          {99, PaperSize::mm80}, {100, PaperSize::mm112}};
  // The limits are inclusive at 60 and 100: 60 still gives mm58, 61 and 99 give mm80, and 100
  // gives mm112. A missing width and 0 both give mm80. In a failure message -1 stands for the
  // missing width.
  for (const auto& [width, paper] : widths) {
    receipt.paperWidthMm = width;
    EXPECT_EQ(PrintService::paperSizeForReceipt(receipt, std::nullopt), paper) << width.value_or(-1);
    EXPECT_EQ(PrintService::paperSizeForReceipt(receipt, PaperSize::mm58), PaperSize::mm58) << width.value_or(-1);
  }
  // The slash and the space each turn into an underscore, and the double underscore shrinks to
  // one, so RCP/12 34__x becomes RCP_12_34_x.
  receipt.receiptNumber = "RCP/12 34__x";
  EXPECT_EQ(PrintService::receiptFileName(receipt), "receipt_RCP_12_34_x.pdf");

  const auto page = PrintService::pdfPageFormat(PaperSize::mm58);
  // Page sizes are in points, 72 to the inch of 25.4 mm: 58 mm is about 164.41 points and 297 mm
  // about 841.89. The margin depends on the roll, 4 mm on mm58 and 7 mm on mm112.
  EXPECT_NEAR(page.width, 58 * 72 / 25.4, 1e-6);
  EXPECT_NEAR(page.height, 297 * 72 / 25.4, 1e-6);
  EXPECT_NEAR(page.margins.left, 4 * 72 / 25.4, 1e-6);
  EXPECT_NEAR(PrintService::pdfPageFormat(PaperSize::mm112).margins.top, 7 * 72 / 25.4, 1e-6);

  EXPECT_TRUE(PrintService::isTypeAvailable(PrinterType::thermalNetwork));
  EXPECT_FALSE(PrintService::isTypeAvailable(PrinterType::thermalUsb));
  EXPECT_FALSE(PrintService::isTypeAvailable(PrinterType::thermalBluetooth));
}

// Base and path are joined by exactly one slash, whether the base ends with one or the path starts
// with one, and blanks around the path are trimmed. A full address ignores the base. A relative
// path with a blank base, or a blank path, gives no address at all.
TEST_F(PrintServiceTest, LogoAddressesResolveAgainstTheServer) {
  EXPECT_EQ(PrintService::resolveReceiptAssetUrl("media/logo.png", "https://api.test/"), "https://api.test/media/logo.png");
  EXPECT_EQ(PrintService::resolveReceiptAssetUrl(" /media/logo.png ", "https://api.test"), "https://api.test/media/logo.png");
  EXPECT_EQ(PrintService::resolveReceiptAssetUrl("https://cdn.test/l.png", "https://api.test"), "https://cdn.test/l.png");
  EXPECT_EQ(PrintService::resolveReceiptAssetUrl("media/logo.png", " "), std::nullopt);
  EXPECT_EQ(PrintService::resolveReceiptAssetUrl("  ", "https://api.test"), std::nullopt);
}

// Each refusal has its own text, and the dialog counter proves that the job stopped before
// anything was handed to the printer dialog.
TEST_F(PrintServiceTest, RefusedTypesAndClosedScreensPrintNothing) {
  async::ManualLoop loop;
  auto& service = PrintService::instance();
  int dialogs = 0;
  service.setDialogPrinter([&](std::string pdf, std::string name, docs::PageFormat format) -> async::Task<bool> {
    (void)pdf, (void)name, (void)format;
    ++dialogs;
    co_return true;
  });
  auto bluetooth = PrinterConfig::bluetooth("TP-80", PaperSize::mm80);
  EXPECT_EQ(loop.await(service.printReceipt(context(), testprinting::saleReceipt(), bluetooth)),
            PrintResult::failed(PrintService::kBluetoothRefused));
  PrinterConfig usb;
  // The type is set by hand on a default config. Unlike a stored USB type, which loads as
  // systemPdf, one passed directly to printReceipt() is refused.
  usb.type = PrinterType::thermalUsb;
  EXPECT_EQ(loop.await(service.printReceipt(context(), testprinting::saleReceipt(), usb)),
            PrintResult::failed(PrintService::kUsbRefused));

  async::Lifetime closed;
  // Ended before the call, so the token is already dead when the print starts.
  closed.end();
  // Passing a finished PDF and an allowed printer type leaves the closed screen as the reason for
  // the failure.
  auto result = loop.await(service.printReceipt(PrintContext{closed.token(), nullptr}, testprinting::saleReceipt(),
                                                PrinterConfig::systemPdf(PaperSize::mm80), std::string("%PDF-1.4")));
  EXPECT_EQ(result, PrintResult::failed(PrintService::kScreenClosed));
  EXPECT_EQ(dialogs, 0);
}

// Takes one service through a printed, a cancelled, a failed and a previewed job. The steps share
// jobs and answer, so their order matters for the count at the end.
TEST_F(PrintServiceTest, PdfJobsReportPrintedCancelledAndFailed) {
  async::ManualLoop loop;
  auto& service = PrintService::instance();
  std::vector<std::string> jobs;
  std::vector<double> widths;
  bool answer = true;
  // The hook reads answer at the time of each call, so the test changes the outcome by assigning
  // the variable, without installing the hook again. It records the job before answering, so a
  // cancelled one is counted too.
  service.setDialogPrinter([&](std::string pdf, std::string name, docs::PageFormat format) -> async::Task<bool> {
    jobs.push_back(name + ":" + pdf);
    widths.push_back(format.width);
    co_return answer;
  });
  Receipt receipt = testprinting::saleReceipt();
  receipt.paperWidthMm = 80;
  // The roll differs from the receipt's 80 mm on purpose: the recorded width then shows which of
  // the two was used.
  const auto system = PrinterConfig::systemPdf(PaperSize::mm58);

  // A ready PDF is printed as it is, on the printer's 58 mm roll although the design was drawn for 80 mm.
  EXPECT_EQ(loop.await(service.printReceipt(context(), receipt, system, std::string("%PDF-server"))), PrintResult::ok());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], "receipt_RCP-1001.pdf:%PDF-server");
  EXPECT_NEAR(widths[0], PrintService::pdfPageFormat(PaperSize::mm58).width, 1e-9);

  // The user cancels the dialog: nothing was printed, and the caller hears so.
  answer = false;
  EXPECT_EQ(loop.await(service.printReceipt(context(), receipt, system, std::string("%PDF-server"))),
            PrintResult::failed(PrintService::kPrintCancelled));

  // Building the PDF fails: "Print failed: " and the reason.
  answer = true;
  // No ready PDF is passed this time, so the service has to call the builder. The exception
  // becomes a failed result instead of leaving printReceipt().
  service.setPdfBuilder([](const Receipt&, PaperSize, const PrintService::LogoImage&) -> std::string {
    throw std::runtime_error("layout broke");
  });
  EXPECT_EQ(loop.await(service.printReceipt(context(), receipt, system)), PrintResult::failed("Print failed: layout broke"));

  // The preview shows the built PDF in the sheet and completes when it is closed.
  service.setPdfBuilder([](const Receipt& r, PaperSize paper, const PrintService::LogoImage&) {
    return "%PDF-" + r.receiptNumber + "-" + std::to_string(paperSizeMillimetres(paper));
  });
  std::string previewed;
  service.setPreviewPresenter([&](PrintContext where, Receipt shown, std::string pdf) -> async::Task<void> {
    (void)where, (void)shown;
    previewed = pdf;
    co_return;
  });
  // With no config passed and none saved since the reset, the job goes to the preview; with no
  // width on the receipt, the paper is mm80. Hence %PDF-RCP-1001-80.
  receipt.paperWidthMm.reset();
  EXPECT_EQ(loop.await(service.printReceipt(context(), receipt)), PrintResult::ok());
  EXPECT_EQ(previewed, "%PDF-RCP-1001-80");
  // Still two, the printed and the cancelled job: neither the failed build nor the preview reached
  // the dialog.
  EXPECT_EQ(jobs.size(), 2u);
}

class NetworkPrintTest : public PrintServiceTest {
 protected:
  // Real sockets and timeouts need a loop that performs input and output, which is why these tests
  // do not use the manual one.
  async::GLibLoop loop_;

  // Runs one print to its end on loop_ and returns the result. The config is passed explicitly, so
  // these tests store no settings.
  PrintResult print(Receipt receipt, PrinterConfig config) {
    return testprinting::finish(loop_, PrintService::instance().printReceipt(context(), std::move(receipt), config));
  }
};

// Checks the bytes that arrive, not just the result: the copies must come back to back within a
// single job.
TEST_F(NetworkPrintTest, EveryCopyReachesThePrinterOnOneConnection) {
  testprinting::FakeTcpPrinter printer;
  Receipt receipt = testprinting::saleReceipt();
  receipt.copies = 3;
  // The blanks around the address are deliberate. The job must still connect, and the result text
  // names the trimmed address.
  const auto config = PrinterConfig::network(" 127.0.0.1 ", printer.port(), PaperSize::mm80);
  const auto result = print(receipt, config);
  EXPECT_EQ(result, PrintResult::ok("Receipt sent to 127.0.0.1:" + std::to_string(printer.port())));
  auto jobs = printer.waitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  // The bytes of one copy do not depend on receipt.copies: this is built while copies is 3, and
  // the same text is compared again after it is set to 0.
  const std::string copy = escpos::buildReceiptBytes(receipt, config);
  EXPECT_EQ(jobs[0], copy + copy + copy);

  // Zero copies still prints one. waitForJobs(2) counts from the printer's start, so the new job
  // is at index 1.
  receipt.copies = 0;
  EXPECT_TRUE(print(receipt, config).success);
  jobs = printer.waitForJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1], copy);
}

// Unusable settings give fixed texts; an unreachable printer gives the address followed by the
// reason.
TEST_F(NetworkPrintTest, UnusableSettingsAndUnreachablePrintersGiveTheirTexts) {
  const Receipt receipt = testprinting::saleReceipt();
  EXPECT_EQ(print(receipt, PrinterConfig::network("   ", 9100, PaperSize::mm80)),
            PrintResult::failed("No printer IP configured"));
  // One value below and one above the valid range of 1 to 65535.
  for (int port : {0, 70000}) {
    EXPECT_EQ(print(receipt, PrinterConfig::network("127.0.0.1", port, PaperSize::mm80)),
              PrintResult::failed("Printer port must be between 1 and 65535"));
  }
  const int closed = testprinting::closedPort();
  const auto refused = print(receipt, PrinterConfig::network("127.0.0.1", closed, PaperSize::mm80));
  // Must stop the test on an unexpected success, because the lines below dereference the error.
  ASSERT_FALSE(refused.success);
  // Only this part is compared exactly. The reason after it just has to contain "refused".
  const std::string prefix = "Could not reach network printer at 127.0.0.1:" + std::to_string(closed) + ". ";
  EXPECT_EQ(refused.error->substr(0, prefix.size()), prefix) << *refused.error;
  EXPECT_NE(refused.error->find("refused"), std::string::npos) << *refused.error;
}

TEST_F(NetworkPrintTest, APrinterThatNeverReadsIsReportedAsNotResponding) {
  testsupport::RawListener deaf(testsupport::RawListener::Mode::acceptAndIgnore);
  // The generous connect timeout and the short write timeout make the write the step that expires.
  PrintService::instance().setNetworkOptions({.connectTimeout = 2s, .writeTimeout = 300ms});
  // A long receipt, five copies: more than the socket buffers hold.
  Receipt receipt = testprinting::saleReceipt();
  // Keeps the two original lines and appends 3998 copies of the first.
  receipt.items.resize(4000, receipt.items.front());
  receipt.copies = 5;
  const auto result = print(receipt, PrinterConfig::network("127.0.0.1", deaf.port(), PaperSize::mm80));
  EXPECT_EQ(result, PrintResult::failed("Network printer at 127.0.0.1:" + std::to_string(deaf.port()) +
                                        " did not respond."));
}

// The connect phase expires here, and it gives the same text as a peer that stops reading.
TEST_F(NetworkPrintTest, APrinterThatNeverAnswersTheConnectTimesOut) {
  testsupport::RawListener silent(testsupport::RawListener::Mode::neverAccept);
  // The case only works if the kernel leaves the connection unanswered; where it does not, the
  // test is skipped rather than failed.
  if (!silent.ready()) GTEST_SKIP() << "the kernel answers connections beyond the listen queue";
  PrintService::instance().setNetworkOptions({.connectTimeout = 300ms, .writeTimeout = 300ms});
  const auto result = print(testprinting::saleReceipt(), PrinterConfig::network("127.0.0.1", silent.port(), PaperSize::mm80));
  EXPECT_EQ(result, PrintResult::failed("Network printer at 127.0.0.1:" + std::to_string(silent.port()) +
                                        " did not respond."));
}

}  // namespace

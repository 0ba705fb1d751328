// The device settings sheet: its form rules, the demo receipt, and the sheet itself on the headless
// tester, saving to the preferences file and test-printing to a fake network printer on 127.0.0.1.
#include <gtest/gtest.h>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "data/services/barcode_service.hpp"
#include "data/services/printing/escpos_receipt.hpp"
#include "data/services/printing/print_service.hpp"
#include "printing/fake_tcp_printer.hpp"
#include "screens/pos/devices/printer_settings_sheet.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace std::chrono_literals;
namespace find = ui::testing::find;
using Built = std::variant<PrinterConfig, std::string>;

// buildPrinterConfig answers with a variant: a PrinterConfig when the form can print, otherwise
// the message to show. The table compares whole variants, so a config where a message belongs
// fails just as a wrong message does.
TEST(PrinterForm, RefusesWhatCannotPrintAndCarriesOnlyTheChosenTypesFields) {
  struct Case {
    PrinterType type;
    const char* address;
    const char* port;
    Built expected;
  };
  const std::string portRange = "Printer port must be between 1 and 65535.";
  // A blank address counts as missing, spaces around the address and the port are dropped, and an
  // empty port becomes 9100. Letters, a fraction, a number too large for 64 bits, 0 and 70000
  // share the one range message. The PDF and preview rows type an address and still expect a
  // config without it.
  const Case cases[] = {
      {PrinterType::thermalNetwork, "  ", "9100", std::string("Enter the network printer IP address.")},
      {PrinterType::thermalNetwork, " 10.0.0.5 ", "", PrinterConfig::network("10.0.0.5", 9100, PaperSize::mm58)},
      {PrinterType::thermalNetwork, "10.0.0.5", "abc", portRange},
      {PrinterType::thermalNetwork, "10.0.0.5", "99999999999999999999", portRange},
      {PrinterType::thermalNetwork, "10.0.0.5", "9100.5", portRange},
      {PrinterType::thermalNetwork, "10.0.0.5", " 9101 ", PrinterConfig::network("10.0.0.5", 9101, PaperSize::mm58)},
      {PrinterType::thermalNetwork, "10.0.0.5", "0", portRange},
      {PrinterType::thermalNetwork, "10.0.0.5", "70000", portRange},
      {PrinterType::systemPdf, "10.0.0.5", "9101", PrinterConfig::systemPdf(PaperSize::mm58)},
      {PrinterType::preview, "10.0.0.5", "", PrinterConfig::preview(PaperSize::mm58)},
      {PrinterType::thermalBluetooth, "", "", *PrintService::availabilityMessage(PrinterType::thermalBluetooth)},
      {PrinterType::thermalUsb, "", "", *PrintService::availabilityMessage(PrinterType::thermalUsb)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildPrinterConfig(c.type, c.address, c.port, PaperSize::mm58), c.expected) << c.address << "/" << c.port;
  }
  // Index 1 is the message alternative, so this says the form was accepted. The std::get in the
  // next check would throw if it had been refused.
  EXPECT_FALSE(buildPrinterConfig(PrinterType::systemPdf, "10.0.0.5", "", PaperSize::mm80).index() == 1);
  EXPECT_EQ(std::get<PrinterConfig>(buildPrinterConfig(PrinterType::systemPdf, "10.0.0.5", "", PaperSize::mm80)).networkIp,
            std::nullopt);
}

// buildScannerConfig answers with a config or with a ScannerFormErrors that holds a message for
// each field it could not read.
TEST(ScannerForm, EmptyNumbersTakeTheirDefaultsReadOnesAreClampedAndOthersAreFieldErrors) {
  using ScannerBuilt = std::variant<BarcodeScannerConfig, ScannerFormErrors>;
  // std::get throws when the form is refused, so an unexpected refusal fails the test instead of
  // comparing a made-up config.
  auto config = [](const ScannerForm& form) { return std::get<BarcodeScannerConfig>(buildScannerConfig(form)); };
  const auto empty = config({});
  EXPECT_EQ(empty.minLength, 4);
  EXPECT_EQ(empty.interKeyTimeoutMs, 80);
  EXPECT_EQ(empty.bufferClearMs, 220);
  // Numbers that read but lie outside their range move to the nearest bound: 0 rises to 1, 1000
  // falls to 500 and 50 rises to 80.
  const auto bounded = config({.switches = {.hidEnabled = false}, .minLength = "0", .interKeyTimeoutMs = "1000",
                               .bufferClearMs = "50"});
  EXPECT_FALSE(bounded.hidEnabled);
  EXPECT_EQ(bounded.minLength, 1);
  EXPECT_EQ(bounded.interKeyTimeoutMs, 500);
  EXPECT_EQ(bounded.bufferClearMs, 80);
  // Eleven digits overflow 32 bits but fit in 64, so the number is read and clamped to 64. The
  // twenty digits below fit in neither and become an error.
  EXPECT_EQ(config({.minLength = "99999999999"}).minLength, 64);

  const std::string error = "Enter a whole number";
  // One unreadable field refuses the whole form, but the readable 90 beside it gets no message.
  EXPECT_EQ(buildScannerConfig({.minLength = "99999999999999999999", .interKeyTimeoutMs = "90"}),
            ScannerBuilt(ScannerFormErrors{.minLength = error}));
  // Both bad fields are reported in one go, and 8.5 is refused rather than cut to 8.
  EXPECT_EQ(buildScannerConfig({.interKeyTimeoutMs = "8.5", .bufferClearMs = "abc"}),
            ScannerBuilt(ScannerFormErrors{.interKeyTimeoutMs = error, .bufferClearMs = error}));
}

TEST(DemoReceipt, FallsBackWithoutABusinessAndIsPlainlyATestWithTheFiscalLink) {
  // Pins the zone so that the day in the receipt number cannot depend on the machine: ten hours
  // behind UTC, 09:00 on the 28th is still 23:00 on the 27th. tzset makes the C library read the
  // changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  const Timestamp day = std::chrono::sys_days{std::chrono::year{2026} / 7 / 28} + std::chrono::hours(9);
  const Receipt plain = buildTestReceipt(day, std::nullopt, nullptr, false);
  EXPECT_EQ(plain.receiptNumber, "RCP-DEMO-20260728-001");
  EXPECT_EQ(plain.businessName, "DEMO BUSINESS");
  EXPECT_EQ(plain.businessAddress, "12 Market Street");
  EXPECT_EQ(plain.businessPhone, "+ 700 000 001");
  EXPECT_EQ(plain.total, 55350);
  EXPECT_EQ(plain.items.size(), 3u);
  EXPECT_FALSE(plain.mraEisEnabled);
  EXPECT_EQ(plain.mraEisStatus, "not_required");
  EXPECT_FALSE(plain.mraEisInvoiceNumber);

  // The city is blank and no phone is set. The expected address therefore skips the city and ends
  // with the country's name, and the phone joins the country's +265 to the demo number.
  Tenant business;
  business.name = "Mzuzu Agro";
  business.address = "Plot 4";
  business.city = " ";
  const Country* malawi = countryOf("MW");
  ASSERT_NE(malawi, nullptr);
  const Receipt fiscal = buildTestReceipt(day, business, malawi, true);
  EXPECT_EQ(fiscal.businessName, "MZUZU AGRO");
  EXPECT_EQ(fiscal.businessAddress, "Plot 4, Malawi");
  EXPECT_EQ(fiscal.businessPhone, "+265 700 000 001");
  EXPECT_TRUE(fiscal.mraEisEnabled);
  EXPECT_EQ(fiscal.mraEisGlobalInvoiceNumber, "GIN-DEMO-20260728-001");
  // With the fiscal part on, the title and the QR payload both carry the test mark, so scanning
  // the demo code also shows that it is a test.
  EXPECT_EQ(fiscal.displayTitle(), kTestReceiptMark);
  EXPECT_EQ(fiscal.mraEisQrPayload(), std::optional<std::string>(kTestReceiptMark));
}

// Opens the sheet from a page with a snack bar host, inside the provider scope.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::SnackBarHost{.child = ui::Center{.child = ui::Button{.label = "Devices", .onPressed = [this] {
      ui::spawnFor(*this, showPrinterSettingsSheet(context(), lifetime()));
    }}}};
  }
};

// Gives each test fresh services, an empty preferences folder and a page with the button that
// opens the sheet. Tests call open() first, then use pump() for what the virtual clock decides and
// settle() for what waits on real sockets.
class DeviceSheet : public ::testing::Test {
 protected:
  DeviceSheet() {
    // The network flag goes in by address, so it must live as long as the services. As a member it
    // outlasts the destructor body that ends them.
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
    PrintService::reset();
    BarcodeService::reset();
    // No time-out of the virtual clock may overtake the real connection to the fake printer.
    PrintService::instance().setNetworkOptions({.connectTimeout = 10min, .writeTimeout = 10min});
    // The page comes last, once the services, the reset singletons and the network options are in
    // place.
    tester.pumpView(ui::providerScope(ui::view<Opener>()));
  }
  ~DeviceSheet() override {
    // Swapping in an empty box takes the page and its provider scope away before the services they
    // use are ended. The singletons are reset so that the next test does not inherit this one's
    // settings.
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
    PrintService::reset();
    BarcodeService::reset();
  }

  void open() {
    tester.tap(find::text("Devices"));
    // The result is dropped, so a sheet that does not come up shows in the caller's next check.
    settle([&] { return tester.exists(find::text("POS Device Settings")); });
  }
  // Runs the loop, GLib's sockets and virtual time until `done` (bounded).
  bool settle(const std::function<bool()>& done) {
    // At most 2000 rounds of 10 ms make 20 seconds of virtual time, far below the 10 minute
    // network time-outs, so a slow connection cannot run into them within one call.
    for (int i = 0; i < 2000 && !done(); ++i) {
      // FALSE means do not block: the inner loop handles the GLib events that are ready and leaves
      // when there are none.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      tester.pump(10ms);
      // Virtual time passes at once, but the printer's socket needs real time. The first 21 rounds
      // run without a pause to keep quick waits quick; later ones sleep 1 ms each, about two
      // seconds in all.
      if (i > 20) g_usleep(1000);
    }
    return done();
  }

  // Members are destroyed in reverse order, so the tester and its loop outlive the folder, the
  // keyring and the transport below.
  ui::testing::Tester tester{{1280, 720}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
};

// Follows the sheet from a refused type through a test print of the unsaved form to a save that
// writes the printer and scanner settings together.
TEST_F(DeviceSheet, TestPrintsToANetworkPrinterAndSavesBothSettings) {
  open();
  EXPECT_TRUE(tester.exists(find::text("PRINTER TYPE")));

  // An unavailable type is refused with its message and leaves the selection.
  tester.tap(find::text("USB Thermal"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text(*PrintService::availabilityMessage(PrinterType::thermalUsb))));
  tester.pump(10s);  // the notice goes

  testprinting::FakeTcpPrinter printer;
  tester.tap(find::text("Network Thermal"));
  tester.pump();
  // The spaces are deliberate: the notice and the stored config are both expected to hold the
  // trimmed address.
  tester.enterText(find::hint("e.g. 192.168.1.100"), " 127.0.0.1 ");
  tester.enterText(find::hint("9100"), std::to_string(printer.port()));
  tester.tap(find::text("Test Print"));
  const std::string sent = "Receipt sent to 127.0.0.1:" + std::to_string(printer.port());
  ASSERT_TRUE(settle([&] { return tester.exists(find::text(sent)); }));
  const auto jobs = printer.waitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  // Only the prefix is looked for, because the rest of the number carries the day of the run.
  EXPECT_NE(jobs[0].find("RCP-DEMO-"), std::string::npos);
  // The test used the form: nothing was saved.
  EXPECT_EQ(StorageService::getString(PrintService::kConfigKey), std::nullopt);
  tester.pump(10s);  // the notice goes

  // The save is pressed from the scanner section, so the printer fields must survive being off the
  // screen.
  tester.tap(find::text("Scanner"));
  tester.pump();
  // Fields are found by their hint, which here is the default the field stands for when empty: 4
  // for the shortest code.
  tester.enterText(find::hint("4"), "6");
  tester.tap(find::text("Save Settings"));
  ASSERT_TRUE(settle([&] { return tester.exists(find::text("Device settings saved")); }));
  EXPECT_FALSE(tester.exists(find::text("POS Device Settings")));
  // A missing entry is parsed as JSON null, so the comparison can still run and report it.
  const auto stored = nlohmann::json::parse(StorageService::getString(PrintService::kConfigKey).value_or("null"));
  EXPECT_EQ(PrinterConfig::fromJson(stored), PrinterConfig::network("127.0.0.1", printer.port(), PaperSize::mm80));
  EXPECT_EQ(BarcodeService::instance().config().minLength, 6);
  // Compares the stored text itself, which pins that the untouched scanner fields were saved with
  // their defaults.
  EXPECT_EQ(StorageService::getString(BarcodeService::kConfigKey), BarcodeScannerConfig{.minLength = 6}.toJson().dump());
}

TEST_F(DeviceSheet, RefusesANetworkPrinterWithoutAnAddressAndReportsAScannerTestWithScanningOff) {
  open();
  tester.tap(find::text("Network Thermal"));
  tester.pump();
  tester.tap(find::text("Save Settings"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Enter the network printer IP address.")));
  EXPECT_TRUE(tester.exists(find::text("POS Device Settings")));
  tester.pump(10s);  // the notice goes

  tester.tap(find::text("Scanner"));
  tester.pump();
  // The switch is found by its place, as the first in the section. The hidEnabled check below
  // confirms that it was the right one.
  tester.tap(find::type<ui::Switch>().first());
  tester.tap(find::text("Test Scanner"));
  ASSERT_TRUE(settle([&] { return tester.exists(find::textContaining("No barcode captured.")); }));
  EXPECT_FALSE(BarcodeService::instance().config().hidEnabled);  // the test saved the scanner settings
  EXPECT_EQ(StorageService::getString(PrintService::kConfigKey), std::nullopt);
}

TEST_F(DeviceSheet, NumbersThatDoNotReadAreMarkedOnTheirFieldsAndNothingIsSaved) {
  open();
  tester.tap(find::text("Scanner"));
  tester.pump();
  tester.enterText(find::hint("80"), "99999999999999999999");
  // Leaves the bad field's section before saving, so that the error has to bring the sheet back to
  // it.
  tester.tap(find::text("Printer"));
  tester.pump();
  tester.tap(find::text("Save Settings"));
  tester.pump();
  // The save goes back to the section of the field it refuses.
  EXPECT_TRUE(tester.exists(find::text("Enter a whole number")));
  EXPECT_TRUE(tester.exists(find::text("Max time between characters (ms)")));
  EXPECT_TRUE(tester.exists(find::text("POS Device Settings")));
  // Both keys are checked, since writing one section before the other is validated would leave
  // half a save behind.
  EXPECT_EQ(StorageService::getString(BarcodeService::kConfigKey), std::nullopt);
  EXPECT_EQ(StorageService::getString(PrintService::kConfigKey), std::nullopt);
  // Neither does the scanner test put the settings in force.
  tester.tap(find::text("Test Scanner"));
  tester.pump();
  EXPECT_EQ(StorageService::getString(BarcodeService::kConfigKey), std::nullopt);
  EXPECT_EQ(BarcodeService::instance().config().interKeyTimeoutMs, 80);
  // Editing the field takes its error away without another press of the save button.
  tester.enterText(find::hint("80"), "120");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Enter a whole number")));

  tester.tap(find::text("Printer"));
  tester.pump();
  tester.tap(find::text("Network Thermal"));
  tester.pump();
  tester.enterText(find::hint("e.g. 192.168.1.100"), "10.0.0.5");
  tester.enterText(find::hint("9100"), "99999999999999999999");
  tester.tap(find::text("Save Settings"));
  tester.pump();
  // Exactly one match: a notice repeating the field's message would make it two.
  EXPECT_EQ(tester.count(find::text("Printer port must be between 1 and 65535.")), 1u);  // on its field
  EXPECT_EQ(StorageService::getString(PrintService::kConfigKey), std::nullopt);

  tester.enterText(find::hint("9100"), "9101");
  tester.tap(find::text("Save Settings"));
  ASSERT_TRUE(settle([&] { return tester.exists(find::text("Device settings saved")); }));
  // The 120 was typed before a change of section and a refused save, and must still be in the form
  // when the save goes through.
  EXPECT_EQ(BarcodeService::instance().config().interKeyTimeoutMs, 120);
  EXPECT_EQ(PrintService::instance().config(), PrinterConfig::network("10.0.0.5", 9101, PaperSize::mm80));
}

}  // namespace

// The preference keys the device settings are stored under.

#include <set>
#include <string>

#include "contracts/contract_fixture.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/printing/print_service.hpp"

namespace {

// Saves a printer configuration and a scanner configuration through their services and compares
// the keys each save wrote with a set of exactly one name. A renamed key fails, and so does a
// second key or none at all.
class DeviceSettingsContractTest : public ServicesTest {
 protected:
  template <typename Call>
  std::set<std::string> keysWrittenBy(Call&& call) {
    const contract::StorageWrites writes(keyring);
    loop.await(call());
    // The keys are read after both the save and whenSaved() have finished, so a write still
    // pending when the save returns is counted too.
    loop.await(StorageService::whenSaved());
    return writes.keys();
  }
};

TEST_F(DeviceSettingsContractTest, PrinterAndScannerSettingsKeepTheirKeys) {
  PrintService::reset();
  BarcodeService::reset();
  PrinterConfig printer;
  printer.type = PrinterType::thermalNetwork;
  printer.networkIp = "192.168.1.20";
  EXPECT_EQ(keysWrittenBy([&] { return PrintService::instance().saveConfig(printer); }),
            (std::set<std::string>{"tavrin_printer_config_v1"}));
  BarcodeScannerConfig scanner;
  EXPECT_EQ(keysWrittenBy([&] { return BarcodeService::instance().saveScannerConfig(scanner); }),
            (std::set<std::string>{"tavrin_barcode_scanner_config_v1"}));
  PrintService::reset();
  BarcodeService::reset();
}

}  // namespace

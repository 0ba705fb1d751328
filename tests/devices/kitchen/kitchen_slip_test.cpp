// Kitchen slips: built from a check, their text lines and printer bytes (against a golden file), and
// printing them to a fake network printer on 127.0.0.1 and through a stand-in for the print dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "async/glib_loop.hpp"
#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/services/printing/kitchen_slip_printing.hpp"
#include "data/services/printing/print_service.hpp"
#include "data/services/storage_service.hpp"
#include "database/temp_folder.hpp"
#include "docs/docs_test_support.hpp"
#include "docs/pdf_preview.hpp"
#include "printing/fake_tcp_printer.hpp"
#include "printing/glib_runner.hpp"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Slip times are local: the tests read them in UTC.
class LocalTimeIsUtc : public ::testing::Environment {
 public:
  // Runs before the first test. The 1 replaces a TZ already set in the environment, and tzset
  // makes the C library read the new value; without both, "14:07" in the expected lines would
  // shift with the machine's zone.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
// Registered while the program's globals are set up, so it is in place before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new LocalTimeIsUtc);

// The slips show this as "5 Mar 14:07": the 30 seconds are cut off, not rounded.
const Timestamp kFifthOfMarch = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + 14h + 7min + 30s;

// Names courses 1 to 3 only, so that an item of course 4 shows the fallback heading "Course 4".
const ServiceSettings kCourses{.courseNames = {"Starters", "Mains", "Desserts"}};

// The time is overwritten after building so that the text lines and the golden bytes come out the
// same on every run.
KitchenSlip slipFor(const ServiceCheck& check, const std::vector<CheckItem>& items) {
  KitchenSlip slip = KitchenSlip::forItems(check, items, [](int n) { return kCourses.course(n); });
  slip.time = kFifthOfMarch;
  return slip;
}

// A table check with three courses, an unnamed fourth, modifiers and notes, text the printer cannot
// show, and a note that tries to send printer commands.
KitchenSlip tableSlip() {
  const ServiceCheck check{.number = "C-1042", .checkType = "table", .tableName = "Table 4", .serverName = "Ana"};
  // The items are out of course order on purpose, and the samosa sets no course, which puts it
  // under the first one. The last note's literal is split because a hex escape takes in every hex
  // digit after it: "\x1Bd" would be read as a single escape.
  return slipFor(check, {
                            {.name = "Grilled chambo", .quantity = 1, .notes = "no chilli", .course = 2},
                            {.name = "Samosa", .quantity = 2.0, .modifiers = {{"Large"}, {"No ice"}}, .notes = "well done"},
                            {.name = "Chips", .quantity = 0.5, .course = 2},
                            {.name = "Crème brûlée 🍮", .quantity = 3, .course = 3},
                            {.name = "Coffee", .quantity = 1.5, .notes = "\x1B" "d\x05" "cut\x7F", .course = 4},
                        });
}

TEST(KitchenSlipBuild, TableChecksGoToTheKitchenGroupedByCourse) {
  const KitchenSlip slip = tableSlip();
  EXPECT_EQ(slip.station, "KITCHEN");
  EXPECT_EQ(slip.title, "Table 4");
  EXPECT_EQ(slip.reference, "C-1042");
  // Courses are sorted, but items within one keep the order they were given: chambo, then chips.
  // Modifiers come before the note, joined by "; ", and a quantity of 2.0 prints as "2". Control
  // characters are still in these lines; they are replaced only when the printer bytes are made.
  EXPECT_EQ(slip.toLines(), (Lines{
                                "Table 4  C-1042",
                                "Ana",
                                "5 Mar 14:07",
                                "",
                                "-- Starters --",
                                "2 x Samosa",
                                "    Large; No ice; well done",
                                "",
                                "-- Mains --",
                                "1 x Grilled chambo",
                                "    no chilli",
                                "0.5 x Chips",
                                "",
                                "-- Desserts --",
                                "3 x Crème brûlée 🍮",
                                "",
                                "-- Course 4 --",
                                "1.5 x Coffee",
                                "    \x1B" "d\x05" "cut\x7F",
                            }));
}

TEST(KitchenSlipBuild, TabsGoToTheBarWithoutCourseHeadings) {
  struct Case {
    ServiceCheck check;
    std::string title;
  };
  for (const Case& c : {Case{{.number = "T-7", .checkType = "tab", .label = "Jo"}, "Tab: Jo"},
                        Case{{.number = "T-8", .checkType = "tab"}, "T-8"}}) {
    // Lager comes first here but prints after Cola: a tab is still ordered by course, though it
    // shows no headings. Cola sets no quantity and prints as "1 x".
    const KitchenSlip slip = slipFor(c.check, {{.name = "Lager", .quantity = 2, .course = 2}, {.name = "Cola", .course = 1}});
    EXPECT_EQ(slip.station, "BAR");
    // No server: the time follows the title line.
    EXPECT_EQ(slip.toLines(), (Lines{c.title + "  " + c.check.number, "5 Mar 14:07", "1 x Cola", "2 x Lager"}));
  }
}

TEST(KitchenSlipBytes, MatchTheGoldenFileAndCarryNoCommandsFromText) {
  const std::string bytes = kitchenSlipEscPos(tableSlip());
  const std::string golden = docs::testing::readFile(docs::testing::sourceDir() / "tests/devices/data/kitchen_slip.escpos");
  // The comparison is byte for byte, so any change to the slip's layout or commands also needs a
  // new golden file.
  EXPECT_EQ(bytes, golden);
  // Only the slip's own commands: one initialise, one partial cut, no escape from the note.
  EXPECT_EQ(bytes.find("\x1B" "d"), std::string::npos);
  // The escape, the \x05 and the \x7F each turn into one "?", while the letters around them stay,
  // which gives "?d?cut?".
  EXPECT_NE(bytes.find("    ?d?cut?\n"), std::string::npos);
  // One "?" per UTF-16 unit above 127: two for each accented letter, two for the emoji's pair.
  EXPECT_NE(bytes.find("3 x Cr?me br?l?e ??\n"), std::string::npos);
  EXPECT_EQ(slipTextBytes("\xC3"), "?");  // a broken sequence
}

class KitchenSlipPrinting : public ::testing::Test {
 protected:
  // Both services are shared by the whole process, so each test starts them anew, with storage
  // pointed at its own folder before it is initialised.
  KitchenSlipPrinting() {
    PrintService::reset();
    StorageService::reset(folder.path());
    testprinting::finish(loop, StorageService::init());
  }
  // Pending saves are awaited while the loop and the folder still exist; both members are
  // destroyed only after this body.
  ~KitchenSlipPrinting() override {
    testprinting::finish(loop, StorageService::whenSaved());
    PrintService::reset();
    StorageService::reset();
  }
  // The print call takes no printer, so the configuration has to be saved first: the slip goes to
  // whichever printer is in force.
  PrintResult printWith(PrinterConfig config) {
    testprinting::finish(loop, PrintService::instance().saveConfig(config));
    return testprinting::finish(loop, PrintService::instance().printKitchenSlip(tableSlip()));
  }

  async::GLibLoop loop;
  TempFolder folder;
};

TEST_F(KitchenSlipPrinting, ANetworkPrinterReceivesTheSlipOnce) {
  testprinting::FakeTcpPrinter printer;
  // The blanks around the address are dropped before connecting, as the failure message further
  // down shows.
  EXPECT_EQ(printWith(PrinterConfig::network(" 127.0.0.1 ", printer.port(), PaperSize::mm80)), PrintResult::ok("Slip printed"));
  const auto jobs = printer.waitForJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], kitchenSlipEscPos(tableSlip()));

  const int closed = testprinting::closedPort();
  EXPECT_EQ(printWith(PrinterConfig::network(" 127.0.0.1 ", closed, PaperSize::mm80)),
            PrintResult::failed("Could not reach the printer at 127.0.0.1."));
  // An address of blanks alone counts as none, and is reported differently from a printer that
  // does not answer.
  EXPECT_EQ(printWith(PrinterConfig::network("  ", 9100, PaperSize::mm80)), PrintResult::failed("No printer IP configured"));
}

TEST_F(KitchenSlipPrinting, OtherPrintersAreRefusedAndTheDialogCanBeCancelled) {
  PrinterConfig usb;
  usb.type = PrinterType::thermalUsb;
  for (const auto& config : {PrinterConfig::preview(), PrinterConfig::bluetooth("TP-1", PaperSize::mm58), usb}) {
    EXPECT_EQ(printWith(config), PrintResult::failed("No receipt printer is set up.")) << printerTypeName(config.type);
  }

  struct Job {
    std::string pdf;
    std::string name;
    docs::PageFormat format;
  };
  std::vector<Job> jobs;
  bool accept = true;
  PrintService::instance().setDialogPrinter(
      [&](std::string pdf, std::string name, docs::PageFormat format) -> async::Task<bool> {
        jobs.push_back({std::move(pdf), std::move(name), format});
        co_return accept;
      });
  EXPECT_EQ(printWith(PrinterConfig::systemPdf(PaperSize::mm58)), PrintResult::ok());
  // A refusal comes after the document has been handed over, so this second print is recorded as
  // well and jobs holds two.
  accept = false;
  EXPECT_EQ(printWith(PrinterConfig::systemPdf(PaperSize::mm58)), PrintResult::failed(PrintService::kPrintCancelled));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].name, "kitchen-slip-C-1042");
  EXPECT_EQ(jobs[0].format, PrintService::pdfPageFormat(PaperSize::mm58));
  EXPECT_EQ(docs::PdfPages(jobs[0].pdf).pageCount(), 1);
}

TEST(KitchenSlipPdf, ALongSlipGoesOnToFurtherPages) {
  const ServiceCheck check{.number = "C-9", .checkType = "takeaway"};
  std::vector<CheckItem> items;
  // With a note under each item, 80 items make at least 160 lines. They are numbered from 0, so
  // the last is "Item 79".
  for (int i = 0; i < 80; ++i) items.push_back({.name = "Item " + std::to_string(i), .notes = "extra sauce"});
  const KitchenSlip slip = slipFor(check, items);
  const std::string pdf = buildKitchenSlipPdf(slip, PaperSize::mm80);
  EXPECT_GE(docs::PdfPages(pdf).pageCount(), 2);
  // The last item is on the paper.
  docs::testing::TempDir dir;
  const auto file = dir.write("slip.pdf", pdf);
  // The "-" makes pdftotext write to standard output, where the text is picked up.
  const auto text = docs::testing::run("pdftotext " + docs::testing::quote(file.string()) + " -");
  EXPECT_NE(text.output.find("1 x Item 79"), std::string::npos) << text.output;
}

}  // namespace

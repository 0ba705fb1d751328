// The import step components and the file save helper on the headless tester.
#include "core/widgets/import_steps.hpp"

#include <gtest/gtest.h>

#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "embedding/channel_registry.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// Numbered from 1, so the row named in a line is also its position in the list.
std::vector<std::string> problems(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back("Row " + std::to_string(i) + ": Name is empty.");
  return lines;
}

TEST(ImportSteps, IssuesShowTwentyLinesAndCountTheRest) {
  ui::testing::Tester tester({1280, 720});
  tester.pumpView(ImportIssues{.problems = problems(20), .title = "Rows left out"});
  EXPECT_TRUE(tester.exists(find::text("- Row 20: Name is empty.")));
  EXPECT_FALSE(tester.exists(find::textContaining(" more")));
  tester.pumpView(ImportIssues{.problems = problems(23), .title = "Rows left out"});
  EXPECT_FALSE(tester.exists(find::text("- Row 21: Name is empty.")));
  EXPECT_TRUE(tester.exists(find::text("+ 3 more")));
}

TEST(ImportSteps, UploadStepIgnoresTapsWhileReadingAndSaving) {
  int picks = 0, templates = 0;
  // Both callbacks are set whatever the flags say, so a count that stays put shows that the flags,
  // not a missing callback, stopped the tap.
  auto step = [&](bool reading, bool saving, std::vector<std::string> optional) {
    return ImportUploadStep{.title = "Import Assets", .description = "From a spreadsheet.",
                            .requiredColumns = {"Name"}, .optionalColumns = std::move(optional),
                            .onPickFile = [&] { ++picks; }, .onDownloadTemplate = [&] { ++templates; },
                            .savingTemplate = saving, .reading = reading};
  };
  ui::testing::Tester tester({1280, 720});
  tester.pumpView(step(false, false, {"Cost"}));
  EXPECT_TRUE(tester.exists(find::text("Optional Columns")));
  tester.tap(find::text("Click to select a file"));
  tester.tap(find::text("Download Template"));
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(templates, 1);

  // Pumped into the same tester, so the counts carry on from 1. The empty optional list also has
  // to take its heading away.
  tester.pumpView(step(true, true, {}));
  EXPECT_FALSE(tester.exists(find::text("Optional Columns")));
  EXPECT_TRUE(tester.exists(find::text("Reading file...")));
  tester.tap(find::text("Reading file..."));
  tester.tap(find::text("Saving..."));
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(templates, 1);
}

TEST(ImportSteps, ProgressAndHeaderFollowTheirValues) {
  ui::testing::Tester tester({1280, 720});
  // A total of 0 gives no fraction to draw, so the bar has to be indeterminate and not divide by
  // zero. Its description is kept to compare with the next one.
  tester.pumpView(ImportProgressStep{.message = "Importing", .total = 0, .processed = 0});
  auto bar = [&] { return tester.one(find::key(ui::Key("import-progress"))).describe(); };
  const std::string indeterminate = bar();
  tester.pumpView(ImportProgressStep{.message = "Importing", .total = 200, .processed = 50});
  EXPECT_NE(bar(), indeterminate);
  // 50 of 200 is 0.25, looked for in the bar's description.
  EXPECT_NE(bar().find("0.25"), std::string::npos) << bar();

  int imports = 0;
  // Without onImport the button is still drawn, and tapping it must do nothing, not call an empty
  // callback.
  tester.pumpView(ImportPreviewHeader{.title = "assets.xlsx", .subtitle = "0 ready", .buttonLabel = "Import 0", .onBack = [] {}});
  tester.tap(find::text("Import 0"));
  tester.pumpView(ImportPreviewHeader{.title = "assets.xlsx", .subtitle = "2 ready", .buttonLabel = "Import 2",
                                      .onImport = [&] { ++imports; }, .onBack = [] {}});
  tester.tap(find::text("Import 2"));
  EXPECT_EQ(imports, 1);
}

TEST(FileSaveHelper, SuggestsASafeNameAndAnswersNoneWhenCancelled) {
  // The registry is shared by the whole process, so a handler left by another test is cleared
  // before this one registers its own.
  engine::ChannelRegistry::instance().reset();
  std::vector<json> calls;
  // Captured by reference: changing it later changes what the next save dialog answers. Null
  // stands for a cancelled dialog and must come back as no path.
  json answer = nullptr;
  engine::ChannelRegistry::instance().registerHandler(
      FileDialogs::kChannel, [&](const std::string& method, const json& arguments) -> async::Task<json> {
        EXPECT_EQ(method, "saveFile");
        calls.push_back(arguments);
        co_return answer;
      });
  async::ManualLoop loop;
  EXPECT_EQ(loop.await(FileSaveHelper::saveCsv("a,b", "customers_2026-03-15.csv")), std::nullopt);
  // Without a title of its own, the dialog is headed "Save" and the file name.
  EXPECT_EQ(calls[0]["title"], "Save customers_2026-03-15.csv");

  answer = "/home/ann/Documents/x.pdf";
  EXPECT_EQ(loop.await(FileSaveHelper::savePdf("%PDF", "Invoice 7/2026\n.pdf", "Save the invoice")), "/home/ann/Documents/x.pdf");
  EXPECT_EQ(calls[1]["title"], "Save the invoice");
  // The slash and the line break each become an underscore, while the spaces and the extension
  // stay.
  EXPECT_EQ(calls[1]["suggestedName"], "Invoice 7_2026_.pdf");
  // The handler refers to this test's local variables, so it has to go before they do.
  engine::ChannelRegistry::instance().reset();
}

}  // namespace

// The import wizard on the headless tester, reading real files through a fake file dialog and sending
// its batches over HTTP to the loopback server, which keeps the import keys it has seen.
#include "screens/shared/sheet_import_screen.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/native_bytes.hpp"
#include "database/temp_folder.hpp"
#include "docs/xlsx_reader.hpp"
#include "embedding/channel_registry.hpp"
#include "imports/import_fixtures.hpp"
#include "net/curl_transport.hpp"
#include "support/loopback_server.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The asset register's import endpoint, as far as the wizard sees it: a dry run answers "ready" or
// "skipped", an import "created" or "skipped", by the rows' import keys.
class AssetServer {
 public:
  // Each request is handled under mutex_, in a fixed order: note the batch size, then fail or hold
  // the batch if a switch says so, then give a verdict for each row. As the size is noted first,
  // importSizes.size() is the number of the batch in hand, counted from 1, and a switch left at 0
  // matches no batch.
  AssetServer() {
    server.post("/api/assets/import-historical/", [this](const httplib::Request& request, httplib::Response& response) {
      const json body = json::parse(request.body);
      const bool dryRun = body.at("dry_run").get<bool>();
      std::unique_lock lock(mutex_);
      (dryRun ? dryRunSizes : importSizes).push_back(body.at("rows").size());
      if (dryRun && failDryRun) {
        response.status = 500;
        response.set_content(R"({"detail":"down"})", "application/json");
        return;
      }
      // Returns before any key is stored, so the rows of a failed batch count as new when they are
      // sent again.
      if (!dryRun && importSizes.size() == failImportBatch) {
        response.status = 500;
        response.set_content(R"({"detail":"The register is busy."})", "application/json");
        return;
      }
      if (!dryRun && importSizes.size() == holdImportBatch) {
        heldOpen = true;
        changed_.notify_all();
        // Waiting gives up the lock, so held() and release() can run meanwhile. The predicate
        // covers a release() that came before the wait, and the limit of 10 s keeps a test that
        // never releases from hanging.
        changed_.wait_for(lock, 10s, [this] { return released; });
      }
      // Starts as an array so that a batch without rows would be answered with [] and not null.
      json results = json::array();
      for (const auto& row : body.at("rows")) {
        const std::string key = row.at("import_key").get<std::string>();
        // Looked up before the insert, or every imported row would find its own key and be
        // "skipped". A dry run stores nothing, since otherwise the import after it would create no
        // rows.
        const bool known = keys.count(key) > 0;
        if (!dryRun) keys.insert(key);
        if (!dryRun && !known) ++created;
        results.push_back({{"row", row.at("row")},
                           {"status", known ? "skipped" : (dryRun ? "ready" : "created")},
                           {"message", known ? "Imported before" : "Asset " + row.at("name").get<std::string>()}});
      }
      response.set_content(json{{"results", results}}.dump(), "application/json");
    });
  }

  // Posts a batch the way the asset register does and reads the verdicts.
  SheetSend send() {
    // The rows are taken by value because the coroutine goes on after its caller has moved on. The
    // transport is read when a batch is sent, not when the callback is made, so start() must have
    // run by then. An answer of 500 carries no "results", so the task ends in an exception, which
    // is how the wizard learns of a failed batch.
    return [this](SheetRows rows, bool dryRun) -> async::Task<std::vector<SheetRowResult>> {
      net::Request request;
      request.method = net::Method::post;
      request.url = server.url("/api/assets/import-historical/");
      request.body = net::Body::text(nlohmann::ordered_json{{"rows", rows}, {"dry_run", dryRun}}.dump(), "application/json");
      auto answer = co_await transport->send(std::move(request));
      std::vector<SheetRowResult> results;
      const json body = answer.json();
      for (const auto& item : body.at("results")) results.push_back(SheetRowResult::fromJson(item));
      co_return results;
    };
  }

  void release() {
    std::lock_guard lock(mutex_);
    released = true;
    changed_.notify_all();
  }
  // Returns a copy made under the lock, as the handler may add a size while the test compares.
  std::vector<size_t> dryRuns() {
    std::lock_guard lock(mutex_);
    return dryRunSizes;
  }
  std::vector<size_t> imports() {
    std::lock_guard lock(mutex_);
    return importSizes;
  }
  bool held() {
    std::lock_guard lock(mutex_);
    return heldOpen;
  }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;  // made on the tester's loop
  std::set<std::string> keys;
  std::vector<size_t> dryRunSizes, importSizes;
  // Tests set these switches and read created without the lock, so do that only while no request
  // is being served.
  bool failDryRun = false;
  size_t holdImportBatch = 0;  // the import batch (from 1) that waits for release()
  size_t failImportBatch = 0;  // the import batch (from 1) answered 500
  size_t created = 0;          // rows the server made
  bool heldOpen = false, released = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// The workbook made by assetWorkbook finds date_paid through the alias, the CSV file through the
// label. Cost is not required, so a file without it can still be imported.
const std::vector<SheetColumn> kColumns = {
    {.key = "name", .label = "Name", .required = true, .width = 30},
    {.key = "date_paid", .label = "Date paid", .aliases = {"purchase date"}, .required = true, .isDate = true},
    {.key = "cost", .label = "Cost"},
};

// A test writes a file, calls start(), shows the wizard with settings(), and lets pick() take it
// through the file dialog to the preview. The wizard's callbacks lead back to this fixture:
// batches go to assets, finished imports are counted in imported, and dialog calls are kept in
// dialogs.
class SheetImportScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is one instance for the whole process and the handler captures this fixture, so
    // it is reset here and again in TearDown.
    engine::ChannelRegistry::instance().reset();
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [this](const std::string& method, const json& arguments) -> async::Task<json> {
          dialogs.push_back({method, arguments});
          // An empty picked answers null, as a cancelled dialog.
          if (method == "openFile") co_return picked.empty() ? json(nullptr) : json(picked);
          if (method == "saveFile") co_return saveAnswer;
          co_return nullptr;
        });
  }
  void TearDown() override {
    // Released first, so that a handler still holding a batch can answer instead of sitting out
    // its 10 s. The transport goes before the tester because it was made on the tester's loop.
    assets.release();
    assets.transport.reset();
    tester_.reset();
    engine::ChannelRegistry::instance().reset();
  }

  ui::testing::Tester& start(ui::Size window = {1280, 720}) {
    // The tester comes first, as the transport needs its loop. waitFor() also uses tester_, so no
    // test can wait before calling this.
    tester_ = std::make_unique<ui::testing::Tester>(window);
    assets.transport = std::make_shared<net::CurlTransport>();
    return *tester_;
  }

  // A batch size of 500 splits 1001 rows into 500, 500 and 1. The cost "=1+2" and the blank
  // instruction are there for the template test, which checks that the first stays text and the
  // second keeps its row.
  SheetImportSettings settings() {
    return {.title = "Import Assets",
            .description = "Bring your fixed-asset register in from a spreadsheet.",
            .sheetName = "Assets",
            .templateFileName = "tavrin_assets_template.xlsx",
            .columns = kColumns,
            .instructions = {"Fill one asset per row.", "", "Dates: day first."},
            .examples = {{{"name", "Desk"}, {"date_paid", "15/03/2026"}, {"cost", "=1+2"}}},
            .batchSize = 500,
            .send = assets.send(),
            .onImported = [this] { ++imported; }};
  }

  std::string writeFile(const std::string& name, const std::string& bytes) {
    const auto path = folder.path() / name;
    // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, closed at
    // the end of the statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Pumps frames until `done` holds (work from the reader and the transport arrives in real time).
  bool waitFor(const std::function<bool()>& done) { return tester_->pumpUntil(done, std::chrono::milliseconds(20), 500); }

  // Picks the file and waits until the dry run has answered.
  void pick(ui::testing::Tester& tester, const std::string& path, const std::string& subtitle) {
    // Set before the tap, because the fake dialog answers with whatever picked holds when it is
    // opened. The assertion below ends only this helper, not the test that called it.
    picked = path;
    tester.tap(find::text("Click to select a file"));
    ASSERT_TRUE(waitFor([&] { return tester.exists(find::text(subtitle)); })) << tester.dump();
  }

  TempFolder folder;
  AssetServer assets;
  std::string picked;
  json saveAnswer = nullptr;
  std::vector<std::pair<std::string, json>> dialogs;
  int imported = 0;
  std::unique_ptr<ui::testing::Tester> tester_;
};

std::string assetWorkbook(int rows) {
  std::vector<std::vector<std::string>> table{{"Name", "Purchase Date", "Cost"}};
  // Row i holds "Asset i" and a cost of i * 10. The names all differ, so no two rows of a file
  // have the same values.
  for (int i = 1; i <= rows; ++i) table.push_back({"Asset " + std::to_string(i), "15/01/2024", std::to_string(i * 10)});
  return importtest::withAbsoluteTargets(importtest::workbookOf(table));
}

TEST_F(SheetImportScreenTest, ImportsInBatchesAndAReimportSkipsEveryRow) {
  // 1001 rows are one more than two full batches, which also tries a last batch of a single row.
  const std::string path = writeFile("assets.xlsx", assetWorkbook(1001));
  ui::testing::Tester& tester = start();
  tester.pumpView(ui::view<SheetImportScreen>(settings()));
  EXPECT_TRUE(tester.exists(find::text("Required Columns")));
  EXPECT_TRUE(tester.exists(find::text("Optional Columns")));

  pick(tester, path, "1001 ready - 0 already imported - 0 with problems");
  EXPECT_EQ(dialogs[0].second["acceptedTypeGroups"][0]["label"], "Excel or CSV");
  EXPECT_EQ(dialogs[0].second["acceptedTypeGroups"][0]["extensions"], json({"xlsx", "xls", "csv"}));
  EXPECT_EQ(assets.dryRuns(), (std::vector<size_t>{500, 500, 1}));
  EXPECT_TRUE(assets.imports().empty());
  EXPECT_TRUE(tester.exists(find::text("assets.xlsx")));
  // The preview shows the values as read: 15/01/2024 from the file has become 2024-01-15.
  EXPECT_TRUE(tester.exists(find::text("Asset 1  |  2024-01-15  |  10")));

  tester.tap(find::text("Import 1001"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::text("Import finished")); }));
  EXPECT_EQ(assets.imports(), (std::vector<size_t>{500, 500, 1}));
  EXPECT_TRUE(tester.exists(find::text("1001 created")));
  // Counts calls of onImported, not rows: one for the whole import.
  EXPECT_EQ(imported, 1);

  // The same file again: the server knows every key.
  tester.pumpView(ui::view<SheetImportScreen>(settings(), ui::Key("again")));
  pick(tester, path, "0 ready - 1001 already imported - 0 with problems");
  // The sizes add up over both wizards, three dry runs each, while the imports below stay at the
  // first wizard's three.
  EXPECT_EQ(assets.dryRuns().size(), 6u);
  EXPECT_TRUE(tester.exists(find::text("Imported before").first()));
  tester.tap(find::text("Import 0"));  // nothing ready: disabled
  tester.pump();
  EXPECT_EQ(assets.imports().size(), 3u);
}

TEST_F(SheetImportScreenTest, ClosingMidImportSendsNoFurtherBatchAndReportsWhatWentIn) {
  const std::string path = writeFile("assets.xlsx", assetWorkbook(1001));
  assets.holdImportBatch = 2;
  ui::testing::Tester& tester = start();
  tester.pumpView(ui::view<SheetImportScreen>(settings()));
  pick(tester, path, "1001 ready - 0 already imported - 0 with problems");
  tester.tap(find::text("Import 1001"));
  // Batch 2 must have reached the server before the wizard is closed; closed sooner, the wizard
  // might not send it at all and the sizes at the end would differ.
  ASSERT_TRUE(waitFor([&] { return assets.held(); }));
  EXPECT_TRUE(tester.exists(find::text("Importing")));

  tester.pumpView(ui::Text{.text = "Assets"});  // the wizard is closed while batch 2 is on its way
  assets.release();
  // The callback arrives after the screen has gone, so it may only touch things that outlive the
  // screen, such as this fixture.
  ASSERT_TRUE(waitFor([&] { return imported == 1; })) << assets.imports().size();
  // Gives a third batch the chance to show up before the sizes are compared; the one row left over
  // must not be sent.
  tester.pumpAndSettle();
  EXPECT_EQ(assets.imports(), (std::vector<size_t>{500, 500}));
}

// A later batch that fails: the preview says what the batches before it put on the server and which rows
// have no answer, the module reloads its lists, and the file imported again makes only the rows not made before.
TEST_F(SheetImportScreenTest, ABatchThatFailsAfterOthersWentInSaysWhatWentInAndAnImportAgainMakesOnlyTheRest) {
  const std::string path = writeFile("assets.xlsx", assetWorkbook(1001));
  assets.failImportBatch = 2;
  ui::testing::Tester& tester = start();
  tester.pumpView(ui::view<SheetImportScreen>(settings()));
  pick(tester, path, "1001 ready - 0 already imported - 0 with problems");
  tester.tap(find::text("Import 1001"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::key("import-stopped")); })) << tester.dump();
  EXPECT_TRUE(tester.exists(find::text("Not imported")));
  // Batch 1 brought in 500 rows. The 501 without an answer are the 500 of batch 2 and the single
  // row of batch 3, which never left.
  EXPECT_TRUE(tester.exists(find::text("- Went in: 500 created")));
  // Answered 500, the second batch may have gone in: its rows are not said as not sent.
  EXPECT_TRUE(tester.exists(find::textContaining("- 501 row(s) without the server's answer: ")));
  EXPECT_TRUE(tester.exists(find::text("- Importing the file again skips the rows that went in.")));
  EXPECT_EQ(imported, 1) << "the lists were not told of the rows that went in";
  EXPECT_EQ(assets.imports(), (std::vector<size_t>{500, 500}));

  // The server still has the keys of batch 1, so importing again skips those 500 and creates 501,
  // which brings created to 1001.
  assets.failImportBatch = 0;
  tester.tap(find::text("Import 1001"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::text("Import finished")); }));
  EXPECT_TRUE(tester.exists(find::text("500 skipped - 501 created")));
  EXPECT_FALSE(tester.exists(find::key("import-stopped")));
  EXPECT_EQ(assets.created, 1001u);
}

TEST_F(SheetImportScreenTest, ShowsRowsLeftOutAndAFailedCheckLeavesEveryRowToImport) {
  // The header is row 1, so Lamp with its 31 February is row 3. The quoted comma belongs to the
  // name, and the line of bare commas is a blank row, which leaves one row to import.
  const std::string path =
      writeFile("assets.CSV", "Name,Date paid,Cost\r\n\"Desk, oak\",15/01/2024,1200\r\nLamp,31/02/2024,5\r\n,,\r\n");
  // Fails only the dry runs; the import at the end of the test is answered as usual.
  assets.failDryRun = true;
  ui::testing::Tester& tester = start();
  tester.pumpView(ui::view<SheetImportScreen>(settings()));
  picked = path;
  tester.tap(find::text("Click to select a file"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::textContaining("Could not check the rows: ")); }));
  EXPECT_TRUE(tester.exists(find::text("Rows left out")));
  EXPECT_TRUE(tester.exists(find::text("- Row 3: Date paid \"31/02/2024\" is not a date.")));
  // With no verdict from the server the row still counts as ready, which keeps the import button
  // working.
  EXPECT_TRUE(tester.exists(find::text("1 ready - 0 already imported - 0 with problems")));
  EXPECT_TRUE(tester.exists(find::text("Desk, oak  |  2024-01-15  |  1200")));

  tester.tap(find::text("Import 1"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::text("Import finished")); }));
  EXPECT_TRUE(tester.exists(find::text("1 created")));
}

TEST_F(SheetImportScreenTest, FilesThatAreNoWorkbookOrMissColumnsAreReported) {
  ui::testing::Tester& tester = start();
  tester.pumpView(ui::view<SheetImportScreen>(settings()));
  // Built from a length and a count so that the zero bytes are kept, 8 + 504 = 512 bytes in all.
  picked = writeFile("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  tester.tap(find::text("Click to select a file"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::textContaining("Could not read the file: ")); }));
  EXPECT_TRUE(tester.exists(find::textContaining("older spreadsheet format (.xls) that the import cannot read. Save it "
                                                 "as .xlsx or .csv and import it again.")));
  EXPECT_TRUE(tester.exists(find::text("Click to select a file")));  // still on the upload step

  // This file can be read, so the wizard goes on to the preview and names the missing columns
  // there. With no rows to check it sends no dry run.
  pick(tester, writeFile("other.xlsx", importtest::workbookOf({{"Cost"}, {"12"}})), "0 ready - 0 already imported - 0 with problems");
  EXPECT_TRUE(tester.exists(find::text("- Missing column(s): Name, Date paid. Use the template.")));
  EXPECT_TRUE(assets.dryRuns().empty());
  tester.tap(find::tooltip("Back"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Download Template")));
}

TEST_F(SheetImportScreenTest, SavesTheTemplateThroughTheSaveDialog) {
  ui::testing::Tester& tester = start();
  tester.pumpView(ui::view<SheetImportScreen>(settings()));
  // The fake dialog only returns this path and writes nothing, so the workbook is checked from the
  // bytes passed to the dialog.
  saveAnswer = folder.path().string() + "/tavrin_assets_template.xlsx";
  tester.tap(find::text("Download Template"));
  ASSERT_TRUE(waitFor([&] { return tester.exists(find::text("Template saved.")); }));
  ASSERT_EQ(dialogs.size(), 1u);
  // A reference into dialogs, which the next dialog call may move, so it must not be used after
  // the second tap below.
  const json& arguments = dialogs[0].second;
  EXPECT_EQ(arguments["suggestedName"], "tavrin_assets_template.xlsx");
  EXPECT_EQ(arguments["title"], "Save import assets template");

  const docs::Workbook book = docs::readXlsx(decodeNativeBytes(arguments["bytes"].get<std::string>()));
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0].name(), "Assets");
  EXPECT_EQ(book.sheets[0].cell(0, 1).text(), "Date paid");
  EXPECT_EQ(book.sheets[0].cell(1, 1).type(), docs::CellType::text);  // example dates stay texts
  EXPECT_EQ(book.sheets[0].cell(1, 2).type(), docs::CellType::text) << book.sheets[0].cell(1, 2).text();  // never a formula
  EXPECT_EQ(book.sheets[0].cell(1, 2).text(), "=1+2");
  EXPECT_EQ(book.sheets[1].name(), "How to fill in");
  // The blank instruction takes up row 1, so the third one is in row 2.
  EXPECT_EQ(book.sheets[1].cell(2, 0).text(), "Dates: day first.");

  saveAnswer = nullptr;  // cancelled: nothing to tell
  // Gives the first "Template saved." time to go away; if it were still shown, the last check
  // would fail although nothing was saved.
  tester.pump(10s);
  tester.tap(find::text("Download Template"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Template saved.")));
}

}  // namespace

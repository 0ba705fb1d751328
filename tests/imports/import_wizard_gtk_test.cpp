// The import wizard drawn by the GTK renderer under a display, light and dark, wide and compact, for a
// look by eye: each stage is saved next to the test binary as import_<stage>.png. The wizard is driven by
// the keyboard alone.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "async/task.hpp"
#include "core/theme/app_theme.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "embedding/channel_registry.hpp"
#include "support/engine_window.hpp"
#include "support/wait.hpp"
#include "imports/import_fixtures.hpp"
#include "screens/shared/import_history_dialog.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/keys.hpp"

namespace {

using namespace std::chrono_literals;

using support::spinFor;

// The engine window, each screenshot saved as import_<stage>.png.
struct Window : support::EngineWindow {
  using EngineWindow::EngineWindow;
  // Hides the base method, which hands back a surface that must be released. Only the saved
  // picture is wanted here, so the surface is destroyed at once.
  void screenshot(const std::string& stage) {
    spinFor(50);
    cairo_surface_destroy(EngineWindow::screenshot("import_" + stage));
  }
};

class ImportWizardGtk : public ::testing::Test {
 protected:
  // GTK has to be initialised before the first window is made, and once for the suite is enough.
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    // A folder of this process's own: the suite runs this program's shards side by side, and a shard
    // rewriting the workbook while another reads it spoils that one's preview.
    const auto folder = std::filesystem::temp_directory_path() / ("tavrin-import-shots-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    path_ = (folder / "assets_march.xlsx").string();
    std::vector<std::vector<std::string>> rows{{"Name", "Date paid", "Cost", "Location"}};
    for (int i = 1; i <= 40; ++i) {
      // The third asset is dated 31 February, a day that does not exist, so the preview has
      // something to list under "Rows left out", the text the tests wait for.
      rows.push_back({"Asset " + std::to_string(i), i == 3 ? "31/02/2024" : "15/01/2024", std::to_string(i * 150),
                      i % 2 ? "Head office" : "Warehouse"});
    }
    // The stream is a temporary, so the file is written out and closed by the end of this
    // statement, before the wizard can read it.
    std::ofstream(path_, std::ios::binary) << importtest::workbookOf(rows);
    // Answers the file dialog with the workbook's path at once, so no native dialog opens and the
    // keyboard run needs no further input.
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [this](const std::string&, const nlohmann::json&) -> async::Task<nlohmann::json> {
          co_return nlohmann::json(path_);
        });
  }
  // The handler holds a pointer to this fixture, so it is unregistered before the fixture goes.
  // The error code keeps a folder that cannot be removed from throwing.
  void TearDown() override {
    engine::ChannelRegistry::instance().unregisterHandler(FileDialogs::kChannel);
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ignored);
  }

  // The callbacks in these settings point back at the fixture and read its flags when they run, so
  // the fixture must outlive the screen that uses them.
  SheetImportSettings settings() {
    SheetImportSettings s{.title = "Import Assets",
                          .description = "Bring your fixed-asset register in from a spreadsheet.",
                          .sheetName = "Assets",
                          .templateFileName = "tavrin_assets_template.xlsx",
                          .columns = {{.key = "name", .label = "Name", .required = true},
                                      {.key = "date_paid", .label = "Date paid", .required = true, .isDate = true},
                                      {.key = "cost", .label = "Cost", .required = true},
                                      {.key = "location", .label = "Location"}},
                          .batchSize = 10,
                          .onImported = [this] { ++imported_; }};
    // This coroutine reaches the fixture through the lambda's capture, so the settings that hold
    // the lambda must live until the task ends. The rows come by value and belong to the coroutine
    // itself.
    s.send = [this](SheetRows rows, bool dryRun) -> async::Task<std::vector<SheetRowResult>> {
      // The dry run skips the wait. An import batch takes 50 ms, or 1.5 s when slowed, which keeps
      // the "Importing" stage up long enough to be found and saved.
      if (!dryRun) co_await async::sleep(std::chrono::milliseconds(slowImport_ ? 1500 : 50));
      std::vector<SheetRowResult> results;
      for (const auto& row : rows) {
        const auto number = row.value("row", std::int64_t{0});
        // Nine is tested before seven: row 18 is an error, row 14 is skipped, and row 10 is
        // "ready" in the dry run and "created" in the import. A row without a number reads as 0
        // and so becomes an error.
        results.push_back({.row = number,
                           .status = number % 9 == 0 ? "error" : number % 7 == 0 ? "skipped" : dryRun ? "ready" : "created",
                           .message = number % 9 == 0 ? "Cost is below the capitalisation threshold"
                                      : number % 7 == 0 ? "Imported before" : "New asset"});
      }
      co_return results;
    };
    return s;
  }

  void show(Window& w, bool dark) {
    w.engine().runApp(ui::ThemeScope{.theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme(),
                                     .child = ui::view<SheetImportScreen>(settings())});
    // The keys go to what the first frame built: wait for it rather than for a fixed time.
    ASSERT_TRUE(shown(w, "Import Assets")) << "the wizard never showed";
    settle(w);
  }

  // Sends a full press and release, then waits for a frame, so that a following key finds the
  // focus and views this one led to.
  void key(Window& w, ui::LogicalKey key) {
    w.engine().dispatchKey({.kind = ui::KeyEventKind::down, .key = key});
    w.engine().dispatchKey({.kind = ui::KeyEventKind::up, .key = key});
    settle(w);
  }

  // The next key goes to what the last change built.
  static void settle(Window& w) { EXPECT_TRUE(support::waitForFrame(w)) << "the window drew no frame"; }

  // Keyboard only: Tab to the drop zone, Enter picks the file; the dry run answers at once.
  void pickByKeyboard(Window& w) {
    key(w, ui::keys::tab);
    key(w, ui::keys::enter);
    EXPECT_TRUE(shown(w, "Rows left out")) << "the preview never showed";
  }

  // Keeps the main loop turning for up to ten seconds until the text shows, so a slow machine
  // delays a test instead of failing it.
  static bool shown(Window& w, const std::string& text) {
    return testsupport::waitOnLoop([&] { return support::textShown(w, text); }, 10s);
  }

  std::string path_;
  bool slowImport_ = false;
  // Counts finished imports over the whole test, across windows, and is not reset between themes.
  int imported_ = 0;
};

TEST_F(ImportWizardGtk, StagesLightDarkWideAndCompact) {
  for (const bool dark : {false, true}) {
    const std::string theme = dark ? "dark" : "light";
    Window w(1280, 720);
    show(w, dark);
    // A failed ASSERT inside show leaves only show, so the test has to stop itself here.
    if (HasFatalFailure()) return;
    w.screenshot(theme + "_upload");
    key(w, ui::keys::tab);
    w.screenshot(theme + "_upload_focused");
    key(w, ui::keys::enter);
    ASSERT_TRUE(shown(w, "Rows left out")) << "the preview never showed";
    w.screenshot(theme + "_preview");
    // Set once the preview is up and before Enter starts the import, since the flag is read as
    // each batch is sent.
    slowImport_ = true;
    key(w, ui::keys::tab);  // the back arrow
    key(w, ui::keys::tab);  // the import button
    w.screenshot(theme + "_preview_import_focused");
    // The counter runs on from the light pass to the dark one, so the wait below compares with its
    // value just before this import.
    const int before = imported_;
    key(w, ui::keys::enter);
    ASSERT_TRUE(shown(w, "Importing")) << "the import never started";
    w.screenshot(theme + "_importing");
    // Waits for both the callback and the closing text, since either may come first. Forty rows in
    // batches of 10 make at most four, about 6 s at 1.5 s each if sent in turn, well inside the 20
    // s.
    ASSERT_TRUE(testsupport::waitOnLoop([&] { return imported_ == before + 1 && support::textShown(w, "Import finished"); }, 20s))
        << "the import never finished";
    w.screenshot(theme + "_done");
    // Back to the short wait, so that the next pass starts as this one did.
    slowImport_ = false;
  }
  EXPECT_EQ(imported_, 2);  // both runs, by keyboard alone
  Window compact(420, 800);
  show(compact, false);
  compact.screenshot("compact_upload");
  pickByKeyboard(compact);
  compact.screenshot("compact_preview");
}

// Opens the history of past sales imports.
class HistoryOpener final : public ui::StatefulView {
 public:
  // The button is the only control on the page, so a single Tab reaches it in the test below.
  ui::Node build(ui::BuildContext&) override {
    return ui::Center{.child = ui::Button{.label = "Past imports", .onPressed = [this] {
      ImportBatchLoader load = []() -> async::Task<std::vector<ImportBatch>> {
        const Timestamp march5 = *parseIsoTimestamp("2026-03-05T12:00:00Z");
        // The two batches differ on purpose: one is full and partly voided, 30 of 40 standing, the
        // other has no file name, no last date and nothing standing.
        co_return std::vector<ImportBatch>{
            {.batchId = "1", .fileName = "march_sales.xlsx", .importedAt = march5, .count = 40, .standing = 30, .total = 182500,
             .firstDate = Date(std::chrono::year{2026} / 3 / 1), .lastDate = Date(std::chrono::year{2026} / 3 / 4)},
            {.batchId = "2", .fileName = "", .importedAt = march5, .count = 12, .standing = 0, .total = 0,
             .firstDate = Date(std::chrono::year{2026} / 2 / 27), .lastDate = {}}};
      };
      // The test opens and closes the history without undoing anything, so an empty object is
      // answer enough.
      ImportBatchUndo undo = [](std::string, std::string) -> async::Task<nlohmann::json> { co_return nlohmann::json::object(); };
      ui::spawnFor(*this, showImportHistory(context(), load, "sales", "Past sales imports", undo));
    }}};
  }
};

TEST_F(ImportWizardGtk, HistoryDialogAndSheet) {
  // Each entry gives the picture's name, the window's size and the theme. Each gets a window of
  // its own, so nothing is carried over between them.
  for (const auto& [name, width, height, dark] : {std::tuple{"history_light", 1280, 720, false},
                                                  std::tuple{"history_dark", 1280, 720, true},
                                                  std::tuple{"history_compact", 420, 800, false}}) {
    Window w(width, height);
    w.engine().runApp(ui::ThemeScope{.theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme(),
                                     .child = ui::view<HistoryOpener>()});
    ASSERT_TRUE(shown(w, "Past imports")) << "the opener never showed";
    spinFor(50);
    key(w, ui::keys::tab);
    key(w, ui::keys::enter);
    ASSERT_TRUE(shown(w, "march_sales.xlsx")) << "the history never opened";
    w.screenshot(name);
    key(w, ui::keys::escape);
    // Waits for the file name to disappear, since closing may take more than one frame. The second
    // picture then shows the page without the history.
    ASSERT_TRUE(testsupport::waitOnLoop([&] { return !support::textShown(w, "march_sales.xlsx"); }, 10s)) << "Escape left it open";
    w.screenshot(std::string(name) + "_closed");
  }
}

}  // namespace

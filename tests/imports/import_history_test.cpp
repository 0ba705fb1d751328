// The import history dialog and the batch record, on the headless tester with a scripted history.
#include "screens/shared/import_history_dialog.hpp"

#include <gtest/gtest.h>

#include "core/utils/write_key.hpp"
#include "data/services/api_service.hpp"
#include "testing/tester.hpp"
#include "ui/controls.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// The first answer mixes the shapes a field can arrive in. The numeric batch id 17 becomes text,
// and the text "40" and the number 40.0 both become 40. Since sales is null, the count has to come
// from expenses: a null is passed over, not read as zero.
TEST(ImportBatch, ReadsCountsDatesAndTotalsTolerantly) {
  const auto batch = ImportBatch::fromJson({{"batch", 17}, {"file_name", "march.xlsx"}, {"imported_at", "2026-03-05T10:00:00Z"},
                                            {"sales", nullptr}, {"expenses", "40"}, {"standing", 40.0}, {"total", "1250.5"},
                                            {"first_sale", "2026-03-01"}, {"last_date", "2026-03-04"}});
  EXPECT_EQ(batch.batchId, "17");
  EXPECT_EQ(batch.fileName, "march.xlsx");
  EXPECT_TRUE(batch.importedAt);
  EXPECT_EQ(batch.count, 40);
  EXPECT_EQ(batch.standing, 40);
  EXPECT_DOUBLE_EQ(batch.total, 1250.5);
  EXPECT_EQ(batch.firstDate, Date(std::chrono::year{2026} / 3 / 1));
  EXPECT_EQ(batch.lastDate, Date(std::chrono::year{2026} / 3 / 4));

  // Values that cannot be read leave a field at its empty default instead of throwing. A count
  // given as the text "40.0" is one of them and ends as 0, although the number 40.0 was accepted
  // above.
  const auto odd = ImportBatch::fromJson({{"sales", "40.0"}, {"imported_at", "yesterday"}, {"total", "x"}});
  EXPECT_EQ(odd.count, 0);
  EXPECT_EQ(odd.batchId, "");
  EXPECT_FALSE(odd.importedAt);
  EXPECT_EQ(odd.total, 0);
}

TEST(ImportBatch, SubtitleNamesWhatStandsAndWhatWasVoided) {
  // The voided part is the count less what stands, 40 - 30 = 10. Equal first and last dates are
  // written once, not as a range.
  ImportBatch batch{.batchId = "b1", .count = 40, .standing = 30, .total = 99,
                    .firstDate = Date(std::chrono::year{2026} / 3 / 5), .lastDate = Date(std::chrono::year{2026} / 3 / 5)};
  EXPECT_EQ(importBatchSubtitle(batch, "sales"), "40 sales \xC2\xB7 dated 5 Mar 2026 \xC2\xB7 total MK 99.00 \xC2\xB7 10 already voided");
  // Once nothing stands, "undone" takes the place of both the total and the voided part, even
  // though the batch still holds a total of 99.
  batch.standing = 0;
  batch.lastDate = Date(std::chrono::year{2026} / 4 / 1);
  EXPECT_EQ(importBatchSubtitle(batch, "sales"), "40 sales \xC2\xB7 dated 5 Mar 2026 - 1 Apr 2026 \xC2\xB7 undone");
  batch.count = 1;  // one record in the singular
  EXPECT_EQ(importBatchSubtitle(batch, "sales"), "1 sale \xC2\xB7 dated 5 Mar 2026 - 1 Apr 2026 \xC2\xB7 undone");
}

// The script that stands in for the server. A test fills it before the dialog opens and reads
// loads and undos afterwards to see what the dialog asked for.
struct History {
  // At least one entry is needed before a load that is to succeed, because the index is capped at
  // size() - 1, which wraps round when there are none. An entry may itself be empty: that is a
  // history without imports.
  std::vector<std::vector<ImportBatch>> pages;  // what each load answers, the last one repeated
  // Counts the loads that answered. One failed through failLoad throws before the increment and
  // leaves this unchanged.
  int loads = 0;
  bool failLoad = false;
  std::vector<std::pair<std::string, std::string>> undos;
  json undoAnswer;
  // Taken from the front, one for each undo. When none are left, undos answer with undoAnswer.
  std::vector<int> undoFailures;  // the statuses the next undos fail with
};

// Points at the running fixture's script, so the loader and undo lambdas can reach it without
// captures. It is null between tests.
History* history = nullptr;

// Whether the text shows within a few frames (a snack bar shows after the awaited calls, then leaves).
bool showsSoon(ui::testing::Tester& tester, const std::string& text) {
  // At most 30 frames of 16 ms, just under half a second of tester time. The check comes before
  // the pump, so a text already on screen is found without moving time on.
  for (int i = 0; i < 30; ++i) {
    if (tester.exists(find::text(text))) return true;
    tester.pump(std::chrono::milliseconds(16));
  }
  return false;
}

// A page with one button that opens the dialog. The snack bar host wraps it so that the messages
// shown after an undo have somewhere to appear.
class Opener final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::SnackBarHost{.child = ui::Button{.label = "History", .onPressed = [this] {
      // The lambda is a coroutine, and a coroutine's frame does not keep a lambda's captures
      // alive. Reading the global pointer instead frees the running task from the lambda's
      // lifetime.
      ImportBatchLoader load = []() -> async::Task<std::vector<ImportBatch>> {
        History& h = *history;
        if (h.failLoad) throw std::runtime_error("Server unreachable");
        // With two pages, successive loads use index 0, 1, 1, and so on, so an extra reload sees
        // the last state again.
        const size_t index = std::min<size_t>(static_cast<size_t>(h.loads++), h.pages.size() - 1);
        co_return h.pages[index];
      };
      ImportBatchUndo undo = [](std::string id, std::string reason) -> async::Task<json> {
        // Recorded before any failure is thrown, so refused attempts appear in undos as well.
        history->undos.emplace_back(id, reason);
        std::vector<int>& failures = history->undoFailures;
        if (!failures.empty()) {
          const int status = failures.front();
          // Removed before the throw, so that pressing again meets the next status instead of the
          // same one.
          failures.erase(failures.begin());
          throw refusalOf(status, status == 400 ? "Not allowed" : "Down for upkeep");
        }
        co_return history->undoAnswer;
      };
      ui::spawnFor(*this, showImportHistory(context(), load, "sales", "Past sales imports", undo));
    }}};
  }
};

class ImportHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { history = &h; }
  // The script is a member of the fixture, so the pointer must not outlive it.
  void TearDown() override { history = nullptr; }

  // Returns once the view has settled, so the tests can look at the loaded batches straight away.
  void open(ui::testing::Tester& tester) {
    tester.pumpView(ui::view<Opener>());
    tester.tap(find::text("History"));
    tester.pumpAndSettle();
    ASSERT_TRUE(tester.exists(find::text("Past sales imports")));
  }

  // Noon UTC still falls on 5 March at any offset of less than twelve hours, so the expected date
  // does not hang on the machine's time zone.
  const Timestamp march5 = *parseIsoTimestamp("2026-03-05T12:00:00Z");
  History h;
};

TEST_F(ImportHistoryTest, ListsBatchesAndOffersUndoOnlyWhereRecordsStand) {
  // The second batch has neither a file name nor standing records. It is listed under the plain
  // name "Import" and gets no undo button, whose key would be "undo-" and its batch id.
  h.pages = {{ImportBatch{.batchId = "1", .fileName = "march.xlsx", .importedAt = march5, .count = 40, .standing = 30},
              ImportBatch{.batchId = "2", .count = 5, .standing = 0}}};
  ui::testing::Tester tester({1280, 720});
  open(tester);
  EXPECT_TRUE(tester.exists(find::text("march.xlsx")));
  EXPECT_TRUE(tester.exists(find::textContaining("Imported 5 Mar 2026 \xC2\xB7 40 sales")));
  EXPECT_TRUE(tester.exists(find::text("Import")));
  EXPECT_TRUE(tester.exists(find::key(ui::Key("undo-1"))));
  EXPECT_FALSE(tester.exists(find::key(ui::Key("undo-2"))));
  tester.tap(find::text("Close"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Past sales imports")));
}

TEST_F(ImportHistoryTest, UndoAsksWhyVoidsAndReloads) {
  const ImportBatch batch{.batchId = "7", .fileName = "march.xlsx", .importedAt = march5, .count = 40, .standing = 30};
  ImportBatch after = batch;
  after.standing = 0;
  // The first page answers the opening and the second the reload after the undo. The row can only
  // turn to "undone" if the dialog really loads again.
  h.pages = {{batch}, {after}};
  h.undoAnswer = {{"summary", {{"voided", 30}, {"failed", 0}}}};
  ui::testing::Tester tester({1280, 720});
  open(tester);
  tester.tap(find::text("Undo"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Undo this import?")));
  // The question counts the 30 records that still stand, not the 40 that were imported.
  EXPECT_TRUE(tester.exists(find::text(
      "All 30 sales imported on 5 Mar 2026 from march.xlsx are voided: their payments, stock and books are reversed. "
      "They stay on record, marked cancelled, so you can import the right file afterwards.")));
  // The blanks around the reason are there to be trimmed: the undo must receive "Wrong month".
  tester.enterText(find::hint("What was wrong?"), " Wrong month ");
  tester.pumpAndSettle();
  tester.tap(find::text("Undo import"));
  // Looked for before settling, because the snack bar leaves again and could be gone once the view
  // is at rest.
  EXPECT_TRUE(showsSoon(tester, "Import undone - 30 sales voided")) << tester.dump();
  tester.pumpAndSettle();
  ASSERT_EQ(h.undos.size(), 1u);
  EXPECT_EQ(h.undos[0], (std::pair<std::string, std::string>{"7", "Wrong month"}));
  EXPECT_EQ(h.loads, 2);
  EXPECT_TRUE(tester.exists(find::textContaining("undone")));
  EXPECT_FALSE(tester.exists(find::text("Undo")));
}

TEST_F(ImportHistoryTest, APartialUndoIsShownAsAnError) {
  h.pages = {{ImportBatch{.batchId = "7", .count = 40, .standing = 40}}};
  // The three failures and 37 voided make up the 40. Four messages come back, three of them
  // different: the repeated "Period closed" is shown once, "Refunded" follows it, and "Third" is
  // left out, so the text names at most two reasons.
  h.undoAnswer = {{"summary", {{"voided", 37}, {"failed", 3}}},
                  {"results", {{{"status", "failed"}, {"message", "Period closed"}}, {{"status", "voided"}},
                               {{"status", "failed"}, {"message", "Period closed"}},
                               {{"status", "failed"}, {"message", "Refunded"}}, {{"status", "failed"}, {"message", "Third"}}}}};
  ui::testing::Tester tester({1280, 720});
  open(tester);
  auto undo = [&] {
    tester.tap(find::text("Undo"));
    tester.pumpAndSettle();
    tester.enterText(find::hint("What was wrong?"), "Duplicate");
    tester.pumpAndSettle();
    tester.tap(find::text("Undo import"));
  };
  undo();
  EXPECT_TRUE(showsSoon(tester, "37 voided, 3 could not be: Period closed Refunded"));
  tester.pumpAndSettle();
  // A partial undo has changed records too, so the list is loaded again just as after a full one.
  EXPECT_EQ(h.loads, 2);

  // A partial result is still an answer from the server, so the reason dialog closes, unlike after
  // a thrown failure.
  EXPECT_FALSE(tester.exists(find::key(ui::Key("undo-import-reason"))));
}

// An undo refused, or whose outcome is unknown, is said inside its reason dialog, which keeps the reason;
// after the unknown one the batches are read again. Pressed again, the undo goes with the same reason.
TEST_F(ImportHistoryTest, AnUndoRefusedOrWithAnUnknownOutcomeKeepsItsReasonInItsDialog) {
  const ImportBatch batch{.batchId = "7", .count = 40, .standing = 40};
  ImportBatch after = batch;
  after.standing = 0;
  // One page for the opening, one for the reload after the 503, and one for the reload after the
  // undo that succeeds. The refusal with 400 uses none.
  h.pages = {{batch}, {batch}, {after}};
  h.undoAnswer = {{"summary", {{"voided", 40}, {"failed", 0}}}};
  h.undoFailures = {400, 503};
  ui::testing::Tester tester({1280, 720});
  open(tester);
  tester.tap(find::text("Undo"));
  tester.pumpAndSettle();
  tester.enterText(find::hint("What was wrong?"), " Duplicate ");
  tester.pumpAndSettle();
  // Reads the field's controller, so the text is compared exactly as typed, blanks included.
  const auto reason = [&] {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(ui::Key("undo-import-reason")))))
        .controller()
        .text();
  };
  // Polls like showsSoon, but accepts the text only inside the dialog's own failure element. The
  // same words in a snack bar would not pass.
  const auto failure = [&](const std::string& text) {
    for (int i = 0; i < 30; ++i) {
      if (tester.exists(find::text(text).inside(find::key(ui::Key("undo-import-failure"))))) return true;
      tester.pump(std::chrono::milliseconds(16));
    }
    return false;
  };

  tester.tap(find::text("Undo import"));
  EXPECT_TRUE(failure("Not allowed")) << tester.dump();
  tester.pumpAndSettle();
  EXPECT_EQ(reason(), " Duplicate ");
  EXPECT_EQ(h.loads, 1) << "read again after a refusal";

  tester.tap(find::text("Undo import"));
  // After a 503 the undo may or may not have taken effect, so the dialog shows this warning and
  // not the thrown "Down for upkeep".
  EXPECT_TRUE(failure(kMayHaveBeenRecorded)) << tester.dump();
  tester.pumpAndSettle();
  EXPECT_EQ(reason(), " Duplicate ");
  EXPECT_EQ(h.loads, 2) << "the batches were not read again";

  tester.tap(find::text("Undo import"));
  EXPECT_TRUE(showsSoon(tester, "Import undone - 40 sales voided")) << tester.dump();
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::key(ui::Key("undo-import-reason"))));
  // Parentheses build three equal pairs: the two failed attempts and the successful one. Each
  // carried the trimmed reason while the field kept its blanks.
  EXPECT_EQ(h.undos, (std::vector<std::pair<std::string, std::string>>(3, {"7", "Duplicate"})));
  EXPECT_EQ(h.loads, 3);
  EXPECT_FALSE(tester.exists(find::text("Undo")));
}

TEST_F(ImportHistoryTest, TellsWhenNothingWasImportedOrTheListFails) {
  h.pages = {{}};
  ui::testing::Tester tester({1280, 720});
  open(tester);
  EXPECT_TRUE(tester.exists(find::text("No sales have been imported yet.")));
  tester.tap(find::text("Close"));
  tester.pumpAndSettle();
  // Opening the dialog a second time loads afresh, so the failure set here meets a new load. The
  // dialog still opens and puts its own words before the exception's message.
  h.failLoad = true;
  tester.tap(find::text("History"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Could not load past imports: Server unreachable")));
}

}  // namespace

// The statement matching dialog on the headless tester against a loopback server that keeps its statement
// lines: a line matched by hand to a proposed candidate (shown with its sign), read back alone rather than
// the whole statement, undone, and auto-matched, with every match button disabled while one runs; a statement
// file sent again after a refused upload.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/accounting/bank_statement_dialog.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// A press starts the dialog as a coroutine through spawnFor, with this view as its context and the
// account passed in as props(). Both tests tap this button first, so the dialog opens from inside
// a routed screen.
class Opener final : public ui::StatefulViewOf<AccountingBankAccount> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "open-statement", .label = "Statement", .onPressed = [this] {
                        spawnFor(*this, accounting::showBankStatementDialog(*this, props()), "statement");
                      }};
  }
};

// The handlers run on the server's threads while the test drives the screen, so lines_ is touched
// only under mutex_ and the two switches are atomic. The handlers change lines_ as matches are
// made, so a later read shows what the earlier writes did.
class BankStatementDialogTest : public LoopbackScreenTest {
 protected:
  BankStatementDialogTest() : LoopbackScreenTest({"view_accounting"}) {
    // The query is ignored and all three lines come back, reconciled or not, on a single page
    // (next is null). A matched line missing from the screen is therefore the dialog's own
    // filtering, not the server's.
    server.get("/api/accounting/bank-statement-lines/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json list = json::array();
      for (const auto& [id, line] : lines_) list.push_back(line);
      answer(res, 200, {{"results", list}, {"links", {{"next", nullptr}}}});
    });
    // The \d+ keeps this route apart from the auto-match and import paths beside it. An id that is
    // not in lines_ makes at() throw instead of adding an empty line.
    server.get(R"(/api/accounting/bank-statement-lines/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, lines_.at(std::stoi(req.matches[1])));
    });
    server.get(R"(/api/accounting/bank-statement-lines/(\d+)/candidates/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"journal_line_id", 40}, {"date", "2026-03-14"}, {"entry_number", "JE-4"},
                                     {"memo", "Rent March"}, {"amount", -250}},
                                    {{"journal_line_id", 41}, {"date", "2026-03-15"}, {"entry_number", "JE-5"},
                                     {"memo", ""}, {"amount", 250}}}));
    });
    server.post(R"(/api/accounting/bank-statement-lines/(\d+)/match/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json& line = lines_.at(std::stoi(req.matches[1]));
      line["is_reconciled"] = true;
      line["matched_journal_entry"] = json::parse(req.body)["journal_line"] == 40 ? "JE-4" : "JE-5";
      answer(res, 200, {{"ok", true}});
    });
    server.post(R"(/api/accounting/bank-statement-lines/(\d+)/unmatch/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json& line = lines_.at(std::stoi(req.matches[1]));
      line["is_reconciled"] = false;
      line["matched_journal_entry"] = "";
      answer(res, 200, {{"ok", true}});
    });
    // The wait comes before the lock is taken, so the other handlers can still answer while this
    // one is held. Once released it overwrites every line, the already matched one too: 11 becomes
    // JE-11 and 13 goes from JE-2 to JE-13.
    server.post("/api/accounting/bank-statement-lines/auto-match/", [this](const httplib::Request&, httplib::Response& res) {
      while (holdAutoMatch_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard lock(mutex_);
      for (auto& [id, line] : lines_) {
        line["is_reconciled"] = true;
        line["matched_journal_entry"] = "JE-" + std::to_string(id);
      }
      answer(res, 200, {{"matched", "2"}});
    });
    server.post("/api/accounting/bank-statement-lines/import/", [this](const httplib::Request&, httplib::Response& res) {
      // The post-increment makes only the first upload fail: three uploads are answered 400, 201,
      // 201.
      if (imports_++ == 0) {
        answer(res, 400, {{"detail", "The statement service is busy"}});
      } else {
        answer(res, 201, {{"imported", 1}, {"matched", 0}, {"duplicates", 0}});
      }
    });
    tester.setWindowSize({1280, 900});
    // Both values are checked later: the name makes up the dialog's title, and id 4 must arrive as
    // the upload's bank_account part.
    const auto account = AccountingBankAccount::fromJson({{"id", 4}, {"name", "NBM current"}, {"currency", "MWK"}});
    startRouter({{.path = "/bank", .builder = [account](const router::RouteState&) -> ui::Node {
                    return ui::view<Opener>(account);
                  }}},
                "/bank");
  }
  // A test that stops on a failed assertion may leave auto-match held, so the flag is cleared
  // first to let that handler return. endScreen is called here, not left to the base destructor,
  // because mutex_ and lines_, which the handlers reach through this, are gone by the time the
  // base is destroyed.
  ~BankStatementDialogTest() override {
    holdAutoMatch_ = false;
    endScreen();
  }

  std::size_t requests(const std::string& path, const std::string& method) {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(path)) count += request.method == method;
    return count;
  }
  // Both conditions count: a button with no press callback is disabled even if its flag says
  // enabled.
  bool enabled(const std::string& key) {
    const auto& button = tester.one(find::key(key)).node().as<ui::Button>();
    return button.enabled && button.onPressed;
  }

  std::mutex mutex_;
  std::atomic<bool> holdAutoMatch_{false};
  std::atomic<int> imports_{0};
  std::map<int, json> lines_{
      {11, {{"id", 11}, {"transaction_date", "2026-03-14"}, {"description", "Rent paid"}, {"reference", "TRF-9"},
            {"amount", -250}, {"is_reconciled", false}, {"matched_journal_entry", ""}}},
      {12, {{"id", 12}, {"transaction_date", "2026-03-15"}, {"description", "Card sales"}, {"reference", ""},
            {"amount", "400"}, {"is_reconciled", false}, {"matched_journal_entry", ""}}},
      {13, {{"id", 13}, {"transaction_date", "2026-03-16"}, {"description", "Bank fee"}, {"reference", ""},
            {"amount", -5}, {"is_reconciled", true}, {"matched_journal_entry", "JE-2"}}}};
};

TEST_F(BankStatementDialogTest, AMatchByHandIsUndoneThenAutoMatchedWithTheButtonsHeldMeanwhile) {
  tester.tap(find::key("open-statement").first());
  ASSERT_TRUE(waitFor(find::text("NBM current — statement"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Rent paid"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Bank fee")));  // matched: hidden by "Not matched yet"
  EXPECT_TRUE(tester.exists(find::text("14 Mar 2026 · TRF-9")));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(-250))));
  // Taken as a baseline, so the later checks compare against it whatever number of list reads
  // opening the dialog needed.
  const std::size_t listReads = requests("/api/accounting/bank-statement-lines/", "GET");

  tester.tap(find::key("bank-statement-match-11").first());
  ASSERT_TRUE(waitFor(find::text("Match to a recorded transaction"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(-250))));
  EXPECT_TRUE(tester.exists(find::text("+" + PriceFormatter::format(250))));  // the wrong direction shows
  EXPECT_TRUE(tester.exists(find::text("15 Mar 2026 · JE-5")));
  tester.tap(find::text("Rent March"));
  ASSERT_TRUE(waitFor(find::text("Matched"))) << shownTexts();
  // The row goes once the line is read back as reconciled, since the filter for unmatched lines is
  // still on.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Rent paid")); })) << shownTexts();
  const auto matches = server.requestsTo("/api/accounting/bank-statement-lines/11/match/");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(json::parse(matches[0].body), (json{{"journal_line", 40}}));
  EXPECT_FALSE(matches[0].header("X-Idempotency-Key").empty());
  // Only the changed line was read again.
  EXPECT_EQ(requests("/api/accounting/bank-statement-lines/", "GET"), listReads);
  EXPECT_EQ(requests("/api/accounting/bank-statement-lines/11/", "GET"), 1u);

  tester.tap(find::key("bank-statement-unmatched").first());
  ASSERT_TRUE(waitFor(find::text("14 Mar 2026 · TRF-9 · Matched JE-4"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("16 Mar 2026 · Matched JE-2")));
  tester.tap(find::key("bank-statement-undo-11").first());
  ASSERT_TRUE(waitFor(find::text("Unmatched"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("bank-statement-match-11"))) << shownTexts();
  EXPECT_EQ(requests("/api/accounting/bank-statement-lines/11/unmatch/", "POST"), 1u);

  // Set before the tap; otherwise the answer could arrive before the disabled buttons are looked
  // at.
  holdAutoMatch_ = true;
  tester.tap(find::key("bank-statement-auto-match").first());
  // The handler is still waiting here, so this count rises on the request's arrival, not on its
  // answer.
  ASSERT_TRUE(pumpUntil([&] { return requests("/api/accounting/bank-statement-lines/auto-match/", "POST") == 1u; }));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(enabled("bank-statement-auto-match"));
  EXPECT_FALSE(enabled("bank-statement-import"));
  EXPECT_FALSE(enabled("bank-statement-match-11"));
  EXPECT_FALSE(enabled("bank-statement-match-12"));
  EXPECT_FALSE(enabled("bank-statement-undo-13"));
  EXPECT_FALSE(enabled("bank-statement-close"));  // held: what came of it is said here
  tester.tap(find::key("bank-statement-auto-match").first());  // a second press while it runs sends nothing
  holdAutoMatch_ = false;
  ASSERT_TRUE(waitFor(find::text("Auto-match finished"))) << shownTexts();
  EXPECT_EQ(requests("/api/accounting/bank-statement-lines/auto-match/", "POST"), 1u);
  ASSERT_TRUE(waitFor(find::key("bank-statement-undo-12"))) << shownTexts();
  EXPECT_GT(requests("/api/accounting/bank-statement-lines/", "GET"), listReads);
  EXPECT_TRUE(enabled("bank-statement-auto-match"));
  EXPECT_TRUE(enabled("bank-statement-undo-11"));

  // Turns the filter back on. All three lines are now reconciled, so the list is empty and its
  // message shows.
  tester.tap(find::key("bank-statement-unmatched").first());
  ASSERT_TRUE(waitFor(find::text("Everything on the statement is matched"))) << shownTexts();
  tester.tap(find::key("bank-statement-close").first());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("NBM current — statement")); }));
}

// The same file sent again after a refused upload is the same write (its key); once the server took it, a
// later upload of that file is a new one.
TEST_F(BankStatementDialogTest, AStatementSentAgainAfterARefusalKeepsItsKey) {
  const std::string file = ::testing::TempDir() + "march_statement.csv";
  // The temporary stream closes at the end of this statement, so the content is on disk before the
  // dialog opens the file.
  std::ofstream(file) << "date,description,amount\n2026-03-14,Rent paid,-250\n";
  // Stands in for the native file picker: openFile answers with the path at once and any other
  // method with null, so each import press sends this same file.
  engine::ChannelRegistry::instance().registerHandler("tavrin/file_selector", [file](const std::string& method, const json&) -> async::Task<json> {
    co_return method == "openFile" ? json(file) : json(nullptr);
  });
  const std::string path = "/api/accounting/bank-statement-lines/import/";
  tester.tap(find::key("open-statement").first());
  ASSERT_TRUE(waitFor(find::text("Rent paid"))) << shownTexts();

  tester.tap(find::key("bank-statement-import").first());
  ASSERT_TRUE(waitFor(find::text("The statement service is busy"))) << shownTexts();
  tester.tap(find::key("bank-statement-import").first());
  ASSERT_TRUE(waitFor(find::text("Statement imported"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("1 new transaction added")));
  tester.tap(find::key("bank-statement-import-done").first());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Statement imported")); }));
  tester.tap(find::key("bank-statement-import").first());
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(path).size() == 3u; }));

  const auto uploads = server.requestsTo(path);
  // Indexed by part name. A part that was not sent reads as an empty one through operator[], so
  // the checks below fail instead of crashing.
  std::map<std::string, httplib::MultipartFormData> parts;
  for (const auto& part : uploads[0].files) parts[part.name] = part;
  EXPECT_EQ(parts["bank_account"].content, "4");
  EXPECT_EQ(parts["file"].filename, "march_statement.csv");
  EXPECT_NE(parts["file"].content.find("Rent paid"), std::string::npos);
  EXPECT_FALSE(uploads[0].header("X-Idempotency-Key").empty());
  // Upload 0 was refused and 1 accepted, so they share a key; 2 follows the success and must carry
  // a fresh one, though the file is the same.
  EXPECT_EQ(uploads[1].header("X-Idempotency-Key"), uploads[0].header("X-Idempotency-Key"));
  EXPECT_NE(uploads[2].header("X-Idempotency-Key"), uploads[1].header("X-Idempotency-Key"));
  // Lets the third upload finish on screen before the picker's handler is removed.
  ASSERT_TRUE(waitFor(find::text("Statement imported"))) << shownTexts();
  engine::ChannelRegistry::instance().reset();
}

}  // namespace

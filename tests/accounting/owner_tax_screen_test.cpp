// The owner, grant and tax adjustments page on the headless tester against a loopback server that keeps
// its entries and honours the idempotency key: an owner drawing posted (after a failed first try, under
// the same key) and cancelled, leaving the totals as before; a user with only the view right is offered
// neither recording, importing nor cancelling.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/owner_tax_screen.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Drives the page through taps and typed text while a small in-memory ledger behind HTTP handlers
// plays the server. The constructor registers the handlers and then opens the page. Posts and
// cancels change entries_, and the list handler returns the changed entries on the next read. The
// handlers share entries_ and the two failure flags with the test body under mutex_. Answers
// arrive asynchronously, so the tests wait for a text or a condition after loading or sending, and
// then check the screen and the recorded requests.
class OwnerTaxScreenTest : public LoopbackScreenTest {
 protected:
  // The default rights allow viewing, recording and cancelling; a derived fixture passes a shorter
  // list to see the same page with less on offer.
  explicit OwnerTaxScreenTest(const std::vector<std::string>& rights = {"view_accounting", "add_ownertaxentry",
                                                                         "change_ownertaxentry"})
      : LoopbackScreenTest(rights) {
    server.get("/api/accounting/owner-tax-entries/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, {{"results", entries_}, {"next", nullptr}});
    });
    server.post("/api/accounting/owner-tax-entries/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Both failure flags are cleared as they are used, so exactly one post fails and the next
      // goes through. They are tested before anything is stored, so a failed post leaves no entry
      // and no key behind.
      if (failNextCreate_) {
        failNextCreate_ = false;
        return answer(res, 400, {{"detail", "The period is locked."}});
      }
      if (busyNextCreate_) {
        busyNextCreate_ = false;
        return answer(res, 503, {{"detail", "The ledger is busy."}});
      }
      const std::string key = req.get_header_value("X-Idempotency-Key");
      // A key seen before returns the stored entry and adds nothing, so a repeated post cannot
      // double the ledger. The seeded entry has no key and reads as empty text, which means that a
      // post without the header would match it and create nothing.
      for (const auto& entry : entries_) {
        if (entry.value("key", std::string()) == key) return answer(res, 201, entry);
      }
      json entry = json::parse(req.body);
      // Entries are never removed, so an id is its position plus one: the first entry created in a
      // test gets id 2 and the number OT-2.
      entry["id"] = static_cast<int>(entries_.size()) + 1;
      entry["entry_number"] = "OT-" + std::to_string(entries_.size() + 1);
      // The amount must arrive as text, "1250.50" for example; a JSON number would make get throw.
      // It is stored as a number for the list answers.
      entry["amount"] = std::stod(entry["amount"].get<std::string>());
      entry["status"] = "posted";
      entry["key"] = key;
      entries_.push_back(entry);
      answer(res, 201, entry);
    });
    server.post(R"(/api/accounting/owner-tax-entries/(\d+)/cancel/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Turns the id back into a position, id 2 into index 1. This holds only while entries are
      // appended and never deleted.
      json& entry = entries_.at(std::stoul(req.matches[1]) - 1);
      entry["status"] = "void";
      answer(res, 200, entry);
    });
    // One cash account and one income account, so a test can see that the dialog offers the first
    // and hides the second.
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 1}, {"code", "1000"}, {"name", "Cash"}, {"account_type", "asset"}, {"is_cash_account", true}},
                          {{"id", 2}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}}}));
    });
    tester.setWindowSize({1280, 1400});
    // Comes after the handlers are registered, because the page asks for its entries when it
    // opens.
    startRouter({{.path = "/owner-tax", .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<OwnerTaxScreen>();
                  }}},
                "/owner-tax");
  }
  // endScreen is called here because the handlers use mutex_ and entries_. Those members are
  // destroyed before the base destructor runs, so leaving the call to the base would be too late
  // for them.
  ~OwnerTaxScreenTest() override { endScreen(); }

  // The list is read and written under the same path, so the reads have to be filtered out before
  // posts are counted.
  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> writes;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") writes.push_back(request);
    }
    return writes;
  }
  // Looks the button up again on every call, so a wait that polls it sees its current state.
  const ui::Button& button(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>(); }
  // Counts exact matches. The tests use it to tell how many tiles and entries show the same sum.
  std::size_t shown(const std::string& text) { return tester.findAll(find::text(text)).size(); }

  // Handlers run on the server's threads while the test body sets the flags, so both sides take
  // this lock.
  std::mutex mutex_;
  bool failNextCreate_ = false;
  bool busyNextCreate_ = false;  // answered 503 once: whether it was posted is not known
  json entries_ = json::array({{{"id", 1}, {"entry_number", "OT-1"}, {"kind", "owner_contribution"},
                                {"description", "Start-up money"}, {"amount", 1000}, {"status", "posted"}}});
};

TEST_F(OwnerTaxScreenTest, ADrawingPostsOnceThenCancelsLeavingTheTotalsAsBefore) {
  ASSERT_TRUE(waitFor(find::text("Start-up money"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Owner, Grants & Tax Adjustments")));
  const std::string zero = PriceFormatter::format(0);
  EXPECT_EQ(shown(zero), 3u);  // drawings, grants and withholding tax
  EXPECT_EQ(shown(PriceFormatter::format(1000)), 2u);  // the contributions tile and the entry

  tester.tap(find::key("owner-tax-record").first());
  ASSERT_TRUE(waitFor(find::text("Record finance adjustment"))) << shownTexts();
  // The dialog shows one gap at a time, amount, then description, then account, and posting stays
  // disabled meanwhile.
  EXPECT_TRUE(tester.exists(find::text("Enter the amount.")));
  EXPECT_FALSE(button("owner-tax-post").enabled);
  // Typed with a thousands comma; the body checked below must hold "1250.50" without it.
  tester.enterText(find::key("owner-tax-amount").first(), "1,250.50");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Describe it.")));
  tester.enterText(find::key("owner-tax-description").first(), "  School fees ");
  tester.pump();
  ASSERT_TRUE(waitFor(find::text("Choose the account it was paid from."))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Paid from *")));
  // The accounts are loaded over HTTP, so the picker is opened only when the loading text has
  // gone.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Loading your accounts...")); })) << shownTexts();
  tester.tap(find::key("owner-tax-account").first());
  ASSERT_TRUE(waitFor(find::text("1000 - Cash"))) << shownTexts();
  // Income is not a place money can be paid from, so the sales account must not be offered.
  EXPECT_FALSE(tester.exists(find::text("4000 - Sales")));
  tester.tap(find::text("1000 - Cash").last());
  ASSERT_TRUE(pumpUntil([&] { return button("owner-tax-post").enabled; })) << shownTexts();

  {
    // The lock is released at the end of this block, before the tap. Held any longer, it would
    // block the create handler, and the wait for its answer would run out.
    std::lock_guard lock(mutex_);
    failNextCreate_ = true;
  }
  tester.tap(find::key("owner-tax-post").first());
  // A 400 is a definite refusal, so the server's own words are shown. The dialog stays open with
  // its inputs, and the second tap sends them again without retyping.
  ASSERT_TRUE(waitFor(find::text("The period is locked."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Record finance adjustment")));
  tester.tap(find::key("owner-tax-post").first());
  ASSERT_TRUE(waitFor(find::text("Adjustment posted to the ledger"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("School fees")));

  const auto creates = posts("/api/accounting/owner-tax-entries/");
  // One post was refused and one accepted. Sharing a key is what would let a server recognise the
  // second as a repeat if the first had been recorded after all.
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(creates[0].header("X-Idempotency-Key"), creates[1].header("X-Idempotency-Key"));
  const json body = json::parse(creates[1].body);
  EXPECT_EQ(body["kind"], "owner_drawing");
  EXPECT_EQ(body["amount"], "1250.50");
  EXPECT_EQ(body["description"], "School fees");
  EXPECT_EQ(body["money_account"], 1);
  EXPECT_EQ(body["offset"], "receivable");
  EXPECT_EQ(body["payment_method"], "cash");
  // The drawings tile now holds 1250.50, so only grants and withholding tax still show zero. The
  // sum itself appears twice, on the tile and on the entry.
  ASSERT_TRUE(pumpUntil([&] { return shown(zero) == 2u; })) << shownTexts();
  EXPECT_EQ(shown(PriceFormatter::format(1250.5)), 2u);

  // "Back" sends nothing; "Cancel entry" reverses it.
  tester.tap(find::key("owner-tax-cancel-2").first());
  ASSERT_TRUE(waitFor(find::text("Cancel OT-2?"))) << shownTexts();
  tester.tap(find::key("owner-tax-cancel-back").first());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Cancel OT-2?")); }));
  EXPECT_TRUE(posts("/api/accounting/owner-tax-entries/2/cancel/").empty());
  tester.tap(find::key("owner-tax-cancel-2").first());
  ASSERT_TRUE(waitFor(find::text("Cancel entry")));
  tester.tap(find::key("owner-tax-cancel-confirm").first());
  // The void entry leaves the totals, so the drawings tile returns to zero and makes the third one
  // again.
  ASSERT_TRUE(pumpUntil([&] { return shown(zero) == 3u; })) << shownTexts();
  ASSERT_EQ(posts("/api/accounting/owner-tax-entries/2/cancel/").size(), 1u);
  EXPECT_FALSE(posts("/api/accounting/owner-tax-entries/2/cancel/")[0].header("X-Idempotency-Key").empty());
  // An entry already cancelled offers no second cancel.
  EXPECT_FALSE(tester.exists(find::key("owner-tax-cancel-2")));
  // No date was chosen in the dialog, so the entry carries today's local date. The expected text
  // goes through the same ISO form and back to match the subtitle's format.
  EXPECT_TRUE(tester.exists(find::text("OT-2 - Owner drawing - " + [] {
    const auto today = localDateOf(wallClockNow());
    return isoDateAsText(formatLocalDate(localMidnight(today)));
  }() + " - cancelled")))
      << shownTexts();

  // The filter keeps the cancelled drawing listed; the contribution tile selects its chip.
  tester.tap(find::text("Owner drawing").first());
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("School fees")));
  EXPECT_FALSE(tester.exists(find::text("Start-up money")));
}

// An entry whose post failed on the server may have been posted: the dialog says so in the house's words (not
// the server's), keeps the entry and reads the list behind it again. A changed entry is not posted under
// another key: it waits, and the same entry again goes under the key it first went under.
TEST_F(OwnerTaxScreenTest, AnEntryChangedAfterAnUnknownOutcomeIsNotPosted) {
  ASSERT_TRUE(waitFor(find::text("Start-up money"))) << shownTexts();
  tester.tap(find::key("owner-tax-record").first());
  ASSERT_TRUE(waitFor(find::text("Record finance adjustment"))) << shownTexts();
  tester.enterText(find::key("owner-tax-amount").first(), "300");
  tester.enterText(find::key("owner-tax-description").first(), "Rent");
  ASSERT_TRUE(waitFor(find::text("Paid from *")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Loading your accounts...")); })) << shownTexts();
  tester.tap(find::key("owner-tax-account").first());
  ASSERT_TRUE(waitFor(find::text("1000 - Cash"))) << shownTexts();
  tester.tap(find::text("1000 - Cash").last());
  ASSERT_TRUE(pumpUntil([&] { return button("owner-tax-post").enabled; })) << shownTexts();
  {
    std::lock_guard lock(mutex_);
    busyNextCreate_ = true;
  }
  // Taken before the post, because the post is recorded under the same path and has to be allowed
  // for below.
  const std::size_t listReads = server.requestsTo("/api/accounting/owner-tax-entries/").size();
  tester.tap(find::key("owner-tax-post").first());
  // A 503 does not tell whether the entry was stored, so the message sends the user to the list
  // instead of reporting a refusal.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("The ledger is busy."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Record finance adjustment")));
  // The extra one is the post itself. With 1 request before, the post makes 2, and only a new read
  // of the list brings it to 3, which is more than 1 + 1.
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/accounting/owner-tax-entries/").size() > listReads + 1; }))
      << "the entries are read again";
  // 350 makes it another entry than the one in doubt. Posting it could leave both 300 and 350 in
  // the ledger, so the dialog holds it back.
  tester.enterText(find::key("owner-tax-amount").first(), "350");
  tester.pump();
  tester.tap(find::key("owner-tax-post").first());
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  // Still only the first post: the tap with 350 sent nothing.
  EXPECT_EQ(posts("/api/accounting/owner-tax-entries/").size(), 1u);
  // Back at 300 the entry equals the one first sent, so it may go again under the old key. The
  // handler stored nothing for the 503, so this post creates the entry; had it been stored, the
  // key would have returned it.
  tester.enterText(find::key("owner-tax-amount").first(), "300");
  tester.pump();
  tester.tap(find::key("owner-tax-post").first());
  ASSERT_TRUE(waitFor(find::text("Adjustment posted to the ledger"))) << shownTexts();
  const auto creates = posts("/api/accounting/owner-tax-entries/");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0].header("X-Idempotency-Key"), creates[1].header("X-Idempotency-Key"));
  // Confirms that the changed amount was not the one recorded.
  EXPECT_EQ(json::parse(creates[1].body)["amount"], "300.00");
}

// Keeps the handlers and the seeded entry of the base and changes only the rights, so whatever is
// absent here is absent because of them.
class ViewOnlyOwnerTaxTest : public OwnerTaxScreenTest {
 protected:
  ViewOnlyOwnerTaxTest() : OwnerTaxScreenTest({"view_accounting"}) {}
};

TEST_F(ViewOnlyOwnerTaxTest, SeesTheEntriesButNoRecordImportOrCancel) {
  // The entries must be on screen first; on a page still loading, the checks for absent buttons
  // would pass without proving anything.
  ASSERT_TRUE(waitFor(find::text("Start-up money"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("owner-tax-record")));
  EXPECT_FALSE(tester.exists(find::text("Record")));
  EXPECT_FALSE(tester.exists(find::key("owner-tax-import")));
  // The seeded entry is posted, not void, so it is the missing right that hides its cancel button.
  EXPECT_FALSE(tester.exists(find::key("owner-tax-cancel-1")));
  // Reading the list again needs no more than the right to view.
  EXPECT_TRUE(tester.exists(find::key("owner-tax-refresh")));
}

}  // namespace

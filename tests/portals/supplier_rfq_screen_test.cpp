// A supplier answers a request for quotation in the portal, on the headless tester over the route table
// and the loopback server: it confirms it will quote, sends a quote through the editor and withdraws it,
// with the invitations and "My quotes" read again after each step; the quote's own page; a request opened
// by its address alone; and a PDF answered with a web page.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>

#include "core/utils/price_formatter.hpp"
#include "screens/portals/portal_shell.hpp"
#include "screens/portals/supplier_rfqs.hpp"

#include "portal_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// Drives the supplier's request and quote pages against a loopback server that holds one request,
// number 7, and at most one quote, number 3. The POST handlers change a shared `State`, and the
// GET handlers build their rows from it, so a page shows a finished step once it reads again.
// Handlers run on the server's threads while the test pumps the screen, which is why `State` is
// reached through `set` and `get`. A test picks an unusual answer through `held`, `lost`,
// `conflict` or `declinesLost` before it opens the page, then checks both the texts shown and the
// requests recorded.
class SupplierRfqScreenTest : public PortalScreenTest {
 protected:
  SupplierRfqScreenTest() {
    server.get("/api/purchases/suppliers/me/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"supplier", {{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"}, {"status", "active"}}}});
    });
    server.get("/api/purchases/suppliers/me/rfqs/", [this](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"count", 1}, {"next", nullptr}, {"results", {invite()}}});
    });
    server.get("/api/purchases/suppliers/me/rfqs/7/", [this](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, invite());
    });
    // The acknowledgement is stored before the kind of answer is chosen, so a conflict, a lost
    // answer and a plain 200 all leave the request acknowledged. With `conflict` set, the caller
    // gets a 409 while the next GET of request 7 already says "acknowledged"; the tests that
    // expect step 3 after a failure depend on this order.
    server.post("/api/purchases/suppliers/me/rfqs/7/acknowledge/", [this](const httplib::Request&, httplib::Response& response) {
      // Blocks the server's handler thread, not the test's, so the screen can still be pumped and
      // tapped while the answer is outstanding.
      if (held) release.wait();
      set([](State& s) { s.acknowledged = true; });
      if (conflict) {
        // Acknowledged from another device just before: this one is refused as a conflict.
        answer(response, 409, {{"detail", "This request was already acknowledged."}});
        return;
      }
      if (lost) {
        testsupport::loseAnswer(response);
        return;
      }
      answer(response, 200, invite());
    });
    server.post("/api/purchases/suppliers/me/rfqs/7/decline/", [this](const httplib::Request&, httplib::Response& response) {
      // Decided under the lock but used after it, so the answer is written with the lock free.
      // With `declinesLost` at 1, the first decline takes it to 0 and loses its answer, and the
      // second finds 0 and gets the 200.
      bool lose = false;
      set([&](State& s) {
        lose = s.declinesLost > 0;
        s.declinesLost -= lose ? 1 : 0;
      });
      if (lose) {
        testsupport::loseAnswer(response);
        return;
      }
      answer(response, 200, {{"detail", "Declined"}});
    });
    // The posted prices are not read: any quote sent here becomes the fixed quote 3 with a total
    // of 80.00. The test enters 20 for a quantity of 4 so that its own figures agree with that.
    server.post("/api/purchases/suppliers/me/quotations/", [this](const httplib::Request&, httplib::Response& response) {
      set([](State& s) { s.quoted = true; });
      answer(response, 201, quote());
    });
    // Clears `quoted` but leaves `acknowledged`, so after a withdrawal the request returns to the
    // pricing step and not to the question whether the supplier will quote.
    server.post("/api/purchases/suppliers/me/quotations/3/withdraw/", [this](const httplib::Request&, httplib::Response& response) {
      set([](State& s) { s.quoted = false; });
      answer(response, 200, {{"detail", "Withdrawn"}});
    });
    server.get("/api/purchases/suppliers/me/quotations/3/", [this](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, quote());
    });
    // Shares its path with the POST that sends a quote, so a test that counts sent quotes has to
    // filter the recorded requests by method.
    server.get("/api/purchases/suppliers/me/quotations/", [this](const httplib::Request&, httplib::Response& response) {
      json rows = json::array();
      if (get().quoted) rows.push_back(quote());
      answer(response, 200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}});
    });
    // Status 200 with an HTML body: the status alone looks like success, so the page can tell that
    // this is no PDF only from the content or its type.
    server.get("/api/purchases/suppliers/me/rfqs/7/pdf/", [](const httplib::Request&, httplib::Response& response) {
      response.status = 200;
      response.set_content("<!doctype html><html><body>Sign in</body></html>", "text/html");
    });
    storeLogin(portalBusiness("supplier"),
               {{"id", 7}, {"email", "sam@example.com"}, {"name", "Sam"}, {"is_superuser", false},
                {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}});
  }
  ~SupplierRfqScreenTest() override {
    // Comes before the screen is ended so that a handler still waiting on `release` can finish,
    // also when a failed ASSERT left the test before it released the answer itself.
    letAnswerGo();
    endScreen();
  }
  // Lets a held answer go.
  void letAnswerGo() {
    // A promise can be given its value once; a second `set_value` throws. The destructor calls
    // this again after a test has done so, and `released` turns that second call into a no-op.
    if (held && !released) let.set_value();
    released = true;
  }

  struct State {
    bool acknowledged = false;
    bool quoted = false;
    int declinesLost = 0;  // declines taken whose answer is lost
  };
  // Runs `change` with the lock held. The mutex is not recursive, so `change` must not call `get`,
  // `set` or `invite`, which would lock it again.
  template <typename F>
  void set(F change) {
    std::lock_guard guard(lock);
    change(state);
  }
  // Returns a copy, so a caller such as `invite` builds its whole row from one moment even if
  // another handler changes the state meanwhile.
  State get() {
    std::lock_guard guard(lock);
    return state;
  }

  // The element keyed `key` is drawn inside a portal frame, right of its sidebar, under its title and
  // account menu.
  bool inFrame(const std::string& key) {
    const auto framed = find::key(key).inside(find::type<PortalShell>());
    // Leaves before the rectangles are measured when the element is missing or stands outside a
    // `PortalShell`.
    if (!tester.exists(framed)) return false;
    const ui::Rect page = tester.rectOf(framed);
    // The last match is taken, here and for the title, because a page opened over another can
    // leave more than one sidebar and title to be found. The check for two account menus below
    // likewise suits a page opened over another framed page.
    const ui::Rect sidebar = tester.rectOf(find::key("portal-sidebar").last());
    const ui::Rect title = tester.rectOf(find::text("Supplier RFQs").last());
    return page.x >= sidebar.x + sidebar.width && page.y >= title.y + title.height &&
           tester.count(find::tooltip("Account menu")) >= 2;
  }

  // The one row that serves the list, the request's own page and the acknowledge answer, so these
  // cannot disagree. It takes the lock through `get`, so call it outside `set`. The due date lies
  // far ahead to keep the request from being overdue when the test runs.
  json invite() {
    const State now = get();
    json row{{"id", 70}, {"rfq", 7}, {"rfq_number", "RFQ-7"}, {"rfq_title", "Gloves"}, {"rfq_status", "sent"},
             {"status", now.acknowledged ? "acknowledged" : "invited"}, {"due_date", "2099-05-01"},
             {"items", {{{"id", 1}, {"product", 9}, {"product_name", "Nitrile gloves"}, {"quantity", 4}}}}};
    // Without a quote these keys are absent, not null. After a withdrawal the row is again that of
    // an acknowledged request with no quote.
    if (now.quoted) {
      row["my_quotation_id"] = 3;
      row["my_quotation_status"] = "received";
      row["my_quotation_total"] = "80.00";
    }
    return row;
  }
  // The id and total repeat what `invite` puts in its `my_quotation_` fields, and the id is also
  // part of the quotation routes; change them together.
  json quote() {
    return {{"id", 3}, {"quotation_number", "SQ-3"}, {"rfq", 7}, {"rfq_number", "RFQ-7"}, {"rfq_title", "Gloves"},
            {"status", "received"}, {"source", "supplier"}, {"total_amount", "80.00"}, {"quote_date", "2099-04-01"}};
  }

  std::mutex lock;
  State state;
  // Set before the page opens: the acknowledge answer waits until `letAnswerGo`.
  bool held = false;
  bool lost = false;  // the acknowledgement is taken and its answer lost
  bool conflict = false;  // the request was acknowledged elsewhere meanwhile: the acknowledgement is refused (409)
  bool released = false;
  std::promise<void> let;
  // Members are initialised in the order they are declared, so `let` has to stand above this line.
  // The future is shared because several handler calls may wait on it, while `get_future` may be
  // called once.
  std::shared_future<void> release = let.get_future().share();
};

// Walks one request through all its steps. Recorded requests add up over the whole test, so the
// counts are taken afresh before each tap and the test then waits for them to grow; a comparison
// with an old count would pass at once on an earlier read.
TEST_F(SupplierRfqScreenTest, ASupplierAcknowledgesQuotesAndWithdrawsWithTheListsReadAgainAfterEachStep) {
  openRoutes("/supplier-portal/rfqs");
  ASSERT_TRUE(waitFor(find::text("1 waiting for your quote"))) << shownTexts();
  // "My quotes" comes with an answer of its own.
  EXPECT_TRUE(waitFor(find::text("You have not sent any quotes yet."))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Quote needed"))) << shownTexts();
  ASSERT_TRUE(settle());
  tester.tap(find::key("supplier-rfq-7"));
  ASSERT_TRUE(waitFor(find::text("Will you quote on this request?"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::key("supplier-rfq-step-2-current"))) << shownTexts();
  ASSERT_TRUE(settle());
  // The request's page stands in the portal frame, as every page of the portal does.
  EXPECT_TRUE(inFrame("supplier-rfq-page"));

  const auto listReads = [&] { return server.requestsTo("/api/purchases/suppliers/me/rfqs/").size(); };
  const auto quoteReads = [&] { return server.requestsTo("/api/purchases/suppliers/me/quotations/").size(); };
  // Taken after the screen has settled, so reads still under way from opening the pages are not
  // mistaken for those that follow the tap.
  std::size_t lists = listReads();
  std::size_t quotes = quoteReads();
  tester.tap(find::key("supplier-rfq-next-acknowledge"));
  ASSERT_TRUE(waitFor(find::text("The business now knows you will quote."))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-step-3-current"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Send your prices"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return listReads() > lists && quoteReads() > quotes; }));
  ASSERT_TRUE(settle());

  lists = listReads();
  quotes = quoteReads();
  tester.tap(find::key("supplier-rfq-next-quote"));
  ASSERT_TRUE(waitFor(find::key("quote-line-price-1"))) << shownTexts();
  EXPECT_TRUE(inFrame("quote-line-price-1"));
  // Sent without a price: the reason shows over the button that was pressed, with the focus, and nothing goes.
  const auto quotesSent = [&] {
    std::size_t posts = 0;
    // Adds 1 for a POST and 0 for a read of the list, which uses the same path.
    for (const auto& request : server.requestsTo("/api/purchases/suppliers/me/quotations/")) posts += request.method == "POST";
    return posts;
  };
  const std::size_t sentBefore = quotesSent();
  tester.tap(find::key("quote-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a price for at least one item."))) << shownTexts();
  const ui::FocusNode* focused = tester.focused();
  // The focused node is recognised by its debug label, which is the error text itself. `focused()`
  // may give null, hence the check first.
  EXPECT_TRUE(focused && focused->debugLabel() == "Enter a price for at least one item.");
  const ui::Rect reason = tester.rectOf(find::key("quote-error"));
  const ui::Rect button = tester.rectOf(find::key("quote-save"));
  // With the two lines together, the reason must end between 0 and 60 above the button's top edge:
  // for a button at y 500, its bottom lies from 440 to 500.
  EXPECT_LE(reason.bottom(), button.y);
  EXPECT_GE(reason.bottom(), button.y - 60);
  EXPECT_EQ(quotesSent(), sentBefore);
  // 20 for each of 4 items gives the 80 expected in the notice.
  tester.enterText(find::key("quote-line-price-1"), "20");
  tester.tap(find::key("quote-save"));
  ASSERT_TRUE(waitFor(find::text("Quote sent: " + PriceFormatter::format(80)))) << shownTexts();
  EXPECT_TRUE(waitFor(find::key("supplier-rfq-step-4-current"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return listReads() > lists && quoteReads() > quotes; }));
  ASSERT_TRUE(settle());

  lists = listReads();
  tester.tap(find::key("supplier-rfq-next-withdraw"));
  ASSERT_TRUE(waitFor(find::text("Withdraw your quote?"))) << shownTexts();
  tester.tap(find::key("supplier-quote-withdraw-confirm"));
  ASSERT_TRUE(waitFor(find::text("Quote withdrawn."))) << shownTexts();
  // The acknowledgement outlives the withdrawal, so the request asks for prices again.
  ASSERT_TRUE(waitFor(find::text("Send your prices"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return listReads() > lists; }));
  ASSERT_TRUE(settle());

  const auto acknowledged = server.requestsTo("/api/purchases/suppliers/me/rfqs/7/acknowledge/");
  const auto sent = server.requestsTo("/api/purchases/suppliers/me/quotations/");
  const auto withdrawn = server.requestsTo("/api/purchases/suppliers/me/quotations/3/withdraw/");
  // Asserted, not merely expected, because element 0 of both lists is read below.
  ASSERT_EQ(acknowledged.size(), 1u);
  ASSERT_EQ(withdrawn.size(), 1u);
  std::size_t posts = 0;
  for (const auto& request : sent) posts += request.method == "POST" ? 1 : 0;
  // One POST in the whole test: the save refused for its missing price never reached the server.
  EXPECT_EQ(posts, 1u);
  EXPECT_FALSE(acknowledged[0].header("X-Idempotency-Key").empty());
  EXPECT_FALSE(withdrawn[0].header("X-Idempotency-Key").empty());
}

TEST_F(SupplierRfqScreenTest, WhileAnActionRunsAnotherPressOfTheCardSendsNothing) {
  held = true;
  openRoutes("/supplier-portal/rfqs/7");
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-next-acknowledge"))) << shownTexts();
  tester.tap(find::key("supplier-rfq-next-acknowledge"));
  // Waits until the first press has really started its action; otherwise the next taps could land
  // before the page is busy and prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return tester.view<SupplierRfqDetailScreen>().busy(); }));
  tester.tap(find::key("supplier-rfq-next-acknowledge"));
  tester.tap(find::key("supplier-rfq-next-decline"));
  // Something that must not happen cannot be waited for, so the screen gets a little time in which
  // a wrongly opened dialog would appear.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::text("Decline this request?")));
  letAnswerGo();
  ASSERT_TRUE(pumpUntil([&] { return get().acknowledged; }));
  // Time for a second acknowledgement, had one been queued behind the held one, to reach the
  // server before the requests are counted.
  pumpFor(std::chrono::milliseconds(200));
  ASSERT_TRUE(settle());
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/me/rfqs/7/acknowledge/").size(), 1u);
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/me/rfqs/7/decline/").empty());
}

// A decline whose answer is lost is said inside its dialog, which keeps the reason typed; pressed again it
// goes under the same key.
TEST_F(SupplierRfqScreenTest, ADeclineWhoseAnswerIsLostKeepsItsDialogReasonAndKey) {
  set([](State& s) { s.declinesLost = 1; });
  openRoutes("/supplier-portal/rfqs/7");
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-next-decline"))) << shownTexts();
  tester.tap(find::key("supplier-rfq-next-decline"));
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-decline-field"))) << shownTexts();
  // The spaces around the reason are deliberate: the field must keep them as typed after the
  // failure, while the request body must carry "Out of stock" without them.
  tester.enterText(find::key("supplier-rfq-decline-field"), " Out of stock ");
  tester.tap(find::key("supplier-rfq-decline-confirm"));
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-decline-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(" Out of stock "))) << shownTexts();
  tester.tap(find::key("supplier-rfq-decline-confirm"));
  ASSERT_TRUE(waitFor(find::text("Request declined."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("supplier-rfq-decline-dialog")); }));
  const auto declined = server.requestsTo("/api/purchases/suppliers/me/rfqs/7/decline/");
  ASSERT_EQ(declined.size(), 2u);
  EXPECT_EQ(json::parse(declined[0].body), json({{"reason", "Out of stock"}}));
  EXPECT_FALSE(declined[0].header("X-Idempotency-Key").empty());
  // The same key on both requests lets a server recognise the second as a repeat of the first and
  // not as a new decline.
  EXPECT_EQ(declined[1].header("X-Idempotency-Key"), declined[0].header("X-Idempotency-Key"));
}

// An acknowledgement the server took whose answer was lost: the page says it may have been recorded, never
// that it failed, and reads the request and the list again, so it shows the next step.
TEST_F(SupplierRfqScreenTest, AnAcknowledgementWhoseAnswerIsLostShowsTheRequestAsTheServerHoldsIt) {
  lost = true;
  openRoutes("/supplier-portal/rfqs/7");
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-next-acknowledge"))) << shownTexts();
  ASSERT_TRUE(settle());
  // Counted after settling, so the read that opened the page is included and a higher count later
  // means a new read.
  const std::size_t reads = server.requestsTo("/api/purchases/suppliers/me/rfqs/7/").size();
  tester.tap(find::key("supplier-rfq-next-acknowledge"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The lost answer gave the page no new row, so step 3 can come only from reading the request
  // again.
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-step-3-current"))) << shownTexts();
  EXPECT_GT(server.requestsTo("/api/purchases/suppliers/me/rfqs/7/").size(), reads);
  EXPECT_FALSE(tester.exists(find::key("supplier-rfq-next-acknowledge")));
  // The page must not repeat the acknowledgement by itself after losing the answer.
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/me/rfqs/7/acknowledge/").size(), 1u);
}

// An acknowledgement refused as a conflict (given from another device meanwhile): the refusal's text, and the
// request and the list read again, so the page shows the next step.
TEST_F(SupplierRfqScreenTest, AnAcknowledgementRefusedAsAConflictShowsTheRequestAsTheServerHoldsIt) {
  conflict = true;
  openRoutes("/supplier-portal/rfqs/7");
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-next-acknowledge"))) << shownTexts();
  ASSERT_TRUE(settle());
  const std::size_t reads = server.requestsTo("/api/purchases/suppliers/me/rfqs/7/").size();
  tester.tap(find::key("supplier-rfq-next-acknowledge"));
  ASSERT_TRUE(waitFor(find::textContaining("This request was already acknowledged."))) << shownTexts();
  // The 409 carries just a message, so the new step has to come from another read of the request.
  ASSERT_TRUE(waitFor(find::key("supplier-rfq-step-3-current"))) << "the request was not read again\n" << shownTexts();
  EXPECT_GT(server.requestsTo("/api/purchases/suppliers/me/rfqs/7/").size(), reads);
  EXPECT_FALSE(tester.exists(find::key("supplier-rfq-next-acknowledge")));
}

TEST_F(SupplierRfqScreenTest, TheQuotePageOffersReviseAndWithdrawAndClosesItselfAfterAWithdrawal) {
  set([](State& s) {
    s.acknowledged = true;
    s.quoted = true;
  });
  openRoutes("/supplier-portal/rfqs");
  ASSERT_TRUE(waitFor(find::key("supplier-quote-3"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Waiting for decision")));
  // The one request already has a quote, so none is left to count as waiting.
  EXPECT_FALSE(tester.exists(find::textContaining("waiting for your quote")));
  tester.tap(find::key("supplier-quote-3"));
  ASSERT_TRUE(waitFor(find::key("supplier-quote-body"))) << shownTexts();
  EXPECT_TRUE(inFrame("supplier-quote-page"));
  EXPECT_TRUE(tester.exists(find::text("SQ-3")));
  EXPECT_TRUE(tester.exists(find::key("supplier-quote-revise")));
  tester.tap(find::key("supplier-quote-withdraw"));
  ASSERT_TRUE(waitFor(find::text("Withdraw your quote?"))) << shownTexts();
  // Backing out of the dialog must send nothing; the short pump below gives a stray request time
  // to show up.
  tester.tap(find::key("supplier-quote-withdraw-keep"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/me/quotations/3/withdraw/").empty());

  tester.tap(find::key("supplier-quote-withdraw"));
  ASSERT_TRUE(waitFor(find::key("supplier-quote-withdraw-confirm"))) << shownTexts();
  tester.tap(find::key("supplier-quote-withdraw-confirm"));
  // The page closes without a tap on any back control, and the list beneath must then show no
  // quotes, since the handler cleared `quoted`.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("supplier-quote-page")); })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Quote withdrawn"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("You have not sent any quotes yet."))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/me/quotations/3/withdraw/").size(), 1u);
}

TEST_F(SupplierRfqScreenTest, ARequestOpenedByItsAddressLoadsAndAPdfAnsweredWithAWebPageIsRefused) {
  openRoutes("/supplier-portal/rfqs/7");
  ASSERT_TRUE(waitFor(find::text("Will you quote on this request?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Gloves")));
  EXPECT_TRUE(tester.exists(find::text("Qty: 4")));
  tester.tap(find::key("supplier-rfq-pdf"));
  // The refusal quotes the HTTP status, which is 200 here although the download counts as failed.
  ASSERT_TRUE(waitFor(find::textContaining("(error 200)"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/me/rfqs/7/pdf/").size(), 1u);
}

}  // namespace

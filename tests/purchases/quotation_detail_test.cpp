// The supplier quotation page at "/purchases/quotations/:id" on the headless tester over the real services,
// against the loopback server: a conversion the server refuses for two lines without a product, linked on
// the "Link items to products" page as one existing and one new product and sent again into one purchase
// order; and the edit of a business-recorded quote, whose negative line total cannot be saved and whose
// save revises the same quotation.
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/purchases/quote_editor_screen.hpp"
#include "screens/purchases/rfq_actions.hpp"
#include "screens/purchases/supplier_quotation_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// One POST as the loopback server received it. The key is the request's X-Idempotency-Key header,
// empty when the header was missing, so the tests can check that a write carried one.
struct Sent {
  std::string path;
  json body;
  std::string key;
};

// Each line has two ids, and the tests use both. The conversion to an order names lines by their
// own id, 11 and 12, while the editor's fields are keyed by the request item, 101 and 102. The
// amounts agree: 5 × 8.00 is 40.00, 2 × 10.00 is 20.00, together 60.00.
json quotationJson() {
  return {{"id", 5},
          {"quotation_number", "SQ-0005"},
          {"source", "business"},
          {"rfq", 9},
          {"rfq_number", "RFQ-0009"},
          {"rfq_title", "Clinic restock"},
          {"supplier", 3},
          {"supplier_name", "Acme Medical"},
          {"status", "received"},
          {"lead_time_days", 10},
          {"currency", "MWK"},
          {"subtotal", "60.00"},
          {"total_amount", "60.00"},
          {"lines", json::array({{{"id", 11}, {"rfq_item", 101}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", "5"},
                                  {"unit_cost", "8.00"}, {"line_total", "40.00"}, {"availability", "in_stock"}},
                                 {{"id", 12}, {"rfq_item", 102}, {"product_name", "Nitrile gloves"}, {"quantity", "2"},
                                  {"unit_cost", "10.00"}, {"line_total", "20.00"}, {"availability", "in_stock"}}})}};
}

// The constructor installs the server's answers, open() brings up the page, and the POST handlers
// record what they receive so that a test can compare it afterwards with sentTo(). Handlers and
// test share the sent list under a mutex; the switches and counters are atomic. A test that wants
// a special refusal sets its switch before the request goes out.
class QuotationDetailTest : public LoopbackScreenTest {
 protected:
  QuotationDetailTest() : LoopbackScreenTest({"purchases.view_supplierquotation", "purchases.change_supplierquotation"}) {
    PriceFormatter::configure();
    server.get(R"(/api/purchases/quotations/5/)", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, quotationJson()); });
    server.get(R"(/api/purchases/rfqs/9/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             {{"id", 9}, {"rfq_number", "RFQ-0009"}, {"title", "Clinic restock"}, {"status", "quotes_received"},
              {"items", json::array({{{"id", 101}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", "5"}},
                                     {{"id", 102}, {"product_name", "Nitrile gloves"}, {"quantity", "2"}}})},
              {"supplier_invites", json::array({{{"id", 1}, {"supplier", 3}, {"supplier_name", "Acme Medical"}, {"status", "responded"}}})}});
    });
    server.get(R"(/api/purchases/quotations/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({quotationJson()})}});
    });
    // The catalogue holds only the first line's product, under exactly the same name. The gloves
    // are missing, which is what makes the second line a product to be created.
    server.get(R"(/api/products/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             {{"count", 1}, {"next", nullptr},
              {"results", json::array({{{"id", 7}, {"name", "Paracetamol 500mg tablets"}, {"cost_price", "8.00"}, {"selling_price", "12.00"},
                                        {"is_active", true}}})}});
    });
    server.post(R"(/api/purchases/quotations/5/convert_to_po/)", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = record(req);
      // The first conversion request carries no product links, and that alone decides this
      // refusal. It names both lines, and the page builds its choices from them.
      if (!body.contains("line_products")) {
        return answer(res, 400,
                      {{"detail", "Some items need a product before they can be ordered."},
                       {"unmatched_lines", json::array({{{"line_id", 11}, {"product_name", "Paracetamol 500mg tablets"}, {"quantity", 5},
                                                         {"unit_cost", "8.00"}},
                                                        {{"line_id", 12}, {"product_name", "Nitrile gloves"}, {"quantity", 2},
                                                         {"unit_cost", "10.00"}}})}});
      }
      if (refuseUnpriced && !body["new_products"]["12"].contains("selling_price")) {
        return answer(res, 400, {{"detail", "Give the gloves a price."},
                                 {"unmatched_lines", json::array({{{"line_id", 12}, {"product_name", "Nitrile gloves"}, {"quantity", 2},
                                                                   {"unit_cost", "10.00"}}})}});
      }
      // Only accepted conversions are counted, so a refused attempt never looks like an order.
      ++orders;
      answer(res, 201, {{"id", 40}, {"po_number", "PO-0040"}, {"supplier", 3}, {"status", "draft"}});
    });
    server.get(R"(/api/purchases/rfqs/9/quote_template/)", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content(std::string("PK\x03\x04 workbook", 12), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    // The first decline is refused; the next one is taken.
    server.post(R"(/api/purchases/quotations/5/reject/)", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (declineRefusals > 0) {
        --declineRefusals;
        return answer(res, 400, {{"detail", "This quote was already accepted."}});
      }
      answer(res, 200, {{"detail", "Declined"}});
    });
    server.post(R"(/api/purchases/rfqs/9/parse_quote/)", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      answer(res, 400, {{"detail", "This file is not the price sheet of RFQ-0009."}});
    });
    // The answer is the same quotation, id 5, with a higher revision. The GET routes keep
    // returning the first figures, so a save is judged by what was sent and not by what the page
    // shows afterwards.
    server.post(R"(/api/purchases/quotations/)", [this](const httplib::Request& req, httplib::Response& res) {
      json saved = quotationJson();
      saved["revision"] = 2;
      record(req);
      answer(res, 201, saved);
    });
  }
  ~QuotationDetailTest() override {
    // The screen ends first, while the members its handlers write to still exist.
    endScreen();
    // The registry outlives the test and the handler holds a pointer to this fixture, so it has to
    // be removed here, whether or not the test installed one.
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  // The desktop's file dialogs answer the queued paths in turn (null: cancelled); saves are written nowhere.
  void answerFileDialogs(std::vector<json> paths) {
    // A second call replaces the answers still queued, but the methods recorded so far stay.
    dialogAnswers = std::move(paths);
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [this](const std::string& method, const json&) -> async::Task<json> {
          // Cancelled dialogs are recorded as well, so a test can wait for a dialog to have been
          // asked for even when nothing follows from it.
          dialogMethods.push_back(method);
          // Once the queue is empty, each further dialog counts as cancelled.
          json next = dialogAnswers.empty() ? json(nullptr) : dialogAnswers.front();
          if (!dialogAnswers.empty()) dialogAnswers.erase(dialogAnswers.begin());
          co_return next;
        });
  }

  json record(const httplib::Request& req) {
    // A body that is not JSON, such as an uploaded file, becomes a discarded value here instead of
    // throwing inside the server's handler.
    json body = json::parse(req.body, nullptr, false);
    std::lock_guard guard(lock);
    sent.push_back({req.path, body, req.get_header_value("X-Idempotency-Key")});
    return body;
  }
  // Copies are returned, so the test can look through them without holding the lock while further
  // requests arrive.
  std::vector<Sent> sentTo(const std::string& path) {
    std::lock_guard guard(lock);
    std::vector<Sent> found;
    for (const auto& one : sent) {
      if (one.path == path) found.push_back(one);
    }
    return found;
  }

  void open() {
    std::vector<Route> routes{
        Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
        Route{.path = "/purchases/quotations/:id",
              .builder = [](const router::RouteState& s) {
                return ui::view<SupplierQuotationDetailScreen>(SupplierQuotationDetailProps{.id = std::stoll(s.pathParameters.at("id"))});
              }},
        Route{.path = "/purchases/orders/:id", .builder = [](const router::RouteState& s) {
                return ui::Text{.text = "order " + s.pathParameters.at("id")};
              }}};
    startRouter(std::move(routes), "/home");
    appRouter->go("/purchases/quotations/5");
    // A failed ASSERT leaves only this function. The calling test goes on and fails at its own
    // first check.
    ASSERT_TRUE(waitFor(find::key("quotation-body"))) << shownTexts();
  }

  std::vector<json> dialogAnswers;
  std::vector<std::string> dialogMethods;
  std::mutex lock;
  std::vector<Sent> sent;
  // This counts the orders the server made, not the requests it got.
  std::atomic<int> orders{0};
  // The server refuses a new product without a selling price, naming its line again.
  std::atomic<bool> refuseUnpriced{false};
  std::atomic<int> declineRefusals{1};
};

TEST_F(QuotationDetailTest, UnmatchedLinesAreLinkedAndTheRetryMakesOnePurchaseOrder) {
  open();
  EXPECT_TRUE(tester.exists(find::text("Acme Medical")));
  EXPECT_TRUE(tester.exists(find::key("quotation-decline")));
  EXPECT_TRUE(tester.exists(find::key("quotation-accept")));

  tester.tap(find::key("quotation-convert"));
  ASSERT_TRUE(waitFor(find::key("rfq-delivery-create")));
  tester.tap(find::key("rfq-delivery-create"));
  // The server names both lines; the catalogue knows the first by its name, the second is to be made.
  ASSERT_TRUE(waitFor(find::key("resolve-continue")));
  // The page appears before its product search is finished, so the choices are read only after
  // loading ends.
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<ResolveQuoteProductsScreen>().loading(); }));
  ResolveQuoteProductsScreen& page = tester.view<ResolveQuoteProductsScreen>();
  ASSERT_EQ(page.choices().size(), 2u);
  ASSERT_TRUE(page.choices()[0]->product);
  // The line came without a product id; 7 is found by matching its name in the catalogue.
  EXPECT_EQ(page.choices()[0]->product->id, 7);
  EXPECT_TRUE(page.choices()[1]->createNew);
  EXPECT_EQ(page.choices()[1]->name.text(), "Nitrile gloves");
  // The price is typed with spaces and a thousands comma on purpose: " 1,500 " has to reach the
  // server as "1500".
  tester.enterText(find::key("resolve-price-12"), " 1,500 ");
  tester.tap(find::key("resolve-continue"));

  ASSERT_TRUE(waitFor(find::text("order 40"))) << shownTexts();
  const auto attempts = sentTo("/api/purchases/quotations/5/convert_to_po/");
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_FALSE(attempts[0].body.contains("new_products"));
  EXPECT_EQ(attempts[1].body["line_products"], json::parse(R"({"11": 7})"));
  EXPECT_EQ(attempts[1].body["new_products"], json::parse(R"({"12": {"name": "Nitrile gloves", "selling_price": "1500"}})"));
  // The retry reuses the delivery date chosen before the refusal, so the user is not asked for it
  // twice.
  EXPECT_EQ(attempts[1].body["expected_delivery_date"], attempts[0].body["expected_delivery_date"]);
  EXPECT_FALSE(attempts[0].key.empty());
  EXPECT_FALSE(attempts[1].key.empty());
  EXPECT_EQ(orders.load(), 1);
}

// The decline's reason goes with its dialog open: refused, the dialog says why and keeps the reason.
TEST_F(QuotationDetailTest, ARefusedDeclineIsSaidInItsDialogWhichKeepsTheReason) {
  open();
  tester.tap(find::key("quotation-decline"));
  ASSERT_TRUE(waitFor(find::key("quotation-decline-field"))) << shownTexts();
  // The key belongs to the whole field, so the text goes to the editable part inside it.
  tester.enterText(find::type<ui::EditableText>().inside(find::key("quotation-decline-field")), "Lead time too long");
  tester.tap(find::key("quotation-decline-confirm"));
  ASSERT_TRUE(waitFor(find::key("quotation-decline-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("This quote was already accepted.").inside(find::key("quotation-decline-failure"))));
  EXPECT_EQ(typedIn("quotation-decline-field"), "Lead time too long");
  // Nothing is typed again before the second attempt, so the reason it sends can only be the one
  // the dialog kept.
  tester.tap(find::key("quotation-decline-confirm"));
  ASSERT_TRUE(waitFor(find::text("Quote declined."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("quotation-decline-field")); }));
  const auto declines = sentTo("/api/purchases/quotations/5/reject/");
  ASSERT_EQ(declines.size(), 2u);
  // Both attempts must carry the same comment: the refused one as typed, the repeated one as kept.
  for (const auto& one : declines) {
    EXPECT_EQ(one.body, (json{{"comment", "Lead time too long"}}));
    EXPECT_FALSE(one.key.empty());
  }
}

TEST_F(QuotationDetailTest, ABusinessQuoteIsEditedInPlaceAndANegativeLineCannotBeSaved) {
  open();
  tester.tap(find::tooltip("More"));
  ASSERT_TRUE(waitFor(find::text("Edit prices")));
  EXPECT_TRUE(tester.exists(find::text("Remove quote")));
  EXPECT_TRUE(tester.exists(find::text("Download price sheet")));
  tester.tap(find::text("Edit prices"));
  ASSERT_TRUE(waitFor(find::key("quote-save"))) << shownTexts();
  QuoteEditorScreen& editor = tester.view<QuoteEditorScreen>();
  ASSERT_EQ(editor.lines().size(), 2u);
  EXPECT_EQ(editor.supplierId(), 3);
  // The server's "8.00" is shown without its empty decimals.
  EXPECT_EQ(editor.lines()[0]->unitPrice.text(), "8");
  EXPECT_EQ(editor.leadTime().text(), "10");

  // A discount above the line's value would make its total negative: nothing is sent.
  tester.enterText(find::key("quote-line-discount-101"), "60");
  tester.tap(find::key("quote-save"));
  // The pause gives a request sent by mistake time to arrive; without it the empty list below
  // would prove little.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(tester.exists(find::text("More than the line's value")));
  EXPECT_TRUE(sentTo("/api/purchases/quotations/").empty());

  // 5 × 8 − 5 and 2 × 9.5, and the header's tax once: a line's tax rate adds nothing to the total.
  tester.enterText(find::key("quote-line-discount-101"), "5");
  tester.enterText(find::key("quote-line-price-102"), "9.5");
  tester.enterText(find::key("quote-line-tax-101"), "10");
  tester.enterText(find::key("quote-tax").last(), "4");
  tester.pump();
  EXPECT_EQ(tester.one(find::key("quote-line-total-101")).textContent(), PriceFormatter::format(35));
  // 35 and 19 with the tax of 4 make 58. If the 10 percent on the first line were added too, the
  // total would be 61.50.
  EXPECT_EQ(tester.one(find::key("quote-total")).textContent(), PriceFormatter::format(58));
  tester.tap(find::key("quote-save"));
  ASSERT_TRUE(waitFor(find::key("quotation-body"))) << shownTexts();
  // The save counts as finished only when the editor has closed, so the test waits for its button
  // to go.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("quote-save")); }));
  const auto saves = sentTo("/api/purchases/quotations/");
  ASSERT_EQ(saves.size(), 1u);
  // The same call as a new quote, with no quotation id: the server finds the supplier's quote itself.
  EXPECT_FALSE(saves[0].body.contains("quotation_id"));
  EXPECT_EQ(saves[0].body["supplier_id"], 3);
  // Discount, tax rate and tax amount travel as texts with two decimals, while the unit cost
  // travels as a number.
  EXPECT_EQ(saves[0].body["lines"][0]["discount_amount"], "5.00");
  EXPECT_EQ(saves[0].body["lines"][1]["unit_cost"], 9.5);
  EXPECT_EQ(saves[0].body["lines"][0]["tax_rate"], "10.00");
  EXPECT_EQ(saves[0].body["tax_amount"], "4.00");
  EXPECT_FALSE(saves[0].key.empty());
}

TEST_F(QuotationDetailTest, PriceSheetsAreSavedAndReadWithTheServersSentence) {
  const std::string sheet = (folder / "prices.xlsx").string();
  // The upload needs a real file to read. Its content does not matter, because the server here
  // refuses each sheet.
  std::ofstream(sheet, std::ios::binary) << "PK\x03\x04 filled in";
  // A cancelled save says nothing; a chosen place says where the sheet went.
  answerFileDialogs({nullptr, json(sheet + ".saved")});
  open();
  for (int round = 0; round < 2; ++round) {
    tester.tap(find::tooltip("More"));
    ASSERT_TRUE(waitFor(find::text("Download price sheet")));
    tester.tap(find::text("Download price sheet"));
    // Each round opens one dialog, so the count of recorded methods shows when this round's dialog
    // has been answered.
    pumpUntil([&] { return dialogMethods.size() == static_cast<std::size_t>(round + 1); });
    pumpFor(std::chrono::milliseconds(100));
    // Round 0 is the cancelled save and must show no message; round 1 has a path and must show it.
    // The sentence uses the quotation's number and not the chosen file name.
    EXPECT_EQ(tester.exists(find::text("Saved quote_SQ-0005.xlsx")), round == 1) << round;
  }
  EXPECT_TRUE(waitFor(find::text("Saved quote_SQ-0005.xlsx")));

  // In the editor: a cancelled file picker reads nothing; a sheet the server cannot read shows its sentence
  // and leaves the page as it was.
  answerFileDialogs({nullptr, json(sheet)});
  tester.tap(find::tooltip("More"));
  ASSERT_TRUE(waitFor(find::text("Edit prices")));
  tester.tap(find::text("Edit prices"));
  ASSERT_TRUE(waitFor(find::key("quote-save")));
  tester.tap(find::key("quote-import-sheet"));
  // As with the refused save, the wait lets a wrongly sent sheet arrive before the list is
  // checked.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(sentTo("/api/purchases/rfqs/9/parse_quote/").empty());
  tester.tap(find::key("quote-import-sheet"));
  EXPECT_TRUE(waitFor(find::text("This file is not the price sheet of RFQ-0009.")));
  EXPECT_EQ(sentTo("/api/purchases/rfqs/9/parse_quote/").size(), 1u);
  // The refused sheet changed no price: the first line still shows the quotation's own 8.
  EXPECT_EQ(tester.view<QuoteEditorScreen>().lines()[0]->unitPrice.text(), "8");
}

TEST_F(QuotationDetailTest, ALineNamedAgainIsSaidSoAndTheConversionGoesOn) {
  refuseUnpriced = true;
  open();
  tester.tap(find::key("quotation-convert"));
  ASSERT_TRUE(waitFor(find::key("rfq-delivery-create")));
  tester.tap(find::key("rfq-delivery-create"));
  ASSERT_TRUE(waitFor(find::key("resolve-continue")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<ResolveQuoteProductsScreen>().loading(); }));
  EXPECT_FALSE(tester.exists(find::key("resolve-notice")));
  // The gloves go out without a selling price. The page lets that through, and it is the server
  // that refuses.
  tester.tap(find::key("resolve-continue"));
  // The second answer names the gloves again: the page comes back saying so, with only that line.
  ASSERT_TRUE(waitFor(find::text("Still without a product: Nitrile gloves."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<ResolveQuoteProductsScreen>().loading(); }));
  // The first line is settled, so only the gloves are asked about again.
  ASSERT_EQ(tester.view<ResolveQuoteProductsScreen>().choices().size(), 1u);
  tester.enterText(find::key("resolve-price-12"), "12");
  tester.tap(find::key("resolve-continue"));
  ASSERT_TRUE(waitFor(find::text("order 40"))) << shownTexts();
  const auto attempts = sentTo("/api/purchases/quotations/5/convert_to_po/");
  // The three requests are the one without products, the one without the gloves' price and the one
  // with it.
  ASSERT_EQ(attempts.size(), 3u);
  // The product linked on the first page still goes with the third request.
  EXPECT_EQ(attempts[2].body["line_products"], json::parse(R"({"11": 7})"));
  EXPECT_EQ(attempts[2].body["new_products"]["12"]["selling_price"], "12");
  // Two refusals came before it, yet only the last request made an order.
  EXPECT_EQ(orders.load(), 1);
}

}  // namespace

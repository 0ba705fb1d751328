// The supplier form: each field's rule and sent value, the whole-form check that names the step to return
// to, the start values of an edit; and the form on the headless tester against the loopback server: a
// supplier made in four steps records one POST with the normalised fields, an edit sends only the field
// changed, and offline a portal login is refused with nothing holding its password left in the database.
// The supplier's page: its figures' texts, an unknown supplier, and the tabs it switches between.
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/create_supplier_screen.hpp"
#include "screens/purchases/supplier_detail_screen.hpp"
#include "screens/purchases/supplier_orders_tab.hpp"
#include "screens/purchases/supplier_form_rules.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// A new supplier with just enough filled in to pass the whole-form check. The cases below change
// what they are about, so an issue found comes from that change.
SupplierFormValues filled() {
  SupplierFormValues v = SupplierFormValues::forNew("MW");
  v.name = "Acme Mills";
  v.contactPerson = "Ann Banda";
  v.phone = "0999 123 456";
  return v;
}

// ---- rules ----

TEST(SupplierFormRules, FieldInputsGiveTheirSentValueOrMessageAndStep) {
  // A case either names the issue it expects or the value that goes out under one key of the
  // payload.
  struct Case {
    const char* what;
    std::function<void(SupplierFormValues&)> change;
    // Empty when the form should pass. Otherwise it holds the step to return to, counted from 0,
    // and the message.
    std::optional<supplier_form::Issue> issue;
    // Left empty, the payload is not looked at.
    const char* key = "";
    json sent = nullptr;
  };
  const std::vector<Case> cases{
      {"bracketed phone", [](auto& v) { v.phone = " (0999) 123.45-6  "; }, std::nullopt, "phone", "0999123456"},
      {"plus kept", [](auto& v) { v.phone = "+265 999 123 456"; }, std::nullopt, "phone", "+265999123456"},
      {"five digits", [](auto& v) { v.phone = "12345"; }, supplier_form::Issue{0, "Enter a valid phone number"}},
      {"empty alternate", [](auto& v) { v.alternatePhone = ""; }, std::nullopt, "alternate_phone", ""},
      {"bare website", [](auto& v) { v.website = " acme.mw "; }, std::nullopt, "website", "https://acme.mw"},
      {"scheme in capitals", [](auto& v) { v.website = "HTTPS://Acme.mw/shop"; }, std::nullopt, "website", "HTTPS://Acme.mw/shop"},
      {"scheme alone", [](auto& v) { v.website = "http://"; }, supplier_form::Issue{0, "Enter a valid website address"}},
      {"email trimmed, lower", [](auto& v) { v.email = "Ann@Acme.MW "; }, std::nullopt, "email", "ann@acme.mw"},
      {"login without email", [](auto& v) { v.createPortalLogin = true; v.accountPassword = "secret123"; },
       supplier_form::Issue{0, "Email is required when creating a portal login"}},
      {"spaces do not count", [](auto& v) { v.email = "a@acme.mw"; v.createPortalLogin = true; v.accountPassword = "  abc1234 "; },
       supplier_form::Issue{0, "Password must be at least 8 characters"}},
      {"trimmed password sent", [](auto& v) { v.email = "a@acme.mw"; v.createPortalLogin = true; v.accountPassword = " abcd1234 "; },
       std::nullopt, "account_password", "abcd1234"},
      {"linked login asks nothing", [](auto& v) { v.hasLinkedLogin = true; v.createPortalLogin = true; }, std::nullopt, "email", ""},
      {"region names the fixed label", [](auto& v) { v.state = std::string(101, 'x'); },
       supplier_form::Issue{1, "State or province cannot exceed 100 characters"}},
      {"blank country", [](auto& v) { v.country = "  "; }, supplier_form::Issue{1, "Country is required"}},
      {"country upper-cased", [](auto& v) { v.country = " za "; }, std::nullopt, "country", "ZA"},
      {"negative credit", [](auto& v) { v.creditLimit = "-1"; }, supplier_form::Issue{2, "Enter zero or a positive amount"}},
      {"empty credit", [](auto& v) { v.creditLimit = ""; }, std::nullopt, "credit_limit", 0.0},
      {"long account number", [](auto& v) { v.bankAccountNumber = std::string(51, '1'); },
       supplier_form::Issue{3, "Bank account number cannot exceed 50 characters"}},
  };
  for (const auto& c : cases) {
    // A fresh form for each case, so one change cannot carry over into the next.
    SupplierFormValues v = filled();
    c.change(v);
    EXPECT_EQ(supplier_form::firstValidationIssue(v), c.issue) << c.what;
    // A form with an issue would not be sent, so its payload is compared just when the case
    // expects none.
    if (!c.issue && *c.key) {
      EXPECT_EQ(json(supplier_form::payload(v, "MW", false))[c.key], c.sent) << c.what;
    }
  }
}

TEST(SupplierFormRules, ShownFieldsNameTheCountrysLabels) {
  SupplierFormValues v = filled();
  v.state = std::string(101, 'x');
  // The message for the single field uses the country's own label, District for MW, where the
  // whole-form check above says "State or province" for the same value.
  EXPECT_EQ(supplier_form::fieldError(v, "state"), "District cannot exceed 100 characters");
  EXPECT_EQ(v.taxLabel(), "TPIN");
  const auto address = supplier_form::stepFields(v, 1);
  EXPECT_NE(std::find(address.begin(), address.end(), "state"), address.end());
  // The password is checked only while it is shown.
  const auto essentials = supplier_form::stepFields(v, 0);
  // The form asks for no portal login, so the password is not among the fields of step 0 and
  // cannot hold the user back there.
  EXPECT_EQ(std::find(essentials.begin(), essentials.end(), "account_password"), essentials.end());
}

// The last argument of payload tells whether the integration is on. It decides about
// mra_eis_supplier_id, while the account keys depend on a portal login being asked for.
TEST(SupplierFormRules, PayloadKeysFollowTheFormAndTheIntegration) {
  SupplierFormValues v = filled();
  v.mraEisSupplierId = 44;
  const json off = supplier_form::payload(v, "MW", false);
  // The id is set on the form, yet it stays out while the integration is off.
  EXPECT_FALSE(off.contains("mra_eis_supplier_id"));
  EXPECT_FALSE(off.contains("create_user_account"));
  EXPECT_FALSE(off.contains("account_password"));
  EXPECT_EQ(supplier_form::payload(v, "MW", true)["mra_eis_supplier_id"], 44);
  // With the integration on and no id chosen, the value reads as null.
  v.mraEisSupplierId.reset();
  EXPECT_TRUE(json(supplier_form::payload(v, "MW", true))["mra_eis_supplier_id"].is_null());
  std::vector<std::string> keys;
  // Kept in a variable because the loop's iterators must point into one object that outlives the
  // loop.
  const auto body = supplier_form::payload(filled(), "MW", false);
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected{
      "name", "contact_person", "email", "phone", "alternate_phone", "fax", "address_line1", "address_line2", "city", "state",
      "country", "postal_code", "tax_id", "registration_number", "website", "supplier_type", "status", "is_preferred",
      "payment_terms", "credit_limit", "notes", "internal_notes", "bank_name", "bank_account_name", "bank_account_number",
      "bank_routing_number", "iban", "swift_code"};
  // Comparing the lists checks the order as well: a key that is added, dropped or moved fails the
  // test.
  EXPECT_EQ(keys, expected);
}

TEST(SupplierFormRules, EditStartsFromTheSupplier) {
  struct Case {
    std::string country;
    std::string expected;
  };
  // A country name becomes its code, a code is put in capitals, an unknown name is kept as it
  // stands, and an empty one takes the default passed in, here ZA.
  for (const Case& c : std::vector<Case>{{"Malawi", "MW"}, {"Atlantis", "Atlantis"}, {"", "ZA"}, {"mw", "MW"}}) {
    Supplier s;
    s.country = c.country;
    s.creditLimit = 2500;
    s.hasUserAccount = true;
    const SupplierFormValues v = SupplierFormValues::of(s, "ZA");
    EXPECT_EQ(v.country, c.expected) << c.country;
    // The form edits texts, so the number 2500 starts as "2500.00".
    EXPECT_EQ(v.creditLimit, "2500.00");
    EXPECT_TRUE(v.hasLinkedLogin);
    // A supplier that already has an account starts with the login shown as linked, and the form
    // does not ask for a second one.
    EXPECT_FALSE(v.createPortalLogin);
  }
  Supplier acme;
  acme.name = "Acme";
  // Both copies start from the same supplier, so the edit below is the only difference between
  // them.
  SupplierFormValues initial = SupplierFormValues::of(acme, "MW");
  SupplierFormValues changed = initial;
  changed.city = " Zomba ";
  // Compared as they would be sent: " Zomba " goes out trimmed, and the untouched fields are left
  // out altogether.
  EXPECT_EQ(json(supplier_form::changedFields(initial, changed, "MW", false)), json({{"city", "Zomba"}}));
}

TEST(SupplierDetailTexts, AmountsRatesTypesAndTitles) {
  // The business's own currency reads as every other amount does; another keeps its code.
  EXPECT_EQ(supplierCodeAmount("MWK", 1234567.8), "MK 1,234,567.80");
  // The code is matched without regard to case, and an empty code, as in the next check, counts as
  // the business's own currency.
  EXPECT_EQ(supplierCodeAmount("mwk", 0), "MK 0.00");
  EXPECT_EQ(supplierCodeAmount("", 12), "MK 12.00");
  EXPECT_EQ(supplierCodeAmount("USD", 1234.5), "USD 1,234.50");
  // The band starts at 90 itself; 89.9 already gets the other colour.
  EXPECT_EQ(onTimeRateColor(90), ui::Color::rgb(0x10B981));
  EXPECT_EQ(onTimeRateColor(89.9), ui::Color::rgb(0xF59E0B));
  EXPECT_EQ(supplierTypeChipLabel("local"), "Local Supplier");
  EXPECT_EQ(supplierTypeChipLabel("importer"), "Importer");
  SupplierProduct link;
  link.productName = "Maize flour";
  // A name made of spaces counts as missing, so the product's own name is shown. A name that has
  // text is returned as it stands, with its outer spaces.
  link.supplierProductName = "  ";
  EXPECT_EQ(supplierProductTitle(link), "Maize flour");
  link.supplierProductName = " Grade A ";
  EXPECT_EQ(supplierProductTitle(link), " Grade A ");
}

// ---- the screens ----

json supplierFormTestSupplierJson(int id, const std::string& name, const std::string& city = "Lilongwe") {
  // The one record behind the server's answers to a create, a read and an update. The credit limit
  // is a text here, as decimals may arrive from the server.
  return {{"id", id},          {"supplier_code", "SUP-0001"}, {"name", name},          {"contact_person", "Ann"},
          {"email", "a@x.mw"}, {"phone", "0999123456"},       {"city", city},          {"country", "MW"},
          {"supplier_type", "local"}, {"status", "active"},   {"is_preferred", false}, {"credit_limit", "0"}};
}

// Runs the form's screens against a scripted server that notes what was created and changed. The
// tests steer it through holdPosts, failPosts and serverCity, and compare the noted bodies with
// what was typed.
class SupplierFormScreenTest : public LoopbackScreenTest {
 protected:
  // The permissions cover viewing, adding, changing and deleting, so the delete button is there
  // for the test that needs it.
  SupplierFormScreenTest()
      : LoopbackScreenTest({"purchases.view_supplier", "purchases.add_supplier", "purchases.change_supplier", "purchases.delete_supplier"}) {
    PriceFormatter::configure();
    server.get(R"(/api/purchases/suppliers/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    // Handles a create in a fixed order: wait while held, note the body, then fail or answer.
    server.post(R"(/api/purchases/suppliers/)", [this](const httplib::Request& req, httplib::Response& res) {
      while (holdPosts.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Taken after the wait, not before it: a held create would otherwise keep the lock and block
      // the other handlers and the test body.
      std::lock_guard guard(lock);
      // Noted before the failure is decided, so a create answered with 503 counts among the posts
      // too.
      posts.push_back(json::parse(req.body));
      if (failPosts > 0) {
        --failPosts;
        return answer(res, 503, {{"detail", "The server is busy."}});
      }
      // The new supplier gets id 900 and the name that was sent, so a test can tell from the page
      // it lands on that the create went through.
      answer(res, 201, supplierFormTestSupplierJson(900, posts.back().value("name", "")));
    });
    server.get(R"(/api/purchases/suppliers/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      // The id 404 plays the unknown supplier; any other id gets the record of supplier 5.
      if (req.matches[1] == "404") return answer(res, 404, {{"detail", "Not found."}});
      std::lock_guard guard(lock);
      answer(res, 200, supplierFormTestSupplierJson(5, "Acme Mills", serverCity));
    });
    // Deleting fails each time, with a text that the screen must not repeat to the user.
    server.del(R"(/api/purchases/suppliers/(\d+)/permanent-delete/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 503, {{"detail", "The vendor store is offline."}});
    });
    server.patch(R"(/api/purchases/suppliers/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      patches.push_back(json::parse(req.body));
      // The answer is the stored record and does not take over the change; the tests judge an edit
      // by the body noted in patches.
      answer(res, 200, supplierFormTestSupplierJson(5, "Acme Mills", serverCity));
    });
  }
  // A test that stops early may leave a create waiting in its handler. Releasing it first lets
  // that thread finish before the screen is ended.
  ~SupplierFormScreenTest() override {
    holdPosts = false;
    endScreen();
  }

  // The create page is listed ahead of the :id page, whose pattern fits the word "create" as well
  // and would hand it to std::stoll, which throws on text that is no number.
  void open(const std::string& location) {
    std::vector<Route> routes{
        Route{.path = "/purchases/suppliers/create",
              .builder = [](const router::RouteState&) { return ui::view<CreateSupplierScreen>(CreateSupplierProps{}); }},
        Route{.path = "/purchases/suppliers/:id/edit",
              .builder = [](const router::RouteState& s) {
                return ui::view<CreateSupplierScreen>(CreateSupplierProps{.supplierId = std::stoll(s.pathParameters.at("id"))});
              }},
        Route{.path = "/purchases/suppliers/:id",
              .builder = [this](const router::RouteState& s) -> ui::Node {
                // A plain text in place of the real page: seeing "supplier 900" is enough to know
                // where the form went, without loading the detail's own data.
                if (!detailPages) return ui::Text{.text = "supplier " + s.pathParameters.at("id")};
                return ui::view<SupplierDetailScreen>(SupplierDetailProps{.supplierId = std::stoll(s.pathParameters.at("id"))});
              }}};
    startRouter(std::move(routes), location);
  }
  void type(const std::string& key, const std::string& text) { tester.enterText(find::key("supplier-field-" + key), text); }
  // Scrolls the step down until the control is on screen, then taps it.
  void tapShown(const std::string& key) {
    // At most 12 moves of 200 each. A control that is out of reach makes the tap throw, and that
    // is the signal to scroll on.
    for (int tries = 0; tries < 12; ++tries) {
      try {
        tester.tap(find::key(key));
        return;
      } catch (const ui::testing::TesterError&) {
        tester.scroll(find::type<ui::Scroll>().first(), {0, 200});
        tester.pump();
      }
    }
    // Outside the try on purpose: if the control was not reached, this tap throws and the test
    // fails with the tester's own error.
    tester.tap(find::key(key));
  }
  // The same button leads to the next step and, on the last one, saves.
  void next() {
    tester.tap(find::key("supplier-form-primary"));
    tester.pump();
  }
  // Essentials with a portal login, then on to Banking.
  void fillAllSteps(bool login) {
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(waitFor(find::key("supplier-step-card-0"))) << shownTexts();
    // The values carry stray spaces, capitals and brackets so that the sent body shows whether
    // they were normalised.
    type("name", "  Acme Mills ");
    type("contact_person", "Ann Banda");
    type("email", "Ann@Acme.MW ");
    type("phone", "(0999) 123-456");
    type("website", "acme.mw");
    if (login) {
      // The password field is part of the form just while the login is switched on, so the switch
      // is tapped and a frame pumped before anything is typed into it.
      tapShown("supplier-portal-login");
      tester.pump();
      type("account_password", " portal-pass-1 ");
    }
    for (int step = 1; step <= 3; ++step) {
      next();
      // Waits for the new step's card before the next press, which would otherwise fall on the
      // step before. The last card is number 3, where the next press saves.
      ASSERT_TRUE(waitFor(find::key("supplier-step-card-" + std::to_string(step)))) << shownTexts();
    }
  }

  // Guards posts, patches and serverCity. The two atomics are set by the tests without it.
  std::mutex lock;
  // While set, a create waits for its answer: a second press lands while the first save runs.
  std::atomic<bool> holdPosts{false};
  // Creates answered with a server failure (it may have recorded them) before the others are taken.
  std::atomic<int> failPosts{0};
  // The bodies of the creates in order of arrival, including those answered with a failure.
  std::vector<json> posts;
  std::vector<json> patches;
  // The city in the supplier that is read from the server; a test sets it before it opens the
  // form.
  std::string serverCity = "Lilongwe";
  // Off, the supplier's page is the plain text used as a landmark; on, it is the real detail
  // screen.
  bool detailPages = false;
};

TEST_F(SupplierFormScreenTest, FourStepsSendOnePostWithNormalisedFields) {
  open("/purchases/suppliers/create");
  fillAllSteps(true);
  holdPosts = true;
  next();
  // The first save must have reached the server before the second press, or the test would not
  // show two presses overlapping.
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/api/purchases/suppliers/").empty(); }));
  next();  // a second press while the first save runs sends nothing more
  // Lets the waiting create finish; the wait below would run out otherwise.
  holdPosts = false;
  ASSERT_TRUE(waitFor(find::text("supplier 900"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Supplier created. They will verify their email during first login."))) << shownTexts();
  std::lock_guard guard(lock);
  // The body is read only if there is exactly one, since the next line takes the first.
  ASSERT_EQ(posts.size(), 1u);
  const json& body = posts[0];
  EXPECT_EQ(body["name"], "Acme Mills");
  EXPECT_EQ(body["email"], "ann@acme.mw");
  EXPECT_EQ(body["phone"], "0999123456");
  EXPECT_EQ(body["website"], "https://acme.mw");
  EXPECT_EQ(body["country"], "MW");
  // No limit was typed, and an empty limit is sent as zero rather than left out.
  EXPECT_EQ(body["credit_limit"], 0.0);
  EXPECT_EQ(body["create_user_account"], true);
  EXPECT_EQ(body["account_password"], "portal-pass-1");
}

// A create answered with a server failure may have made the supplier: edited content is held back (nothing
// is sent), and the same content pressed again goes under the first key.
TEST_F(SupplierFormScreenTest, ACreateWhoseOutcomeIsUnknownKeepsItsKeyForTheSameContentOnly) {
  tester.setWindowSize({1800, 720});  // the messages stay clear of the form's buttons
  open("/purchases/suppliers/create");
  fillAllSteps(false);
  // Only the next create fails; the one after it is answered normally.
  failPosts = 1;
  next();
  ASSERT_TRUE(waitFor(find::textContaining("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("The server is busy."))) << "the server's own text after a 503";
  // Makes the content differ from what was sent. Under the old key it could be taken for the first
  // create, and under a new one it could make a second supplier, so the form holds it back.
  type("bank_name", "National Bank");
  next();
  ASSERT_TRUE(waitFor(find::textContaining("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  // Filters by method because the list of suppliers is read from the same path.
  auto keysSent = [this] {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo("/api/purchases/suppliers/")) {
      if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  };
  EXPECT_EQ(keysSent().size(), 1u) << "edited content went out after an unknown outcome";
  // Back to the empty value, so the content equals the first attempt again and may be sent.
  type("bank_name", "");
  next();
  ASSERT_TRUE(waitFor(find::text("supplier 900"))) << shownTexts();
  const std::vector<std::string> keys = keysSent();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  // The same key on both lets a server that did record the first attempt recognise the second.
  EXPECT_EQ(keys[1], keys[0]);
}

TEST_F(SupplierFormScreenTest, OfflineAPortalLoginIsRefusedAndNoPasswordIsStored) {
  open("/purchases/suppliers/create");
  fillAllSteps(true);
  // Goes offline after the steps are filled, so it is the save itself that meets the missing
  // connection.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  next();
  ASSERT_TRUE(waitFor(find::textContaining("can only be created online"))) << shownTexts();
  // The form stays on its last step with the input still there.
  EXPECT_TRUE(tester.exists(find::key("supplier-step-card-3")));
  // No file the app wrote (the database, its journal, the logs) holds the password.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    // Reads the file as raw bytes, since a database is not text. The extra brackets around the
    // first iterator keep the line from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The search uses the trimmed password, which is contained in the typed " portal-pass-1 " too,
    // so either form would be found.
    EXPECT_EQ(bytes.find("portal-pass-1"), std::string::npos) << entry.path();
  }
  std::lock_guard guard(lock);
  EXPECT_TRUE(posts.empty());
}

// Offline a new supplier is kept on the device: the form says it waits there, never that it was created.
TEST_F(SupplierFormScreenTest, ASupplierCreatedOfflineIsSaidToWaitOnTheDevice) {
  open("/purchases/suppliers/create");
  // Without a portal login the form may be kept offline; with one, the test above expects a
  // refusal.
  fillAllSteps(false);
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  next();
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Supplier created successfully"))) << shownTexts();
  // The promise on screen is checked against the queue: one row that waits for the suppliers'
  // path, and nothing at the server.
  const auto rows = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], "/api/purchases/suppliers/");
  std::lock_guard guard(lock);
  EXPECT_TRUE(posts.empty());
}

// A delete answered with a server error may have gone through: the form says so in the house's words, never
// the server's text, and stays.
TEST_F(SupplierFormScreenTest, ADeleteAnsweredWithAServerErrorMayHaveBeenRecorded) {
  open("/purchases/suppliers/5/edit");
  ASSERT_TRUE(waitFor(find::key("supplier-form-delete"))) << shownTexts();
  // Waits until the form shows itself as an edit before the delete is pressed.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Update supplier/vendor")); }));
  tester.tap(find::key("supplier-form-delete").first());
  ASSERT_TRUE(waitFor(find::key("confirm-ok"))) << shownTexts();
  tester.tap(find::key("confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("vendor store is offline"))) << shownTexts();
  // The button is still there, so the user was not moved away as if the supplier were gone.
  EXPECT_TRUE(tester.exists(find::key("supplier-form-delete")));
  // One press, one request: a failure with an unknown outcome is not repeated by itself.
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/5/permanent-delete/").size(), 1u);
}

TEST_F(SupplierFormScreenTest, AnEditStartsFromTheServerAndSendsOnlyTheChangedField) {
  {
    // The block gives the lock back before the form opens, because the server needs it to answer
    // the read.
    std::lock_guard guard(lock);
    serverCity = "Zomba";  // changed on the server since the list was read
  }
  open("/purchases/suppliers/5/edit");
  ASSERT_TRUE(waitFor(find::key("supplier-step-card-0"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Update supplier/vendor")); }));
  type("contact_person", "Bea Phiri");
  // Passes through the other steps without touching them; visiting a step must not make its fields
  // count as changed.
  for (int step = 1; step <= 3; ++step) {
    next();
    ASSERT_TRUE(waitFor(find::key("supplier-step-card-" + std::to_string(step)))) << shownTexts();
  }
  next();
  ASSERT_TRUE(waitFor(find::text("supplier 5"))) << shownTexts();
  std::lock_guard guard(lock);
  ASSERT_EQ(patches.size(), 1u);
  // The whole body is compared. The city Zomba is missing from it because the form took it from
  // the server as a start value, so it is no change.
  EXPECT_EQ(patches[0], json({{"contact_person", "Bea Phiri"}}));
}

TEST_F(SupplierFormScreenTest, TheDetailSwitchesItsTabsAndAnUnknownSupplierIsNotFound) {
  // The Products tab asks for this list; an empty one leads to its "No supplier products" text.
  server.get(R"(/api/purchases/supplier-products/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  });
  // Set before the page opens, as the route's builder reads it when it builds the page.
  detailPages = true;
  open("/purchases/suppliers/5");
  ASSERT_TRUE(waitFor(find::key("sup-details-tab"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Contact Information")));
  tester.tap(find::text("Orders"));
  ASSERT_TRUE(waitFor(find::type<SupplierOrdersTab>())) << shownTexts();
  // The tab gets the id from the address and the name from the loaded supplier, so this also shows
  // that the record had arrived.
  EXPECT_EQ(tester.view<SupplierOrdersTab>().props().supplierId, 5);
  EXPECT_EQ(tester.view<SupplierOrdersTab>().props().supplierName, "Acme Mills");
  tester.tap(find::text("Products"));
  ASSERT_TRUE(waitFor(find::text("No supplier products"))) << shownTexts();
  tester.tap(find::text("Details"));
  ASSERT_TRUE(waitFor(find::key("sup-details-tab"))) << shownTexts();

  appRouter->go("/purchases/suppliers/404");
  // Either text will do: the point is that the page settles on a message instead of loading on.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("sup-not-found")) || tester.exists(find::text("Failed to load supplier")); }))
      << shownTexts();
  // The tabs of supplier 5 must not stay behind for a supplier that does not exist.
  EXPECT_FALSE(tester.exists(find::key("sup-detail-tabs")));
}

}  // namespace

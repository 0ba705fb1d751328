// The pharmacy's prescriptions in a real window against the loopback server: the walkthrough that starts by
// itself on the fresh profile, skipped; the list, a line dispensed from the batch expiring first, the
// prescription sold in the cash session opened at the till and then claimed, and the shown prescriptions
// saved as a PDF report with numbered pages; a dispensing and a new insurer while the server is out of reach; a
// batch received by keyboard whose answer is lost.

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

// Plays the server's memory for the tests that use it: the route handlers change it and the
// prescriptions' answer is built from it. Handlers run on the server's threads while the test body
// may read the same fields, so `lock` guards all three. `dispensed` sums the quantities posted;
// `sold` and `claimed` go from false to true and are not set back.
struct PharmacyRun {
  std::mutex lock;
  double dispensed = 0;
  bool sold = false;
  bool claimed = false;
};

// Takes `run.lock` itself, and std::mutex cannot be locked twice by one thread, so a caller must
// have let go of it first. Only prescription 1 follows the run's state; other ids come out as an
// uninsured, unbilled prescription with nothing dispensed.
json pharmacyPrescription(PharmacyRun& run, std::int64_t id, const std::string& patient) {
  std::lock_guard guard(run.lock);
  const bool first = id == 1;
  const double dispensed = first ? run.dispensed : 0;
  json rx{{"id", id},
          {"patient_name", patient},
          {"reference_number", "RX-" + std::to_string(100 + id)},
          {"prescriber_name", "Dr Banda"},
          {"insurer", first ? json(4) : json()},
          {"insurer_name", first ? "MASM" : ""},
          {"member_number", first ? "M-77" : ""},
          {"issued_on", "2026-12-01T10:00:00"},
          {"status", dispensed > 0 ? "partial" : "pending"},
          {"billing_status", first && run.claimed ? "claim_submitted" : first && run.sold ? "billed" : "unbilled"},
          {"total_amount", 60},
          {"insurer_covered_amount", first ? 48 : 0},
          {"patient_payable_amount", first ? 12 : 60},
          {"items", json::array({{{"id", id * 10 + 1}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"brand_name", "Amoxil"},
                                  {"unit", "tab"}, {"quantity_prescribed", 10}, {"quantity_dispensed", dispensed},
                                  {"remaining_quantity", 10 - dispensed}, {"diagnosis_code", "J02"},
                                  {"diagnosis_description", "Sore throat"}, {"line_total", 60}}})},
          {"claims", json::array()}};
  // The order's two fields are left out until the sale is made, rather than sent as null.
  if (first && run.sold) {
    rx["related_order_id"] = 70;
    rx["related_order_number"] = "ORD-70";
  }
  return rx;
}

// Whether the keyboard's focus is on the card keyed `key` itself (its label `label`), not on a button inside it.
bool focusedCard(AppWindow& app, const std::string& key, const std::string& label) {
  // `focusInside` also holds when a button within the card has the focus, so the node's label has
  // to match as well. The pointer is tested before `debugLabel()` is called, since nothing may be
  // focused.
  const ui::FocusNode* node = app.engine().focus().primaryFocus();
  return focusInside(app, key) && node && node->debugLabel() == label;
}

// The pharmacy's page at `route` in the wide window, past the walkthrough that starts by itself on the fresh
// profile.
void openPharmacyPage(AppWindow& app, const std::string& route) {
  // ASSERT leaves this helper, not the test that called it. A caller that must stop on such a
  // failure wraps the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go(route);
  // An `if` and not an assertion: should the walkthrough not appear within 10 seconds, the page
  // asked for is simply kept. A profile that has already seen it pays that wait in full.
  if (app.spinUntil([&] { return app.shows(find::key("coach-skip")); }, 10s)) {
    app.click(find::key("coach-skip"));
    app.waitUntil([&] { return !app.shows(find::key("coach-card")); }, "the walkthrough to go");
    // The walkthrough moves the app to the pharmacy's dashboard and leaves it there when skipped,
    // so the route has to be asked for a second time.
    appRouterOf(app).go(route);
  }
}

// The prescriptions' list answer: one prescription of Grace Phiri with one line of 30 `unit` of `medicine`
// (drug `drug`), `dispensed` of it given.
json onePrescription(std::int64_t drug, const std::string& medicine, const std::string& unit, double dispensed) {
  // The prescription's id 1 and its line's id 11 are fixed, so the tests find it under
  // `dispense-11` whatever the medicine. With `dispensed` 2.5 the answer says "partial" with 27.5
  // remaining; with 0 it says "pending" with 30 remaining.
  const json rx{{"id", 1}, {"patient_name", "Grace Phiri"}, {"reference_number", "RX-101"}, {"issued_on", "2026-12-01T10:00:00"},
                {"status", dispensed > 0 ? "partial" : "pending"}, {"billing_status", "unbilled"},
                {"items", json::array({{{"id", 11}, {"drug", drug}, {"drug_name", medicine}, {"unit", unit},
                                        {"quantity_prescribed", 30}, {"quantity_dispensed", dispensed},
                                        {"remaining_quantity", 30 - dispensed}}})}};
  return {{"count", 1}, {"results", json::array({rx})}};
}

// An active batch of drug `drug` as the batches' list answers it.
json activeBatch(std::int64_t id, std::int64_t drug, const std::string& medicine, const std::string& number, const std::string& expiry,
                 double left, const std::string& unit) {
  // `left` fills both the quantity on hand and the available one, so nothing counts as reserved.
  // `days_to_expiry` is 90 whatever `expiry` says: two batches built here differ in age by
  // `expiry_date` alone.
  return json{{"id", id}, {"drug", drug}, {"drug_name", medicine}, {"batch_number", number}, {"expiry_date", expiry}, {"days_to_expiry", 90},
              {"quantity_on_hand", left}, {"available_quantity", left}, {"unit", unit}, {"status", "active"}, {"is_expired", false}};
}

// The receipt form opened from the batches' page and filled: the batch number, the calendar's first offered
// day as the expiry, and the quantity as typed.
void fillReceipt(AppWindow& app, const std::string& number, const std::string& quantity) {
  // Leaves the form open and unsaved. The caller presses `form-sheet-save` when it is ready, which
  // lets it hold the answers, lose them or take the server away between the filling and the save.
  app.click(find::key("batch-receive"));
  app.waitUntil([&] { return app.shows(find::key("batch-number")); }, "the receipt form");
  typeInto(app, "batch-number", number);
  app.click(find::key("batch-expiry"));
  app.waitUntil([&] { return app.shows("Expiry Date"); }, "the expiry calendar");
  // Enter takes the day the calendar opens on, without moving first. `isoDay` counts backwards, so
  // a more negative number is a later day: -365 is the day offered here, and the test that presses
  // the right arrow once before Enter expects -366.
  app.press(GDK_KEY_Return);
  app.waitUntil([&] { return app.shows(isoDay(-365)); }, "the calendar's day to show as the expiry");
  typeInto(app, "batch-quantity", quantity);
}

// The rights of a pharmacist who receives batches.
std::vector<std::string> batchReceiverRights() {
  // A copy of the shared list is extended, so the rights other tests start from stay as they are.
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_drugbatch", "add_drugbatch", "view_drugprofile", "view_prescription"});
  return rights;
}

// The batches' page, its list shown.
void openBatches(AppWindow& app, AccountServer& server) {
  // Waits for a batch of the list and for the receive button, then lets the requests come to rest,
  // so that what a test counts afterwards comes from its own steps. The batch looked for is
  // B-EARLY, which `serveBatchReceipts` puts on the server: call that one first.
  openPharmacyPage(app, "/verticals/pharmacy/batches");
  app.waitUntil([&] { return app.shows(find::textContaining("B-EARLY")) && app.shows(find::key("batch-receive")); }, "the batches");
  app.settle(server);
}

// The batches of Amoxicillin (drug 5) on the server: B-EARLY, and B-NEW (batch 30) once a receipt was taken
// under a key; a receipt is answered with the batch it made. The keys the server took.
std::shared_ptr<KeyedRecords> serveBatchReceipts(AccountServer& server) {
  // Reading the list and posting a receipt share this path and are told apart by the method. Both
  // handlers hold the same `records`, which is also returned, so a test can count what was taken
  // and can record a receipt whose answer it throws away.
  const std::string creates = "/api/verticals/pharmacy/drug-batches/";
  server.answer("/api/verticals/pharmacy/drug-profiles/",
                json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}}}));
  auto records = std::make_shared<KeyedRecords>();
  server.route("GET", creates, [records](const httplib::Request&) {
    // Builds a batch as the list answers it; the two differ in id, number and quantity, while the
    // medicine and the expiry are the same.
    auto batch = [](int id, const std::string& number, double onHand) {
      return json{{"id", id}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"batch_number", number}, {"expiry_date", "2027-03-01"},
                  {"quantity_on_hand", onHand}, {"unit", "tab"}, {"status", "active"}};
    };
    json batches = json::array({batch(21, "B-EARLY", 40)});
    // B-NEW joins the list from the moment a receipt is recorded, whether or not its answer
    // reached the app. After a lost answer the server's list therefore holds a batch that the app
    // still counts as waiting.
    if (records->count() > 0) batches.push_back(batch(30, "B-NEW", 50));
    return std::pair<int, json>{200, batches};
  });
  // The answer is the request's own body with id 30 added, the same id the list gives B-NEW, so
  // the answer and the list speak of one record. The lenient parse yields a discarded value
  // instead of throwing on a bad body, and then no id is added.
  server.route("POST", creates, [records](const httplib::Request& req) {
    records->take(req);
    json made = json::parse(req.body, nullptr, false);
    if (made.is_object()) made["id"] = 30;
    return std::pair<int, json>{201, made};
  });
  return records;
}

// The steps build on one another in this order: the till's session gives the sale its
// `session_id`, the sale turns the billing status to "billed", and that is the state in which the
// claim is awaited. The report at the end holds what the filter before it left on the page.
TEST_F(AppWindowTest, APrescriptionIsDispensedSoldClaimedAndExportedInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription", "view_possession", "open_session"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Shared because each handler keeps its own copy of the pointer and stays registered on a
    // server that outlives this lambda's local variables.
    auto run = std::make_shared<PharmacyRun>();
    // Built anew for each request, so a list read after a dispensing, a sale or a claim shows it.
    // Patients 2 to 14 have no insurer, which gives the unpaid-claims filter thirteen
    // prescriptions to drop.
    server.route("GET", "/api/verticals/pharmacy/prescriptions/", [run](const httplib::Request&) {
      json list = json::array({pharmacyPrescription(*run, 1, "Grace Phiri")});
      for (int i = 2; i <= 14; ++i) list.push_back(pharmacyPrescription(*run, i, "Patient " + std::to_string(i)));
      return std::pair<int, json>{200, {{"count", list.size()}, {"results", list}}};
    });
    // B-LATE stands first in the answer, so the sheet can offer B-EARLY only by comparing expiry
    // dates and not by taking the first batch. Both have enough available for the 10 prescribed:
    // 40 and 30.
    server.answer("/api/verticals/pharmacy/drug-batches/",
                  json::array({{{"id", 20}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"batch_number", "B-LATE"},
                                {"expiry_date", "2027-09-01"}, {"quantity_on_hand", 40}, {"available_quantity", 40},
                                {"unit", "tab"}, {"status", "active"}, {"is_expired", false}},
                               {{"id", 21}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"batch_number", "B-EARLY"},
                                {"expiry_date", "2027-03-01"}, {"quantity_on_hand", 40}, {"available_quantity", 30},
                                {"unit", "tab"}, {"status", "active"}, {"is_expired", false}}}));
    server.answer("/api/verticals/pharmacy/drug-profiles/",
                  json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}}}));
    server.answer("/api/verticals/pharmacy/insurers/", json::array({{{"id", 4}, {"name", "MASM"}, {"scheme_name", "Gold"}}}));
    // Adds the posted quantity to the total, so a second request would show as 20 and not pass
    // unnoticed. A body that is not an object adds 0.
    server.route("POST", "/api/verticals/pharmacy/prescriptions/1/dispense/", [run](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(run->lock);
      run->dispensed += body.is_object() ? body.value("quantity_dispensed", 0.0) : 0.0;
      return std::pair<int, json>{200, {{"detail", "ok"}}};
    });
    // The inner braces let go of the lock before the answer is built, because
    // `pharmacyPrescription` locks the same mutex. With one guard over the whole handler, this
    // thread would lock it twice.
    server.route("POST", "/api/verticals/pharmacy/prescriptions/1/create_sales_order/", [run](const httplib::Request&) {
      {
        std::lock_guard guard(run->lock);
        run->sold = true;
      }
      return std::pair<int, json>{200, {{"prescription", pharmacyPrescription(*run, 1, "Grace Phiri")}, {"order_number", "ORD-70"}}};
    });
    // Sets `claimed`, which the next reading of the list turns into "claim_submitted". The claim
    // itself is not added to the prescription's `claims`, which stays empty.
    server.route("POST", "/api/verticals/pharmacy/prescriptions/1/submit_claim/", [run](const httplib::Request&) {
      {
        std::lock_guard guard(run->lock);
        run->claimed = true;
      }
      return std::pair<int, json>{201, {{"id", 3}, {"prescription", 1}, {"claim_number", "CLM-3"}, {"status", "submitted"}}};
    });

    // The cashier's session, opened at the till.
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    // Confirming the gate opens the cash session. The sale made further down must carry its id,
    // 40, so the till comes before the pharmacy.
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the till never opened";

    ui::AppRouter* router = &appRouterOf(app);
    router->go("/verticals/pharmacy/prescriptions");
    // A fresh profile: the walkthrough starts by itself, from the dashboard; skipped, it leaves the user there.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Start from the pharmacy dashboard"); }, 10s))
        << "the walkthrough did not start by itself";
    // One step of eighteen is 5.6 percent, shown rounded as 6.
    EXPECT_TRUE(app.shows("Step 1 of 18 • 6%"));
    // The prescriptions were asked for, yet the walkthrough has taken the app to the dashboard.
    // That is why the route is asked for again once it is skipped.
    EXPECT_EQ(router->location(), "/verticals/pharmacy/dashboard");
    app.screenshot("walkthrough_first_step");
    app.click(find::key("coach-skip"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("coach-card")); }, 5s)) << "the walkthrough stayed";
    router->go("/verticals/pharmacy/prescriptions");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Grace Phiri"); }, 10s)) << "the prescriptions never showed";
    // The line is put together from three fields: the reference 100 + 1, the prescriber, and
    // `issued_on` cut down to its date.
    EXPECT_TRUE(app.shows("RX-101 - Dr Banda - Given 2026-12-01"));
    app.screenshot("prescriptions_1280");
    darkAndCompact(app, "prescriptions");

    // Dispensed from the batch expiring first, its quantity as the sheet offers it.
    app.click(find::key("dispense-11"));
    // Waits for the batch as well as for the title, since submitting before a batch is chosen
    // would send another body than the one compared below.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Dispense Medicine") && app.shows("B-EARLY"); }, 5s)) << "no dispense sheet";
    app.screenshot("dispense_sheet");
    app.click(find::key("dispense-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Medicine dispensed."); }, 10s)) << "the dispense was not reported";
    const auto dispensed = server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/");
    ASSERT_EQ(dispensed.size(), 1u);
    // The whole body is compared, so a field too many fails as well as a wrong one. The quantity
    // is what remains, 10 prescribed less 0 given, and the batch is 21, B-EARLY, though it stands
    // second in the server's answer.
    EXPECT_EQ(json::parse(dispensed[0].body),
              (json{{"drug", 5}, {"quantity_dispensed", 10.0}, {"prescription_item", 11}, {"batch", 21}, {"unit", "tab"}}));

    // Sold in the open session, then claimed.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("create-sale-1")); }, 10s)) << "no sale offered";
    app.click(find::key("create-sale-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sale created: ORD-70"); }, 10s)) << "the sale was not reported";
    const auto sold = server.requestsTo("/api/verticals/pharmacy/prescriptions/1/create_sales_order/");
    ASSERT_EQ(sold.size(), 1u);
    // 40 is the session opened at the till at the start of this test; the pharmacy page was not
    // told of it by any step here.
    EXPECT_EQ(json::parse(sold[0].body)["session_id"], 40);
    // The claim can be offered now because the list gives "billed" once `sold` is set; an unsold
    // prescription reads "unbilled".
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("submit-claim-1")); }, 10s)) << "no claim offered";
    app.click(find::key("submit-claim-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Claim CLM-3 submitted."); }, 10s)) << "the claim was not reported";
    EXPECT_EQ(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/submit_claim/").size(), 1u);
    app.screenshot("claimed");

    // The filters dialog and its badge.
    app.click(find::key("prescriptions-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Filter prescriptions"); }, 5s)) << "no filter dialog";
    app.click(find::key("prescription-filter-unpaid"));
    // The dialog is still open at this point: the filter takes effect when it is chosen, and the
    // done button only closes the dialog.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Unpaid claims"); }, 5s)) << "the chip did not show at once";
    app.screenshot("filters_dialog");
    app.click(find::key("prescription-filter-done"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Filter prescriptions"); }, 5s));
    // Patient 2 stands for the thirteen uninsured prescriptions. Grace Phiri's is insured and
    // claimed, and the report below confirms that she is still shown.
    EXPECT_FALSE(app.shows("Patient 2")) << "an uninsured prescription passed the unpaid-claims filter";
    app.screenshot("filtered");

    // The shown prescriptions as a PDF.
    const fs::path folder = testDir() / "e2e_pharmacy_exports";
    // Emptied first, so that the file read back below is one this run saved and not one left by an
    // earlier run.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      // Has to exist before the PDF entry is chosen, since it answers the save dialog with this
      // folder. It lives until the end of the block, which covers the saving and the reading of
      // the file's name.
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("prescriptions-export"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("PDF"); }, 5s)) << "no export menu";
      // The last match is taken, as more than one text on the page may read "PDF".
      app.click(find::text("PDF").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Report saved. Open it from the folder you selected."); }, 20s))
          << "the report was never saved";
      // An ASSERT because the next line dereferences `begin()`, which an empty result does not
      // allow.
      ASSERT_EQ(acceptor.saved().size(), 1u);
      const std::string name = *acceptor.saved().begin();
      EXPECT_TRUE(name.starts_with("prescription-claims-") && name.ends_with(".pdf")) << name;
      std::ifstream file(folder / name, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      int pages = 0;
      // The number of pages comes from the file itself, and the footer is then held against it. A
      // report that grows to two pages must say "Page 1 of 2", and the test needs no change.
      const std::string text = testsupport::pdfText(bytes, &pages, " ");
      EXPECT_NE(text.find("Page 1 of " + std::to_string(pages)), std::string::npos);
      EXPECT_NE(text.find("Grace Phiri"), std::string::npos);
      // The export follows the filter: the patients hidden on the page must not be in the report
      // either.
      EXPECT_EQ(text.find("Patient 2"), std::string::npos) << "the export holds more than was shown";
    }
    app.screenshot("exported");
  });
}

// The batch receipt as a pharmacist at a keyboard uses it: the expiry date opened with the mouse and left with
// Escape (the form keeps its entries), the form left with Escape (nothing sent); then the whole receipt by
// keyboard, the expiry chosen in the calendar with the arrow keys, and its answer lost: it waits on the device
// and reaches the server once, under its first key.
TEST_F(AppWindowTest, ABatchReceivedByKeyboardWhoseAnswerIsLostReachesTheServerOnce) {
  run(testsupport::storedBusinessSession(batchReceiverRights()), [](AppWindow& app, AccountServer& server) {
    const std::string creates = "/api/verticals/pharmacy/drug-batches/";
    // The same records serve the ordinary receipt and the one whose answer is lost, so `count()`
    // tells what the server holds in both cases.
    const auto records = serveBatchReceipts(server);
    ASSERT_NO_FATAL_FAILURE(openBatches(app, server));
    darkAndCompact(app, "batches");

    // The medicine received into, opened from its card by keyboard: Tab reaches it, Enter shows its details.
    appRouterOf(app).go("/verticals/pharmacy/drug-profiles");
    app.waitUntil([&] { return app.shows(find::key("medicine-card-5")); }, "the medicines");
    // The card itself, not its edit button.
    auto onTheCard = [&] { return focusedCard(app, "medicine-card-5", "Amoxicillin"); };
    // Focus is tested before each Tab, so none is pressed once the card has it. The limit of 40
    // turns an unreachable card into the failure below instead of an endless loop.
    for (int i = 0; i < 40 && !onTheCard(); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onTheCard()) << "Tab never reaches the medicine's card";
    app.press(GDK_KEY_Return);
    // The medicine served here has no field for being marketed, so either wording counts as the
    // details being open; closing them must take both away.
    app.waitUntil([&] { return app.shows("Marketed") || app.shows("Not marketed"); }, "Enter to open the medicine's details");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Marketed") && !app.shows("Not marketed"); }, "Escape to close the medicine's details");
    appRouterOf(app).go("/verticals/pharmacy/batches");
    app.waitUntil([&] { return app.shows(find::key("batch-receive")); }, "the batches again");

    app.click(find::key("batch-receive"));
    app.waitUntil([&] { return app.shows(find::key("batch-number")); }, "the receipt form");
    // Typed now to have something to lose: after Escape closes the calendar, the field must still
    // read this number.
    typeInto(app, "batch-number", "B-NEW");
    app.click(find::key("batch-expiry"));
    app.waitUntil([&] { return app.shows("Expiry Date"); }, "the expiry calendar");
    app.screenshot("expiry_calendar_by_mouse");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Expiry Date"); }, "Escape to close the calendar");
    // Escape has to close one layer only. Settling first gives the form time to close wrongly as
    // well, which a check made at once could miss.
    app.settle();
    EXPECT_TRUE(app.shows(find::key("batch-number"))) << "Escape in the calendar closed the receipt form";
    EXPECT_EQ(keyedFieldText(app, "batch-number"), "B-NEW") << "the form lost its batch number";
    // The placeholder shows only while no day is chosen, so it proves that leaving the calendar
    // did not take the day it stood on.
    EXPECT_TRUE(app.shows("Select expiry date")) << "Escape in the calendar chose a day";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("batch-number")); }, "Escape to close the receipt form");
    // The requests are allowed to come to rest before the log is read: an empty log means little
    // while a request could still be under way.
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", creates).empty()) << "Escape sent the batch";

    // The keyboard alone from the batch number on: Tab to the expiry, Enter opens the calendar, a day later
    // than it offers with the right arrow, Enter picks it; Tab on to the quantity and the form's save.
    server.loseAnswers("POST", creates, [records](const httplib::Request& req) { records->take(req); });
    app.click(find::key("batch-receive"));
    app.waitUntil([&] { return app.shows(find::key("batch-number")); }, "the receipt form again");
    typeInto(app, "batch-number", "B-NEW");
    app.press(GDK_KEY_Tab);
    app.settle();
    app.screenshot("expiry_focused");
    // The focus is asserted before Enter is pressed, because Enter goes to whatever holds it and
    // could set off another control.
    ASSERT_TRUE(focusInside(app, "batch-expiry")) << "Tab from the batch number does not reach the expiry date";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Expiry Date"); }, "Enter to open the expiry calendar");
    app.screenshot("expiry_calendar_by_keyboard");
    // The right arrow moves one day on from the day offered and Enter takes it. This separates a
    // calendar that follows the keys from one that returns its first day regardless.
    app.press(GDK_KEY_Right);
    app.press(GDK_KEY_Return);
    // Kept in a variable because the same day is compared twice: as shown in the form, and as sent
    // in the body.
    const std::string expiry = isoDay(-366);
    app.waitUntil([&] { return app.shows(expiry); }, "the calendar's day to show as the expiry");
    for (int i = 0; i < 5 && !focusInside(app, "batch-quantity"); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "batch-quantity")) << "Tab after the expiry does not reach the quantity";
    // The text goes to the field in focus and not to a named one, hence the assertion on the
    // quantity just before.
    app.type("50");
    for (int i = 0; i < 10 && !focusInside(app, "form-sheet-save"); ++i) app.press(GDK_KEY_Tab);
    app.screenshot("receipt_by_keyboard");
    ASSERT_TRUE(focusInside(app, "form-sheet-save")) << "Tab never reaches the form's save";
    app.press(GDK_KEY_Return);
    // The form closes although no answer came, because the batch is now kept on the device. The
    // close alone does not say that the server has it; the count below does.
    app.waitUntil([&] { return !app.shows(find::key("batch-number")); }, "the form to close over the kept batch");
    app.screenshot("receipt_answer_lost");
    // The server recorded the batch before its answer was thrown away. This is the case in which
    // sending it again could make a second one.
    ASSERT_EQ(records->count(), 1u) << "the server never took the batch";
    // Answers must flow again before the sync, or the second sending would lose its answer like
    // the first.
    server.keepAnswers("POST", creates);
    // Two requests are awaited: the one whose answer was lost and its repeat. The first is already
    // in the log, so waiting for one would prove nothing.
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", creates).size() >= 2; });
    // Both conditions are needed. The key `batch-30` says that the server's record has arrived,
    // and the single B-NEW says that the copy kept on the device has gone instead of standing
    // beside it.
    app.waitUntil([&] { return app.all(find::textContaining("B-NEW")).size() == 1 && app.shows(find::key("batch-30")); },
                  "the list to show the server's batch once");
    app.settle(server);
    app.screenshot("receipt_synced");
    const auto sent = server.requestsTo("POST", creates);
    ASSERT_GE(sent.size(), 2u) << "the batch whose answer was lost was not sent again";
    // More than two sendings are allowed, provided each carries the first one's key. That key lets
    // the server recognise a repeat, so a new one would turn the same delivery into a second
    // batch.
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the batch went again under a new key";
    }
    // Several requests, one record: the repeat was recognised by its key.
    EXPECT_EQ(records->count(), 1u);
    const json body = json::parse(sent.front().body, nullptr, false);
    EXPECT_EQ(body.value("batch_number", std::string()), "B-NEW") << body.dump();
    EXPECT_EQ(body.value("expiry_date", std::string()), expiry) << body.dump();
    EXPECT_EQ(body.value("quantity_received", 0.0), 50.0) << body.dump();
    EXPECT_EQ(body.value("drug", 0), 5) << body.dump();
  });
}

}  // namespace
// A line dispensed while the server is out of reach: the card counts the dispensing that waits to sync
// against what remains and offers no second one of the whole line; once the server is back it goes once,
// and the card reads the server's figures.
TEST_F(AppWindowTest, ADispensingWhileTheServerIsOutOfReachWaitsOnTheCardAndGoesOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto run = std::make_shared<PharmacyRun>();
    // Follows the run's state, so the card can read 10 of 10 only after the server has really
    // taken the dispensing.
    server.route("GET", "/api/verticals/pharmacy/prescriptions/", [run](const httplib::Request&) {
      const json list = json::array({pharmacyPrescription(*run, 1, "Grace Phiri")});
      return std::pair<int, json>{200, {{"count", list.size()}, {"results", list}}};
    });
    server.answer("/api/verticals/pharmacy/drug-batches/",
                  json::array({{{"id", 21}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"batch_number", "B-EARLY"},
                                {"expiry_date", "2027-03-01"}, {"quantity_on_hand", 40}, {"available_quantity", 30},
                                {"unit", "tab"}, {"status", "active"}, {"is_expired", false}}}));
    server.answer("/api/verticals/pharmacy/drug-profiles/",
                  json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}}}));
    server.route("POST", "/api/verticals/pharmacy/prescriptions/1/dispense/", [run](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(run->lock);
      run->dispensed += body.is_object() ? body.value("quantity_dispensed", 0.0) : 0.0;
      return std::pair<int, json>{200, {{"detail", "ok"}}};
    });
    openPharmacyPage(app, "/verticals/pharmacy/prescriptions");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Grace Phiri"); }, 10s)) << "the prescriptions never showed";

    // The server goes away only after the page has been read. From here the sheet has to work from
    // what the app already holds, and the batch must still be offered in it.
    server.setReachable(false);
    app.click(find::key("dispense-11"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Dispense Medicine") && app.shows("B-EARLY"); }, 10s)) << "no dispense sheet";
    app.screenshot("dispense_sheet_out_of_reach");
    app.click(find::key("dispense-submit"));
    app.waitUntil([&] { return app.shows(find::key("dispense-waiting-11")); }, "the card to show the dispensing waiting to sync");
    // Settled without the server, which is out of reach: the dispensing is meant to go on waiting
    // while the card is checked.
    app.settle();
    app.screenshot("dispensed_out_of_reach");
    // The waiting 10 count against the 10 that remain, which leaves 0 to give. Counting the
    // server's figure alone would offer the line again and could give it out twice.
    EXPECT_FALSE(app.shows(find::key("dispense-11"))) << "the whole line waits to sync, yet a second dispensing is offered";
    {
      // Locked for this one reading, in a block of its own. The handler that builds the
      // prescriptions' answer needs the same lock, so holding it through the waits below would
      // stop the page from being read.
      std::lock_guard guard(run->lock);
      EXPECT_EQ(run->dispensed, 0);
    }

    server.setReachable(true);
    app.waitUntil(
        [&] {
          // The lock is taken afresh at each look and let go at once, so the dispense handler can
          // get in between two looks. Nobody asks for a sync here; the 60 seconds leave the app
          // time to notice the server by itself.
          std::lock_guard guard(run->lock);
          return run->dispensed > 0;
        },
        "the dispensing to reach the server", 60s);
    // Both halves matter: the figures come from the server's answer, and the waiting mark must go,
    // or the same 10 would count twice on the card.
    app.waitUntil([&] { return app.shows("10.0 / 10.0 tab dispensed") && !app.shows(find::key("dispense-waiting-11")); },
                  "the card to read the server's figures");
    app.settle(server);
    app.screenshot("dispensed_synced");
    // One request and not two, unlike the tests with lost answers: the first attempt did not get
    // through to the server, so its log holds just the sending that did.
    EXPECT_EQ(server.requestsTo("/api/verticals/pharmacy/prescriptions/1/dispense/").size(), 1u);
    // Taken at the very end, when nothing below waits for a handler that would need it.
    std::lock_guard guard(run->lock);
    EXPECT_EQ(run->dispensed, 10);
  });
}

// A new insurer from the keyboard: its form left with Escape sends nothing; filled again and added while the
// server is out of reach, it is kept and reaches the server once, under one key, when the server is back.
TEST_F(AppWindowTest, AnInsurerAddedOutOfReachFromTheKeyboardReachesTheServerOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  // The claims right is there for the keyboard walk over the claims page in the middle of this
  // test; the insurer's own steps need the view and add rights.
  rights.insert(rights.end(), {"view_insurer", "add_insurer", "view_prescription", "view_insuranceclaim"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // This list stays as it is: an insurer that is added does not join it. The test therefore
    // tells from the request log, and not from the page, that the new one arrived.
    server.answer("/api/verticals/pharmacy/insurers/",
                  json::array({{{"id", 4}, {"name", "MASM"}, {"code", "MASM"}, {"payer_type", "insurer"}, {"is_active", true},
                                {"default_coverage_percent", 80}}}));
    server.route("POST", "/api/verticals/pharmacy/insurers/", [](const httplib::Request& req) {
      json made = json::parse(req.body, nullptr, false);
      if (made.is_object()) made["id"] = 9;
      return std::pair<int, json>{201, made};
    });
    openPharmacyPage(app, "/verticals/pharmacy/insurers");
    // The insurer's name and the add button are both awaited, so the list has been read before Tab
    // is used to look for its card.
    app.waitUntil([&] { return app.shows("MASM") && app.shows(find::key("add-insurer")); }, "the insurers");
    app.settle(server);
    darkAndCompact(app, "insurers");
    // Tab reaches the insurer's card, and Enter opens its details.
    for (int i = 0; i < 40 && !focusInside(app, "insurer-card-4"); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "insurer-card-4")) << "Tab never reaches the insurer";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return appRouterOf(app).location() == "/verticals/pharmacy/insurers/4"; }, "Enter to open the insurer");
    // A claim on the insurer, opened from its card by keyboard: Tab reaches the card itself, Enter shows it.
    server.answer("/api/verticals/pharmacy/insurance-claims/",
                  json::array({{{"id", 61}, {"claim_number", "CLM-61"}, {"insurer_name", "MASM"}, {"patient_name", "Grace Phiri"},
                                {"status", "submitted"}, {"amount_claimed", 48}}}));
    appRouterOf(app).go("/verticals/pharmacy/claims");
    app.waitUntil([&] { return app.shows("CLM-61"); }, "the claims");
    // Compares the card's own label, as a claim's card may hold buttons that would satisfy a check
    // for focus anywhere inside it.
    auto onTheClaim = [&] { return focusedCard(app, "claim-61", "CLM-61"); };
    for (int i = 0; i < 40 && !onTheClaim(); ++i) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onTheClaim()) << "Tab never reaches the claim's card";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("claim-details")); }, "Enter to open the claim");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("claim-details")); }, "Escape to close the claim");
    appRouterOf(app).go("/verticals/pharmacy/insurers");
    app.waitUntil([&] { return app.shows(find::key("add-insurer")); }, "the insurers again");

    app.click(find::key("add-insurer"));
    app.waitUntil([&] { return app.shows(find::key("insurer-name")); }, "the insurer form");
    typeInto(app, "insurer-name", "Old Mutual");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("insurer-name")); }, "Escape to close the insurer form");
    // Gives a request that Escape might have caused the time to reach the log before the log is
    // expected to be empty.
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/verticals/pharmacy/insurers/").empty()) << "Escape sent the insurer";

    server.setReachable(false);
    app.click(find::key("add-insurer"));
    app.waitUntil([&] { return app.shows(find::key("insurer-name")); }, "the insurer form again");
    typeInto(app, "insurer-name", "Liberty Health");
    // The keyboard alone from here: Tab to the code, typed, and on to the form's save.
    app.press(GDK_KEY_Tab);
    // The code is typed into whatever has the focus, so the test waits until Tab has really
    // arrived there.
    app.waitUntil([&] { return focusInside(app, "insurer-code"); }, "Tab to reach the code");
    app.type("LIB");
    for (int i = 0; i < 20 && !focusInside(app, "form-sheet-save"); ++i) {
      app.press(GDK_KEY_Tab);
      app.dispatched();
    }
    app.screenshot("insurer_form_out_of_reach");
    ASSERT_TRUE(focusInside(app, "form-sheet-save")) << "Tab never reaches the form's save";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("insurer-name")); }, "the form to close over the kept insurer");
    // The message has to say where the insurer is. It is on the device, and the "Insurer added."
    // checked next would claim more than the app knows.
    app.waitUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); },
                  "the insurer to say it is kept on the device");
    EXPECT_FALSE(app.shows("Insurer added.")) << "an insurer kept on the device is said to be added";
    app.settle();
    app.screenshot("insurer_added_out_of_reach");
    // Still empty while the server is away, which makes the first entry in the log, awaited below,
    // the sending made after its return.
    EXPECT_TRUE(server.requestsTo("POST", "/api/verticals/pharmacy/insurers/").empty());

    server.setReachable(true);
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/verticals/pharmacy/insurers/").empty(); },
                  "the insurer to reach the server", 60s);
    app.settle(server);
    app.screenshot("insurer_synced");
    const auto sent = server.requestsTo("POST", "/api/verticals/pharmacy/insurers/");
    // Exactly one is expected, since the save made out of reach left nothing in the server's log.
    // The size is asserted because the next line reads element 0.
    ASSERT_EQ(sent.size(), 1u) << "the insurer was sent more than once";
    const json body = json::parse(sent[0].body, nullptr, false);
    EXPECT_EQ(body.value("name", std::string()), "Liberty Health") << body.dump();
    EXPECT_EQ(body.value("code", std::string()), "LIB") << body.dump();
    // With a single request there is no second key to compare, so it is enough that the write
    // carries one.
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  });
}


// The first visit's tour, ended by Escape as "Skip" ends it; then an employer typed into the form and saved
// by Enter in its last one-line field. The server takes it but answers without the record made: the sheet
// says it may have been recorded (no failure), and the list read again shows the one employer it holds.
TEST_F(AppWindowTest, AnEmployerSavedByEnterWhoseAnswerHoldsNoRecordMayHaveBeenRecordedAfterTheTourEndsByEscape) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_employer", "add_employer", "view_prescription"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto made = std::make_shared<KeyedRecords>();
    // Empty until the POST handler has recorded something. The employer seen at the end can
    // therefore come only from a list read after the save.
    server.route("GET", "/api/verticals/pharmacy/employers/", [made](const httplib::Request&) {
      json list = json::array();
      if (made->count() > 0) list.push_back({{"id", 12}, {"name", "Press Corporation"}, {"email", "hr@press.mw"}, {"is_active", true}});
      return std::pair<int, json>{200, list};
    });
    // The employer is recorded, but the answer holds a message and neither an id nor a name. The
    // app cannot tell from it what was made, though the status is 201.
    server.route("POST", "/api/verticals/pharmacy/employers/", [made](const httplib::Request& req) {
      made->take(req);
      return std::pair<int, json>{201, {{"detail", "Created."}}};
    });
    // The opening is written out here because `openPharmacyPage` would skip the tour with its
    // button, and this test needs it still running to end it with Escape.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/pharmacy/employers");
    app.waitUntil([&] { return app.shows(find::key("coach-card")); }, "the tour to start on the first visit", 10s);
    app.settle();
    app.screenshot("employers_tour");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("coach-card")); }, "Escape to skip the tour");
    appRouterOf(app).go("/verticals/pharmacy/employers");
    // The list is empty at this stage, so its empty wording is the sign that it has been read.
    app.waitUntil([&] { return app.shows("No employers configured.") && app.shows(find::key("employer-add")); }, "the employers");
    app.settle(server);
    // This is the second visit to the page. Settling before the check gives a tour that wrongly
    // starts again the time to appear.
    EXPECT_FALSE(app.shows(find::key("coach-card"))) << "the skipped tour came back";

    app.click(find::key("employer-add"));
    app.waitUntil([&] { return app.shows(find::key("employer-name")); }, "the employer form");
    typeInto(app, "employer-name", "Press Corporation");
    typeInto(app, "employer-email", "hr@press.mw");
    // The e-mail has the focus after being typed into, so Enter is pressed in that field and not
    // on the save button.
    app.press(GDK_KEY_Return);
    // Waits on the server's side, since the app's own verdict on the answer is what the following
    // lines examine.
    app.waitUntil([&] { return made->count() > 0; }, "Enter in the e-mail to save the employer");
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded - check the list before trying again")); },
                  "the answer without the record to say the employer may have been recorded");
    app.settle(server);
    app.screenshot("employer_answer_without_record");
    // Two wrong readings are ruled out here: a failure would invite a second try that makes a
    // second employer, and a plain success would claim a record that the answer did not show.
    EXPECT_FALSE(app.shows(find::textContaining("Failed"))) << "a write the server may have taken is said to have failed";
    EXPECT_FALSE(app.shows("Employer added.")) << "an answer without the record is taken as the record";
    // The sheet has stayed open after the unclear answer, so it has to be closed before the list
    // underneath is looked at.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("employer-name")); }, "Escape to close the form");
    app.waitUntil([&] { return app.shows("Press Corporation"); }, "the list read again to show the employer the server holds");
    darkAndCompact(app, "employer_read_again");
    const auto sent = server.requestsTo("POST", "/api/verticals/pharmacy/employers/");
    // The app must not have sent the write again by itself: the answer did arrive, even if it
    // could not be used.
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body, nullptr, false);
    EXPECT_EQ(body.value("name", std::string()), "Press Corporation") << body.dump();
    EXPECT_EQ(body.value("email", std::string()), "hr@press.mw") << body.dump();
    EXPECT_EQ(made->count(), 1u);
  });
}


// The insurer's part of two sold prescriptions claimed: the first refused in the server's words, then
// answered in a form that cannot be read (it may have been recorded: the list read again shows it claimed);
// the second sent while the server is out of reach. Waiting on the device, that claim shows as waiting and
// is not offered a second time, even on the page opened again; once the server is back it goes once.
TEST_F(AppWindowTest, AClaimRefusedUnreadableOrSentOutOfReachIsMadeOnceOnTheServer) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription", "view_insuranceclaim"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Four slots so that a prescription's id is its index directly: 1 to 3 are used and slot 0
    // stays empty. No subtraction is needed in the handlers.
    auto claimed = std::make_shared<std::array<KeyedRecords, 4>>();
    // Whether a prescription reads as claimed follows from the records in its slot, so the list
    // changes as soon as its claim is taken. Order numbers come from the id too: prescription 1
    // has order 71, "ORD-71".
    auto sold = [claimed](std::int64_t id, const std::string& patient) {
      return json{{"id", id}, {"patient_name", patient}, {"reference_number", "RX-" + std::to_string(100 + id)},
                  {"insurer", 4}, {"insurer_name", "MASM"}, {"member_number", "M-77"}, {"issued_on", "2026-12-01T10:00:00"},
                  {"status", "dispensed"}, {"billing_status", (*claimed)[id].count() > 0 ? "claim_submitted" : "billed"},
                  {"related_order_id", 70 + id}, {"related_order_number", "ORD-7" + std::to_string(id)},
                  {"total_amount", 60}, {"insurer_covered_amount", 48}, {"patient_payable_amount", 12},
                  {"items", json::array({{{"id", id * 10 + 1}, {"drug", 5}, {"drug_name", "Amoxicillin"}, {"unit", "tab"},
                                          {"quantity_prescribed", 10}, {"quantity_dispensed", 10}, {"remaining_quantity", 0}}})},
                  {"claims", json::array()}};
    };
    server.route("GET", "/api/verticals/pharmacy/prescriptions/", [sold](const httplib::Request&) {
      // The third is sold like the others but its insurer is taken away, so there is nobody to
      // claim from. It stands last, where it serves to scroll the second card up.
      json unclaimed = sold(3, "Mary Tembo");
      unclaimed["insurer"] = nullptr;
      unclaimed["insurer_name"] = "";
      const json list = json::array({sold(1, "Grace Phiri"), sold(2, "John Banda"), unclaimed});
      return std::pair<int, json>{200, {{"count", list.size()}, {"results", list}}};
    });
    auto refused = std::make_shared<std::atomic<bool>>(false);
    // The first request is refused and not recorded. `exchange(true)` returns the value from
    // before: false on the first call, which refuses, and true on later ones, which go on to take
    // the claim.
    server.route("POST", "/api/verticals/pharmacy/prescriptions/1/submit_claim/", [claimed, refused](const httplib::Request& req) {
      if (!refused->exchange(true)) return std::pair<int, json>{422, {{"detail", "Member M-77 has no cover left this year."}}};
      (*claimed)[1].take(req);
      // The claim has been recorded by now, but the answer is an empty array where an object is
      // expected. The app gets a 200 that it cannot read.
      return std::pair<int, json>{200, json::array()};
    });
    server.route("POST", "/api/verticals/pharmacy/prescriptions/2/submit_claim/", [claimed](const httplib::Request& req) {
      (*claimed)[2].take(req);
      return std::pair<int, json>{201, {{"id", 8}, {"prescription", 2}, {"claim_number", "CLM-8"}, {"status", "submitted"}}};
    });
    openPharmacyPage(app, "/verticals/pharmacy/prescriptions");
    app.waitUntil([&] { return app.shows(find::key("submit-claim-1")) && app.shows(find::key("submit-claim-2")); }, "the claims offered");

    app.click(find::key("submit-claim-1"));
    app.waitUntil([&] { return app.shows(find::textContaining("Member M-77 has no cover left this year.")); }, "the refusal's own words");
    app.screenshot("claim_refused");
    // A refusal settles that nothing was made, so the claim has to stay on offer. The unreadable
    // answer further down is the opposite case.
    EXPECT_TRUE(app.shows(find::key("submit-claim-1"))) << "the refused claim is no longer offered";
    app.settle(server);
    app.click(find::key("submit-claim-1"));
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded - check the list before trying again")); },
                  "the unreadable answer to say the claim may have been recorded");
    // The button goes because of the list and not because of the answer: read again, it gives
    // "claim_submitted", as slot 1 now holds a record.
    app.waitUntil([&] { return !app.shows(find::key("submit-claim-1")); }, "the list read again to show the claim made");
    app.screenshot("claim_answer_unreadable");
    const auto first = server.requestsTo("POST", "/api/verticals/pharmacy/prescriptions/1/submit_claim/");
    // Two requests but one record: the refused one returned before it was taken. The size is
    // asserted since the next line reads the second element.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(json::parse(first[1].body), (json{{"prescription", 1}}));
    EXPECT_EQ((*claimed)[1].count(), 1u);

    server.setReachable(false);
    // The last card brought into view lifts the second's button clear of the page's add button.
    ui::ensureVisible(*app.all(find::key("prescription-3")).front());
    app.settle();
    app.click(find::key("submit-claim-2"));
    // The button disappearing says that the press was taken. Whether the card then shows the claim
    // as waiting, and not as submitted, is checked after things have settled.
    app.waitUntil([&] { return !app.shows(find::key("submit-claim-2")); }, "the claim to be taken");
    app.settle();
    app.screenshot("claim_out_of_reach");
    EXPECT_TRUE(app.shows(find::key("claim-waiting-2"))) << "the claim waiting on the device does not show";
    EXPECT_FALSE(app.shows("Claim submitted.")) << "a claim kept on the device is said to be submitted";
    // Leaving for another page and coming back makes the prescriptions build up again with the
    // server still away. The waiting mark must then come from what the device keeps and not from
    // something the open page remembered.
    appRouterOf(app).go("/verticals/pharmacy/dashboard");
    app.settle();
    appRouterOf(app).go("/verticals/pharmacy/prescriptions");
    app.waitUntil([&] { return app.shows("John Banda"); }, "the prescriptions opened again");
    app.settle();
    // The last list read from the server still says "billed", which by itself would offer the
    // claim. The waiting one has to be weighed against it.
    EXPECT_FALSE(app.shows(find::key("submit-claim-2"))) << "a claim waiting on the device is offered a second time";
    EXPECT_TRUE(app.shows(find::key("claim-waiting-2"))) << "the claim waiting on the device no longer shows";
    darkAndCompact(app, "claim_waiting");

    server.setReachable(true);
    // First the server's record, then the card: the waiting mark may go only in exchange for the
    // server's own status.
    app.waitUntil([&] { return (*claimed)[2].count() > 0; }, "the claim to reach the server", 60s);
    app.waitUntil([&] { return !app.shows(find::key("claim-waiting-2")) && app.shows("Claim Submitted"); }, "the card to read the server's claim");
    app.settle(server);
    app.screenshot("claim_synced");
    EXPECT_EQ(server.requestsTo("POST", "/api/verticals/pharmacy/prescriptions/2/submit_claim/").size(), 1u);
    EXPECT_FALSE(app.shows(find::key("submit-claim-2")));
  });
}


// A controlled medicine's day where the business writes "1 250,5": a delivery received with its quantity
// typed so, and a line dispensed from the batch expiring first, in part ("2,5"), asking first that the
// prescription be checked; the dispensing's answer is lost. It waits on the device and reaches the server
// again under its first key: one dispensing, and the batch's stock moved once.
TEST_F(AppWindowTest, AControlledMedicineReceivedAndDispensedUnderACommaWhoseAnswerIsLostMovesStockOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription", "view_drugbatch", "add_drugbatch", "view_drugprofile"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Set before a page is opened, so the fields and figures below are read and written with the
    // comma from the start.
    writeDecimalsWithAComma(server);
    // A server that remembers the keys it has taken. `keys` makes a repeat harmless and
    // `dispensed` is the sum over distinct keys; both are guarded by `lock`.
    struct Dispensary {
      std::mutex lock;
      std::set<std::string> keys;
      double dispensed = 0;
    };
    auto dispensary = std::make_shared<Dispensary>();
    // Used by the ordinary route and by the one that loses its answers, so a dispensing taken
    // through one is recognised when it comes back through the other.
    auto take = [dispensary](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard guard(dispensary->lock);
      // `insert` reports false in `.second` for a key already seen, and the function returns
      // before adding. Two requests of 2.5 under one key leave 2.5; under two keys they would
      // leave 5.
      if (!dispensary->keys.insert(req.get_header_value("X-Idempotency-Key")).second) return;
      dispensary->dispensed += body.is_object() ? body.value("quantity_dispensed", 0.0) : 0.0;
    };
    // Locks for the length of one reading, so the handlers and the test body can both call it
    // without holding the lock themselves.
    auto given = [dispensary] {
      std::lock_guard guard(dispensary->lock);
      return dispensary->dispensed;
    };
    server.route("GET", "/api/verticals/pharmacy/prescriptions/", [given](const httplib::Request&) {
      return std::pair<int, json>{200, onePrescription(6, "Morphine", "ml", given())};
    });
    // B-LATE comes first in the answer, so the sheet has to choose by expiry. The dispensed amount
    // is taken off B-EARLY alone: 40 less 2.5 leaves 37.5.
    server.route("GET", "/api/verticals/pharmacy/drug-batches/", [given](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({activeBatch(21, 6, "Morphine", "B-LATE", "2027-09-01", 40, "ml"),
                                                    activeBatch(22, 6, "Morphine", "B-EARLY", "2027-03-01", 40 - given(), "ml")})};
    });
    // `controlled_substance` is true here, unlike in the other tests, and this is what makes the
    // sheet insist on the prescription being checked.
    server.answer("/api/verticals/pharmacy/drug-profiles/",
                  json::array({{{"id", 6}, {"generic_name", "Morphine"}, {"controlled_substance", true}}}));
    // The receipt is answered but does not join the list, so the test judges it by the request it
    // sent.
    server.route("POST", "/api/verticals/pharmacy/drug-batches/", [](const httplib::Request& req) {
      json made = json::parse(req.body, nullptr, false);
      if (made.is_object()) made["id"] = 30;
      return std::pair<int, json>{201, made};
    });
    const std::string dispense = "/api/verticals/pharmacy/prescriptions/1/dispense/";
    server.route("POST", dispense, [take](const httplib::Request& req) {
      take(req);
      return std::pair<int, json>{200, {{"detail", "ok"}}};
    });

    // The delivery, its quantity typed with the business's separators.
    openPharmacyPage(app, "/verticals/pharmacy/batches");
    app.waitUntil([&] { return app.shows(find::key("batch-receive")); }, "the batches");
    fillReceipt(app, "B-NEW", "1 250,5");
    app.screenshot("receipt_with_a_comma");
    // The field must keep the text as typed, separators included; the number made from it is
    // checked in the request below.
    EXPECT_EQ(keyedFieldText(app, "batch-quantity"), "1 250,5");
    app.click(find::key("form-sheet-save"));
    app.waitUntil([&] { return !app.shows(find::key("batch-number")); }, "the receipt to be saved");
    const auto received = server.requestsTo("POST", "/api/verticals/pharmacy/drug-batches/");
    ASSERT_EQ(received.size(), 1u);
    const json receipt = json::parse(received[0].body, nullptr, false);
    // The space separates the thousands and the comma the decimals: "1 250,5" has to leave the app
    // as 1250.5.
    EXPECT_EQ(receipt.value("quantity_received", 0.0), 1250.5) << receipt.dump();
    EXPECT_EQ(receipt.value("drug", 0), 6) << receipt.dump();

    // The controlled medicine dispensed in part, from the batch expiring first.
    appRouterOf(app).go("/verticals/pharmacy/prescriptions");
    app.waitUntil([&] { return app.shows(find::key("dispense-11")); }, "the prescription");
    app.click(find::key("dispense-11"));
    app.waitUntil([&] { return app.shows("Dispense Medicine") && app.shows("B-EARLY"); }, "the dispense sheet on the batch expiring first");
    // At the compact width, by keyboard: Tab reaches the sheet's check and its button; Escape sends nothing.
    app.resize(420, 820);
    app.settle();
    // The check and the button are each reached with at most 20 presses of Tab. `tabUntil` leaves
    // the verdict to the EXPECT after it, so a miss at the check still lets the button be tried.
    tabUntil(app, "dispense-verified", 20);
    EXPECT_TRUE(focusInside(app, "dispense-verified")) << "Tab never reaches the check at 420";
    tabUntil(app, "dispense-submit", 20);
    EXPECT_TRUE(focusInside(app, "dispense-submit")) << "Tab never reaches the sheet's button at 420";
    EXPECT_TRUE(cutShortTexts(app, "dispense-submit").empty());
    app.screenshot("dispense_sheet_compact");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Dispense Medicine"); }, "Escape to close the sheet");
    // Back to the wide window before going on, as the rest of the test was written for the page at
    // that size.
    app.resize(1280, 720);
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", dispense).empty()) << "Escape dispensed";
    app.click(find::key("dispense-11"));
    app.waitUntil([&] { return app.shows("Dispense Medicine") && app.shows("B-EARLY"); }, "the dispense sheet again");
    // The sheet opens with a quantity already offered, so it has to be replaced; text typed onto
    // it would make another number.
    replaceIn(app, "dispense-quantity", "2,5");
    app.click(find::key("dispense-submit"));
    // This first submit is made without the check on purpose. The sheet must stop there, which the
    // empty request log confirms once things have settled.
    app.waitUntil([&] { return app.shows(find::key("dispense-unverified")); }, "the sheet to ask that the prescription be checked");
    app.screenshot("dispense_asks_for_the_check");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", dispense).empty()) << "an unchecked controlled medicine was dispensed";
    // Answers are lost from here on and not earlier, so the refused submit above could not hide
    // behind a lost answer. `take` still records the dispensing.
    server.loseAnswers("POST", dispense, take);
    app.click(find::key("dispense-verified"));
    app.click(find::key("dispense-submit"));
    app.waitUntil([&] { return !app.shows("Dispense Medicine"); }, "the sheet to close over the kept dispensing");
    app.screenshot("dispense_answer_lost");
    // 2.5 has an exact binary form, so comparing for equality holds. The server has it although
    // the app was not told.
    EXPECT_EQ(given(), 2.5) << "the server never took the dispensing";
    server.keepAnswers("POST", dispense);
    syncNow(app, "1 pending", [&] { return server.requestsTo("POST", dispense).size() >= 2; });
    // The figures carry the business's comma and one decimal. "2,5" also shows that the waiting
    // amount and the server's were not added together, which would read "5,0".
    app.waitUntil([&] { return app.shows("2,5 / 30,0 ml dispensed") && !app.shows(find::key("dispense-waiting-11")); },
                  "the card to read the server's figures");
    app.settle(server);
    app.screenshot("dispense_synced");
    const auto sent = server.requestsTo("POST", dispense);
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the dispensing went again under a new key";
    }
    // The body carries the number 2.5, not the text "2,5", and names batch 22, which expires first
    // although 21 leads the list.
    EXPECT_EQ(json::parse(sent.front().body), (json{{"drug", 6}, {"quantity_dispensed", 2.5}, {"prescription_item", 11}, {"batch", 22}, {"unit", "ml"}}));
    EXPECT_EQ(given(), 2.5) << "the dispensing was made twice";
    appRouterOf(app).go("/verticals/pharmacy/batches");
    // 40 less one dispensing of 2.5. Had the repeat been counted, the batch would read 35.
    app.waitUntil([&] { return app.shows(find::textContaining("37,5")); }, "the batch's stock moved once");
    app.settle(server);
    darkAndCompact(app, "batches_after_dispensing");
  });
}

// A dispensing kept on the device in one business, and the business switched to another from inside the
// prescriptions and signed out of there: the other business lists its own patients only and sends nothing of
// the first; back in the first, the dispensing goes once, under it.
TEST_F(AppWindowTest, ADispensingKeptInOneBusinessGoesUnderItAndNothingOfItShowsInTheNext) {
  // Starts without a stored session, as the test has to sign in itself, leave, and sign in again.
  // The rights are therefore granted on the server.
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_prescription", "view_drugbatch", "view_drugprofile"});
    // One route answers for both businesses and tells them apart by the tenant header. Patient,
    // prescription id and line id differ between them (1 and 11 in acme, 2 and 21 otherwise), so a
    // record on the wrong page is recognised by its name as well as its key.
    server.route("GET", "/api/verticals/pharmacy/prescriptions/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json rx{{"id", acme ? 1 : 2}, {"patient_name", acme ? "Grace Phiri" : "Bo Tembo"}, {"issued_on", "2026-12-01T10:00:00"},
                    {"status", "pending"}, {"billing_status", "unbilled"},
                    {"items", json::array({{{"id", acme ? 11 : 21}, {"drug", 5}, {"drug_name", acme ? "Amoxicillin" : "Paracetamol"},
                                            {"unit", "tab"}, {"quantity_prescribed", 10}, {"remaining_quantity", 10}}})}};
      return std::pair<int, json>{200, {{"count", 1}, {"results", json::array({rx})}}};
    });
    // No batches in either business: the dispensing is made without one.
    server.route("GET", "/api/verticals/pharmacy/drug-batches/", [](const httplib::Request&) { return std::pair<int, json>{200, json::array()}; });
    server.answer("/api/verticals/pharmacy/drug-profiles/",
                  json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}}}));
    const std::string dispense = "/api/verticals/pharmacy/prescriptions/1/dispense/";
    server.route("POST", dispense, [](const httplib::Request&) { return std::pair<int, json>{200, {{"detail", "ok"}}}; });
    // The walkthrough starts by itself on a device signed into afresh: skipped, the page is opened again.
    auto openPrescriptions = [&](const std::string& patient) {
      appRouterOf(app).go("/verticals/pharmacy/prescriptions");
      // The skip is optional because this helper runs three times. Where the walkthrough does not
      // come again, it waits its 10 seconds and stays on the page it has opened.
      if (app.spinUntil([&] { return app.shows(find::key("coach-skip")); }, 10s)) {
        app.click(find::key("coach-skip"));
        app.waitUntil([&] { return !app.shows(find::key("coach-card")); }, "the walkthrough to go");
        appRouterOf(app).go("/verticals/pharmacy/prescriptions");
      }
      app.waitUntil([&] { return app.shows(patient); }, "the prescriptions of " + patient);
      app.settle(server);
    };
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    openPrescriptions("Grace Phiri");

    server.setReachable(false);
    app.click(find::key("dispense-11"));
    app.waitUntil([&] { return app.shows("Dispense Medicine"); }, "the dispense sheet");
    app.click(find::key("dispense-submit"));
    app.waitUntil([&] { return app.shows(find::key("dispense-waiting-11")); }, "the dispensing to wait on the device");
    // The server has to be back before the switch, which is itself a request to it. The dispensing
    // of the first business is still kept on the device at this moment.
    server.setReachable(true);
    chooseFromAccountMenu(app, "Switch Business");
    // The number of switch requests so far is handed over, so that an earlier one cannot be taken
    // for this one.
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    app.settle(server);
    app.screenshot("after_switch");
    EXPECT_FALSE(app.shows("Grace Phiri")) << "acme's patient shows in shop";
    // Both checks below follow a full opening of the page in the second business, where its own
    // patient is shown; they do not pass merely because the list is still empty.
    openPrescriptions("Bo Tembo");
    EXPECT_FALSE(app.shows("Grace Phiri")) << "acme's patient shows on shop's prescriptions";
    EXPECT_FALSE(app.shows(find::key("dispense-waiting-11"))) << "acme's waiting dispensing shows in shop";
    darkAndCompact(app, "prescriptions_shop");
    // The server is reachable and a business is open, which would normally let a kept write go. It
    // must hold back because it belongs to the other business.
    EXPECT_TRUE(server.requestsTo("POST", dispense).empty()) << "acme's dispensing went while shop is open";

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    app.screenshot("signed_out");
    EXPECT_FALSE(app.shows("Bo Tembo"));
    // The kept dispensing has to outlast the switch and the signing out. Signing back into its own
    // business is what lets it go, with nothing pressed to send it.
    signInTo(app, "acme Ltd");
    openPrescriptions("Grace Phiri");
    EXPECT_FALSE(app.shows("Bo Tembo")) << "shop's patient shows on acme's page after signing in again";
    app.waitUntil([&] { return !server.requestsTo("POST", dispense).empty(); }, "the kept dispensing to reach the server", 60s);
    app.settle(server);
    const auto sent = server.requestsTo("POST", dispense);
    ASSERT_EQ(sent.size(), 1u);
    // The header tells under which business the write was made. Under the other one, the same path
    // would point at a prescription that is not its own.
    EXPECT_EQ(sent[0].header("X-Tenant-Schema"), "acme") << "acme's dispensing went under another business";
  });
}


// A delivery and a dispensing whose answers are slow: while each is on its way, the sheet's close button,
// Escape and its save a second time do nothing, so the sheet says how it ended (the batch received, the
// medicine dispensed) and the list shows what the server holds. A dispensing the server first refuses as
// more than the batch holds says so in the server's words. At the end the server holds one batch and one
// dispensing.
TEST_F(AppWindowTest, ABatchAndADispensingWhoseAnswersAreSlowKeepTheirSheetsUntilTheyAreSaid) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription", "view_drugbatch", "add_drugbatch", "view_drugprofile"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    // One lock covers the records, the sum and the flag, since the handlers read and change them
    // together. `refuseNext` starts as true and is used up by the first dispensing request.
    struct Pharmacy {
      std::mutex lock;
      KeyedRecords batches;
      KeyedRecords dispensings;
      double dispensed = 0;
      bool refuseNext = true;
    };
    auto pharmacy = std::make_shared<Pharmacy>();
    // While held, a handler waits before it answers, which gives the test a stretch of time in
    // which a save is on its way.
    auto held = std::make_shared<testsupport::HeldAnswers>();
    // Its destructor runs on each way out of this lambda, an ASSERT that fails half-way included.
    // Without a release there, a handler could be left waiting for an answer that nobody lets go.
    testsupport::ReleasedAtTheEnd release{*held};
    server.route("GET", "/api/verticals/pharmacy/prescriptions/", [pharmacy](const httplib::Request&) {
      std::lock_guard guard(pharmacy->lock);
      return std::pair<int, json>{200, onePrescription(5, "Amoxicillin", "tab", pharmacy->dispensed)};
    });
    // The stock and the new batch both follow the records: after 2.5 are given out B-OLD has 37.5
    // left, and B-NEW shows once its receipt is taken.
    server.route("GET", "/api/verticals/pharmacy/drug-batches/", [pharmacy](const httplib::Request&) {
      std::lock_guard guard(pharmacy->lock);
      json batches = json::array({activeBatch(21, 5, "Amoxicillin", "B-OLD", "2027-09-01", 40 - pharmacy->dispensed, "tab")});
      if (pharmacy->batches.count() > 0) batches.push_back(activeBatch(30, 5, "Amoxicillin", "B-NEW", "2027-09-01", 1250.5, "tab"));
      return std::pair<int, json>{200, batches};
    });
    server.answer("/api/verticals/pharmacy/drug-profiles/",
                  json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}}}));
    const std::string receipts = "/api/verticals/pharmacy/drug-batches/";
    server.route("POST", receipts, [pharmacy, held](const httplib::Request& req) {
      // Waits before taking the lock. The other way round, the held request would keep the lock
      // and the lists could not be read in the meantime.
      held->waitWhileHeld();
      std::lock_guard guard(pharmacy->lock);
      pharmacy->batches.take(req);
      json made = json::parse(req.body, nullptr, false);
      if (made.is_object()) made["id"] = 30;
      return std::pair<int, json>{201, made};
    });
    const std::string dispense = "/api/verticals/pharmacy/prescriptions/1/dispense/";
    server.route("POST", dispense, [pharmacy, held](const httplib::Request& req) {
      held->waitWhileHeld();
      std::lock_guard guard(pharmacy->lock);
      // The refusal is scripted and does not weigh the quantity: 2.5 is well below the 40 it
      // speaks of. It returns before `take`, so the refused request leaves no record.
      if (pharmacy->refuseNext) {
        pharmacy->refuseNext = false;
        return std::pair<int, json>{422, {{"detail", "Batch B-OLD holds only 40 tab."}}};
      }
      const json body = json::parse(req.body, nullptr, false);
      // The sum grows only when `take` accepts the request as new, so a repeat under the same key
      // would leave it at 2.5.
      if (pharmacy->dispensings.take(req)) pharmacy->dispensed += body.is_object() ? body.value("quantity_dispensed", 0.0) : 0.0;
      return std::pair<int, json>{200, {{"detail", "ok"}}};
    });

    // The delivery, its answer slow.
    openPharmacyPage(app, "/verticals/pharmacy/batches");
    app.waitUntil([&] { return app.shows(find::textContaining("B-OLD")) && app.shows(find::key("batch-receive")); }, "the batches");
    app.settle(server);
    fillReceipt(app, "B-NEW", "1 250,5");
    // Held only once the form is filled, so that the page and the medicines were read at normal
    // speed.
    held->hold(true);
    app.click(find::key("form-sheet-save"));
    // The request is in the log while its handler is still waiting, so from here the save is
    // certain to be under way.
    app.waitUntil([&] { return server.requestsTo("POST", receipts).size() == 1; }, "the receipt to be sent");
    // Settles the window only: the answer is being held back on purpose, so the server's side
    // cannot come to rest yet.
    app.settle();
    EXPECT_FALSE(app.takesTaps(find::key("form-sheet-close"))) << "the sheet's close is live while it saves";
    // Three ways to disturb the save, one after the other: closing by button, closing by key, and
    // saving again. The sheet must still be there afterwards, and the count of requests further
    // down shows that the second save sent nothing.
    app.click(find::key("form-sheet-close"));
    app.press(GDK_KEY_Escape);
    app.click(find::key("form-sheet-save"));
    app.settle();
    app.screenshot("receipt_saving");
    EXPECT_TRUE(app.shows(find::key("batch-number"))) << "the receipt's sheet was closed while it saved";
    held->hold(false);
    // The message and the closing are awaited together, because the sheet must go as a result of
    // the answer and not before it.
    app.waitUntil([&] { return app.shows("Batch received.") && !app.shows(find::key("batch-number")); }, "the receipt to be said");
    app.waitUntil([&] { return app.shows(find::textContaining("B-NEW")); }, "the list to show the batch received");
    app.settle(server);
    app.screenshot("receipt_said");
    EXPECT_EQ(server.requestsTo("POST", receipts).size(), 1u) << "the receipt went twice";

    // The dispensing: refused in the server's words first, then its answer slow.
    appRouterOf(app).go("/verticals/pharmacy/prescriptions");
    app.waitUntil([&] { return app.shows(find::key("dispense-11")); }, "the prescription");
    app.click(find::key("dispense-11"));
    app.waitUntil([&] { return app.shows("Dispense Medicine") && app.shows("B-OLD"); }, "the dispense sheet");
    replaceIn(app, "dispense-quantity", "2,5");
    app.click(find::key("dispense-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("Batch B-OLD holds only 40 tab.")); }, "the refusal in the server's words");
    app.screenshot("dispense_refused");
    // After a refusal the user corrects and tries again, so the sheet has to stay open with what
    // was typed.
    EXPECT_EQ(keyedFieldText(app, "dispense-quantity"), "2,5") << "the refusal lost the quantity typed";
    held->hold(true);
    app.click(find::key("dispense-submit"));
    // Two in the log: the refused request and this one, which is now being held.
    app.waitUntil([&] { return server.requestsTo("POST", dispense).size() == 2; }, "the dispensing to be sent again");
    app.settle();
    EXPECT_FALSE(app.takesTaps(find::key("dispense-close"))) << "the dispense sheet's close is live while it sends";
    app.click(find::key("dispense-close"));
    app.press(GDK_KEY_Escape);
    app.settle();
    app.screenshot("dispense_saving");
    EXPECT_TRUE(app.shows("Dispense Medicine")) << "the dispense sheet was closed while it sent";
    held->hold(false);
    app.waitUntil([&] { return app.shows("Medicine dispensed.") && !app.shows("Dispense Medicine"); }, "the dispensing to be said");
    app.waitUntil([&] { return app.shows("2,5 / 30,0 tab dispensed"); }, "the card to read the server's figures");
    app.settle(server);
    app.screenshot("dispense_said");

    // Taken after the last wait. From here the test only reads, so no handler that needs the lock
    // is being waited for.
    std::lock_guard guard(pharmacy->lock);
    EXPECT_EQ(pharmacy->batches.count(), 1u) << "the server holds the batch other than once";
    // Two dispensing requests were sent, but the refused one was not recorded, which leaves one.
    EXPECT_EQ(pharmacy->dispensings.count(), 1u) << "the server holds the dispensing other than once";
    EXPECT_EQ(pharmacy->dispensed, 2.5);
    const json receipt = json::parse(server.requestsTo("POST", receipts).front().body, nullptr, false);
    EXPECT_EQ(receipt.value("quantity_received", 0.0), 1250.5) << receipt.dump();
    EXPECT_EQ(receipt.value("batch_number", std::string()), "B-NEW") << receipt.dump();
  });
}

// Two refill requests answered: the first approved online, pressed again while its answer is slow (one
// approval goes); the second approved while the server is out of reach: its card says it waits to sync, not
// that the server approved it, and offers nothing more; once the server is back it goes once, under its key,
// and the card reads the server's status.
TEST_F(AppWindowTest, RefillsApprovedOnlineAndOutOfReachAreEachApprovedOnceAndSayWhereTheyAre) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription", "view_refillrequest", "change_refillrequest"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The approvals sit at id - 1: refill 1 uses slot 0 and refill 2 slot 1.
    struct Refills {
      std::mutex lock;
      KeyedRecords approvals[2];
    };
    auto refills = std::make_shared<Refills>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    testsupport::ReleasedAtTheEnd release{*held};
    auto refill = [](int id, const std::string& patient, bool approved) {
      return json{{"id", id}, {"prescription", id}, {"prescription_reference", "RX-10" + std::to_string(id)},
                  {"patient_name", patient}, {"requested_quantity", 10}, {"requested_by", "Dr Banda"},
                  {"status", approved ? "approved" : "pending"}};
    };
    // A refill reads as approved once its slot holds a record, so the cards change only when the
    // list is read after the server took the approval.
    server.route("GET", "/api/verticals/pharmacy/refill-requests/", [refills, refill](const httplib::Request&) {
      std::lock_guard guard(refills->lock);
      return std::pair<int, json>{200, json::array({refill(1, "Grace Phiri", refills->approvals[0].count() > 0),
                                                    refill(2, "John Banda", refills->approvals[1].count() > 0)})};
    });
    // Both routes are made in one loop; `id` is captured by value, so each handler keeps its own
    // number after the loop has moved on.
    for (int id = 1; id <= 2; ++id) {
      server.route("POST", "/api/verticals/pharmacy/refill-requests/" + std::to_string(id) + "/approve/",
                   [refills, held, refill, id](const httplib::Request& req) {
                     // As the lists are read under the same lock, the wait comes before it is
                     // taken.
                     held->waitWhileHeld();
                     std::lock_guard guard(refills->lock);
                     refills->approvals[id - 1].take(req);
                     return std::pair<int, json>{200, refill(id, id == 1 ? "Grace Phiri" : "John Banda", true)};
                   });
    }
    const std::string first = "/api/verticals/pharmacy/refill-requests/1/approve/";
    const std::string second = "/api/verticals/pharmacy/refill-requests/2/approve/";
    openPharmacyPage(app, "/verticals/pharmacy/refills");
    app.waitUntil([&] { return app.shows(find::key("refill-approve-1")) && app.shows(find::key("refill-approve-2")); }, "the refills");
    app.settle(server);
    app.screenshot("refills");

    held->hold(true);
    app.click(find::key("refill-approve-1"));
    app.waitUntil([&] { return server.requestsTo("POST", first).size() == 1; }, "the approval to be sent");
    app.settle();
    // The request is still held, so this looks at the card between the press and the answer, when
    // a second press would send a second approval.
    EXPECT_FALSE(app.takesTaps(find::key("refill-approve-1"))) << "the approval is offered again while it is on its way";
    held->hold(false);
    app.waitUntil([&] { return app.shows("Refill approved."); }, "the approval to be said");
    app.waitUntil([&] { return !app.shows(find::key("refill-approve-1")); }, "the card to read the server's status");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", first).size(), 1u) << "the approval went twice";
    // The message has to be gone before the next refill: further down, its absence shows that the
    // waiting approval is not called approved, and a leftover from this one would spoil that
    // check.
    app.waitUntil([&] { return !app.shows("Refill approved."); }, "the approval's message to go");

    server.setReachable(false);
    app.click(find::key("refill-approve-2"));
    app.waitUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); },
                  "the approval to say it is kept on the device");
    app.settle();
    app.screenshot("refill_out_of_reach");
    EXPECT_FALSE(app.shows("Refill approved.")) << "an approval kept on the device is said to be approved";
    // Looks inside the second card's status only. The words "Approved" and "Waiting to sync" may
    // stand elsewhere on the page too, for instance in the filters.
    const auto badge = [&](const std::string& text) { return app.shows(find::text(text).inside(find::key("refill-status-2"))); };
    EXPECT_TRUE(badge("Waiting to sync")) << "the approval kept on the device does not say it waits";
    EXPECT_FALSE(badge("Approved")) << "the approval kept on the device shows as the server's";
    EXPECT_FALSE(app.shows(find::key("refill-approve-2"))) << "the approval kept on the device is offered again";
    // The list's filters count it as the card says, not as approved.
    EXPECT_TRUE(app.shows(find::text("Waiting to sync 1"))) << "the filters count no approval waiting on the device";
    // The one counted is the first refill, which the server did approve. Counting the waiting one
    // as well would read "Approved 2", the text awaited after the sync.
    EXPECT_TRUE(app.shows(find::text("Approved 1"))) << "the filters count the approval waiting on the device as approved";
    darkAndCompact(app, "refill_waiting");
    server.setReachable(true);
    app.waitUntil([&] { return !server.requestsTo("POST", second).empty(); }, "the approval to reach the server", 60s);
    // The request reaching the server is not enough: the badge may say "Approved" only once the
    // app has the server's word for it.
    app.waitUntil([&] { return badge("Approved"); }, "the card to read the server's status");
    app.waitUntil([&] { return app.shows(find::text("Approved 2")); }, "the filters to count both approvals");
    app.settle(server);
    app.screenshot("refill_synced");
    const auto sent = server.requestsTo("POST", second);
    ASSERT_EQ(sent.size(), 1u) << "the approval kept on the device went more than once";
    // The body names the new status only; which refill is meant stands in the path.
    EXPECT_EQ(json::parse(sent[0].body, nullptr, false), (json{{"status", "approved"}}));
    std::lock_guard guard(refills->lock);
    EXPECT_EQ(refills->approvals[0].count(), 1u);
    EXPECT_EQ(refills->approvals[1].count(), 1u);
  });
}

// The forms opened while the medicines or insurers they offer cannot be read say so. Then a delivery, a stock
// adjustment and an insurer's price, each form opened and then the server lost before its save, the numbers
// typed with the business's decimal comma: each sheet closes saying it is kept on the device (not that the
// server took it); once the server is back each reaches it once, as the numbers typed.
TEST_F(AppWindowTest, ABatchAStockAdjustmentAndAPriceKeptOutOfReachSayTheyWaitAndReachTheServerOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_prescription", "view_drugbatch", "add_drugbatch", "view_drugprofile", "view_insurer",
                               "view_insurerdrugprice", "add_insurerdrugprice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto batches = std::make_shared<KeyedRecords>();
    auto prices = std::make_shared<KeyedRecords>();
    // The medicines and insurers refused at first, before this device ever read them.
    auto refused = std::make_shared<std::atomic<bool>>(true);
    // The flag is read at each request, so clearing it later makes both lists readable without
    // registering the routes again. Until then the server answers 500, and the device gets no copy
    // to fall back on.
    server.route("GET", "/api/verticals/pharmacy/drug-profiles/", [refused](const httplib::Request&) {
      if (*refused) return std::pair<int, json>{500, {{"detail", "Server error"}}};
      return std::pair<int, json>{200, json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"controlled_substance", false}}})};
    });
    server.route("GET", "/api/verticals/pharmacy/insurers/", [refused](const httplib::Request&) {
      if (*refused) return std::pair<int, json>{500, {{"detail", "Server error"}}};
      return std::pair<int, json>{200, json::array({{{"id", 4}, {"name", "MASM"}, {"scheme_name", "Gold"}}})};
    });
    server.answer("/api/verticals/pharmacy/prescriptions/", {{"count", 0}, {"results", json::array()}});
    // The new batch is listed with 12.5, the number that the typed "12,5" has to become.
    server.route("GET", "/api/verticals/pharmacy/drug-batches/", [batches](const httplib::Request&) {
      json list = json::array({activeBatch(21, 5, "Amoxicillin", "B-OLD", "2027-09-01", 40, "tab")});
      if (batches->count() > 0) list.push_back(activeBatch(30, 5, "Amoxicillin", "B-NEW", "2027-09-01", 12.5, "tab"));
      return std::pair<int, json>{200, list};
    });
    server.route("GET", "/api/verticals/pharmacy/insurer-drug-prices/", [prices](const httplib::Request&) {
      json list = json::array();
      if (prices->count() > 0) {
        list.push_back({{"id", 8}, {"insurer", 4}, {"insurer_name", "MASM"}, {"drug", 5}, {"drug_name", "Amoxicillin"},
                        {"agreed_price", 1250.5}, {"effective_from", "2027-01-01"}, {"is_current", true}});
      }
      return std::pair<int, json>{200, list};
    });
    const std::string receipts = "/api/verticals/pharmacy/drug-batches/";
    const std::string agreements = "/api/verticals/pharmacy/insurer-drug-prices/";
    server.route("POST", receipts, [batches](const httplib::Request& req) {
      batches->take(req);
      json made = json::parse(req.body, nullptr, false);
      if (made.is_object()) made["id"] = 30;
      return std::pair<int, json>{201, made};
    });
    server.route("POST", agreements, [prices](const httplib::Request& req) {
      prices->take(req);
      json made = json::parse(req.body, nullptr, false);
      if (made.is_object()) made["id"] = 8;
      return std::pair<int, json>{201, made};
    });
    // Adjustments are recorded but do not change the list, where the old batch stays at 40. What
    // was asked of the server is read from the request.
    auto adjustments = std::make_shared<KeyedRecords>();
    const std::string adjust = "/api/verticals/pharmacy/drug-batches/21/adjust_stock/";
    server.route("POST", adjust, [adjustments](const httplib::Request& req) {
      adjustments->take(req);
      return std::pair<int, json>{200, {{"detail", "ok"}}};
    });
    // Three different saves end in this same message. Each time the test waits for it to go before
    // the next save, or an old one could pass for the new.
    const std::string kept = "Saved on this device. It will sync when you are back online.";

    // The forms that offer them cannot open, and say why rather than that none is registered.
    const auto unread = [&](const std::string& what) { return app.shows(find::textContaining("The " + what + " could not be read.")); };
    openPharmacyPage(app, "/verticals/pharmacy/prescriptions");
    app.waitUntil([&] { return app.shows(find::key("new-prescription")); }, "the prescriptions");
    app.settle(server);
    app.click(find::key("new-prescription"));
    app.waitUntil([&] { return unread("medicines"); }, "the new prescription to say the medicines are unread");
    // An unread list and an empty one look alike unless they are kept apart. Telling the user to
    // register a medicine would be wrong advice when the list merely failed to load.
    EXPECT_FALSE(app.shows("Register at least one medicine before capturing prescriptions.")) << "unread medicines are taken for none";
    app.waitUntil([&] { return !unread("medicines"); }, "the message to go");
    appRouterOf(app).go("/verticals/pharmacy/insurer-prices");
    app.waitUntil([&] { return app.shows(find::key("price-add")); }, "the insurer prices");
    app.settle(server);
    app.click(find::key("price-add"));
    app.waitUntil([&] { return unread("insurers"); }, "the new price to say the insurers are unread");
    EXPECT_FALSE(app.shows("Add an insurer before creating insurer medicine prices.")) << "unread insurers are taken for none";
    // The price form must not open at all here, since it would have no insurer to offer.
    EXPECT_FALSE(app.shows(find::key("price-agreed")));
    app.waitUntil([&] { return !unread("insurers"); }, "the message to go");
    *refused = false;

    // Never read on this device, and the server out of reach: the receipt cannot offer the medicines.
    appRouterOf(app).go("/verticals/pharmacy/batches");
    app.waitUntil([&] { return app.shows(find::textContaining("B-OLD")); }, "the batches");
    app.settle(server);
    server.setReachable(false);
    app.click(find::key("batch-receive"));
    app.waitUntil([&] { return unread("medicines"); }, "the receipt to say the medicines are unread");
    app.screenshot("receipt_medicines_unread");
    EXPECT_FALSE(app.shows("Register a medicine before receiving batches.")) << "unread medicines are taken for none";
    EXPECT_FALSE(app.shows(find::key("batch-number")));
    // With the server back and the refusal lifted, the medicines can be read, so the same button
    // now opens the form.
    server.setReachable(true);
    app.waitUntil([&] { return !unread("medicines"); }, "the message to go");
    fillReceipt(app, "B-NEW", "12,5");
    // Taken away after the form was opened and filled: the lists it offers are already there, and
    // only the save meets the missing server.
    server.setReachable(false);
    app.click(find::key("form-sheet-save"));
    app.waitUntil([&] { return !app.shows(find::key("batch-number")) && app.shows(kept); }, "the receipt to say it is kept on the device");
    app.screenshot("receipt_kept");
    EXPECT_FALSE(app.shows("Batch received.")) << "a receipt kept on the device is said to be received";
    // Waited out so that the adjustment's own message, which has the same words, can be told from
    // this one.
    app.waitUntil([&] { return !app.shows(kept); }, "the receipt's message to go");

    server.setReachable(true);
    // The receipt must land before the next step, which needs the server for the page and would
    // otherwise mix two waiting writes.
    app.waitUntil([&] { return batches->count() == 1; }, "the receipt to reach the server", 60s);

    // The old batch's stock adjusted, the server lost before the save.
    app.waitUntil([&] { return app.shows(find::key("batch-adjust-21")); }, "the old batch's adjust button");
    app.settle(server);
    app.click(find::key("batch-adjust-21"));
    app.waitUntil([&] { return app.shows(find::key("adjust-amount")); }, "the adjust form");
    // A negative amount takes stock away; the sign and the comma must both survive, as the request
    // is expected to hold -2.5.
    typeInto(app, "adjust-amount", "-2,5");
    typeInto(app, "adjust-reason", "Broken bottle");
    server.setReachable(false);
    app.click(find::key("form-sheet-save"));
    app.waitUntil([&] { return !app.shows(find::key("adjust-amount")) && app.shows(kept); }, "the adjustment to say it is kept on the device");
    EXPECT_FALSE(app.shows("Stock adjusted.")) << "an adjustment kept on the device is said to be made";
    app.waitUntil([&] { return !app.shows(kept); }, "the adjustment's message to go");
    server.setReachable(true);
    app.waitUntil([&] { return adjustments->count() == 1; }, "the adjustment to reach the server", 60s);

    appRouterOf(app).go("/verticals/pharmacy/insurer-prices");
    app.waitUntil([&] { return app.shows(find::key("price-add")); }, "the insurer prices");
    app.settle(server);
    app.click(find::key("price-add"));
    // The form opens this time because the insurers can be read, unlike at the first attempt on
    // this page.
    app.waitUntil([&] { return app.shows(find::key("price-agreed")); }, "the price form");
    typeInto(app, "price-agreed", "1 250,5");
    server.setReachable(false);
    app.click(find::key("form-sheet-save"));
    app.waitUntil([&] { return !app.shows(find::key("price-agreed")) && app.shows(kept); }, "the price to say it is kept on the device");
    app.screenshot("price_kept");
    EXPECT_FALSE(app.shows("Price agreement saved.")) << "a price kept on the device is said to be saved";
    // Nothing has gone yet, so the request counted at the end is the one made after the server
    // came back.
    EXPECT_TRUE(server.requestsTo("POST", agreements).empty());

    server.setReachable(true);
    app.waitUntil([&] { return prices->count() == 1; }, "the price to reach the server", 60s);
    app.settle(server);
    // Asserted before element 0 is read; a write sent twice is reported as such instead of being
    // judged by its first copy alone.
    ASSERT_EQ(server.requestsTo("POST", receipts).size(), 1u) << "the receipt went more than once";
    ASSERT_EQ(server.requestsTo("POST", agreements).size(), 1u) << "the price went more than once";
    const json receipt = json::parse(server.requestsTo("POST", receipts)[0].body, nullptr, false);
    EXPECT_EQ(receipt.value("quantity_received", 0.0), 12.5) << receipt.dump();
    ASSERT_EQ(server.requestsTo("POST", adjust).size(), 1u) << "the adjustment went more than once";
    EXPECT_EQ(json::parse(server.requestsTo("POST", adjust)[0].body, nullptr, false), (json{{"adjustment", -2.5}, {"reason", "Broken bottle"}}));
    const json price = json::parse(server.requestsTo("POST", agreements)[0].body, nullptr, false);
    EXPECT_EQ(price.value("agreed_price", 0.0), 1250.5) << price.dump();
    // The test chose neither an insurer nor a medicine in the form. Each list holds one entry, and
    // 4 and 5 are those entries.
    EXPECT_EQ(price.value("insurer", 0), 4) << price.dump();
    EXPECT_EQ(price.value("drug", 0), 5) << price.dump();
  });
}

}  // namespace app_window

namespace app_window {
namespace {

// A batch received while the pharmacy stays connected whose answer is lost after the server took it: the
// form closes over the batch kept on the device, and nobody presses "Sync now". The kept batch goes again
// under its key by itself, and the list shows the server's batch once; the server holds one batch.
TEST_F(AppWindowTest, ABatchWhoseAnswerIsLostShowsOnceByItself) {
  run(testsupport::storedBusinessSession(batchReceiverRights()), [](AppWindow& app, AccountServer& server) {
    const std::string creates = "/api/verticals/pharmacy/drug-batches/";
    const auto records = serveBatchReceipts(server);
    ASSERT_NO_FATAL_FAILURE(openBatches(app, server));

    // The lost requests are recorded all the same, into the records from which the list is
    // answered. The server holds B-NEW while the app has no answer for it.
    server.loseAnswers("POST", creates, [records](const httplib::Request& req) { records->take(req); });
    ASSERT_NO_FATAL_FAILURE(fillReceipt(app, "B-NEW", "50"));
    app.click(find::key("form-sheet-save"));
    app.waitUntil([&] { return !app.shows(find::key("batch-number")); }, "the form to close over the kept batch");
    // Restored only after the form has closed, which is when the first answer is known to be lost.
    // The repeat then finds a server that answers.
    server.keepAnswers("POST", creates);
    app.screenshot("batch_answer_lost");
    ASSERT_EQ(records->count(), 1u) << "the server never took the batch";
    // Three things at once: the repeat was sent, the server's batch 30 is on the list, and B-NEW
    // stands there a single time. The 40 seconds leave room for the app to try again on its own.
    app.waitUntil([&] {
      return server.requestsTo("POST", creates).size() >= 2 && app.shows(find::key("batch-30")) &&
             app.all(find::textContaining("B-NEW")).size() == 1;
    }, "the server's batch alone on the list, without Sync now", 40s);
    app.settle(server);
    app.screenshot("batch_once");
    // Looked at once more after settling, in case a later reading of the list brings the kept copy
    // back beside the server's.
    EXPECT_EQ(app.all(find::textContaining("B-NEW")).size(), 1u) << "the batch shows twice";
    const auto sent = server.requestsTo("POST", creates);
    // Exactly two: the sending whose answer was lost and one repeat. Once the repeat is answered,
    // nothing may be left on the device that would go a third time.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the batch went again under a new key";
    EXPECT_EQ(records->count(), 1u) << "the server holds the batch other than once";
  });
}

}  // namespace
}  // namespace app_window

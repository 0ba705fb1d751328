// Pushed form pages whose save is on its way when the user presses Escape or runs the window's back
// action, in a real window (app_window_fixture.hpp): the page stays, its back arrow takes no tap, and once
// the answer comes it says the outcome; the server holds one record.

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

#include <functional>
#include <memory>

namespace app_window {
namespace {

// Runs one scenario over a table of forms: an entry carries the server's reads, the write with its
// canned reply, the steps that fill the form in, and a predicate for its outcome. The test
// registers the reads, then a write handler that waits on a gate, pushes the form's location and
// fills it in. It hands the gate to `tryToLeaveWhileSaving` along with the save's key, path and
// method, then waits for the outcome and counts the writes. The gate and the record of writes are
// shared between the test body and the handler.
struct HeldForm {
  std::string name = {};
  std::vector<std::string> extraRights = {};  // besides AccountServer::kRights
  // An entry that names no method sends a POST. The profile is the one that overrides this and
  // `status`, as it edits a record (PATCH, 200) where the others create one (201).
  std::string method = "POST";
  std::string path = {};  // of the save's write
  int status = 201;
  // Its id has to agree with `said` where the form moves on to the new record: the booking answers
  // id 61 and waits for the location ending in stays/61.
  json recorded = {};     // what the write route answers once it answers
  // Also holds reads of the page that follows the save where an entry needs them, as with bill 906
  // or event 5.
  std::function<void(AccountServer&)> routes = {};  // the reads of the form
  std::string location = {};  // pushed over the workspace's home
  std::function<void(AppWindow&)> fill = {};  // the form shown and filled in
  // The key of the save button. Unless `shown` is set, its appearance is also the sign that the
  // form is open.
  std::string save = {};
  std::string shown = {};  // the key shown once the form is open, when it is not the save's
  // Left empty by the event and the booking, and passed on empty in their case.
  std::string back = {};  // the key of its back arrow
  // Polled until true, so it should only look at the window and never press or type. Entries judge
  // by a message, by the router's location, or by a form having given way to a details page.
  std::function<bool(AppWindow&)> said = {};  // the form has said the outcome
};

// Wraps rows in the paged shape of a list read: one row gives count 1, a null next and the row
// under results. The order matters: a braced list is evaluated left to right, so the size is read
// before `rows` is moved from. With results first, count would be 0.
json heldPage(json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", std::move(rows)}}; }

// Makes a `said` predicate for a message that may be part of a longer text. The string is captured
// by value because the predicate is stored in the table and called long after this function has
// returned.
std::function<bool(AppWindow&)> shows(std::string text) {
  return [text](AppWindow& app) { return app.shows(find::textContaining(text)); };
}

// An unpaid bill: 3402 in total less 0 paid leaves 3402 due, the amount in the recorded payment.
// The bill's own read and the list both serve it, so the two cannot disagree.
json heldBill() {
  return json{{"id", 905}, {"invoice_number", "INV-905"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
              {"invoice_date", "2026-12-03"}, {"due_date", "2027-01-31"}, {"subtotal", 3402}, {"tax_amount", 0},
              {"total_amount", 3402}, {"amount_paid", 0}, {"amount_due", 3402}, {"status", "approved"}};
}

// The parent product of the variant form. Its id 12 is the one in the form's product_id query, in
// the read's path and in the recorded variant.
json heldTea() {
  return json{{"id", 12}, {"name", "Tea"}, {"selling_price", 8}, {"cost_price", 5}, {"stock_quantity", 4},
              {"tags", json::array()}, {"variants", json::array()}};
}

// Builds the table anew on each call. An entry's reads, location, keys and recorded answer refer
// to the same ids, so changing one of them means changing the others in that entry.
std::vector<HeldForm> heldForms() {
  // Designated initializers must follow the order in which the struct declares its members. An
  // entry may skip a member, which then keeps its default, but may not name them out of order.
  return {
      HeldForm{
          .name = "warehouse",
          .extraRights = {"warehouse.add_warehouse", "warehouse.change_warehouse", "change_stockitem"},
          .path = "/api/warehouse/warehouses/",
          .recorded = {{"id", 41}, {"name", "Lakeside"}, {"code", "wh-41"}, {"is_active", true}},
          .routes =
              [](AccountServer& server) {
                // The list is read from the path the save posts to. The test adds the write
                // afterwards with `server.route`, for the entry's method on that path.
                server.answer("/api/warehouse/warehouses/", heldPage(json::array()));
                server.answer("/api/tenant-config/stores/", heldPage(json::array()));
              },
          .location = "/warehouse/warehouses/create",
          .fill = [](AppWindow& app) { typeInto(app, "warehouse-name", "Lakeside"); },
          .save = "warehouse-submit",
          .back = "warehouse-form-back",
          .said = shows("Lakeside created"),
      },
      HeldForm{
          .name = "variant",
          .extraRights = {"view_product", "change_product", "products.add_productvariant", "products.change_productvariant"},
          .path = "/api/products/variants/",
          .recorded = {{"id", 31}, {"product", 12}, {"name", "Large"}, {"selling_price", 9}},
          .routes = [](AccountServer& server) { server.answer("/api/products/12/", heldTea()); },
          .location = "/products/variants/create?product_id=12",
          .fill =
              [](AppWindow& app) {
                // Name and price match the recorded variant, Large at 9, which differs from the
                // parent's price of 8.
                typeInto(app, "variant-name", "Large");
                typeInto(app, "variant-price", "9");
              },
          .save = "variant-save",
          .back = "variant-back",
          .said = shows("Variant created successfully"),
      },
      HeldForm{
          .name = "stock_adjustment",
          .extraRights = {"view_product", "manage_stock", "warehouse.add_stockadjustment"},
          .path = "/api/warehouse/adjustments/",
          .recorded = {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                       {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}},
          .routes =
              [](AccountServer& server) {
                // A fuller product than `heldTea`: it tracks inventory, has a unit and holds 40,
                // the same quantity the stock item below gives for warehouse 1. Removing 3
                // therefore stays within the stock.
                const json tea{{"id", 12}, {"name", "Tea leaves 500g"}, {"selling_price", 2400.0}, {"cost_price", 1650.0},
                               {"stock_quantity", 40}, {"is_active", true}, {"track_inventory", true},
                               {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
                server.answer("/api/products/12/", tea);
                server.answer("/api/warehouse/warehouses/",
                              heldPage(json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true},
                                                     {"is_default", true}}})));
                server.answer("/api/warehouse/stock-items/",
                              heldPage(json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 12},
                                                     {"product_name", "Tea leaves 500g"}, {"quantity_on_hand", 40},
                                                     {"quantity_available", 40}}})));
                // One reason for each direction. The recorded adjustment carries reason 2, the
                // decreasing one, and its status of approved agrees with that reason needing no
                // approval.
                server.answer("/api/warehouse/adjustment-reasons/",
                              heldPage(json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                                                    {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true},
                                                     {"requires_approval", false}}})));
              },
          .location = "/products/12/stock-adjustment",
          .fill =
              [](AppWindow& app) {
                // Replaces the 720 height the test set before opening the form, and stays in force
                // while the save is held.
                app.resize(1280, 1000);
                // The reasons come from a read, so the form is ready only once one of them is on
                // show.
                app.waitUntil([&] { return app.shows("Found"); }, "the adjustment form with its reasons");
                // The direction is chosen before the quantity. The user types a plain 3, and the
                // recorded item has it as a change of -3.
                app.click(find::text("Remove Stock"));
                app.settle();
                typeInto(app, "adjustment-quantity", "3");
              },
          .save = "adjustment-apply",
          .back = "stock-adjustment-back",
          .said = shows("Stock updated successfully"),
      },
      HeldForm{
          .name = "supplier_payment",
          .extraRights = {"view_supplierinvoice", "purchases.add_purchasepayment", "view_purchasepayment"},
          .path = "/api/purchases/payments/",
          .recorded = {{"id", 40}, {"payment_number", "PAY-40"}, {"invoice", 905}, {"amount", 3402}, {"payment_date", "2026-12-06"},
                       {"payment_method", "cash"}},
          .routes =
              [](AccountServer& server) {
                // The form is opened with invoice_id=905 and the walk types nothing into it. It
                // only waits for the bill's number, so the save rests on what the form takes from
                // these reads.
                server.answer("/api/purchases/invoices/905/", heldBill());
                server.answer("/api/purchases/invoices/", heldPage(json::array({heldBill()})));
                server.answer("/api/purchases/payments/", heldPage(json::array()));
                server.answer("/api/workflows/instances/", heldPage(json::array()));
              },
          .location = "/purchases/payments/create?invoice_id=905",
          .fill = [](AppWindow& app) { app.waitUntil([&] { return app.shows("INV-905"); }, "the bill on the payment form"); },
          .save = "payment-save",
          .back = "payment-back",
          .said = [](AppWindow& app) { return appRouterOf(app).location() == "/purchases/invoices/905"; },
      },
      HeldForm{
          .name = "supplier_bill",
          .extraRights = {"purchases.view_supplierinvoice", "purchases.add_supplierinvoice", "purchases.change_supplierinvoice"},
          .path = "/api/purchases/invoices/",
          .recorded = {{"id", 906}, {"invoice_number", "INV-906"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                       {"total_amount", 3402}, {"amount_due", 3402}, {"amount_paid", 0}, {"status", "pending"}},
          .routes =
              [](AccountServer& server) {
                // The draft's figures agree with one another: 850.5 received at 4 each is 3402,
                // and 2932.76 plus 469.24 tax is 3402.00. Nothing is invoiced yet, so the whole
                // amount is open to bill. Net 30 from 3 December 2026 gives the due date of 2
                // January 2027.
                server.answer("/api/purchases/invoices/draft/",
                              {{"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"payment_terms", "Net 30"}, {"purchase_order", 9},
                               {"purchase_order_number", "PO-2026-0009"}, {"invoice_date", "2026-12-03T00:00:00"},
                               {"due_date", "2027-01-02T00:00:00"}, {"subtotal", "2932.76"}, {"tax_amount", "469.24"},
                               {"total_amount", "3402.00"}, {"received_total", "3402.00"}, {"invoiced_total", 0},
                               {"lines", json::array({{{"product_name", "Soda 330ml"}, {"ordered", 850.5}, {"received", 850.5},
                                                       {"unit_cost", 4}, {"value", 3402}}})}});
                // Read by the details page after the save. The outcome asks for that page's title
                // as well as INV-906, since the number alone was also typed into the form.
                server.answer("/api/purchases/invoices/906/",
                              {{"id", 906}, {"invoice_number", "INV-906"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"},
                               {"invoice_date", "2026-12-03"}, {"due_date", "2027-01-02"}, {"subtotal", 2932.76}, {"tax_amount", 469.24},
                               {"total_amount", 3402}, {"amount_paid", 0}, {"amount_due", 3402}, {"status", "pending"}});
                server.answer("/api/purchases/payments/", heldPage(json::array()));
                server.answer("/api/workflows/instances/", heldPage(json::array()));
              },
          .location = "/purchases/invoices/create?purchase_order_id=9",
          .fill = [](AppWindow& app) { typeInto(app, "bill-number", "INV-906"); },
          .save = "bill-record",
          .back = "bill-back",
          .said = [](AppWindow& app) { return app.shows("Invoice Details") && app.shows("INV-906"); },
      },
      HeldForm{
          .name = "request_for_quotation",
          .extraRights = {"view_requestforquotation", "purchases.add_requestforquotation", "purchases.change_requestforquotation",
                          "view_supplier", "view_product"},
          .path = "/api/purchases/rfqs/",
          .recorded = {{"id", 5}, {"rfq_number", "RFQ-0005"}, {"title", "Clinic restock"}, {"status", "draft"},
                       {"items", json::array({{{"id", 1}, {"product", 7}, {"product_name", "Nitrile gloves"}, {"quantity", 10}}})},
                       {"supplier_invites", json::array({{{"id", 1}, {"supplier", 10}, {"supplier_name", "Acme Wholesale"}}})}},
          .routes =
              [](AccountServer& server) {
                server.answer("/api/purchases/suppliers/",
                              heldPage(json::array({{{"id", 10}, {"name", "Acme Wholesale"}, {"status", "active"}}})));
                // The imported file names its product by text alone, so this name must stay equal
                // to the one in the CSV row written below.
                server.answer("/api/products/",
                              heldPage(json::array({{{"id", 7}, {"name", "Nitrile gloves"}, {"is_active", true}, {"cost_price", "8"}}})));
                server.answer("/api/purchases/rfqs/", heldPage(json::array()));
                // Quotations and messages of request 5, the record whose page the form moves to
                // after the save.
                server.answer("/api/purchases/rfqs/5/quotations/", json::array());
                server.answer("/api/purchases/rfqs/5/messages/", json::array());
              },
          .location = "/purchases/rfqs/create",
          .fill =
              [](AppWindow& app) {
                typeInto(app, "rfq-title", "Clinic restock");
                const fs::path folder = testDir() / "e2e_held_rfq";
                // Clears what an earlier run left behind. `remove_all` does not fail when the
                // folder is missing, so the first run passes here too.
                fs::remove_all(folder);
                fs::create_directories(folder);
                const fs::path file = folder / "items.csv";
                // A heading line and one row of data, which is why the import later offers to add
                // 1 item.
                writeFile(file, "Product,Quantity\nNitrile gloves,10\n");
                app.click(find::key("rfq-import").first());
                app.waitUntil([&] { return app.shows("Import Items from File"); }, "the item import");
                {
                  // Set up before the press that opens the file dialog and kept in scope until the
                  // file's name shows, so it is there for the whole time the dialog may need it.
                  OpenDialogAcceptor acceptor(file);
                  app.click(find::key("import-drop-zone").first());
                  app.waitUntil([&] { return app.shows("items.csv"); }, "the file to be read");
                }
                app.click(find::text("Add 1 item").first());
                // The supplier button belongs to the form behind the import, so the import must be
                // gone before the next press.
                app.waitUntil([&] { return !app.shows("Import Items from File"); }, "the item to be added");
                app.click(find::key("rfq-select-suppliers").first());
                app.waitUntil([&] { return app.shows(find::key("rfq-supplier-10")); }, "the supplier picker");
                // The key ends in the supplier's id, 10 as served above and as in the recorded
                // invitation.
                app.click(find::key("rfq-supplier-10").first());
                app.click(find::key("rfq-suppliers-done").first());
                app.settle();
              },
          .save = "rfq-create",
          .back = "rfq-create-back",
          .said = [](AppWindow& app) { return appRouterOf(app).location() == "/purchases/rfqs/5"; },
      },
      HeldForm{
          .name = "event",
          .extraRights = {"view_event", "add_event", "change_event"},
          .path = "/api/verticals/hospitality/events/",
          .recorded = {{"id", 5}, {"number", "EV-5"}, {"title", "AGM"}, {"status", "enquiry"}},
          .routes =
              [](AccountServer& server) {
                server.answer("/api/verticals/hospitality/event-packages/", json::array());
                // The outer braces list the rows and the inner ones make a row an object. With one
                // pair fewer, `json::array` would build an array of name and value pairs instead
                // of one venue.
                server.answer("/api/verticals/hospitality/venues/free/",
                              json::array({{{"id", 3}, {"name", "Garden"}, {"capacity_theatre", 200}, {"fits", true}, {"free", true},
                                            {"held_by", nullptr}, {"full_day_rate", "50000.00"}}}));
                // What the event's page reads after the save, carrying the number EV-5 that the
                // outcome looks for. Start and end are the same day, in line with days being 1.
                server.answer("/api/verticals/hospitality/events/5/",
                              {{"id", 5}, {"number", "EV-5"}, {"title", "AGM"}, {"status", "enquiry"}, {"status_display", "Enquiry"},
                               {"contact_name", "Ada Banda"}, {"venue", 3}, {"venue_name", "Garden"}, {"layout", "theatre"},
                               {"start_date", isoDay(-7)}, {"end_date", isoDay(-7)}, {"start_time", "09:00"}, {"end_time", "16:30"},
                               {"days", 1}, {"expected_attendees", 20}, {"items", json::array()}, {"lines", json::array()}});
              },
          .location = "/verticals/hospitality/events/new",
          .fill =
              [](AppWindow& app) {
                // Id 3 of the free venue is the end of this key. The walk presses no room; it
                // waits for the venue read to arrive before typing.
                app.waitUntil([&] { return app.shows(find::key("event-form-room-3")); }, "the free room on the event form");
                typeInto(app, "event-form-title", "AGM");
                typeInto(app, "event-form-contact", "Ada Banda");
              },
          .save = "event-form-save",
          .said = shows("EV-5"),
      },
      HeldForm{
          .name = "booking",
          .extraRights = {"view_stay", "add_stay", "change_stay"},
          .path = "/api/verticals/hospitality/stays/",
          .recorded = {{"id", 61}, {"number", "BK-0061"}, {"status", "confirmed"}, {"guest_name", "Mary Phiri"}},
          .routes =
              [](AccountServer& server) {
                server.answer("/api/verticals/hospitality/room-types/",
                              json::array({{{"id", 1}, {"name", "Double"}, {"base_rate", "450.00"}, {"is_active", true}}}));
                server.answer("/api/verticals/hospitality/rate-plans/", json::array());
                // Three rooms of the type are available while the list of free rooms below is
                // empty, so the form has a type to book but no particular room to offer.
                server.answer("/api/verticals/hospitality/availability/",
                              {{"room_types", json::array({{{"room_type", 1}, {"name", "Double"}, {"available", 3}, {"base_rate", "450.00"}}})}});
                server.answer("/api/verticals/hospitality/rooms/free/", json::array());
              },
          .location = "/verticals/hospitality/stays/new",
          .fill =
              [](AppWindow& app) {
                // The name field alone would show too early: the rate is filled in from a read.
                // The comparison is with the exact text, so 450.00 must be served with its two
                // decimals.
                app.waitUntil([&] { return app.shows(find::key("booking-name")) && keyedFieldText(app, "booking-rate") == "450.00"; },
                              "the booking form with the room type's rate");
                // Aims at the editable text within the keyed field, so that the part to be typed
                // into is brought into view and not just some of its surroundings.
                app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("booking-name")));
                typeInto(app, "booking-name", "Mary Phiri");
              },
          .save = "booking-save",
          .said = [](AppWindow& app) { return appRouterOf(app).location() == "/verticals/hospitality/stays/61"; },
      },
      HeldForm{
          .name = "profile",
          .method = "PATCH",
          .path = "/api/auth/profile/",
          .status = 200,
          .recorded = {{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Phiri"}, {"full_name", "Ann Phiri"}, {"is_superuser", false},
                       {"tenant_permissions", {{"is_staff", true}, {"is_superuser", false}, {"permissions", AccountServer::kRights}}}},
          .routes = [](AccountServer&) {},
          .location = "/shared/profile",
          .fill =
              [](AppWindow& app) {
                // The name field and the save appear only after this press, which is why the entry
                // sets `shown` to the toggle instead of waiting for the save's key.
                app.click(find::key("profile-edit-toggle"));
                app.waitUntil([&] { return app.shows(find::key("profile-full-name")); }, "the profile's fields");
                // The field may already hold the user's present name, so its text is replaced and
                // not typed after.
                replaceIn(app, "profile-full-name", "Ann Phiri");
              },
          .save = "profile-save",
          .shown = "profile-edit-toggle",
          .back = "page-back",
          .said = shows("Profile updated"),
      },
  };
}

// Each form: its save held, Escape and the back action pressed (and its back arrow offered no tap) while
// the write is on its way; once it answers, the page says the outcome and the server holds one record.
TEST_F(AppWindowTest, APushedFormIsNotLeftWhileItsSaveIsOnItsWay) {
  for (const HeldForm& form : heldForms()) {
    SCOPED_TRACE(form.name);
    // A fresh copy for each form, so one form's extra rights do not carry over to the next. The
    // profile adds none and runs with the basic rights alone.
    std::vector<std::string> rights = AccountServer::kRights;
    rights.insert(rights.end(), form.extraRights.begin(), form.extraRights.end());
    run(testsupport::storedBusinessSession(rights), [&form](AppWindow& app, AccountServer& server) {
      auto held = std::make_shared<testsupport::HeldAnswers>();
      // Declared after `held`, so it is destroyed first, while the gate it refers to still exists.
      // A failed ASSERT returns from this lambda early, and the guard's destructor runs on that
      // path too.
      testsupport::ReleasedAtTheEnd release{*held};
      auto records = std::make_shared<KeyedRecords>();
      form.routes(server);
      const json recorded = form.recorded;
      const int status = form.status;
      // The handler owns copies of the values and shares ownership of the gate and the records, so
      // it does not depend on this lambda's locals if it is still waiting when the lambda returns.
      server.route(form.method, form.path, [held, records, status, recorded](const httplib::Request& request) {
        // Waiting comes before recording, so a write counts as a record only once the gate has let
        // it through.
        held->waitWhileHeld();
        records->take(request);
        return std::pair<int, json>{status, recorded};
      });
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace never showed";
      app.focusWindow();
      app.resize(1280, 720);
      // `push` keeps the home page beneath the form, so that leaving would have somewhere to go.
      // The task is started without waiting for it; the wait below tells when the form is there.
      async::spawn(appRouterOf(app).push(form.location), "open the form");
      const std::string shown = form.shown.empty() ? form.save : form.shown;
      app.waitUntil([&] { return app.shows(find::key(shown)); }, "the form to show");
      app.settle(server);
      // A fatal failure inside `fill` returns only from that function. The macro ends this run as
      // well, so a half-filled form is not saved.
      ASSERT_NO_FATAL_FAILURE(form.fill(app));

      // The gate goes along because nothing in this body closes or opens it, unlike the tests that
      // call `hold` themselves.
      tryToLeaveWhileSaving(app, server, *held, form.save, form.path, form.location, form.back, form.method);
      app.waitUntil([&] { return form.said(app); }, "the form to say its outcome");
      // Settling comes before the counts, so that a second write sent late is still included in
      // them.
      app.settle(server);
      // Counts the requests that reached the server, while the next check counts what the handler
      // recorded. Together they cover both a repeated press and a doubled record.
      EXPECT_EQ(server.requestsTo(form.method, form.path).size(), 1u);
      EXPECT_EQ(records->count(), 1u) << "the server holds other than one record";
    });
  }
}

}  // namespace
}  // namespace app_window

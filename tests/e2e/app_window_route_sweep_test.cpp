// Every page of the route table in a real window against a loopback server whose every read holds a few
// records, as a user at a small laptop meets them: at 1280 by 720 and at 420 by 720, light and dark. On each
// page: no figure, button's label, text field's label or title of one or two words is cut short (a name, an
// address, a label beside a value may end in an ellipsis); nothing is drawn past the window's edge
// or over another text; Tab reaches a control of the page and the control it reaches looks focused; and a
// dialog the page's main button opens closes on Escape. The pages are swept area by area, one case each;
// a case names every fault it found with the page, the look and the texts, and saves a picture of the page.

#include <cairo.h>

#include <regex>

#include "app_window_fixture.hpp"
#include "ui/navigation_chrome.hpp"

namespace app_window {
namespace {

// ---- the server ----

// A record of any list, `n` of three: the fields the pages read most, with figures as large as a
// business's real ones.
json someRecord(std::int64_t id) {
  static const char* names[] = {"Maize flour 25kg", "Chisomo Phiri", "Central Store"};
  static const char* statuses[] = {"active", "pending", "completed"};
  const std::string n = std::to_string(id);
  const std::string name = names[(id - 1) % 3];
  return {{"id", id},
          {"name", name},
          {"title", name},
          {"full_name", "Chisomo Phiri"},
          {"first_name", "Chisomo"},
          {"last_name", "Phiri"},
          {"display_name", name},
          {"number", "DOC-000" + n},
          {"code", "C-00" + n},
          {"reference", "REF-000" + n},
          {"order_number", "ORD-000" + n},
          {"invoice_number", "INV-000" + n},
          {"sku", "SKU-00" + n},
          {"status", statuses[(id - 1) % 3]},
          {"is_active", true},
          {"description", "Delivered to the Lilongwe store"},
          {"notes", "Checked on arrival"},
          {"email", "chisomo" + n + "@example.com"},
          {"phone", "0999123456"},
          {"customer", 1},
          {"customer_name", "Chisomo Phiri"},
          {"supplier", 1},
          {"supplier_name", "Acme Wholesale"},
          {"product", 1},
          {"product_name", "Maize flour 25kg"},
          {"warehouse", 1},
          {"warehouse_name", "Central Store"},
          {"category_name", "Groceries"},
          {"quantity", 12},
          {"price", "18500.00"},
          {"selling_price", "18500.00"},
          {"cost_price", "15250.00"},
          {"amount", "1250000.00"},
          {"total", "1250000.00"},
          {"total_amount", "1250000.00"},
          {"subtotal", "1250000.00"},
          {"balance", "250000.00"},
          {"stock_quantity", 48},
          {"date", "2024-05-01"},
          {"due_date", "2024-05-31"},
          {"start_date", "2024-05-01"},
          {"end_date", "2024-05-31"},
          {"created_at", "2024-05-01T09:00:00Z"},
          {"updated_at", "2024-05-02T09:00:00Z"}};
}

// The answer to a read the case gave no answer of its own: a record when the path ends in its id, else a
// page of three records.
std::pair<int, json> someRecords(const httplib::Request& req) {
  // The session's own reads (the user, the rights, the business's set-up) answer as the server without them.
  for (const char* own : {"/api/auth/", "/api/realtime/", "/api/tenant-config/branding/", "/api/tenant-config/config/",
                          "/api/tenant-config/business-modules/", "/api/tenants/"}) {
    if (req.path.starts_with(own)) return {404, {{"detail", "Not found."}}};
  }
  // A supplier's figures, by name.
  if (req.path.ends_with("/performance/")) {
    return {200, {{"on_time_delivery", "96%"}, {"fill_rate", "98%"}, {"orders", 12}, {"average_lead_days", 4}}};
  }
  static const std::regex byId(R"(.*/([0-9]+)/?$)");
  std::smatch id;
  if (std::regex_match(req.path, id, byId)) return {200, someRecord(std::stoll(id[1].str()))};
  return {200, {{"count", 3}, {"next", nullptr}, {"previous", nullptr},
                {"results", json::array({someRecord(1), someRecord(2), someRecord(3)})}}};
}

// Every module of a business switched on.
json everyModule() {
  json modules = json::array();
  int id = 1;
  for (const char* key : {"restaurant", "hospitality", "bar", "manufacturing", "construction", "salon", "pharmacy", "bakery",
                          "agribusiness", "health", "logistics"}) {
    modules.push_back({{"id", id++}, {"key", key}, {"name", key}, {"is_enabled", true}, {"is_active", true}});
  }
  return modules;
}

// ---- the sessions ----

// The owner of a business: every right there.
std::map<std::string, std::string> ownerSession() { return testsupport::storedBusinessSession(AccountServer::kRights, true, true); }

// ---- what the sweep looks at ----

bool isAncestor(const ui::Element* of, const ui::Element* e) {
  for (const ui::Element* at = e->parent(); at; at = at->parent()) {
    if (at == of) return true;
  }
  return false;
}

template <typename P>
bool inside(const ui::Element* e) {
  for (const ui::Element* at = e; at; at = at->parent()) {
    if (at->node().template is<P>()) return true;
  }
  return false;
}

// Whether `e` shows the label of the text field it lies in.
bool fieldLabel(const ui::Element* e, const std::string& content) {
  for (const ui::Element* at = e; at; at = at->parent()) {
    if (at->node().is<ui::TextField>()) return at->node().as<ui::TextField>().label == content;
  }
  return false;
}

// Whether `e` lies in a snack bar, which floats over the page for a while by design.
bool inSnackBar(const ui::Element* e) {
  for (const ui::Element* at = e; at; at = at->parent()) {
    if (std::string(typeid(*at).name()).find("SnackBarSlot") != std::string::npos) return true;
  }
  return false;
}

int words(const std::string& text) {
  int count = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank && !inWord) ++count;
    inWord = !blank;
  }
  return count;
}

bool isFigure(const std::string& text) { return std::regex_search(text, std::regex("[0-9][0-9.,]{2,}")); }

// The view as drawn now.
struct Drawn {
  explicit Drawn(GtkWidget* widget) {
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~Drawn() { cairo_surface_destroy(surface); }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;
  // Whether the two pictures differ anywhere inside `rect`.
  bool differsIn(const Drawn& other, ui::Rect rect) const {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int x0 = std::max(0, int(rect.x)), y0 = std::max(0, int(rect.y));
    const int x1 = std::min(width, int(rect.right() + 1)), y1 = std::min(height, int(rect.bottom() + 1));
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* a = cairo_image_surface_get_data(surface);
    const unsigned char* b = cairo_image_surface_get_data(other.surface);
    for (int y = y0; y < y1; ++y) {
      if (std::memcmp(a + y * stride + x0 * 4, b + y * stride + x0 * 4, std::size_t(std::max(0, x1 - x0)) * 4) != 0) return true;
    }
    return false;
  }
  cairo_surface_t* surface;
};

std::string quoted(const std::string& text) { return "\"" + text.substr(0, 60) + "\""; }

class Sweep {
 public:
  Sweep(AppWindow& app, AccountServer& server, std::string pageKey) : app_(app), server_(server), pageKey_(std::move(pageKey)) {}

  // Opens `route` and looks at it as `look` shows it.
  void visit(const std::string& route, const std::string& look, bool picture) {
    ui::AppRouter& router = appRouterOf(app_);
    router.go(route);
    app_.spinUntil([&] { return app_.shows(find::key(pageKey_)); }, 5s);
    app_.settle(server_);
    const std::string where = route + " at " + look;
    const std::string stage = std::regex_replace(route, std::regex("[^a-z0-9]+"), "_") + "_" + look;
    const std::size_t before = faults_.size();
    if (router.location() != route) fault(where, "the page went to " + router.location());
    lookAtTexts(where);
    lookAtFocus(where);
    lookAtMainButton(route, where);
    closeWhatThePageOpened(where);
    if (picture || faults_.size() != before) app_.screenshot(stage);
  }

  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void fault(const std::string& where, const std::string& what) { faults_.push_back(where + ": " + what); }

  std::vector<ui::Element*> shown(const Finder& finder) {
    std::vector<ui::Element*> found;
    for (ui::Element* e : app_.all(finder)) {
      if (!e->visibleRect().empty()) found.push_back(e);
    }
    return found;
  }

  void lookAtTexts(const std::string& where) {
    GtkWidget* view = app_.view();
    const ui::Rect window{0, 0, double(gtk_widget_get_allocated_width(view)), double(gtk_widget_get_allocated_height(view))};
    const auto texts = shown(find::kind(typeid(ui::Text)));
    std::vector<const ui::Element*> reached;
    for (ui::Element* e : texts) {
      const auto* text = dynamic_cast<const ui::TextElement*>(e);
      if (!text) continue;
      const std::string content = text->textContent();
      if (content.empty()) continue;
      const ui::Rect seen = e->visibleRect();
      if (text->textLayout().truncated) {
        const bool button = inside<ui::Button>(e) || inside<ui::FloatingActionButton>(e);
        // A title: set larger than the body, or bold and a little larger.
        const ui::TextStyle& style = text->resolvedStyle();
        const double size = style.size.value_or(14);
        const bool title = size >= 17 || (size >= 15 && style.weight.value_or(400) >= 600);
        if (button || isFigure(content) || (title && words(content) <= 2)) {
          fault(where, std::string(button ? "a button's " : "") + "text cut short: " + quoted(content));
        } else if (fieldLabel(e, content)) {
          fault(where, "a field's label cut short: " + quoted(content));
        }
      }
      if (seen.x < window.x - 0.5 || seen.right() > window.right() + 0.5 || seen.bottom() > window.bottom() + 0.5) {
        fault(where, "text past the window's edge: " + quoted(content));
      }
      // A snack bar and a floating button float over the page by design.
      if (!inSnackBar(e) && !inside<ui::FloatingActionButton>(e) && app_.reaches(*e, seen.center())) reached.push_back(e);
    }
    for (std::size_t i = 0; i < reached.size(); ++i) {
      for (std::size_t j = i + 1; j < reached.size(); ++j) {
        const ui::Rect a = reached[i]->visibleRect(), b = reached[j]->visibleRect();
        if (!a.overlaps(b) || isAncestor(reached[i], reached[j]) || isAncestor(reached[j], reached[i])) continue;
        const ui::Rect both = a.intersect(b);
        if (both.width < 2 || both.height < 2) continue;
        fault(where, "texts over each other: " + quoted(reached[i]->textContent()) + " and " + quoted(reached[j]->textContent()));
      }
    }
  }

  // Tab, pressed on the page as it opened, reaches one of its controls, and that control is drawn otherwise
  // than it was before the first press.
  void lookAtFocus(const std::string& where) {
    const Drawn before(app_.view());
    // Past the shell's own controls (as many as its sidebar holds with every module on), and no further
    // than once round.
    std::vector<const ui::FocusNode*> stops;
    std::vector<std::string> passed;
    for (int press = 0; press < 150; ++press) {
      app_.press(GDK_KEY_Tab);
      const ui::FocusNode* at = app_.engine().focus().primaryFocus();
      passed.push_back(at ? at->debugLabel() : "(none)");
      if (focusedOnPage() || (at && std::ranges::find(stops, at) != stops.end())) break;
      stops.push_back(at);
    }
    if (!focusedOnPage() && pageHasControls()) {
      std::string labels;
      for (const auto& label : passed) labels += label + " | ";
      fault(where, "Tab never reached the page; it passed " + labels.substr(0, 300));
      return;
    }
    if (!focusedOnPage()) return;  // a page that only shows
    app_.settle();
    const ui::FocusNode* node = app_.engine().focus().primaryFocus();
    if (!node || !node->element()) {
      fault(where, "the focus Tab gave the page went away");
      return;
    }
    ui::Rect box = node->element()->globalRect();
    box = {box.x - 3, box.y - 3, box.width + 6, box.height + 6};
    const Drawn after(app_.view());
    if (!before.differsIn(after, box)) {
      fault(where, "the focused control looks as before: " + node->debugLabel());
      app_.screenshot(std::regex_replace(where, std::regex("[^a-z0-9]+"), "_") + "_focus");
    }
  }

  // The focus is on the page: inside the element keyed `pageKey_`, or in a page shown over the shell
  // (a form over the whole window), outside the shell's own bars.
  bool focusedOnPage() {
    if (focusInside(app_, pageKey_)) return true;
    const ui::FocusNode* node = app_.engine().focus().primaryFocus();
    if (!node || !node->element()) return false;
    for (const char* chrome : {"workspace-sidebar", "workspace-top-bar", "workspace-strip", "workspace-main", "platform-shell",
                               "portal-sidebar", "portal-main", "portal-bottom-bar"}) {
      if (focusInside(app_, chrome)) return false;
    }
    return true;
  }

  // A file chooser of the system (an import's) is answered as the user cancelling it: it is a window of its
  // own, outside what the sweep looks at, and it would keep the keyboard from the program's window.
  void closeSystemDialogs() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
      auto* window = GTK_WIDGET(at->data);
      if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window)) gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
    g_list_free(windows);
    app_.settle();
    app_.focusWindow();
  }

  bool popupShown() {
    ui::AppRouter& router = appRouterOf(app_);
    return !router.layers().empty() && router.layers().back().popup;
  }

  // A pop-up the page opened on its own (a form shown over its page) closes on Escape, as the user leaves
  // it before going on.
  void closeWhatThePageOpened(const std::string& where) {
    for (int open = 0; open < 3 && popupShown(); ++open) {
      const std::size_t layers = appRouterOf(app_).layers().size();
      app_.press(GDK_KEY_Escape);
      if (!app_.spinUntil([&] { return appRouterOf(app_).layers().size() < layers; }, 5s)) {
        fault(where, "Escape left open the page's pop-up");
        appRouterOf(app_).pop();
      }
      app_.settle(server_);
    }
  }

  // Whether the page shows a control the keyboard may reach.
  bool pageHasControls() {
    for (ui::Element* e : shown(find::kind(typeid(ui::Focus)).inside(find::key(pageKey_)))) {
      const auto& focus = e->node().as<ui::Focus>();
      if (focus.canRequestFocus && !focus.skipTraversal) return true;
    }
    return !shown(find::kind(typeid(ui::EditableText)).inside(find::key(pageKey_))).empty();
  }

  // The page's main button (its floating button, else its first filled button): a dialog it opens closes
  // on Escape.
  void lookAtMainButton(const std::string& route, const std::string& where) {
    ui::AppRouter& router = appRouterOf(app_);
    const Finder page = find::key(pageKey_);
    std::vector<ui::Element*> buttons = shown(find::kind(typeid(ui::FloatingActionButton)).inside(page));
    if (buttons.empty()) {
      for (ui::Element* e : shown(find::kind(typeid(ui::Button)).inside(page))) {
        const auto& button = e->node().as<ui::Button>();
        if (button.variant == ui::ButtonVariant::filled && button.onPressed && button.enabled && !button.loading) {
          buttons.push_back(e);
          break;
        }
      }
    }
    if (buttons.empty()) return;
    ui::Element* button = buttons.front();
    if (!app_.reaches(*button, button->globalRect().center())) return;  // under the fold or covered
    const std::string label = button->textContent();
    app_.click(find::where([button](const ui::Element& e) { return &e == button; }, "the main button " + quoted(label)));
    app_.settle(server_);
    closeSystemDialogs();
    if (popupShown()) {
      app_.press(GDK_KEY_Escape);
      if (!app_.spinUntil([&] { return !popupShown(); }, 5s)) {
        fault(where, "Escape left open the dialog of " + quoted(label));
        router.pop();
        app_.spinUntil([&] { return !popupShown(); }, 5s);
      }
    }
    if (router.location() != route) router.go(route);
    app_.settle(server_);
  }

  AppWindow& app_;
  AccountServer& server_;
  std::string pageKey_;
  std::vector<std::string> faults_;
};

// Signs in with `session` and sweeps `routes`, every look, inside the element keyed `pageKey`.
void sweep(AppWindow& app, AccountServer& server, const std::string& pageKey, const std::vector<std::string>& routes,
           const std::function<void(AppWindow&)>& first = {}) {
  server.answer("/api/tenant-config/business-modules/active/", everyModule());
  server.answerEveryRead(someRecords);
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2}, {"thousands_separator", ","},
                 {"decimal_separator", "."}, {"is_default", true}, {"is_active", true}});
  // The console's operator may land in a business first, as may a portal's user before its portal.
  app.waitUntil([&] { return app.shows(find::key("workspace-page")) || app.shows(find::key("platform-page")) ||
                             app.shows(find::key("portal-content")); },
                "no page of the program showed");
  app.focusWindow();
  if (first) first(app);
  Sweep sweep(app, server, pageKey);
  for (const bool dark : {false, true}) {
    const std::string look = app.appearance(dark);
    for (const int width : {1280, 420}) {
      app.resize(width, 720);
      for (std::size_t i = 0; i < routes.size(); ++i) sweep.visit(routes[i], std::to_string(width) + "_" + look, i == 0);
    }
  }
  std::string all;
  for (const auto& fault : sweep.faults()) all += "\n  " + fault;
  EXPECT_TRUE(sweep.faults().empty()) << sweep.faults().size() << " faults:" << all;
}

class RouteSweep : public AppWindowTest {
 protected:
  void sweepAs(const std::map<std::string, std::string>& session, const std::string& pageKey,
               const std::vector<std::string>& routes, const std::function<void(AppWindow&)>& first = {}) {
    run(session, [&](AppWindow& app, AccountServer& server) { sweep(app, server, pageKey, routes, first); });
  }
  void sweepAsOwner(const std::vector<std::string>& routes, const std::function<void(AppWindow&)>& first = {}) {
    sweepAs(ownerSession(), "workspace-page", routes, first);
  }
};

TEST_F(RouteSweep, TheTill) {
  sweepAsOwner({"/pos/dashboard", "/pos/checkout", "/pos/terminal", "/pos/session/open", "/pos/session/close",
                "/pos/session/z-report", "/pos/session/cash-movements", "/pos/session/held-orders",
                "/pos/session/history/1/orders", "/pos/session/history", "/pos/reports", "/business/switch",
                "/workspace/no-access"});
}

TEST_F(RouteSweep, TheCatalogue) {
  sweepAsOwner({"/products/list", "/products/categories", "/products/price-lists", "/products/units", "/products/create",
                "/products/bulk-import", "/products/low-stock", "/products/variants/create", "/products/variants/1/edit",
                "/products/variants", "/products/1/edit", "/products/1", "/products/1/stock-adjustment"});
}

TEST_F(RouteSweep, TheCustomers) {
  sweepAsOwner({"/customers/list", "/customers/import", "/customers/report", "/reports/customers", "/customers/loyalty",
                "/customers/segmentation", "/customers/create", "/customers/1/orders", "/customers/1/invoices",
                "/customers/1/quotations", "/customers/1", "/customers/1/edit"});
}

TEST_F(RouteSweep, TheSales) {
  sweepAsOwner({"/sales/dashboard", "/sales/orders", "/sales/orders/1", "/sales/invoices", "/sales/invoices/1",
                "/sales/quotations/1", "/sales/online-orders", "/sales/website-requests", "/sales/online-store",
                "/sales/customer-credit", "/sales/operations", "/sales/operations/import-history"});
}

TEST_F(RouteSweep, TheReportsAndServices) {
  sweepAsOwner({"/reports", "/reports/sales", "/reports/inventory", "/reports/statements", "/reports/operations",
                "/reports/finance", "/reports/purchases", "/reports/verticals", "/reports/sales-detail", "/reports/pos",
                "/services/dashboard", "/services/catalog", "/services/records", "/services/schedule"});
}

TEST_F(RouteSweep, TheSystemAndSettings) {
  sweepAsOwner({"/system/overview", "/system/access-control", "/system/users", "/system/groups", "/system/permissions",
                "/system/audit", "/settings/registers", "/pos/setup", "/settings/registers/1", "/settings/general",
                "/settings/modules", "/settings/workflows"});
}

TEST_F(RouteSweep, TheStock) {
  sweepAsOwner({"/inventory/dashboard", "/warehouse/warehouses", "/warehouse/stock-levels", "/warehouse/waste-records",
                "/warehouse/movements", "/warehouse/warehouses/create", "/warehouse/transfers", "/warehouse/warehouses/1",
                "/warehouse/warehouses/1/edit"});
}

TEST_F(RouteSweep, TheStockProcesses) {
  sweepAsOwner({"/warehouse/packaging", "/warehouse/mra-eis-stock", "/warehouse/processing", "/warehouse/processing/new",
                "/warehouse/packaging/new", "/warehouse/stock-takes", "/warehouse/stock-takes/variances",
                "/warehouse/stock-takes/1"});
}

TEST_F(RouteSweep, TheSuppliersAndOrders) {
  sweepAsOwner({"/purchases/dashboard", "/purchases/suppliers", "/purchases/suppliers/import", "/purchases/suppliers/create",
                "/purchases/suppliers/1", "/purchases/suppliers/1/edit", "/purchases/orders", "/purchases/orders/create",
                "/purchases/orders/1", "/purchases/orders/1/edit", "/sync-issues"});
}

TEST_F(RouteSweep, TheReceiptsInvoicesAndQuotes) {
  sweepAsOwner({"/purchases/receipts", "/purchases/receipts/create", "/purchases/receipts/1/edit", "/purchases/receipts/1",
                "/purchases/invoices", "/purchases/invoices/create", "/purchases/invoices/1", "/purchases/payments",
                "/purchases/payments/create", "/purchases/rfqs", "/purchases/rfqs/create", "/purchases/rfqs/1",
                "/purchases/rfqs/1/compare", "/purchases/quotations/1"});
}

TEST_F(RouteSweep, TheBackOffice) {
  sweepAsOwner({"/expenses", "/expenses/import-history", "/documents", "/documents/designer", "/assets", "/assets/categories",
                "/assets/import", "/accounting", "/accounting/owner-tax", "/accounting/owner-tax/import", "/shared/profile"});
}

TEST_F(RouteSweep, TheStaff) {
  sweepAsOwner({"/staff/list", "/staff/create", "/staff/attendance", "/staff/clock-in", "/staff/departments", "/staff/shifts",
                "/staff/leave-requests", "/staff/commissions", "/me", "/staff/overview", "/staff/payroll",
                "/staff/payroll/runs/1", "/staff/payroll/payslips/1", "/staff/1"});
}

TEST_F(RouteSweep, ThePromotionsNoticesAndWorkflows) {
  sweepAsOwner({"/discounts/dashboard", "/discounts/promotions", "/discounts/promotions/create", "/discounts/loyalty-tiers",
                "/discounts/promotions/1", "/discounts/promotions/1/edit", "/notifications/all",
                "/notifications/all/announcements", "/notifications/preferences", "/notifications/low-stock", "/workflows",
                "/workflows/audit", "/workflows/1"});
}

TEST_F(RouteSweep, TheRestaurantAndBar) {
  sweepAsOwner({"/verticals/restaurant/dashboard", "/verticals/restaurant/service", "/verticals/restaurant/checks/1",
                "/verticals/restaurant/configuration", "/verticals/restaurant/floor-plan", "/verticals/restaurant/kitchen",
                "/verticals/restaurant/reservations", "/verticals/restaurant/menu", "/verticals/restaurant/menu/1",
                "/verticals/bar/dashboard", "/verticals/bar/tabs", "/verticals/bar/tabs/1", "/verticals/bar/orders",
                "/verticals/bar/configuration"});
}

TEST_F(RouteSweep, TheHotel) {
  sweepAsOwner({"/verticals/hospitality/dashboard", "/verticals/hospitality/front-desk", "/verticals/hospitality/reservations",
                "/verticals/hospitality/rooms", "/verticals/hospitality/events", "/verticals/hospitality/events/new",
                "/verticals/hospitality/events/1", "/verticals/hospitality/events/1/edit",
                "/verticals/hospitality/configuration", "/verticals/hospitality/stays/new", "/verticals/hospitality/stays/1",
                "/verticals/hospitality/stays/1/edit"});
}

TEST_F(RouteSweep, TheProjectsFactoryAndSmallerModules) {
  sweepAsOwner({"/verticals/construction/dashboard", "/verticals/construction/projects", "/verticals/construction/projects/1",
                "/verticals/construction/certificates", "/verticals/construction/certificates/1",
                "/verticals/construction/wage-sheets/1", "/verticals/manufacturing/dashboard",
                "/verticals/manufacturing/work-orders", "/verticals/manufacturing/work-orders/1",
                "/verticals/manufacturing/planning", "/verticals/manufacturing/products", "/verticals/salon/dashboard",
                "/verticals/bakery/dashboard", "/verticals/health/dashboard", "/verticals/logistics/dashboard"});
}

// The pharmacy's guided tour starts on a first visit and takes the user from page to page: it is skipped
// before the pages are swept.
void skipThePharmacyTour(AppWindow& app) {
  appRouterOf(app).go("/verticals/pharmacy/dashboard");
  app.waitUntil([&] { return app.shows(find::key("coach-skip")); }, "the pharmacy's tour never started");
  app.click(find::key("coach-skip"));
  app.waitUntil([&] { return !app.shows(find::key("coach-skip")); }, "the pharmacy's tour stayed");
}

TEST_F(RouteSweep, ThePharmacy) {
  sweepAsOwner({"/verticals/pharmacy/dashboard", "/verticals/pharmacy/drug-profiles", "/verticals/pharmacy/prescriptions",
                "/verticals/pharmacy/batches", "/verticals/pharmacy/dispensary-log", "/verticals/pharmacy/refills",
                "/verticals/pharmacy/controlled-substance-log", "/verticals/pharmacy/patient-history"},
               skipThePharmacyTour);
}

TEST_F(RouteSweep, ThePharmacysInsurersAndPartners) {
  sweepAsOwner({"/verticals/pharmacy/insurers", "/verticals/pharmacy/insurers/1", "/verticals/pharmacy/insurer-prices",
                "/verticals/pharmacy/prescribers", "/verticals/pharmacy/facilities", "/verticals/pharmacy/employers",
                "/verticals/pharmacy/claims", "/verticals/pharmacy/prior-auth"},
               skipThePharmacyTour);
}

TEST_F(RouteSweep, TheFarmsAndAnimals) {
  sweepAsOwner({"/verticals/agribusiness/dashboard", "/verticals/agribusiness/crops", "/verticals/agribusiness/livestock",
                "/verticals/agribusiness/poultry", "/verticals/agribusiness/dairy", "/verticals/agribusiness/aquaculture",
                "/verticals/agribusiness/beekeeping", "/verticals/agribusiness/mushrooms", "/verticals/agribusiness/farms",
                "/verticals/agribusiness/farmers"});
}

TEST_F(RouteSweep, TheFarmTrade) {
  sweepAsOwner({"/verticals/agribusiness/aggregation", "/verticals/agribusiness/farm-inputs", "/verticals/agribusiness/labour",
                "/verticals/agribusiness/produce", "/verticals/agribusiness/extension", "/verticals/agribusiness/sales",
                "/verticals/agribusiness/configuration", "/verticals/agribusiness/reports",
                "/verticals/agribusiness/planning"});
}

TEST_F(RouteSweep, TheConsole) {
  sweepAs(operatorSession(), "platform-page",
          {"/system/platform", "/system/platform/tenants", "/system/platform/tenants/1", "/system/platform/users",
           "/system/platform/payment-methods", "/system/platform/payment-methods/new", "/system/platform/payment-methods/1",
           "/system/platform/announcements", "/system/platform/analytics", "/system/platform/audit",
           "/system/platform/notifications", "/system/platform/follow-ups", "/system/platform/merchant-payments",
           "/system/platform/more"});
}

TEST_F(RouteSweep, TheSupplierPortal) {
  sweepAs(portalSession("supplier"), "portal-content",
          {"/supplier-portal", "/supplier-portal/orders", "/supplier-portal/rfqs", "/supplier-portal/rfqs/1",
           "/supplier-portal/catalog", "/supplier-portal/invoices", "/supplier-portal/performance", "/supplier-portal/profile"});
}

TEST_F(RouteSweep, TheCustomerPortal) {
  sweepAs(portalSession("customer"), "portal-content",
          {"/customer-portal", "/customer-portal/purchases", "/customer-portal/invoices", "/customer-portal/quotations",
           "/customer-portal/loyalty", "/customer-portal/profile"});
}

}  // namespace
}  // namespace app_window

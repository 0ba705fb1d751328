/*
 * Runs end-to-end scenarios against the app's real window, each in a forked child with its own
 * time limit, and supplies the steps and checks the scenarios are built from. The steps click,
 * type and press keys through AppWindow, then wait for a sign on screen or a request at the
 * AccountServer before going on, so one step can follow another without fixed sleeps. Many helpers
 * report through gtest's ASSERT macros, which return from the helper alone; the scenario goes on
 * after it with the failure recorded. runInChild turns recorded failures into the child's exit
 * status, because the parent cannot see the child's memory. The session builders and server
 * set-ups must run before the screens that read them.
 */
#include "e2e/app_window_fixture.hpp"

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace app_window {

std::string binDir() {
  const char* dir = std::getenv("TAVRIN_BIN_DIR");
  // Checked before the return, because building a std::string from a null pointer is undefined
  // behaviour.
  if (dir == nullptr) throw std::runtime_error("TAVRIN_BIN_DIR names the build output");
  return dir;
}

// Follows the link to the running binary, so the result does not depend on the directory the test
// was started from. It relies on Linux's /proc.
fs::path testDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

namespace {

// Written by `noteStage`, read by the time-out's handler: a fixed buffer, so the handler only writes.
char lastStage[160] = "none yet";

// Runs as a signal handler, so it keeps to calls allowed there: write and _exit, with no stdio and
// no allocation. Exit status 3 tells a time-out apart from 1, which runInChild uses for failed
// checks.
void ranOutOfTime(int) {
  constexpr char head[] = "the scenario ran out of time; its last screenshot: ";
  // One less than sizeof, to leave the terminating zero out of the message.
  [[maybe_unused]] auto n = write(STDERR_FILENO, head, sizeof head - 1);
  n = write(STDERR_FILENO, lastStage, std::strlen(lastStage));
  n = write(STDERR_FILENO, "\n", 1);
  _exit(3);
}

}  // namespace

// A name of 160 bytes or more is cut to 159 plus the terminating zero, so the handler's strlen
// ends inside the buffer. The "%s" keeps percent signs in a name from being read as a format.
void noteStage(const std::string& stage) {
  std::snprintf(lastStage, sizeof lastStage, "%s", stage.c_str());
}

// Must be called where a fork is acceptable: the child gets a copy of the parent's memory, and
// what the scenario changes there is lost to the parent. Only the exit status and the printed
// messages come back.
void runInChild(const std::function<void()>& scenario) {
  // Text still buffered at the fork would be copied into the child and printed twice, once by each
  // process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A hung window ends the child, never the machine's patience. The limit stays under the test runner's
    // own (its TIMEOUT of 300 s) and over what a long case takes on a machine loaded to three times its cores.
    std::signal(SIGALRM, ranOutOfTime);
    // 270 leaves 30 s under the runner's 300, so the handler can name the last screenshot before
    // the runner would end the whole test.
    alarm(270);
    try {
      scenario();
    } catch (const std::exception& error) {
      // An exception must not unwind past this point, or the child would go on running the
      // parent's remaining tests. Recorded as a failure, it gives exit status 1.
      ADD_FAILURE() << "the scenario failed: " << error.what();
    }
    // _exit does not flush stdio, so without these two calls the failure messages could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit rather than exit: the exit handlers and static destructors belong to the parent's copy
    // of the program and are not run here.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ASSERT_GT(pid, 0) << "fork failed";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A crash ends here with its signal number. A time-out does not: its handler exits with 3, so it
  // passes this check and fails the next one.
  ASSERT_TRUE(WIFEXITED(status)) << "the scenario's process ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed (its messages are above)";
}

// Puts entries in the keyring through the plugin's own channel, outside any app window. The writes
// go one at a time, each answered before the next is sent, and one that misses its deadline
// throws.
void storeSecrets(const std::map<std::string, std::string>& entries) {
  async::GLibLoop loop;
  TavrinPluginRegistry* registry = tavrin_plugin_registry_new(nullptr);
  TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry, "secure_storage");
  tavrin_secure_storage_plugin_register_with_registrar(registrar);
  g_object_unref(registrar);
  // The timer does nothing but wake the loop every 20 ms, so the deadline in the condition below
  // is looked at even when no other event arrives.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  for (const auto& [key, value] : entries) {
    auto task = engine::ChannelRegistry::instance().invoke("tavrin/secure_storage", "write",
                                                           json{{"key", key}, {"value", value}});
    const auto until = Clock::now() + kDeadline;
    loop.runUntil([&] { return task.ready() || Clock::now() > until; });
    if (!task.ready()) throw std::runtime_error("the keyring did not answer a write");
    std::move(task).take();
  }
  g_source_remove(tick);
  engine::ChannelRegistry::instance().reset();
  g_object_unref(registry);
}

// Fills the form without sending it; signInTo presses the button afterwards. The window takes
// focus first, since the typed keys need somewhere to go.
void enterCredentials(AppWindow& app) {
  app.focusWindow();
  app.click(find::hint("Email"));
  app.type("ana@example.com");
  app.click(find::hint("Password"));
  app.type("password-1");
}

// With no match, or several, it returns a message instead of failing. A caller comparing the
// result with the expected text then sees the reason in the mismatch.
std::string fieldText(AppWindow& app, const std::string& label) {
  const auto fields = app.all(find::kind(typeid(ui::EditableText)).inside(find::hint(label)));
  return fields.size() == 1 ? fields.front()->textContent() : "(no single field \"" + label + "\")";
}

// Expects the window to be at, or on its way to, the sign-in screen, and leaves it in the chosen
// business's workspace.
void signInTo(AppWindow& app, const std::string& business) {
  ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
  enterCredentials(app);
  app.click(find::text("Sign In"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(business); })) << "business selection never showed";
  app.click(find::text(business));
  // Either sign is enough for the shell: the sidebar, or the button that opens the menu.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) || app.shows(find::tooltip("Open menu")); }))
      << "the workspace shell never showed";
}

void chooseFromAccountMenu(AppWindow& app, const std::string& entry) {
  app.click(find::tooltip("Account"));
  // The click opens the menu over the next frames, so the entry has to be awaited before it can be
  // clicked.
  ASSERT_TRUE(app.waitFor(entry)) << "the account menu never showed " << entry;
  app.click(find::text(entry));
}

// Starts with the switcher already asked for. switchesBefore is the number of switch requests
// before the business is clicked: with 2 before, the wait below holds at exactly 3.
void switchTo(AppWindow& app, AccountServer& server, std::int64_t businessId, const std::string& business,
              std::size_t switchesBefore) {
  ASSERT_TRUE(app.waitFor(business)) << "the switcher never listed " << business;
  // The last match is the switcher's tile: it lies above the page in the overlay.
  app.click(find::text(business).last());
  ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("/api/auth/switch-tenant/").size() == switchesBefore + 1; }))
      << "no switch to " << business << " reached the server";
  const auto switches = server.requestsTo("/api/auth/switch-tenant/");
  // Parsing with exceptions off turns a malformed body into a discarded value, which differs from
  // the expected object and fails the check instead of throwing. The whole object is compared, so
  // an extra field fails it too.
  EXPECT_EQ(json::parse(switches.back().body, nullptr, false), (json{{"tenant_id", businessId}}));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switched to " + business); }))
      << "the switch to " << business << " was never confirmed";
  // The confirmation can show while the selection page is still up, so the helper also waits for
  // that page to go.
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::text("Select a business to continue")); }));
}

void pickCustomerAtTheTill(AppWindow& app, const std::string& name) {
  app.click(find::key("cart-customer"));
  app.waitUntil([&] { return app.shows("Select Customer") && app.shows(name); }, "the customer sheet with its customers");
  app.click(find::text(name).last());
  // The name has to be found inside the cart: the sheet shows the same name, so a search of the
  // whole window could succeed before the choice took effect.
  app.waitUntil([&] { return app.shows(find::text(name).inside(find::key("till-cart"))); }, "the customer on the sale");
}

// Goes as far as the session gate and leaves the session unopened. The sidebar is awaited before
// the resize and the click that depend on the shell.
void enterTheTill(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  app.click(find::text("Terminal").last());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("gate-submit")); })) << "the session gate never showed";
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Opening Cash (MK)"); }));
}

// Makes a sale by keyboard alone. It needs an open till where "Bread" finds the loaf and "Fanta
// 500ml" is on a card before the search.
void sellALoaf(AppWindow& app) {
  app.press(GDK_KEY_F2);
  app.type("Bread", kPersonTyping);
  // The other product's card leaving is the proof that the search has been applied; Return pressed
  // sooner could act on the unfiltered cards.
  app.waitUntil([&] { return !app.shows("Fanta 500ml"); }, "the search to narrow the cards");
  app.press(GDK_KEY_Return);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(find::key("till-cart"))); }))
      << "the sale has no line";
  app.press(GDK_KEY_F2);
  app.press(GDK_KEY_Return);  // the empty search: charge
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("payment-complete")); })) << "no payment";
  app.type("5000", kPersonTyping);
  app.press(GDK_KEY_Return);
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("payment-complete")); })) << "the sale was not completed";
  app.screenshot("sold_offline");
  // The preview is optional: if none shows within 5 s the helper simply ends. One that does show
  // is closed and awaited, so that it does not take the next step's keys.
  if (app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) {
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Receipt Preview"); }, "the receipt preview to close");
  }
}

// Gives scenarios a way to go straight to a route without clicking through menus. A failed cast
// and a missing router end in the same exception, so the reference returned is never made from a
// null pointer.
ui::AppRouter& appRouterOf(AppWindow& app) {
  const auto views = app.all(find::type<ui::RouterView>());
  if (views.empty()) throw std::runtime_error("no router view");
  auto* element = dynamic_cast<ui::StatefulElement*>(views.front());
  auto* view = element ? dynamic_cast<ui::RouterView*>(&element->view()) : nullptr;
  if (!view || !view->props().router) throw std::runtime_error("no router");
  return *view->props().router;
}

// True when the label matches once, lies between the strip's left and right edges, and can be
// pressed at its centre. With a strip from 0 to 400, an item from 380 to 430 gives false, as it is
// scrolled partly out.
bool shownInStrip(AppWindow& app, const Finder& strip, const std::string& label) {
  const auto item = app.all(find::text(label).inside(strip));
  const auto box = app.all(strip);
  // A strip made by a component under its own key matches twice, the component and the view it builds, in
  // one place: the first one found is the outer one.
  if (item.size() != 1 || box.empty()) return false;
  const ui::Rect at = item.front()->globalRect();
  const ui::Rect edge = box.front()->globalRect();
  if (at.x < edge.x || at.right() > edge.right()) return false;
  if (app.reaches(*item.front(), at.center())) return true;
  // A press there lands on the item's own button (a chip), which holds the text.
  for (const ui::Element* hit : app.engine().hitTest(at.center())) {
    // Climbs from the text towards the strip and accepts a hit on any element that encloses the
    // text. It stops before the strip itself, since a hit on the strip alone does not show that
    // the item takes the press.
    for (const ui::Element* e = item.front(); e && e != box.front(); e = e->parent()) {
      if (e == hit) return true;
    }
  }
  return false;
}

// Reads the flag set by the text layout, so the window should be settled first. It returns the
// texts rather than a count, so that a failed comparison names them.
std::vector<std::string> cutShortTexts(AppWindow& app, const std::string& key) {
  std::vector<std::string> cut;
  for (ui::Element* element : app.all(find::kind(typeid(ui::Text)).inside(find::key(key)))) {
    const auto* text = dynamic_cast<const ui::TextElement*>(element);
    if (text && text->textLayout().truncated) cut.push_back(text->textContent());
  }
  return cut;
}

void expectPairedAtBothWidths(AppWindow& app, const std::string& first, const std::string& second, const std::string& form,
                              const std::string& stage) {
  // An absent key gives an empty rectangle, whose zeros would compare as a real position; the two
  // assertions in the loop rule that out before it is called.
  const auto rectOf = [&](const std::string& key) {
    const auto found = app.all(find::key(key));
    return found.empty() ? ui::Rect{} : found.front()->globalRect();
  };
  for (const bool compact : {false, true}) {
    app.resize(compact ? 420 : 1280, compact ? 800 : 720);
    app.appearance(compact);
    app.settle();
    const std::string where = compact ? "at 420" : "at 1280";
    ASSERT_FALSE(app.all(find::key(first)).empty()) << first << " " << where;
    ASSERT_FALSE(app.all(find::key(second)).empty()) << second << " " << where;
    app.screenshot(stage + (compact ? "_compact_dark" : "_1280"));
    const ui::Rect a = rectOf(first);
    const ui::Rect b = rectOf(second);
    // Compact stacks the pair with equal left edges; wide sets it side by side with equal tops.
    // Half a pixel is allowed for rounding: if the first ends at 300, the second may start at
    // 299.5 when wide.
    if (compact) {
      EXPECT_GE(b.top(), a.bottom() - 0.5) << second << " is not below " << first << " " << where;
      EXPECT_NEAR(b.left(), a.left(), 0.5) << second << " is not flush with " << first << " " << where;
    } else {
      EXPECT_NEAR(b.top(), a.top(), 0.5) << second << " is not beside " << first << " " << where;
      EXPECT_GE(b.left(), a.right() - 0.5) << second << " is not beside " << first << " " << where;
    }
    EXPECT_EQ(cutShortTexts(app, form), std::vector<std::string>{}) << "texts of " << form << " are cut short " << where;
  }
  // Puts back the wide, light window that the following steps start from.
  app.resize(1280, 720);
  app.appearance(false);
  app.settle();
}

// Lists the texts in which the figure starts on one line and ends on another. Just the first
// occurrence in each text is looked at.
std::vector<std::string> figureBrokenAcrossLines(AppWindow& app, const std::string& figure) {
  std::vector<std::string> broken;
  for (ui::Element* element : app.all(find::kind(typeid(ui::Text)))) {
    const auto* text = dynamic_cast<const ui::TextElement*>(element);
    if (!text) continue;
    const std::string content = text->textContent();
    const auto at = content.find(figure);
    auto* layout = static_cast<PangoLayout*>(text->textLayout().native.get());
    if (at == std::string::npos || !layout) continue;
    int first = 0, last = 0, x = 0;
    pango_layout_index_to_line_x(layout, int(at), FALSE, &first, &x);
    // Both std::string::find and Pango count in bytes, so the offsets pass over unconverted. A
    // figure of 8 bytes found at 7 is asked about at 7 and 14; asking at 15 could name the next
    // line for a figure that ends its own.
    pango_layout_index_to_line_x(layout, int(at + figure.size() - 1), FALSE, &last, &x);
    if (first != last) broken.push_back(content + " (lines " + std::to_string(first) + " to " + std::to_string(last) + ")");
  }
  return broken;
}

std::string focusedLabel(AppWindow& app) {
  const ui::FocusNode* node = app.engine().focus().primaryFocus();
  return node ? node->debugLabel() : std::string();
}

bool focusInside(AppWindow& app, const std::string& key) { return focusInsideOf(app, find::key(key)); }

// Climbs from the focused element through its parents. The climb starts at the element itself, so
// a match that holds the focus directly counts as well.
bool focusInsideOf(AppWindow& app, const Finder& found) {
  const ui::FocusNode* node = app.engine().focus().primaryFocus();
  if (!node || !node->element()) return false;
  for (ui::Element* holder : app.all(found)) {
    for (const ui::Element* at = node->element(); at; at = at->parent()) {
      if (at == holder) return true;
    }
  }
  return false;
}

// The focus is checked before each press, so a target that already has it costs no Tab and gives
// an empty list. The list does not say whether the target was reached: after the last allowed
// press the caller has to look again, as tabToAndEnter does.
std::vector<std::string> tabUntil(AppWindow& app, const std::string& key, int presses) {
  std::vector<std::string> passed;
  for (int step = 0; step < presses && !focusInside(app, key); ++step) {
    app.press(GDK_KEY_Tab);
    const ui::FocusNode* at = app.engine().focus().primaryFocus();
    passed.push_back(at ? at->debugLabel() : "(none)");
  }
  return passed;
}

void tabToAndEnter(AppWindow& app, const std::string& key, int presses) {
  std::string passed;
  for (const std::string& label : tabUntil(app, key, presses)) passed += label + " | ";
  // A miss returns here, so Return is not pressed on whatever control happens to hold the focus.
  ASSERT_TRUE(focusInside(app, key)) << "Tab never reached " << key << "; it passed " << passed;
  app.press(GDK_KEY_Return);
}

// The stored user is JSON inside a string, so it is parsed, changed and written back; the rest of
// the session stays as it was built.
std::map<std::string, std::string> operatorSession() {
  auto session = testsupport::storedBusinessSession(AccountServer::kRights, true, true);
  json user = json::parse(session["user_data"]);
  user["is_superuser"] = true;
  session["user_data"] = user.dump();
  return session;
}

// The user has no staff or superuser flag and an empty permission list, which leaves the given
// kind as the access this session describes. The nested objects are dumped because the stored
// values are strings, and tenant_schema repeats the tenant's schema_name.
std::map<std::string, std::string> portalSession(const std::string& kind) {
  const json user{{"id", 7}, {"email", "sam@example.com"}, {"name", "Sam Phiri"}, {"is_superuser", false},
                  {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}};
  const json tenant{{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
                    {"primary_vertical_key", "retail"}, {"portal_types", {kind}}, {"access_kinds", {kind}},
                    {"access_metadata_available", true}};
  return {{"auth_token", "access-1"}, {"refresh_token", "refresh-1"}, {"user_data", user.dump()},
          {"current_tenant", tenant.dump()}, {"tenant_schema", "acme"}};
}

std::string keyedFieldText(AppWindow& app, const std::string& key) {
  const auto fields = app.all(find::kind(typeid(ui::EditableText)).inside(find::key(key)));
  return fields.size() == 1 ? fields.front()->textContent() : "(no single field keyed \"" + key + "\")";
}

// Adds to what the field already holds; replaceIn empties it first.
void typeInto(AppWindow& app, const std::string& key, const std::string& text) {
  app.click(find::kind(typeid(ui::EditableText)).inside(find::key(key)));
  app.type(text, kPersonTyping);
}

void replaceIn(AppWindow& app, const std::string& key, const std::string& text) {
  app.click(find::kind(typeid(ui::EditableText)).inside(find::key(key)));
  app.press(GDK_KEY_End);
  // The size is read once, before the first deletion, and counts bytes. "Café" has 5, so it gets 5
  // presses for 4 characters, and the spare one meets an empty field.
  for (std::size_t i = keyedFieldText(app, key).size(); i > 0; --i) app.press(GDK_KEY_BackSpace);
  app.type(text, kPersonTyping);
}

void createOfflineBanda(AppWindow& app) {
  app.click(find::key("customers-add"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s));
  typeInto(app, "customer-field-first_name", "Offline");
  typeInto(app, "customer-field-last_name", "Banda");
  typeInto(app, "customer-field-phone", "0999123456");
  // Jumps straight to the third step, where "Create customer" appears. The helper ends at the
  // press, leaving the outcome to the caller.
  app.click(find::key("customer-step-3"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create customer"); }, 5s));
  app.click(find::key("customer-form-primary"));
}

void workOffline(AppWindow& app, const std::string& chip) {
  // A sync pass may still be running (the chip says so until it ends).
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(chip); }, 30s)) << "the status chip never read " << chip;
  app.click(find::text(chip));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("work-offline")); }, 5s)) << "no sync sheet";
  app.click(find::key("work-offline"));
  // The chip changing its word shows that the mode took effect, so this is awaited before the
  // sheet is closed.
  app.waitUntil([&] { return !app.shows(chip); }, "the status chip to leave " + chip);
  app.press(GDK_KEY_Escape);
  app.waitUntil([&] { return !app.shows(find::key("work-offline")); }, "the sync sheet to close");
}

// Ends when sent() is true and the chip reads "Synced"; neither is enough alone. It presses "Sync
// now" at most once, and not at all when the writes go by themselves.
void syncNow(AppWindow& app, const std::string& pending, const std::function<bool()>& sent) {
  const auto synced = [&] { return sent() && app.shows("Synced"); };
  bool pressed = false;
  const auto until = Clock::now() + 30s * testsupport::kWaitCapScale;
  while (!synced()) {
    ASSERT_LT(Clock::now(), until) << "the queued writes never synced (the status chip " << (pressed ? "was pressed at " : "never read ")
                                   << pending << ")";
    if (!pressed && app.shows(pending)) {
      try {
        app.click(find::text(pending));
      } catch (const std::runtime_error&) {
        // The writes may go on their own (the sign-in's or the server's return's sync) between the look and
        // the click; then there is nothing left to press.
        if (app.shows(pending)) throw;
        continue;
      }
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync now"); }, 10s)) << "no Sync now in the sync sheet";
      app.click(find::text("Sync now"));
      pressed = true;
    }
    // Waits up to 1 s a round. Before the press, the pending chip appearing also ends the wait, so
    // the next round can click it; after the press that no longer counts, or the loop would spin
    // while the chip still reads pending.
    app.spinUntil([&] { return synced() || (!pressed && app.shows(pending)); }, 1s);
  }
}

void readsAgainOnceTheServerIsBack(AppWindow& app, AccountServer& server, const std::string& route, const Finder& failed,
                                   const Finder& shown, const std::string& name) {
  // The server goes away before the route is opened, so the page's first read is the one that
  // fails.
  server.setReachable(false);
  appRouterOf(app).go(route);
  app.waitUntil([&] { return app.shows(failed); }, "the page to say it could not load");
  app.settle();
  app.screenshot(name + "_out_of_reach");
  server.setReachable(true);
  // Nothing is pressed or opened after the server returns: the page has to read again by itself.
  app.waitUntil([&] { return !app.shows(failed) && app.shows(shown); }, "the page to read again once the server is back", 30s);
  app.settle(server);
  app.screenshot(name + "_back");
}

// Goes from acme to shop, out, and back into acme, checking at each stop that the other business's
// text is gone. It starts at the sign-in screen, needs shop to have id 2 as ownBothBusinesses sets
// it, and needs two texts that each belong to one business's page.
void switchAwayAndSignOut(AppWindow& app, AccountServer& server, const std::string& route, const std::string& page,
                          const std::string& acmeText, const std::string& shopText) {
  app.focusWindow();
  app.resize(1280, 720);
  signInTo(app, "acme Ltd");
  appRouterOf(app).go(route);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(acmeText); }, 10s)) << "acme's " << acmeText << " never showed";
  app.settle(server);
  darkAndCompact(app, page + "_acme");

  chooseFromAccountMenu(app, "Switch Business");
  switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
  app.settle(server);
  app.screenshot("after_switch");
  // Checked before the route is opened again, so it covers whatever page the switch itself lands
  // on.
  EXPECT_FALSE(app.shows(acmeText)) << "acme's " << acmeText << " shows in shop";
  // Nothing of acme's page is said in shop: no failure beside the switch's word (a read the switch cut off).
  EXPECT_FALSE(app.shows(find::icon("error"))) << "a failure shows beside the switch's confirmation";
  appRouterOf(app).go(route);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(shopText); }, 10s)) << "shop's " << shopText << " never showed";
  app.settle(server);
  EXPECT_FALSE(app.shows(acmeText)) << "acme's " << acmeText << " shows on shop's page";
  app.screenshot(page + "_shop");

  chooseFromAccountMenu(app, "Log out");
  ASSERT_TRUE(app.waitFor(kSignIn));
  app.screenshot("signed_out");
  EXPECT_FALSE(app.shows(shopText));
  signInTo(app, "acme Ltd");
  appRouterOf(app).go(route);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(acmeText); }, 10s)) << "acme's " << acmeText << " never showed again";
  app.settle(server);
  EXPECT_FALSE(app.shows(shopText)) << "shop's " << shopText << " shows on acme's page after signing in again";
}

// Expects the window at 1280 by 720 in the light appearance, and leaves it so.
void darkAndCompact(AppWindow& app, const std::string& page) {
  // The argument is worked out before the call, so the dark appearance is already on when the
  // picture is taken, and the word appearance returns goes into its name.
  app.screenshot(page + "_1280_" + app.appearance(true));
  app.resize(420, 820);
  app.screenshot(page + "_compact_dark");
  app.appearance(false);
  app.resize(1280, 720);
  app.settle();
}

void expectSaidInView(AppWindow& app, const std::string& key, const std::string& page) {
  // ASSERT_EQ leaves just this lambda, so a miss at the wide size still lets the compact one be
  // checked.
  auto inView = [&](const char* where) {
    const auto said = app.all(find::key(key));
    ASSERT_EQ(said.size(), 1u) << where;
    EXPECT_TRUE(app.reaches(*said.front(), said.front()->globalRect().center())) << "the failure is covered " << where;
    EXPECT_TRUE(cutShortTexts(app, key).empty()) << "the failure is cut short " << where;
  };
  inView("at 1280");
  app.screenshot(page + "_1280_" + app.appearance(true));
  app.resize(420, 820);
  app.settle();
  inView("at the compact width");
  app.screenshot(page + "_compact_dark");
  app.appearance(false);
  app.resize(1280, 720);
  app.settle();
}

// Tries the ways out while the save has no answer yet: Escape, the router's back and, if backArrow
// is not empty, the arrow on the page. No request of this method to this path may have been made
// before, as the wait below expects exactly one.
void tryToLeaveWhileSaving(AppWindow& app, AccountServer& server, testsupport::HeldAnswers& held, const std::string& save,
                           const std::string& path, const std::string& location, const std::string& backArrow,
                           const std::string& method) {
  // Held before the click; otherwise the answer could arrive first and the page would be free to
  // leave.
  held.hold(true);
  app.reveal(find::key(save).first());
  app.click(find::key(save).first());
  app.waitUntil([&] { return server.requestsTo(method, path).size() == 1; }, "the save's " + method + " to " + path);
  app.press(GDK_KEY_Escape);
  ui::AppRouter& router = appRouterOf(app);
  async::spawn(router.backDispatcher().dispatch(), "back");
  app.dispatched();
  EXPECT_EQ(router.location(), location) << "the page was left while it saved";
  if (!backArrow.empty()) {
    EXPECT_FALSE(app.takesTaps(find::key(backArrow))) << "the back arrow leaves the page while it saves";
  }
  // Lets the answer go, so the save can finish and the caller can check how it ended.
  held.hold(false);
}

// The ids matter: switchAwayAndSignOut asks for the switch to shop with id 2.
void ownBothBusinesses(AccountServer& server) {
  json acme = testsupport::businessJson(1, "acme", true);
  json shop = testsupport::businessJson(2, "shop", true);
  acme["primary_vertical_key"] = "retail";
  shop["primary_vertical_key"] = "retail";
  server.businesses(json::array({acme, shop}));
}

// With two places, a space for thousands and a comma for decimals, 1234.5 is written 1 234,50.
void writeDecimalsWithAComma(AccountServer& server) {
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
}

std::string isoDay(int daysBack) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The day may drop to zero or below; mktime brings it back into range. On 2 March with daysBack
  // 3 it becomes -1, which is 27 February in a common year.
  local.tm_mday -= daysBack;
  // At noon, an hour gained or lost to daylight saving cannot move the result to a neighbouring
  // day.
  local.tm_hour = 12;
  std::mktime(&local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return std::string(text);
}

// Replaces the content of a file already there. The directory must exist, as fopen does not create
// it.
void writeFile(const fs::path& file, const std::string& bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// Plays a create that the server records but whose answer is lost. The form has to stay open, keep
// its entries and say the create may have been recorded. Then either changed entries are held
// back, or the same ones are sent again under the same idempotency key; both ways the server must
// end with one record.
void loseACreate(AppWindow& app, AccountServer& server, const LostCreate& create, bool edited) {
  auto records = std::make_shared<KeyedRecords>();
  // The handlers stay with the server, so they share the records by pointer and hold their own
  // copies of the callback and answer. Lost and answered requests both pass through here, so each
  // is counted in the same records.
  auto take = [records, recorded = create.recorded](const httplib::Request& request) {
    if (records->take(request) && recorded) recorded();
  };
  server.loseAnswers(create.method, create.path, take);
  server.route(create.method, create.path, [take, answer = create.answer](const httplib::Request& request) {
    take(request);
    return answer;
  });
  // Only the creates sent from here on count: the form may have sent one before (a refused one).
  const std::size_t sentBefore = server.requestsTo(create.method, create.path).size();
  auto creates = [&] {
    auto sent = server.requestsTo(create.method, create.path);
    // Drops the earlier requests: with 1 before and 3 now, 2 remain. The min keeps the erase
    // inside the list if it is shorter than before.
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(std::min(sentBefore, sent.size())));
    return sent;
  };
  // Taken before the press, so that a later read can be told from the page's earlier ones.
  const std::size_t readsBefore = server.requestsTo("GET", create.reloaded).size();
  const std::string entries = create.entries();

  create.press();
  app.waitUntil([&] { return !creates().empty(); }, "the create to be sent");
  app.waitUntil([&] { return app.shows(find::textContaining(create.mayHaveBeenRecorded)); },
                "the form to say the create may have been recorded");
  app.waitUntil([&] { return server.requestsTo("GET", create.reloaded).size() > readsBefore; },
                "the page behind the form to read " + create.reloaded + " again");
  app.settle(server);
  app.screenshot(create.stage + "_answer_lost");
  EXPECT_FALSE(create.closed()) << "the form closed over a create that may have been recorded";
  EXPECT_EQ(create.entries(), entries) << "the form lost what was entered";
  EXPECT_FALSE(app.shows(find::textContaining("failed"))) << "the form calls a create that may exist failed";
  if (create.saysItInView) {
    const auto said = app.all(find::textContaining(create.mayHaveBeenRecorded));
    EXPECT_TRUE(!said.empty() && app.reaches(*said.front(), said.front()->globalRect().center()))
        << "the form says the create may have been recorded out of sight of the button pressed";
  }
  // Kept for the unchanged resend, which is compared with it further down.
  const std::string key = creates().front().header("X-Idempotency-Key");
  EXPECT_FALSE(key.empty()) << "the create carries no idempotency key";

  if (edited) {
    create.edit();
    // Without a real change the form could rightly send the entries again, and the check for
    // holding them back would mean nothing.
    ASSERT_NE(create.entries(), entries) << "the edit changed nothing";
    create.press();
    app.waitUntil([&] { return app.shows(find::textContaining(create.heldBack)); },
                  "the form to hold the changed entries back");
    app.settle(server);
    app.screenshot(create.stage + "_edit_held_back");
    EXPECT_EQ(creates().size(), 1u) << "changed entries were sent after a lost answer";
    EXPECT_FALSE(create.closed());
  } else {
    // From here the route's own answer reaches the form, so the second press can succeed.
    server.keepAnswers(create.method, create.path);
    create.press();
    app.waitUntil([&] { return create.closed(); }, "the form to close once the create was answered");
    app.settle(server);
    app.screenshot(create.stage + "_sent_again");
    const auto sent = creates();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), key) << "the same entries went under another key";
  }
  EXPECT_EQ(records->count(), 1u) << "the server holds more than one record of the create";
}

// Works on a copy, so the shared kRights stays as it is for other scenarios.
std::vector<std::string> receivingRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.add_goodsreceipt", "purchases.view_goodsreceipt",
                               "purchases.add_purchasepayment", "purchases.add_supplierinvoice"});
  return rights;
}

// The order has to carry id 9, the number in the path of its single read.
void serveOrderToReceive(AccountServer& server, const json& order) {
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
  server.answer("/api/purchases/suppliers/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 4}, {"name", "Acme Wholesale"}, {"status", "active"}}})}});
  // The list holds the order just when the request asks for status "ordered"; any other status, or
  // none, gets an empty list with count 0.
  server.route("GET", "/api/purchases/purchase-orders/", [order](const httplib::Request& req) {
    const bool ordered = req.has_param("status") && req.get_param_value("status") == "ordered";
    return std::pair<int, json>{200, {{"count", ordered ? 1 : 0}, {"next", nullptr}, {"results", ordered ? json::array({order}) : json::array()}}};
  });
  server.answer("/api/purchases/purchase-orders/9/", order);
  server.answer("/api/products/", {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 12}, {"name", "Soda 330ml"}, {"is_active", true}}})}});
}

// Reads give the record until a DELETE arrives, and 404 after it, though the DELETE itself gets no
// answer. The handlers and the caller share one flag, atomic because a server may handle requests
// on another thread than the test's.
std::shared_ptr<std::atomic<bool>> serveLostDelete(AccountServer& server, const std::string& path, json record) {
  auto gone = std::make_shared<std::atomic<bool>>(false);
  server.route("GET", path, [gone, record](const httplib::Request&) {
    return gone->load() ? std::pair<int, json>{404, {{"detail", "Not found."}}} : std::pair<int, json>{200, record};
  });
  server.loseAnswers("DELETE", path, [gone](const httplib::Request&) { *gone = true; });
  return gone;
}

// An empty said means the screen has no message to wait for, so the record leaving the list is the
// sign instead.
void expectDeletedThoughAnswerLost(AppWindow& app, AccountServer& server, const std::string& path, const std::function<void()>& press,
                                   const std::string& said, const Finder& listed, const std::string& stage) {
  press();
  ASSERT_TRUE(app.spinUntil([&] { return said.empty() ? !app.shows(listed) : app.shows(said); }, 30s))
      << "a delete made on the server whose answer was lost was not said done";
  app.settle(server);
  app.screenshot(stage);
  EXPECT_FALSE(app.shows(listed)) << "the deleted record is still listed";
  EXPECT_FALSE(app.shows(find::textContaining("may have been"))) << "a delete made was said perhaps not made";
  // One request exactly: the app has to find out that the delete was made without sending it
  // again.
  EXPECT_EQ(server.requestsTo("DELETE", path).size(), 1u);
}

}  // namespace app_window

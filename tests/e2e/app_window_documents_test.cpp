// The document library and the document designer, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The document library opened from the navigation lists the business's files from the server; a PDF file
// opens in the viewer over the library.
TEST_F(AppWindowTest, TheDocumentLibraryListsTheFilesAndOpensAPdf) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/document-library/summary/",
                  {{"total", 2}, {"total_bytes", 150000}, {"expired", 0}, {"expiring_soon", 1}});
    server.answer("/api/tenant-config/document-library/",
                  {{"results", json::array({{{"id", 1}, {"title", "Trading licence"}, {"category", "licence"},
                                             {"original_name", "licence.pdf"}, {"content_type", "application/pdf"},
                                             {"size_bytes", 120000}, {"expiry_status", "expiring"}, {"days_to_expiry", 9}},
                                            {{"id", 2}, {"title", "Lease"}, {"category", "contract"},
                                             {"original_name", "lease.docx"}, {"size_bytes", 30000}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("DOCUMENTS"); }))
        << "no documents group in the navigation";
    app.resize(1280, 1060);  // the whole navigation in view
    app.click(find::text("DOCUMENTS"));
    const bool listed = app.spinUntil([&] { return app.shows("Document Library"); });
    if (!listed) app.screenshot("navigation");
    ASSERT_TRUE(listed);
    app.click(find::text("Document Library").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Trading licence") && app.shows("Expires in 9 days"); }))
        << "the library never listed the files";
    app.screenshot("library_" + app.appearance(false));
    const std::string dark = app.appearance(true);
    app.click(find::text("Trading licence"));
    // The download answers no file: the viewer says so and offers another try.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Try again"); })) << "the viewer never showed";
    app.screenshot("viewer_failed_" + dark);
    EXPECT_FALSE(server.requestsTo("/api/tenant-config/document-library/1/download/").empty());
  });
}

// The library of a business holding the files `listed` gives (asked on the server's threads), opened at
// 1280x720 once it lists "Trading licence".
void openLibrary(AppWindow& app, AccountServer& server, std::function<json()> listed, std::function<json()> summary = {}) {
  if (!summary) summary = [] { return json{{"total", 1}, {"total_bytes", 120000}, {"expired", 0}, {"expiring_soon", 0}}; };
  server.route("GET", "/api/tenant-config/document-library/summary/", [summary](const httplib::Request&) {
    return std::pair<int, json>{200, summary()};
  });
  server.route("GET", "/api/tenant-config/document-library/", [listed](const httplib::Request&) {
    return std::pair<int, json>{200, {{"results", listed()}}};
  });
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/documents");
  ASSERT_TRUE(app.waitFor("Trading licence")) << "the library never listed its files";
}

// The library of a business holding "Trading licence", and "Fire certificate" too once `recorded` is set;
// the file dialog answers `file`. Opens the library at 1280x720.
void openLibraryToAdd(AppWindow& app, AccountServer& server, const fs::path& file, std::shared_ptr<std::atomic<bool>> recorded) {
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/file_selector", [file](const std::string&, const json&) -> async::Task<json> { co_return json(file.string()); });
  openLibrary(app, server, [recorded] {
    json files = json::array({{{"id", 1}, {"title", "Trading licence"}, {"category", "licence"}, {"original_name", "licence.pdf"},
                               {"content_type", "application/pdf"}, {"size_bytes", 120000}}});
    if (recorded->load()) {
      files.push_back({{"id", 2}, {"title", "Fire certificate"}, {"category", "other"}, {"original_name", "fire.pdf"},
                       {"content_type", "application/pdf"}, {"size_bytes", 15}});
    }
    return files;
  });
}

// In the open "Add a file" dialog: the file chosen through the file dialog, and the title typed over the
// one taken from the file's name.
void chooseFileTitled(AppWindow& app, const fs::path& file, const std::string& title) {
  app.click(find::key("upload-choose"));
  const std::string chosen = file.filename().string();
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(chosen); })) << "the chosen file never showed in the dialog";
  ASSERT_FALSE(keyedFieldText(app, "upload-title").empty()) << "the title was not taken from the file's name";
  app.click(find::key("upload-title"));
  app.press(GDK_KEY_End);
  for (std::size_t i = keyedFieldText(app, "upload-title").size(); i > 0; --i) app.press(GDK_KEY_BackSpace);
  app.type(title);
}

// The upload of a file to the library whose answer is lost, as `loseACreate` drives it.
LostCreate lostUpload(AppWindow& app, std::shared_ptr<std::atomic<bool>> recorded, std::function<void()> edit) {
  return {.stage = "library_upload",
          .path = "/api/tenant-config/document-library/",
          .answer = {201, {{"id", 2}, {"title", "Fire certificate"}, {"original_name", "fire.pdf"}}},
          .recorded = [recorded] { *recorded = true; },
          .reloaded = "/api/tenant-config/document-library/",
          .press = [&app] { app.click(find::key("upload-save")); },
          .entries = [&app] { return keyedFieldText(app, "upload-title"); },
          .mayHaveBeenRecorded = "It may have been recorded",
          .edit = std::move(edit),
          .closed = [&app] { return !app.shows(find::key("upload-save")); }};
}

// A PDF file on disk to add, for as long as the case runs.
struct FireCertificateFile {
  FireCertificateFile() { writeFile(path, "%PDF-1.4\n%%EOF\n"); }
  ~FireCertificateFile() { fs::remove(path); }
  const fs::path path = fs::temp_directory_path() / ("tavrin_e2e_fire_" + std::to_string(getpid()) + ".pdf");
};

// A case's scenario with the "Add a file" dialog open over the library (see `openLibraryToAdd`), and
// whether the server recorded the upload.
using AddingScenario = std::function<void(AppWindow&, AccountServer&, std::shared_ptr<std::atomic<bool>> recorded)>;
std::function<void(AppWindow&, AccountServer&)> addingTo(const fs::path& file, AddingScenario scenario) {
  return [file, scenario](AppWindow& app, AccountServer& server) {
    auto recorded = std::make_shared<std::atomic<bool>>(false);
    ASSERT_NO_FATAL_FAILURE(openLibraryToAdd(app, server, file, recorded));
    app.click(find::key("library-add"));
    ASSERT_TRUE(app.waitFor("Add a file")) << "Add file opened no dialog";
    scenario(app, server, recorded);
  };
}

// Keyboard: Enter in the title of "Add a file" adds it as "Add" does. Before a file is chosen Enter says
// so and sends nothing; its answer lost, the dialog stays and Enter again goes under the first key: the
// server holds one file.
TEST_F(AppWindowTest, AFileAddedByEnterWhoseAnswerIsLostIsAddedOnceByEnterAgain) {
  const FireCertificateFile file;
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true),
      addingTo(file.path, [&file](AppWindow& app, AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
        tabUntil(app, "upload-title", 20);
        app.type("Fire certificate");
        app.press(GDK_KEY_Return);
        ASSERT_TRUE(app.spinUntil([&] { return !app.all(find::key("upload-error")).empty() && app.shows(find::text("Choose a file to add")); }))
            << "Enter before a file was chosen did not say so";
        app.settle(server);
        EXPECT_TRUE(server.requestsTo("POST", "/api/tenant-config/document-library/").empty()) << "Enter sent no file";
        ASSERT_NO_FATAL_FAILURE(chooseFileTitled(app, file.path, "Fire certificate"));
        LostCreate lost = lostUpload(app, recorded, {});
        lost.stage = "library_upload_by_enter";
        lost.press = [&app] { tabToAndEnter(app, "upload-title", 20); };
        loseACreate(app, server, lost, false);
      }));
}

// A file added to the library as its user adds it: "Add file", Cancel by keyboard (nothing sent), then
// the file chosen through the file dialog (answered here), its title taken from the file's name, Tab from the
// title to the dialog's buttons, light, dark and compact; the upload's answer lost (see `loseACreate`): the
// dialog keeps its entries, the library behind reads the server's files again, and the upload pressed again
// goes under its first key.
TEST_F(AppWindowTest, AFileAddedToTheLibraryWhoseAnswerIsLostIsAddedOnce) {
  const FireCertificateFile file;
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true),
      addingTo(file.path, [&file](AppWindow& app, AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
        // The dialog keeps what is typed against a stray Escape or tap beside it; Tab reaches its Cancel, and
        // Enter there closes it with nothing sent.
        for (int step = 0; step < 20 && !focusInside(app, "upload-cancel"); ++step) app.press(GDK_KEY_Tab);
        ASSERT_TRUE(focusInside(app, "upload-cancel")) << "Tab never reached Cancel";
        app.press(GDK_KEY_Return);
        ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add a file"); })) << "Cancel did not close the dialog";
        app.settle(server);
        EXPECT_TRUE(server.requestsTo("POST", "/api/tenant-config/document-library/").empty()) << "Cancel sent the upload";

        app.click(find::key("library-add"));
        ASSERT_TRUE(app.waitFor("Add a file"));
        ASSERT_NO_FATAL_FAILURE(chooseFileTitled(app, file.path, "Fire certificate"));
        // Keyboard only: Tab from the title reaches the dialog's Add.
        for (int step = 0; step < 20 && !focusInside(app, "upload-save"); ++step) app.press(GDK_KEY_Tab);
        EXPECT_TRUE(focusInside(app, "upload-save")) << "Tab never reached Add";
        app.screenshot("upload_dialog_1280");
        darkAndCompact(app, "upload_dialog");

        loseACreate(app, server, lostUpload(app, recorded, [] {}), false);
        EXPECT_TRUE(app.spinUntil([&] { return app.shows("Fire certificate"); })) << "the library does not show the file the server holds";
        app.screenshot("library_after_upload");
      }));
}

// An upload whose answer is lost, then given another title in the dialog that stayed open: Add sends
// nothing more (the first may be on the server, shown in the library behind), so the server holds one file.
TEST_F(AppWindowTest, AFileRetitledAfterItsUploadsAnswerWasLostIsNotAddedAgain) {
  const FireCertificateFile file;
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true),
      addingTo(file.path, [&file](AppWindow& app, AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
        ASSERT_NO_FATAL_FAILURE(chooseFileTitled(app, file.path, "Fire certificate"));
        loseACreate(app, server, lostUpload(app, recorded, [&] {
                      app.click(find::key("upload-title"));
                      app.press(GDK_KEY_End);
                      app.type(" 2027");
                    }),
                    true);
        EXPECT_TRUE(app.spinUntil([&] { return app.shows("Fire certificate"); })) << "the library does not show the file the server holds";
      }));
}

// A file that cannot be read (gone from its folder once chosen) is said so in the "Add a file" dialog, which
// keeps what was typed, claims no file and sends nothing; the readable file chosen next is added, once.
TEST_F(AppWindowTest, AFileThatCannotBeReadIsSaidSoInTheDialogAndTheNextIsAdded) {
  const FireCertificateFile file;
  const fs::path gone = fs::temp_directory_path() / ("tavrin_e2e_gone_" + std::to_string(getpid()) + ".pdf");
  fs::remove(gone);
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true),
      addingTo(gone, [&file](AppWindow& app, AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
        app.click(find::key("upload-title"));
        app.type("Fire certificate");
        app.click(find::key("upload-choose"));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("upload-error")); })) << "an unreadable file was not said to be";
        EXPECT_TRUE(app.shows("The file could not be read."));
        EXPECT_TRUE(app.shows(find::text("Choose a file").inside(find::key("upload-choose")))) << "the dialog claims a file";
        EXPECT_EQ(keyedFieldText(app, "upload-title"), "Fire certificate");
        app.screenshot("upload_unreadable_1280");
        darkAndCompact(app, "upload_unreadable");
        app.click(find::key("upload-save"));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose a file to add"); }));
        EXPECT_TRUE(server.requestsTo("POST", "/api/tenant-config/document-library/").empty()) << "an upload went without a file";

        engine::ChannelRegistry::instance().registerHandler(
            "tavrin/file_selector", [path = file.path](const std::string&, const json&) -> async::Task<json> { co_return json(path.string()); });
        server.route("POST", "/api/tenant-config/document-library/", [recorded](const httplib::Request&) {
          *recorded = true;
          return std::pair<int, json>{201, {{"id", 2}, {"title", "Fire certificate"}, {"original_name", "fire.pdf"}}};
        });
        app.click(find::key("upload-choose"));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(file.path.filename().string()); })) << "the readable file never showed";
        EXPECT_FALSE(app.shows(find::key("upload-error"))) << "the unreadable file's word stayed";
        app.click(find::key("upload-save"));
        ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add a file"); })) << "the upload did not close the dialog";
        EXPECT_TRUE(app.spinUntil([&] { return app.shows("Fire certificate"); })) << "the library does not show the file the server holds";
        const auto uploads = server.requestsTo("POST", "/api/tenant-config/document-library/");
        ASSERT_EQ(uploads.size(), 1u);
        std::map<std::string, std::string> parts;
        for (const auto& part : uploads.front().files) parts[part.name] = part.content;
        EXPECT_EQ(parts["file"], "%PDF-1.4\n%%EOF\n") << "the upload carries another file";
        EXPECT_EQ(parts["title"], "Fire certificate");
      }));
}

// A library file renamed and then deleted as its user does it, by keyboard where a user would: "Edit
// details" from the tile's menu, a title the server refuses in its own words (the dialog keeps what was
// typed), then the rename's answer lost (see `loseACreate`): the title stays, the library reads the server's
// files again and Save pressed again goes under its first key. Then "Delete", confirmed, its answer lost:
// the library says it may have been done and shows what the server holds, and nothing is deleted twice; the
// summary card counts the files the server holds with the list. At the end the server holds one rename and no
// file.
TEST_F(AppWindowTest, ALibraryFileRenamedAndDeletedWhoseAnswersAreLostIsChangedOnce) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    struct Held {
      std::mutex mutex;
      std::string title = "Trading licence";
      bool deleted = false;
    };
    auto held = std::make_shared<Held>();
    ASSERT_NO_FATAL_FAILURE(openLibrary(app, server, [held] {
      std::lock_guard lock(held->mutex);
      json files = json::array();
      if (!held->deleted) {
        files.push_back({{"id", 1}, {"title", held->title}, {"category", "licence"}, {"original_name", "licence.pdf"},
                         {"content_type", "application/pdf"}, {"size_bytes", 120000}});
      }
      return files;
    }, [held] {
      std::lock_guard lock(held->mutex);
      const int total = held->deleted ? 0 : 1;
      return json{{"total", total}, {"total_bytes", total * 120000}, {"expired", 0}, {"expiring_soon", 0}};
    }));
    const auto filesCounted = [&](const std::string& count) {
      return app.shows(find::text(count).inside(find::key("library-files")));
    };
    ASSERT_TRUE(app.spinUntil([&] { return filesCounted("1"); })) << "the summary card does not count the file";
    const auto fromMenu = [&](const std::string& entry) {
      app.click(find::key("library-menu-1"));
      ASSERT_TRUE(app.waitFor(entry)) << "the tile's menu offers no " << entry;
      app.click(find::text(entry).last());
    };

    ASSERT_NO_FATAL_FAILURE(fromMenu("Edit details"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("upload-title")); })) << "no details dialog";
    ASSERT_EQ(keyedFieldText(app, "upload-title"), "Trading licence");
    app.click(find::key("upload-title"));
    app.press(GDK_KEY_End);
    app.type(" 2027");
    // Refused in the server's words: the dialog says them and keeps the title.
    server.route("PATCH", "/api/tenant-config/document-library/1/", [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"title", json::array({"A file with this title already exists."})}}};
    });
    for (int step = 0; step < 20 && !focusInside(app, "upload-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "upload-save")) << "Tab never reached Save";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("A file with this title already exists.")); }))
        << "the refusal was not said in the server's words";
    app.screenshot("rename_refused");
    EXPECT_EQ(keyedFieldText(app, "upload-title"), "Trading licence 2027") << "the refusal lost the title typed";
    EXPECT_TRUE(app.shows(find::key("upload-save"))) << "the dialog closed over a refused rename";

    loseACreate(app, server,
                {.stage = "library_rename",
                 .path = "/api/tenant-config/document-library/1/",
                 .method = "PATCH",
                 .answer = {200, {{"id", 1}, {"title", "Trading licence 2027"}, {"category", "licence"},
                                  {"original_name", "licence.pdf"}, {"content_type", "application/pdf"}}},
                 .recorded = [held] {
                   std::lock_guard lock(held->mutex);
                   held->title = "Trading licence 2027";
                 },
                 .reloaded = "/api/tenant-config/document-library/",
                 .press = [&app] { app.click(find::key("upload-save")); },
                 .entries = [&app] { return keyedFieldText(app, "upload-title"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = [] {},
                 .closed = [&app] { return !app.shows(find::key("upload-save")); }},
                false);
    ASSERT_TRUE(app.waitFor("Trading licence 2027")) << "the library does not show the title the server holds";
    const auto renames = server.requestsTo("PATCH", "/api/tenant-config/document-library/1/");
    ASSERT_FALSE(renames.empty());
    EXPECT_EQ(json::parse(renames.back().body, nullptr, false)["title"], "Trading licence 2027");

    // The delete's answer lost: the file read again is gone from the server, so the delete is done, with no
    // word that it may not have been, and the library shows the server's files.
    auto deletes = std::make_shared<KeyedRecords>();
    server.loseAnswers("DELETE", "/api/tenant-config/document-library/1/", [held, deletes](const httplib::Request& request) {
      deletes->take(request);
      std::lock_guard lock(held->mutex);
      held->deleted = true;
    });
    ASSERT_NO_FATAL_FAILURE(fromMenu("Delete"));
    ASSERT_TRUE(app.waitFor("Delete \"Trading licence 2027\"?")) << "no confirmation";
    app.screenshot("delete_confirm");
    app.click(find::key("delete-confirm"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Trading licence 2027"); })) << "the library still shows the deleted file";
    app.settle(server);
    EXPECT_TRUE(app.spinUntil([&] { return filesCounted("0"); })) << "the summary card still counts the deleted file";
    app.screenshot("delete_answer_lost");
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded"))) << "a delete made was said perhaps not made";
    EXPECT_FALSE(app.shows(find::key("library-menu-1"))) << "the deleted file can still be deleted again";
    EXPECT_EQ(server.requestsTo("DELETE", "/api/tenant-config/document-library/1/").size(), 1u);
    EXPECT_EQ(deletes->count(), 1u);
  });
}

}  // namespace

namespace {

using namespace app_window;

// The document designer as its user works it: opened from the navigation, the heading typed and Tab on to
// "Save design" with Enter, light, dark and compact; the save's answer lost (see `loseACreate`): the heading
// stays, the designs are read again and the save pressed again goes under its first key. Then a switch of
// business from inside the designer and a sign-out: the other business's design shows, never the first's.
TEST_F(AppWindowTest, TheDocumentDesignerSavesOnceAndShowsEachBusinessItsOwnDesign) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"change_tenantbranding"});
    server.route("GET", "/api/tenant-config/document-templates/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json invoice{{"doc_type", "invoice"}, {"label", "Invoice"}, {"default_title", "INVOICE"},
                         {"customized", true},
                         {"settings", {{"title", acme ? "Acme bill" : "Shop bill"}, {"paper", "a4"}}}};
      return std::pair<int, json>{200, json::array({invoice})};
    });
    server.answerFile("/api/tenant-config/document-templates/preview/", "application/pdf", "%PDF-1.4\n%%EOF\n");
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 1060);  // the whole navigation in view
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("DOCUMENTS"); }))
        << "no documents group in the navigation";
    app.click(find::text("DOCUMENTS"));
    ASSERT_TRUE(app.waitFor("Document Designer")) << "the documents group lists no designer";
    app.click(find::text("Document Designer").last());
    ASSERT_TRUE(app.spinUntil([&] { return keyedFieldText(app, "design-title") == "Acme bill"; }))
        << "the designer never showed acme's heading";
    app.resize(1280, 720);
    app.settle(server);
    app.screenshot("designer_1280");

    app.reveal(find::key("design-title"));
    app.click(find::key("design-title"));
    app.press(GDK_KEY_End);
    app.type(" 2");
    ASSERT_TRUE(app.waitFor("Not saved"));
    darkAndCompact(app, "designer");
    // Keyboard only: Tab on from where the focus is to "Save design", and Enter.
    auto saveByKeyboard = [&] {
      for (int step = 0; step < 80 && !focusInside(app, "design-save"); ++step) app.press(GDK_KEY_Tab);
      ASSERT_TRUE(focusInside(app, "design-save")) << "Tab never reached Save design";
      app.press(GDK_KEY_Return);
    };

    loseACreate(app, server,
                {.stage = "designer_save",
                 .path = "/api/tenant-config/document-templates/invoice/",
                 .method = "PUT",
                 .answer = {200, {{"doc_type", "invoice"}, {"label", "Invoice"}, {"default_title", "INVOICE"},
                                  {"customized", true}, {"settings", {{"title", "Acme bill 2"}, {"paper", "a4"}}}}},
                 .reloaded = "/api/tenant-config/document-templates/",
                 .press = saveByKeyboard,
                 .entries = [&] { return keyedFieldText(app, "design-title"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = [] {},
                 .closed = [&] { return app.shows("Design saved") && !app.shows("Not saved"); }},
                false);
    const auto saves = server.requestsTo("PUT", "/api/tenant-config/document-templates/invoice/");
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(json::parse(saves.back().body, nullptr, false)["settings"]["title"], "Acme bill 2");

    // From inside the designer to shop: shop's heading, never acme's.
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.settle(server);
    app.screenshot("designer_after_switch");
    appRouterOf(app).go("/documents/designer");
    ASSERT_TRUE(app.spinUntil([&] { return keyedFieldText(app, "design-title") == "Shop bill"; }, 10s))
        << "shop's designer shows the heading " << keyedFieldText(app, "design-title");
    app.screenshot("designer_shop");

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    EXPECT_FALSE(app.shows(find::key("design-title")));
  });
}

}  // namespace

namespace {

using namespace app_window;

// The designer of a business holding one invoice template headed `heading` (answered by `listed`, asked on
// the server's threads), opened from its route at 1280x720 once it shows the heading.
void openDesigner(AppWindow& app, AccountServer& server, std::function<json(const httplib::Request&)> listed,
                  const std::string& heading) {
  server.grantAlso({"change_tenantbranding"});
  server.route("GET", "/api/tenant-config/document-templates/", [listed](const httplib::Request& request) {
    return std::pair<int, json>{200, json::array({listed(request)})};
  });
  server.answerFile("/api/tenant-config/document-templates/preview/", "application/pdf", "%PDF-1.4\n%%EOF\n");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/documents/designer");
  ASSERT_TRUE(app.spinUntil([&] { return keyedFieldText(app, "design-title") == heading; }))
      << "the designer shows the heading " << keyedFieldText(app, "design-title");
  app.settle(server);
}

json invoiceHeaded(const std::string& heading) {
  return {{"doc_type", "invoice"}, {"label", "Invoice"}, {"default_title", "INVOICE"}, {"customized", true},
          {"settings", {{"title", heading}, {"paper", "a4"}}}};
}

// A design saved as its user does it, by keyboard: the heading typed, Escape in the field (the design stays),
// a save the server refuses in its own words (the heading stays, still not saved), then a save the server
// takes but answers without the template: the designer shows the template the server holds, never a
// blank page, and the server holds the one template.
TEST_F(AppWindowTest, ADesignRefusedAndThenSavedWithoutItsTemplateShowsTheServersTemplate) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    auto held = std::make_shared<std::pair<std::mutex, std::string>>();
    held->second = "Shop bill";
    ASSERT_NO_FATAL_FAILURE(openDesigner(app, server, [held](const httplib::Request&) {
      std::lock_guard lock(held->first);
      return invoiceHeaded(held->second);
    }, "Shop bill"));
    app.reveal(find::key("design-title"));
    app.click(find::key("design-title"));
    app.press(GDK_KEY_End);
    app.type(" 2");
    ASSERT_TRUE(app.waitFor("Not saved"));
    app.press(GDK_KEY_Escape);
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "design-title"), "Shop bill 2") << "Escape in the heading lost the design";
    EXPECT_TRUE(app.shows("Not saved"));

    auto puts = std::make_shared<std::atomic<int>>(0);
    server.route("PUT", "/api/tenant-config/document-templates/invoice/", [held, puts](const httplib::Request& request) {
      if (puts->fetch_add(1) == 0) {
        return std::pair<int, json>{422, {{"settings", {{"title", json::array({"Ensure this field has no more than 60 characters."})}}}}};
      }
      std::lock_guard lock(held->first);
      held->second = json::parse(request.body, nullptr, false)["settings"].value("title", "");
      return std::pair<int, json>{200, {{"detail", "Saved."}}};
    });
    const auto saveByKeyboard = [&] {
      for (int step = 0; step < 80 && !focusInside(app, "design-save"); ++step) app.press(GDK_KEY_Tab);
      ASSERT_TRUE(focusInside(app, "design-save")) << "Tab never reached Save design";
      app.press(GDK_KEY_Return);
    };
    ASSERT_NO_FATAL_FAILURE(saveByKeyboard());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Ensure this field has no more than 60 characters.")); }))
        << "the refusal was not said in the server's words";
    app.screenshot("design_refused");
    EXPECT_EQ(keyedFieldText(app, "design-title"), "Shop bill 2") << "the refusal lost the heading";
    EXPECT_TRUE(app.shows("Not saved")) << "a refused design is said to be saved";

    ASSERT_NO_FATAL_FAILURE(saveByKeyboard());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Design saved"); })) << "the save taken by the server was not said";
    app.settle(server);
    app.screenshot("design_saved_without_template");
    EXPECT_TRUE(app.shows(find::key("design-save"))) << "the designer went blank";
    EXPECT_EQ(keyedFieldText(app, "design-title"), "Shop bill 2") << "the designer does not show the server's template";
    EXPECT_FALSE(app.shows("Not saved"));
    darkAndCompact(app, "design_saved_without_template");
    EXPECT_EQ(server.requestsTo("PUT", "/api/tenant-config/document-templates/invoice/").size(), 2u);
  });
}

}  // namespace

// The document library, in a real window (app_window_fixture.hpp).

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

}  // namespace

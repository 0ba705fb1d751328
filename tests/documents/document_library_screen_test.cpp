// The document library screen and the document viewer on the headless tester over a scripted server:
// the tiles' texts, filters and empty texts, the add dialog's checks and upload, removing the expiry,
// deleting after the question, and the viewer's retry, download and saved copy.

#include "screens/documents/document_library_screen.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/documents_repository.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;

const std::string kLibrary = DocumentsRepository::kLibraryPath;

// Gives nothing when the parameter was not sent and an empty text when it was sent without a
// value, so a test can tell the two apart.
std::optional<std::string> parameter(const net::FakeTransport::SentRequest& sent, const std::string& name) {
  for (const auto& [key, value] : sent.query) {
    if (key == name) return value.value_or("");
  }
  return std::nullopt;
}
// Built from kLibrary, so it has to stay below it: globals in one file are initialised in the
// order they are declared.
const std::string kSummary = kLibrary + "summary/";

// The tests pick these rows by index and by id, so their order matters. The first is an expired
// PDF with every text filled in, the second an image with a category name from the server and no
// file name, the third an archived spreadsheet whose category the app does not know.
json files() {
  return json::parse(R"([
      {"id": 1, "title": "Trading licence", "category": "licence", "reference": "L-7", "related_label": "Main shop",
       "original_name": "licence.pdf", "content_type": "application/pdf", "size_bytes": 1048576, "version": 2,
       "expiry_status": "expired", "days_to_expiry": -12},
      {"id": 2, "title": "Shop front", "category": "other", "category_display": "Photos", "content_type": "image/png",
       "size_bytes": 1023, "expiry_status": "valid", "expires_on": "2026-03-05"},
      {"id": 3, "title": "Stock sheet", "category": "mystery", "original_name": "stock.xlsx",
       "content_type": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "size_bytes": 1048575,
       "expiry_status": "expiring", "days_to_expiry": 0, "is_archived": true}])");
}

TEST(DocumentLibraryTilesTest, IconsAndLinesFollowTheFile) {
  const auto rows = files();
  const auto licence = BusinessDocument::fromJson(rows[0]);
  const auto photo = BusinessDocument::fromJson(rows[1]);
  const auto sheet = BusinessDocument::fromJson(rows[2]);
  // The first line joins category, reference and related label, leaving out those that are empty.
  // A category name sent by the server wins over the app's own, hence "Photos" for "other", and an
  // unknown category without one adds nothing.
  EXPECT_EQ(libraryFirstLine(licence), "Licence or permit · No. L-7 · Main shop");
  EXPECT_EQ(librarySecondLine(licence), "licence.pdf · 1.0 MB · version 2");
  EXPECT_EQ(libraryFirstLine(photo), "Photos");
  EXPECT_EQ(librarySecondLine(photo), " · 1023 B");
  EXPECT_EQ(libraryFirstLine(sheet), "");
  EXPECT_EQ(librarySecondLine(sheet), "stock.xlsx · 1024 KB · archived");
  // The chip's words depend on the status: -12 days reads as "Expired 12 days ago", 0 as "Expires
  // today", and a valid file shows its date instead of a count. A document without an expiry gets
  // no chip.
  EXPECT_EQ(libraryExpiryChip(licence), (ExpiryChip{"Expired 12 days ago", 0xEF4444}));
  EXPECT_EQ(libraryExpiryChip(photo), (ExpiryChip{"Valid to Mar 5, 2026", 0x10B981}));
  EXPECT_EQ(libraryExpiryChip(sheet), (ExpiryChip{"Expires today", 0xF59E0B}));
  EXPECT_EQ(libraryExpiryChip(BusinessDocument{}), std::nullopt);

  // A PDF is recognised by its exact type: "application/pdf+zip" merely starts the same way and
  // gets the general icon, as does an empty type.
  const std::pair<const char*, const char*> icons[] = {
      {"application/pdf", "picture_as_pdf"}, {"image/jpeg", "image"}, {"text/csv", "table_chart"},
      {"application/vnd.ms-excel", "table_chart"}, {"application/msword", "description"},
      {"application/pdf+zip", "insert_drive_file"}, {"", "insert_drive_file"}};
  for (const auto& [type, icon] : icons) EXPECT_EQ(libraryFileIcon(type), icon) << type;
}

class DocumentLibraryScreenTest : public ScreenServicesTest {
 protected:
  DocumentLibraryScreenTest() : ScreenServicesTest({1280, 1400}) {
    // Scripted for every test here, since the screen asks for the summary besides the list.
    // 2097174 bytes is a little over two megabytes and shows as "2.0 MB".
    http->on(Method::get, kSummary).reply(200, {{"total", 3}, {"total_bytes", 2097174}, {"expired", 1}, {"expiring_soon", 1}});
    // Stands in for the native file dialog. A save records the decoded bytes and the suggested
    // name and answers with a path; other calls answer with `picked`, or with null while that is
    // empty, as if nothing had been chosen.
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [this](const std::string& method, const json& arguments) -> async::Task<json> {
          dialogCalls.push_back(method);
          if (method == "saveFile") {
            savedBytes = decodeNativeBytes(arguments.value("bytes", ""));
            savedName = arguments.value("suggestedName", "");
            co_return "/home/ann/" + savedName;
          }
          co_return picked.empty() ? json(nullptr) : json(picked);
        });
  }
  // The file dialog's handler writes to this fixture's members.
  ~DocumentLibraryScreenTest() override { endScreenAndDrain(); }
  void open() {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<DocumentLibraryScreen>()}));
    settle();
  }
  // Reading the list and uploading a file use the same path, so a test that counts one of them has
  // to filter by method.
  std::vector<net::FakeTransport::SentRequest> sentWith(Method method, const std::string& path) const {
    std::vector<net::FakeTransport::SentRequest> found;
    for (auto& sent : http->requestsTo(path)) {
      if (sent.request.method == method) found.push_back(sent);
    }
    return found;
  }

  std::vector<std::string> dialogCalls;
  // A test sets `picked` before it taps the choose button, because the handler reads it at the
  // time of the call.
  std::string savedBytes, savedName, picked;
};

TEST_F(DocumentLibraryScreenTest, ListsFilesAndFiltersWithTheirEmptyTexts) {
  http->on(Method::get, kLibrary, {{"expiry", "expiring"}}).reply(200, json::array());
  http->on(Method::get, kLibrary, {{"expiry", "expired"}}).reply(200, json::array());
  // The first answer is for opening the screen and the second for the search of blanks. Switching
  // the "Expired" chip off sends nothing, as the unfiltered list is still held; were it read
  // again, it would use up the second answer and "Trading licence" would not show.
  http->on(Method::get, kLibrary).reply(200, {{"results", files()}}).reply(200, json::array());
  open();
  EXPECT_TRUE(tester.exists(find::text("Document Library")));
  EXPECT_TRUE(tester.exists(find::text("2.0 MB")));
  EXPECT_TRUE(tester.exists(find::text("Needs renewing")));
  EXPECT_TRUE(tester.exists(find::text("Trading licence")));
  EXPECT_TRUE(tester.exists(find::text("Expired 12 days ago")));
  EXPECT_TRUE(tester.exists(find::text("Valid to Mar 5, 2026")));

  // The "Expiring soon" card sets the filter, the "Expired" chip switches it, the card again clears it.
  tester.tap(find::text("Within 30 days"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("No files match.")));
  tester.tap(find::key("library-chip-expired"));
  settle();
  EXPECT_EQ(parameter(http->requestsTo(kLibrary).back(), "expiry"), "expired");
  tester.tap(find::key("library-chip-expired"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Trading licence")));  // the first list, kept for its query

  // Blanks alone send no search, yet count as a filter for the empty text.
  tester.enterText(find::key("library-search"), "  ");
  settle();
  EXPECT_EQ(parameter(http->requestsTo(kLibrary).back(), "search"), std::nullopt);
  EXPECT_TRUE(tester.exists(find::text("No files match.")));
}

TEST_F(DocumentLibraryScreenTest, AnEmptyLibraryInvitesAndAFailedOneOffersTryAgain) {
  // The first read fails and the second finds an empty library, so the invitation can only appear
  // if "Try again" really asks the server once more.
  http->on(Method::get, kLibrary).reply(500, {{"detail", "Server down"}}).reply(200, json::array());
  open();
  EXPECT_TRUE(tester.exists(find::text("Server down")));
  tester.tap(find::text("Try again"));
  settle();
  EXPECT_TRUE(tester.exists(
      find::text("No files yet. Add licences, contracts and certificates here so they are always to hand.")));
}

TEST_F(DocumentLibraryScreenTest, AddingChecksTitleAndFileThenUploadsAndRefreshes) {
  // The list is empty at first and holds files on the second read, so seeing "Trading licence" at
  // the end proves that the upload caused a new read.
  http->on(Method::get, kLibrary).reply(200, json::array()).reply(200, {{"results", files()}});
  http->on(Method::post, kLibrary).reply(201, files()[0]);
  const auto path = folder / "report.final.pdf";
  { std::ofstream(path, std::ios::binary) << "%PDF-1.4 body"; }
  open();
  tester.tap(find::text("Add file"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Add a file")));
  // Neither a title nor a file is given yet, and the message names the title, so that is checked
  // first. Blanks count as no title.
  tester.enterText(find::key("upload-title"), "   ");
  tester.tap(find::key("upload-save"));
  EXPECT_TRUE(waitFor(find::text("Give the file a title")));
  settle();
  tester.enterText(find::key("upload-title"), "Report");
  tester.tap(find::key("upload-save"));
  EXPECT_TRUE(waitFor(find::text("Choose a file to add")));
  settle();

  // A picked file fills an empty title with its name without the extension.
  tester.enterText(find::key("upload-title"), "");
  // Set before the tap, since the dialog answers with this path at once.
  picked = path.string();
  tester.tap(find::key("upload-choose"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("report.final")));
  tester.tap(find::key("upload-save"));
  settle();
  EXPECT_FALSE(tester.exists(find::text("Add a file")));
  const auto posts = sentWith(Method::post, kLibrary);
  ASSERT_EQ(posts.size(), 1u);
  // The form carries the full file name, though the title was cut to "report.final". The type
  // application/pdf follows from the extension, and with no expiry chosen the field is left out
  // altogether.
  EXPECT_NE(posts[0].body.find("filename=\"report.final.pdf\""), std::string::npos);
  EXPECT_NE(posts[0].body.find("%PDF-1.4 body"), std::string::npos);
  EXPECT_NE(posts[0].body.find("application/pdf"), std::string::npos);
  EXPECT_EQ(posts[0].body.find("expires_on"), std::string::npos);
  EXPECT_TRUE(tester.exists(find::text("Trading licence")));  // refreshed
}

TEST_F(DocumentLibraryScreenTest, EditingCanRemoveTheExpiryAndKeepsAnUnknownCategory) {
  // The third row has no expiry date of its own, so one is added for the dialog to show and then
  // remove.
  json withExpiry = files()[2];
  withExpiry["expires_on"] = "2026-08-01";
  http->on(Method::get, kLibrary).reply(200, json::array({withExpiry}));
  http->on(Method::patch, kLibrary + "3/").reply(200, withExpiry);
  open();
  tester.tap(find::key("library-menu-3"));
  settle();
  EXPECT_FALSE(tester.exists(find::text("Print")));  // not a PDF
  tester.tap(find::text("Edit details"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Expires Aug 1, 2026")));
  tester.tap(find::tooltip("No expiry"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Expiry date (optional)")));
  tester.tap(find::key("upload-save"));
  settle();
  const auto patches = sentWith(Method::patch, kLibrary + "3/");
  ASSERT_EQ(patches.size(), 1u);
  const json sent = json::parse(patches[0].body);
  // Removing the date sends an explicit null, unlike an upload, which leaves the field out.
  EXPECT_TRUE(sent["expires_on"].is_null());
  // The category the app does not know goes back as it came, so editing another detail does not
  // move the file to a different category.
  EXPECT_EQ(sent["category"], "mystery");
  EXPECT_EQ(sent["title"], "Stock sheet");
}

TEST_F(DocumentLibraryScreenTest, DeletingAsksFirstAndOfficeFilesGoStraightToTheSaveDialog) {
  http->on(Method::get, kLibrary).reply(200, {{"results", files()}});
  http->on(Method::delete_, kLibrary + "3/").reply(204, nullptr);
  http->on(Method::get, kLibrary + "3/download/").replyText(200, "sheet bytes", {{"Content-Type", "application/octet-stream"}});
  open();

  // Tapping a spreadsheet's tile downloads it and hands it to the save dialog without opening the
  // viewer. The suggested name is the original file name, not the title.
  tester.tap(find::text("Stock sheet"));
  EXPECT_TRUE(waitFor(find::text("Downloaded stock.xlsx")));
  settle();
  EXPECT_EQ(savedBytes, "sheet bytes");
  EXPECT_EQ(savedName, "stock.xlsx");

  tester.tap(find::key("library-menu-3"));
  settle();
  tester.tap(find::text("Delete"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Delete \"Stock sheet\"?")));
  // Cancelling must send nothing, which is checked before the second round confirms the question
  // and sends the one delete.
  tester.tap(find::key("delete-cancel"));
  settle();
  EXPECT_TRUE(sentWith(Method::delete_, kLibrary + "3/").empty());
  tester.tap(find::key("library-menu-3"));
  settle();
  tester.tap(find::text("Delete"));
  settle();
  tester.tap(find::key("delete-confirm"));
  settle();
  EXPECT_EQ(sentWith(Method::delete_, kLibrary + "3/").size(), 1u);
  EXPECT_GE(sentWith(Method::get, kLibrary).size(), 2u);  // refreshed
}

// A restore or a delete refused because the file moved on elsewhere (a 409): the library is read again so it
// shows the file as the server holds it.
TEST_F(DocumentLibraryScreenTest, AWriteRefusedAsAConflictReadsTheLibraryAgain) {
  const std::string file = "/api/tenant-config/document-library/3/";
  http->on(Method::get, "/api/tenant-config/document-library/").reply(200, {{"results", files()}});
  http->on(Method::patch, file).reply(409, {{"detail", "Stock sheet was changed by someone else."}});
  http->on(Method::delete_, file).reply(409, {{"detail", "Stock sheet was changed by someone else."}});
  open();
  // "Restore" is on the menu because the third row is archived, and it goes out as a patch. Only
  // "Delete" asks a question first, so only that round has a confirm button to tap.
  for (const std::string entry : {"Restore", "Delete"}) {
    SCOPED_TRACE(entry);
    // Counted anew in each round, because the requests add up over the whole test and the first
    // round's second read would otherwise satisfy the second round.
    const std::size_t reads = sentWith(Method::get, "/api/tenant-config/document-library/").size();
    tester.tap(find::key("library-menu-3"));
    settle();
    tester.tap(find::text(entry));
    settle();
    if (entry == "Delete") {
      tester.tap(find::key("delete-confirm"));
      settle();
    }
    EXPECT_GT(sentWith(Method::get, "/api/tenant-config/document-library/").size(), reads) << "the library was not read again";
  }
  // Each refused write went out once: a conflict leads to reading the list, not to sending the
  // write again.
  EXPECT_EQ(sentWith(Method::patch, file).size(), 1u);
  EXPECT_EQ(sentWith(Method::delete_, file).size(), 1u);
}

class DocumentViewerTest : public ScreenServicesTest {
 protected:
  DocumentViewerTest() {
    // The viewer only saves files, so this handler treats every call as a save and does not look
    // at the method.
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [this](const std::string&, const json& arguments) -> async::Task<json> {
          savedBytes = decodeNativeBytes(arguments.value("bytes", ""));
          savedName = arguments.value("suggestedName", "");
          co_return "/home/ann/" + savedName;
        });
  }
  // The file dialog's handler writes to this fixture's members.
  ~DocumentViewerTest() override { endScreenAndDrain(); }
  // A page with a button that opens the invoice's PDF.
  void open(std::optional<std::set<std::string>> modules) {
    tester.pumpView(ui::providerScope(
        ui::SnackBarHost{.child = ui::Builder{.builder = [](ui::BuildContext& context) -> ui::Node {
          return ui::Button{.label = "Open invoice", .onPressed = [&context] {
                              // Opening the document is asynchronous and the button's callback
                              // cannot wait for it, so the task is spawned and runs on by itself.
                              async::spawn(openDocumentPdf(context, "invoice", "invoice_INV-42", 42, "Invoice INV-42"));
                            }};
        }}},
        {activeBusinessModuleKeysProvider.overrideWithValue(modules)}));
    settle();
    tester.tap(find::text("Open invoice"));
    settle();
  }
  std::string savedBytes, savedName;
};

TEST_F(DocumentViewerTest, TryAgainLoadsAnewAndASavedCopyIsRelatedToTheRecord) {
  const std::string pdf = "/api/tenant-config/documents/invoice/42/pdf/";
  // The first request fails and the second brings the file, so the bytes saved further down show
  // that "Try again" fetched the document anew.
  http->on(Method::get, pdf)
      .reply(500, {{"detail", "Renderer down"}})
      .replyText(200, "%PDF-1.4 second", {{"Content-Type", "application/pdf"}});
  http->on(Method::post, kLibrary).reply(201, {{"id", 9}, {"title", "Invoice INV-42"}});
  open(std::nullopt);  // no module information: the module counts as on
  EXPECT_TRUE(tester.exists(find::text("Renderer down")));
  tester.tap(find::text("Try again"));
  settle();
  tester.tap(find::tooltip("Download"));
  settle();
  EXPECT_EQ(savedBytes, "%PDF-1.4 second");
  EXPECT_EQ(savedName, "invoice_INV-42.pdf");

  tester.tap(find::text("Save copy"));
  EXPECT_TRUE(waitFor(find::text("Copy kept in the Document Library")));
  settle();
  // Once the copy is kept the button reads "Saved", so the same copy is not offered a second time.
  EXPECT_TRUE(tester.exists(find::text("Saved")));
  EXPECT_FALSE(tester.exists(find::text("Save copy")));
  const auto posts = http->requestsTo(kLibrary);
  ASSERT_EQ(posts.size(), 1u);
  // In a multipart form a blank line parts each field's header from its value, so these texts
  // check name and value together. The values are those given when the viewer was opened: the kind
  // "invoice", the id 42 and the title.
  for (const char* part : {"name=\"category\"\r\n\r\ngenerated", "name=\"related_type\"\r\n\r\ninvoice",
                           "name=\"related_id\"\r\n\r\n42", "name=\"title\"\r\n\r\nInvoice INV-42"}) {
    EXPECT_NE(posts[0].body.find(part), std::string::npos) << part;
  }
}

// "Save copy" pressed twice while the copy is on its way sends one copy. Its answer lost, the copy may be in
// the library: the viewer says so, never that it failed, and pressed again the copy goes under the first
// press's key, so the library keeps one.
TEST_F(DocumentViewerTest, ACopyPressedTwiceOrWhoseAnswerIsLostIsKeptOnce) {
  http->on(Method::get, "/api/tenant-config/documents/invoice/42/pdf/")
      .replyText(200, "%PDF-1.4 body", {{"Content-Type", "application/pdf"}});
  http->on(Method::post, "/api/tenant-config/document-library/")
      .fail(net::FailureKind::receiveTimeout)
      .after(std::chrono::milliseconds(300))  // the first copy is still on its way when pressed again
      .reply(201, {{"id", 9}, {"title", "Invoice INV-42"}});
  open(std::nullopt);
  tester.tap(find::text("Save copy"));
  // No settle comes between the two taps, so the second one lands while the first copy is still
  // being sent.
  tester.tap(find::text("Save copy"));
  EXPECT_TRUE(waitFor(find::textContaining("may have been recorded"))) << "a copy whose answer was lost is not said to be perhaps kept";
  settle();
  EXPECT_EQ(http->requestsTo("/api/tenant-config/document-library/").size(), 1u) << "two presses sent two copies";
  // The button has to be offered again after the lost answer, or the next tap would have nothing
  // to press.
  ASSERT_TRUE(tester.exists(find::text("Save copy")));

  tester.tap(find::text("Save copy"));
  EXPECT_TRUE(waitFor(find::text("Copy kept in the Document Library")));
  settle();
  const auto posts = http->requestsTo("/api/tenant-config/document-library/");
  ASSERT_EQ(posts.size(), 2u);
  // A key must be present at all before the two are compared, since two missing headers would be
  // equal too.
  EXPECT_FALSE(posts[0].request.headers.get("X-Idempotency-Key").value_or("").empty());
  EXPECT_EQ(posts[1].request.headers.get("X-Idempotency-Key"), posts[0].request.headers.get("X-Idempotency-Key"))
      << "the copy pressed again went under another key";
}

TEST_F(DocumentViewerTest, WithoutTheDocumentsModuleOnlyDownloadIsOffered) {
  http->on(Method::get, "/api/tenant-config/documents/invoice/42/pdf/")
      .replyText(200, "%PDF-1.4 body", {{"Content-Type", "application/pdf"}});
  // Here the set of modules is known and lacks the one for documents, unlike std::nullopt, which
  // stands for not known and leaves "Save copy" on offer. Downloading does not depend on it.
  open(std::set<std::string>{"pos"});
  EXPECT_TRUE(tester.exists(find::tooltip("Download")));
  EXPECT_FALSE(tester.exists(find::text("Save copy")));
}

}  // namespace

// The file library's records and repository: tolerant reading, the list request's parameters, and the
// multipart upload, the download and its failures over libcurl against the loopback server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/documents/business_document.hpp"
#include "data/repositories/documents_repository.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// An id given as a string is still read as a number, 2048.9 bytes is cut to 2048 rather than
// rounded, and the time part of the expiry is dropped. Keys that are absent (category, version,
// expiry_status) take their defaults, while an explicit null for days_to_expiry reads as no value.
TEST(BusinessDocumentTest, ReadsTolerantlyWithItsDefaults) {
  const auto document = BusinessDocument::fromJson(json::parse(R"({
      "id": "17", "title": "Trading licence", "size_bytes": 2048.9, "expires_on": "2026-03-05T10:00:00Z",
      "is_archived": "true", "content_type": "image/png", "days_to_expiry": null})"));
  EXPECT_EQ(document.id, 17);
  EXPECT_EQ(document.sizeBytes, 2048);
  EXPECT_EQ(document.category, "other");
  EXPECT_EQ(document.version, 1);
  EXPECT_EQ(document.expiryStatus, "none");
  EXPECT_FALSE(document.isArchived);  // only a JSON true counts
  EXPECT_FALSE(document.daysToExpiry.has_value());
  EXPECT_EQ(document.expiresOn, Date(year{2026}, March, day{5}));
  EXPECT_TRUE(document.isImage());
  // A date that cannot be read gives no expiry; it does not make the whole record fail.
  EXPECT_FALSE(BusinessDocument::fromJson(json{{"expires_on", "soon"}}).expiresOn.has_value());

  // The counters take "12" as 12, null as 0, 2.0 as 2 and a missing key as 0. Comparing whole
  // structs checks all five at once, so a value read into the wrong counter shows up too.
  const auto summary = LibrarySummary::fromJson(json::parse(R"({"total": "12", "total_bytes": null, "expired": 2.0})"));
  EXPECT_EQ(summary, (LibrarySummary{.total = 12, .totalBytes = 0, .expired = 2, .expiringSoon = 0, .archived = 0}));
}

TEST(BusinessDocumentTest, QueriesSendOnlyWhatNarrowsTheList) {
  // The search text is trimmed only when the parameters are built. filtered() and the comparison
  // look at the text as typed, so three blanks send the same request as an empty query yet count
  // as a filter and as a different query.
  const LibraryQuery blanks{.search = "   "};
  EXPECT_EQ(blanks.queryParameters(), (json{{"page_size", 200}, {"ordering", "-created_at"}}));
  EXPECT_TRUE(blanks.filtered());
  EXPECT_NE(blanks, LibraryQuery{});
  const LibraryQuery all{.search = " permit ", .category = "licence", .expiry = "expired", .archived = true};
  EXPECT_EQ(all.queryParameters(), (json{{"page_size", 200}, {"ordering", "-created_at"}, {"search", "permit"},
                                         {"category", "licence"}, {"expiry", "expired"}, {"is_archived", true}}));
  EXPECT_FALSE(LibraryQuery{}.filtered());
}

TEST(BusinessDocumentTest, TextsOfSizesDatesAndNames) {
  // The pairs sit on the edges between units. 1023 is still bytes, and 1048575 is one byte short
  // of a megabyte, so it stays in KB and rounds up to 1024 KB. KB has no decimals and MB has one:
  // 5 * 1048576 + 524288 is 5.5 MB.
  const std::pair<std::int64_t, const char*> sizes[] = {
      {1023, "1023 B"}, {1024, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(documentSizeText(bytes), text) << bytes;
  EXPECT_EQ(shortMonthDate(Date(year{2026}, March, day{5})), "Mar 5, 2026");

  // Only the part after the last slash or backslash is kept, and control characters become
  // underscores. When nothing usable remains, as in "folder/" or "..", the fallback is used, and
  // with an empty fallback as well the name is "file".
  const std::tuple<const char*, const char*, const char*> names[] = {
      {"report.pdf", "Report", "report.pdf"},
      {"../../etc/passwd", "Report", "passwd"},
      {"C:\\Users\\me\\scan.png", "Scan", "scan.png"},
      {"bad\nname\x7f.txt", "Notes", "bad_name_.txt"},
      {"folder/", "Contract", "Contract"},
      {"..", "Licence", "Licence"},
      {"", "", "file"}};
  for (const auto& [name, fallback, saved] : names) EXPECT_EQ(librarySaveName(name, fallback), saved) << name;

  // Only the last extension is cut, so "report.final.pdf" keeps its inner dot. A dot at the very
  // start does not begin an extension, which leaves ".env" whole.
  const std::pair<const char*, const char*> titles[] = {{"report.final.pdf", "report.final"}, {".env", ".env"},
                                                        {"scan", "scan"}};
  for (const auto& [file, title] : titles) EXPECT_EQ(titleFromFileName(file), title) << file;
}

TEST(BusinessDocumentTest, RowsAndDownloadFailures) {
  // The bare 4 is not an object and is skipped without failing the list, so four entries give
  // three rows.
  EXPECT_EQ(DocumentsRepository::libraryRows(json::parse(R"([{"id": 1}, {"id": 2}, {"id": 3}, 4])")).size(), 4u);
  EXPECT_EQ(DocumentsRepository::fileOrFailure(200, "bytes"), "bytes");
  // Turns a call that should throw into the text of its error. One that does not throw gives "(no
  // failure)", so the comparison fails with a readable text.
  auto failure = [](int status, const json& body) {
    try {
      DocumentsRepository::fileOrFailure(status, body);
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string("(no failure)");
  };
  // The error body may arrive as a string that itself holds JSON or as an object already parsed,
  // and both give the server's own words. HTML or a null error gives the general sentence with the
  // status in it.
  EXPECT_EQ(failure(404, R"({"error": "File not found"})"), "File not found");
  EXPECT_EQ(failure(404, json{{"error", "Gone"}}), "Gone");
  EXPECT_EQ(failure(500, "<html>Server Error</html>"), "Could not open the file (error 500).");
  EXPECT_EQ(failure(403, json{{"error", nullptr}}), "Could not open the file (error 403).");
}

// Runs the repository over a real curl transport against a server in this process, where the plain
// services fixture is scripted. ApiService and ConnectivityService share the one transport.
class LibraryLoopbackTest : public ServicesTest {
 protected:
  LibraryLoopbackTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    signIn("acme");
    // The repository is built last, once the services are reset and the user is signed in. As a
    // plain member it would be constructed before this body ran, hence the optional.
    repository.emplace();
  }
  // This body runs before the members are destroyed, so the databases are drained and the services
  // ended while the server, transport and repository still exist.
  ~LibraryLoopbackTest() override {
    drainDatabases(loop);
    endServices();
  }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  std::optional<DocumentsRepository> repository;  // on the services made above
};

TEST_F(LibraryLoopbackTest, UploadSendsTheFormAndDownloadGivesTheBytesBack) {
  // Bytes that are not text: every value of a byte, twice.
  std::string file;
  // The 512 bytes include zero, CR and LF, so a body cut at a null byte or with its line ends
  // rewritten would fail the comparisons below.
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) file.push_back(char(b));
  }
  // The handlers run on the server's threads while the test reads on its own, so everything they
  // record is guarded by this mutex.
  std::mutex mutex;
  std::string stored, storedName, storedType, schema;
  std::vector<std::string> fields;
  server.post(DocumentsRepository::kLibraryPath, [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    const auto& part = request.get_file_value("file");
    stored = part.content;
    storedName = part.filename;
    storedType = part.content_type;
    schema = request.get_header_value("X-Tenant-Schema");
    // The names are looked up in this fixed order, so the order of `fields` follows this list and
    // not the order of the parts in the form. An absent part is skipped, which is how a missing
    // expires_on can be seen.
    for (const char* name : {"title", "category", "description", "reference", "expires_on", "related_type",
                             "related_id", "related_label"}) {
      if (request.has_file(name)) fields.push_back(std::string(name) + "=" + request.get_file_value(name).content);
    }
    response.status = 201;
    response.set_content(R"({"id": 5, "title": "Scan", "original_name": "scan.png", "content_type": "image/png",
                             "size_bytes": 512, "version": 1})",
                         "application/json");
  });
  // Gives back what the upload handler stored, so the download has to come after the upload;
  // before it, `stored` is empty.
  server.get("/api/tenant-config/document-library/5/download/", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex);
    response.set_content(stored, "image/png");
  });
  server.get("/api/tenant-config/document-library/6/download/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content(R"({"error": "This file was removed."})", "application/json");
  });

  // No content type is given here, and the bytes do not look like a PNG, so the image/png the
  // server sees has to come from the file name.
  DocumentsRepository::Upload upload{.bytes = file, .category = "licence", .fileName = "scan.png",
                                     .relatedLabel = "", .title = "Scan"};
  const BusinessDocument added = loop.await(repository->uploadDocument(upload));
  EXPECT_EQ(added.id, 5);
  {
    // The lock lives in its own block because the download handler takes the same mutex. Held
    // across the await below, it would keep the answer from ever being sent.
    std::lock_guard lock(mutex);
    EXPECT_EQ(stored, file);
    EXPECT_EQ(storedName, "scan.png");
    EXPECT_EQ(storedType, "image/png");
    EXPECT_EQ(schema, "acme");
    // Empty texts go as empty fields; no expiry, no expiry field.
    EXPECT_EQ(fields, (std::vector<std::string>{"title=Scan", "category=licence", "description=", "reference=",
                                                "related_type=", "related_id=", "related_label="}));
  }
  EXPECT_EQ(loop.await(repository->downloadDocument(5)), file);
  EXPECT_EQ(failureOf(repository->downloadDocument(6)), "This file was removed.");
}

TEST_F(LibraryLoopbackTest, ListSummaryChangesAndRefusals) {
  std::mutex mutex;
  std::vector<std::string> queries, patches;
  server.get(DocumentsRepository::kLibraryPath, [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    std::string query;
    // httplib keeps the parameters sorted by key, so the expected string runs is_archived,
    // ordering, page_size however the client ordered them.
    for (const auto& [key, value] : request.params) query += key + "=" + value + ";";
    queries.push_back(query);
    response.set_content(R"({"results": [{"id": 1, "title": "Lease", "category": "contract", "expiry_status": "valid",
                                          "expires_on": "2027-01-31", "version": 3}, "noise"]})",
                         "application/json");
  });
  server.get("/api/tenant-config/document-library/summary/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"total": 3, "total_bytes": 4096, "expired": 1, "expiring_soon": "2"})", "application/json");
  });
  server.patch("/api/tenant-config/document-library/1/", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    patches.push_back(request.body);
    response.set_content(R"({"id": 1, "title": "Lease", "is_archived": true})", "application/json");
  });
  // A refusal that lists errors by field becomes one sentence with the field's name in front:
  // "file" turns into "File: The file is too large."
  server.post("/api/tenant-config/document-library/1/replace/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 400;
    response.set_content(R"({"file": ["The file is too large."]})", "application/json");
  });
  server.del("/api/tenant-config/document-library/1/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
  });

  const auto rows = loop.await(repository->listLibrary(LibraryQuery{.search = "  ", .archived = true}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].version, 3);
  EXPECT_EQ(loop.await(repository->librarySummary()).expiringSoon, 2);

  // The null has to reach the server as null, not be dropped as an empty value. The body is parsed
  // before it is compared, so the order of its keys does not matter.
  json changes{{"title", "Lease"}, {"expires_on", nullptr}};
  EXPECT_TRUE(loop.await(repository->updateDocument(1, changes)).isArchived);
  EXPECT_EQ(failureOf(repository->replaceDocument(1, "%PDF-1.4", "lease.pdf")), "File: The file is too large.");
  loop.await(repository->deleteDocument(1));

  std::lock_guard lock(mutex);
  EXPECT_EQ(queries, (std::vector<std::string>{"is_archived=true;ordering=-created_at;page_size=200;"}));
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(json::parse(patches[0]), changes);
}

// A templates or library answer that holds no list is no list of none: the designer and the library say the read
// failed and offer it again instead of an empty page.
TEST_F(LibraryLoopbackTest, ATemplatesOrLibraryAnswerThatHoldsNoListFailsTheRead) {
  // The handlers share ownership of the text and its mutex because the server belongs to the
  // fixture and outlives this test's locals. They are registered once and answer with whatever the
  // text holds at the time.
  auto body = std::make_shared<std::string>();
  auto bodyMutex = std::make_shared<std::mutex>();
  for (const char* path : {"/api/tenant-config/document-templates/", "/api/tenant-config/document-library/"}) {
    server.get(path, [body, bodyMutex](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(*bodyMutex);
      response.set_content(*body, "application/json");
    });
  }
  for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"({"results": "nothing"})",
                               R"({"data": {"items": null}})", R"("text")", "5"}) {
    SCOPED_TRACE(answered);
    {
      std::lock_guard lock(*bodyMutex);
      *body = answered;
    }
    EXPECT_EQ(failureOf(repository->listTemplates()), "The server returned an invalid response. Please try again.");
    EXPECT_EQ(failureOf(repository->listLibrary(LibraryQuery{})), "The server returned an invalid response. Please try again.");
  }
}

// The library's writes need the server: one whose answer was lost leaves the device online, and pressed again
// goes under the first press's key.
TEST_F(ServicesTest, ALibraryWriteWhoseAnswerWasLostLeavesTheDeviceOnline) {
  signIn("acme");
  // Starts from a known online state, so the check after the three lost answers shows that none of
  // them changed it.
  connectivity().markReachable();
  DocumentsRepository library;
  http->on(net::Method::post, "/api/tenant-config/document-library/11/replace/")
      .fail(net::FailureKind::receiveTimeout)
      .reply(201, {{"id", 11}, {"title", "Lease"}, {"version", 2}});
  http->on(net::Method::delete_, "/api/tenant-config/document-library/12/").fail(net::FailureKind::receiveTimeout);
  http->on(net::Method::post, "/api/tenant-config/document-library/").fail(net::FailureKind::receiveTimeout);

  EXPECT_NE(failureOf(library.replaceDocument(11, "%PDF-1.5", "lease.pdf")), "(no failure)");
  EXPECT_NE(failureOf(library.deleteDocument(12)), "(no failure)");
  EXPECT_NE(failureOf(library.uploadDocument({.bytes = "%PDF-1.4", .category = "contract", .fileName = "lease.pdf"})), "(no failure)");
  EXPECT_TRUE(connectivity().isConnected());

  // Repeats the first call with the same id, bytes and name, and gets the second scripted answer.
  EXPECT_EQ(loop.await(library.replaceDocument(11, "%PDF-1.5", "lease.pdf")).version, 2);
  const auto replaced = http->requestsTo("/api/tenant-config/document-library/11/replace/");
  ASSERT_EQ(replaced.size(), 2u);
  // Checked first, because two requests that both lacked the header would also compare equal.
  EXPECT_FALSE(replaced[0].request.headers.get("X-Idempotency-Key").value_or("").empty());
  EXPECT_EQ(replaced[1].request.headers.get("X-Idempotency-Key"), replaced[0].request.headers.get("X-Idempotency-Key"));
}

}  // namespace

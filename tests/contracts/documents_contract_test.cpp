// The document templates and the document library on the wire: the designs, their preview and reset, the
// library's files, and a business document's PDF.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/documents_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

// Sets the answers for the routes first, then runs the repository's template and library calls
// through a table of expected requests. Each row pairs a coroutine with the method, path, query
// keys and body keys it must produce, and marks the writes that must carry a key. Records are
// answered as JSON, while the PDF routes are answered with raw bytes and a content type.
class DocumentsContractTest : public contract::ContractTest {
 protected:
  DocumentsRepository repository;
};

TEST_F(DocumentsContractTest, TemplateAndLibraryCalls) {
  const std::string pdf = "%PDF-1.4\n%%EOF\n";
  const json design{{"doc_type", "invoice"}, {"settings", json::object()}};
  const json document{{"id", 11}, {"title", "Licence"}, {"category", "licence"}};
  answer("GET", "/api/tenant-config/document-templates/", 200, json::array({design}));
  answer("PUT", "/api/tenant-config/document-templates/invoice/", 200, design);
  answer("DELETE", "/api/tenant-config/document-templates/invoice/", 200, design);
  // The preview is a POST, yet its row below asks for no key, unlike the rows for the template
  // save and reset and for the library's writes.
  answerBytes("POST", "/api/tenant-config/document-templates/preview/", pdf, "application/pdf");
  answer("GET", "/api/tenant-config/document-library/", 200, {{"results", json::array({document})}});
  answer("GET", "/api/tenant-config/document-library/summary/", 200, {{"total", 1}});
  answer("POST", "/api/tenant-config/document-library/", 201, document);
  answer("PATCH", "/api/tenant-config/document-library/11/", 200, document);
  answer("POST", "/api/tenant-config/document-library/11/replace/", 200, document);
  // A 204 has no content, so the delete has to complete without a record to read.
  answer("DELETE", "/api/tenant-config/document-library/11/", 204, nullptr);
  answerBytes("GET", "/api/tenant-config/document-library/11/download/", pdf, "application/pdf");
  answerBytes("GET", "/api/tenant-config/documents/invoice/42/pdf/", pdf, "application/pdf");

  // The lambdas capture these two by reference, so they must live until expectCases has returned.
  // The save and preview rows expect "settings" as the body key and not "accent", because the
  // design is wrapped; the details row expects "is_archived" itself, because that object is the
  // body.
  const json settings{{"accent", "#111"}};
  const json archived{{"is_archived", true}};
  expectCases({
      {"templates", [&]() -> async::Task<void> { co_await repository.listTemplates(); },
       {{"GET", "/api/tenant-config/document-templates/"}}},
      {"template save", [&]() -> async::Task<void> { co_await repository.saveTemplate("invoice", settings, "document-design-1"); },
       {{"PUT", "/api/tenant-config/document-templates/invoice/", {}, {"settings"}, contract::Key::required}}},
      {"template preview",
       [&]() -> async::Task<void> { co_await repository.previewPdf("invoice", settings); },
       {{"POST", "/api/tenant-config/document-templates/preview/", {}, {"doc_type", "settings"}}}},
      {"template reset", [&]() -> async::Task<void> { co_await repository.resetTemplate("invoice"); },
       {{"DELETE", "/api/tenant-config/document-templates/invoice/", {}, {}, contract::Key::required}}},
      {"library",
       [&]() -> async::Task<void> {
         // All four filters are filled so that each shows up in the query. The row also expects
         // ordering and page_size, which nothing here sets, so the repository has to add them.
         LibraryQuery query{.search = " lic ", .category = "licence", .expiry = "expiring", .archived = true};
         co_await repository.listLibrary(std::move(query));
       },
       {{"GET", "/api/tenant-config/document-library/",
         {"category", "expiry", "is_archived", "ordering", "page_size", "search"}}}},
      {"library summary", [&]() -> async::Task<void> { co_await repository.librarySummary(); },
       {{"GET", "/api/tenant-config/document-library/summary/"}}},
      {"upload",
       [&]() -> async::Task<void> {
         // The row expects nine body keys though only five fields are set here: description,
         // reference and the three related ones must be sent even when the caller leaves them out.
         // The bytes go under "file", and the file name has no key of its own.
         DocumentsRepository::Upload upload{.bytes = "%PDF-1.4", .category = "licence", .fileName = "licence.pdf",
                                            .title = "Licence", .expiresOn = Date{std::chrono::year{2027}, std::chrono::month{1}, std::chrono::day{31}}};
         co_await repository.uploadDocument(std::move(upload));
       },
       {{"POST", "/api/tenant-config/document-library/", {},
         {"category", "description", "expires_on", "file", "reference", "related_id", "related_label", "related_type",
          "title"}, contract::Key::required}}},
      {"details", [&]() -> async::Task<void> { co_await repository.updateDocument(11, archived); },
       {{"PATCH", "/api/tenant-config/document-library/11/", {}, {"is_archived"}, contract::Key::required}}},
      {"new version", [&]() -> async::Task<void> { co_await repository.replaceDocument(11, "%PDF-1.5", "licence.pdf"); },
       {{"POST", "/api/tenant-config/document-library/11/replace/", {}, {"file"}, contract::Key::required}}},
      {"delete", [&]() -> async::Task<void> { co_await repository.deleteDocument(11); },
       {{"DELETE", "/api/tenant-config/document-library/11/", {}, {}, contract::Key::required}}},
      {"download", [&]() -> async::Task<void> { co_await repository.downloadDocument(11); },
       {{"GET", "/api/tenant-config/document-library/11/download/"}}},
      {"document PDF", [&]() -> async::Task<void> { co_await repository.fetchPdf("invoice", 42); },
       {{"GET", "/api/tenant-config/documents/invoice/42/pdf/"}}},
  });
}

}  // namespace

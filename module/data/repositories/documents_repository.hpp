#pragma once
// The business's document templates on the server (the list, saving one template's settings, a preview
// PDF of unsaved settings rendered by the server), the server-rendered PDFs of business documents, and the
// business's file library. The library is online data: nothing of it is kept on the device.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/documents/business_document.hpp"
#include "data/models/documents/document_template_info.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "net/request.hpp"

class DocumentsRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kTemplatesPath = "/api/tenant-config/document-templates/";
  static constexpr const char* kPreviewPath = "/api/tenant-config/document-templates/preview/";

  async::Task<std::vector<DocumentTemplateInfo>> listTemplates();
  // The design's writes need the server: a failure whose outcome is unknown leaves the device online. A save
  // goes under the key its editor holds (an empty key fails before anything is sent).
  async::Task<DocumentTemplateInfo> saveTemplate(std::string docType, nlohmann::json settings, std::string key);
  async::Task<std::string> previewPdf(std::string docType, nlohmann::json settings);
  // Removes the business's own design of the type, as a decision under its shared key; answers the template
  // as the server now holds it.
  async::Task<DocumentTemplateInfo> resetTemplate(std::string docType);

  static constexpr const char* kLibraryPath = "/api/tenant-config/document-library/";
  static constexpr const char* kDocumentsPath = "/api/tenant-config/documents/";

  // A file to add to the library.
  struct Upload {
    std::string bytes = {};
    std::string category = {};
    std::string fileName = {};
    std::string relatedLabel = {};
    std::string title = {};
    std::string description = {};
    std::optional<Date> expiresOn = std::nullopt;
    std::string reference = {};
    std::string relatedType = {};
    std::string relatedId = {};
  };

  // The first 200 files of the query, newest first.
  async::Task<std::vector<BusinessDocument>> listLibrary(LibraryQuery query);
  async::Task<LibrarySummary> librarySummary();
  // The library's writes are decisions under their shared keys (an upload and a new version named by the
  // file's bytes too), and need the server: a failure whose outcome is unknown leaves the device online.
  // An upload goes under `key` where its dialog holds one, else under the decision of its content.
  async::Task<BusinessDocument> uploadDocument(Upload upload, std::optional<std::string> key = std::nullopt);
  // `changes`: {"is_archived": …}, or the details with "expires_on" as a date text or null.
  async::Task<BusinessDocument> updateDocument(std::int64_t id, nlohmann::json changes);
  // Stores a new version of the file.
  async::Task<BusinessDocument> replaceDocument(std::int64_t id, std::string bytes, std::string fileName);
  async::Task<void> deleteDocument(std::int64_t id);
  // The stored file's bytes.
  async::Task<std::string> downloadDocument(std::int64_t id);
  // The server's PDF of a business document ("invoice", 42).
  async::Task<std::string> fetchPdf(std::string docType, std::int64_t id);

  // The rows of a library answer: a list, or the list under "results" of an object (`listEntries`); an answer
  // that holds no such list throws `JsonReadError`, so that the library never shows as empty for it.
  static std::vector<nlohmann::json> libraryRows(const nlohmann::json& body);
  // The bytes of a download answer, or the failure text it carries.
  static std::string fileOrFailure(int status, const nlohmann::json& body);

  // The rows of a list answer: a list, or the "results", "data" or "items" of an object (one level deeper
  // too); an answer that holds no list there throws `JsonReadError` (`requireHeldList`).
  static std::vector<nlohmann::json> templateRows(const nlohmann::json& body);
  // The PDF of a binary answer, or the failure text it carries.
  static std::string pdfOrFailure(int status, const nlohmann::json& body);

 private:
  async::Task<std::string> bytes(std::string path, std::string method, nlohmann::json data);
  // The template a write on `docType` answered; answered without it, the template as the server lists it, and
  // `AnsweredWithoutRecord` when it is not listed.
  async::Task<DocumentTemplateInfo> writtenTemplate(const ApiResponse& answer, std::string docType);
  // A library write as a decision, online only; the file it answers. Answered without it, the file `id` as the
  // library lists it (`AnsweredWithoutRecord` for a new file, or one not listed).
  async::Task<std::optional<BusinessDocument>> libraryWrite(net::Method method, std::string path, RequestBody body,
                                                            std::optional<std::string> key = std::nullopt,
                                                            std::optional<std::int64_t> id = std::nullopt);
};

// The file library and the server-rendered PDFs of `DocumentsRepository`.

#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/path_segment.hpp"
#include "data/repositories/documents_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/answered_without_record.hpp"
#include "net/multipart.hpp"

namespace {

using json = nlohmann::json;

// The tail brings its own closing slash: `itemPath(7, "download/")` ends in `7/download/`, and
// without a tail the path is the file itself, ending in `7/`.
std::string itemPath(std::int64_t id, std::string_view tail = {}) {
  return fmt::format("{}{}/{}", DocumentsRepository::kLibraryPath, id, tail);
}

// Binary answers come as text; an answer announced as JSON was decoded, so its text is made again.
std::string bodyBytes(const json& body) {
  // Text is returned byte for byte. Null becomes an empty string, so an empty file is a valid
  // result. `dump()` writes compact JSON with sorted keys, so a JSON document that was decoded on
  // the way can differ from the stored file in spacing and key order, though not in its values.
  if (body.is_string()) return body.get<std::string>();
  if (body.is_null()) return {};
  return body.dump();
}

}  // namespace

std::vector<json> DocumentsRepository::libraryRows(const json& body) {
  const json entries = listEntries(body);
  return std::vector<json>(entries.begin(), entries.end());
}

// Status 200 alone yields bytes, and their content is not checked here, since the library holds
// files of many kinds. Any other status ends in a throw, with the server's own words where the
// body has them.
std::string DocumentsRepository::fileOrFailure(int status, const json& body) {
  if (status == 200) return bodyBytes(body);
  json decoded = body;
  // Parsing without exceptions turns text that is no JSON into a discarded value, which is no
  // object. An HTML page answered with 502 therefore skips the next block and gives "Could not
  // open the file (error 502).".
  if (body.is_string()) decoded = json::parse(body.get_ref<const std::string&>(), nullptr, false);
  if (decoded.is_object() && decoded.contains("error") && !decoded["error"].is_null()) {
    const auto& error = decoded["error"];
    // An error that yields no text is shown as its JSON, so that its details still reach the user.
    throw std::runtime_error(json_value::text(error).value_or(error.dump()));
  }
  throw std::runtime_error(fmt::format("Could not open the file (error {}).", status));
}

async::Task<std::vector<BusinessDocument>> DocumentsRepository::listLibrary(LibraryQuery query) {
  std::vector<BusinessDocument> documents;
  try {
    ApiCall call{.queryParameters = query.queryParameters()};
    ApiResponse answer = co_await apiService.get(kLibraryPath, std::move(call));
    // Rows that are no object are skipped, but a row that `fromJson` refuses fails the whole list,
    // so a caller never gets a list cut short by an error.
    for (const json& row : libraryRows(json(answer.data))) {
      if (row.is_object()) documents.push_back(BusinessDocument::fromJson(row));
    }
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  co_return documents;
}

async::Task<LibrarySummary> DocumentsRepository::librarySummary() {
  try {
    ApiResponse answer = co_await apiService.get(std::string(kLibraryPath) + "summary/");
    json body(answer.data);
    // The shape is checked before the fields are read, so an answer that is no object fails here
    // and is not taken for a summary.
    requireObject(body, "library summary");
    co_return LibrarySummary::fromJson(body);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// Each way out that returns carries a document, and the rest throw. The callers below rely on this
// when they dereference the result without looking; a path returning an empty optional would break
// them.
async::Task<std::optional<BusinessDocument>> DocumentsRepository::libraryWrite(net::Method method, std::string path,
                                                                                RequestBody body, std::optional<std::string> key,
                                                                                std::optional<std::int64_t> id) {
  // The failure is kept and rethrown after the handler. One from the second read, or
  // `AnsweredWithoutRecord` itself, thus leaves by the same route as a failure of the write.
  std::exception_ptr failure;
  try {
    ApiResponse answer = co_await sendDecided(apiService, method, std::move(path), std::move(body), std::move(key));
    const json saved = successBody(json(answer.data), answer.status);
    if (!saved.is_null()) co_return BusinessDocument::fromJson(saved);
    // The write was accepted but brought no record back. A known id is looked up in a fresh
    // default listing, and a file outside that listing ends in the throw below. An upload passes
    // no id, because a new file has none the device knows.
    if (id) {
      LibraryQuery everything;
      for (BusinessDocument& listed : co_await listLibrary(everything)) {
        if (listed.id == *id) co_return std::move(listed);
      }
    }
    throw AnsweredWithoutRecord(answer.status);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<BusinessDocument> DocumentsRepository::uploadDocument(Upload upload, std::optional<std::string> key) {
  net::Multipart form;
  const std::string type = net::contentTypeForFileName(upload.fileName);
  // The bytes are moved into the form, so `upload.bytes` must not be read after this line; the
  // name is copied.
  form.fileBytes("file", upload.fileName, std::move(upload.bytes), type);
  form.field("title", upload.title);
  form.field("category", upload.category);
  form.field("description", upload.description);
  form.field("reference", upload.reference);
  // The date is left out when unset, while the text fields around it are sent even when empty.
  if (upload.expiresOn) form.field("expires_on", formatIsoDate(*upload.expiresOn));
  form.field("related_type", upload.relatedType);
  form.field("related_id", upload.relatedId);
  form.field("related_label", upload.relatedLabel);
  // Without a key of its dialog, a decision named by the file's bytes and its fields: the same upload pressed
  // again is a retry of it.
  co_return *co_await libraryWrite(net::Method::post, kLibraryPath, RequestBody(std::move(form)), std::move(key));
}

async::Task<BusinessDocument> DocumentsRepository::updateDocument(std::int64_t id, json changes) {
  // A decision named by the changes: the same changes sent again after a lost answer are a retry.
  co_return *co_await libraryWrite(net::Method::patch, itemPath(id), RequestBody(std::move(changes)), std::nullopt, id);
}

async::Task<BusinessDocument> DocumentsRepository::replaceDocument(std::int64_t id, std::string bytes,
                                                                   std::string fileName) {
  net::Multipart form;
  // The type is worked out before the next line moves `fileName` away; in the other order it would
  // be read from a moved-from name.
  const std::string type = net::contentTypeForFileName(fileName);
  form.fileBytes("file", std::move(fileName), std::move(bytes), type);
  // A decision named by the file's bytes: the same version pressed again is a retry of it.
  co_return *co_await libraryWrite(net::Method::post, itemPath(id, "replace/"), RequestBody(std::move(form)), std::nullopt, id);
}

async::Task<void> DocumentsRepository::deleteDocument(std::int64_t id) {
  std::exception_ptr failure;
  try {
    // Pressed again after a lost answer, the delete is a retry of the first.
    co_await sendDeleteReadBack(apiService, itemPath(id));
    // Success ends here, so the rethrow at the bottom is reached with a failure in hand.
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<std::string> DocumentsRepository::downloadDocument(std::int64_t id) {
  try {
    ApiCall call;
    // Accepting each status keeps the client from throwing on an error answer, whose body
    // `fileOrFailure` needs for its message.
    call.options.acceptStatus = [](int) { return true; };
    ApiResponse answer = co_await apiService.get(itemPath(id, "download/"), std::move(call));
    co_return fileOrFailure(answer.status, json(answer.data));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::string> DocumentsRepository::fetchPdf(std::string docType, std::int64_t id) {
  // The type is encoded as one path segment: `("invoice", 42)` gives `invoice/42/pdf/` under
  // `kDocumentsPath`. Unlike a library download, the answer must prove to be a PDF, which `bytes`
  // leaves to `pdfOrFailure`.
  std::string path = fmt::format("{}{}/{}/pdf/", kDocumentsPath, encodePathSegment(docType), id);
  co_return co_await bytes(std::move(path), "get", nullptr);
}

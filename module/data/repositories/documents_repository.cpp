/*
 * Lists, saves, resets and previews document templates through the API client, keeping no state
 * between calls. Saving and resetting go out through `sendDecided`, and `writtenTemplate` turns
 * the answer into a template, listing the templates again when the answer came without its
 * settings. PDF requests share `bytes`, which lets error statuses through so that `pdfOrFailure`
 * can choose between the document and the server's message. Reads and PDF requests fail through
 * `rethrowTyped`, while the two writes fail through `rethrowOnlineOnly`.
 */
#include "data/repositories/documents_repository.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/path_segment.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/page_walk.hpp"
#include "net/file_kind.hpp"

namespace {

using json = nlohmann::json;

// The first key with a non-null value wins, whatever its type: `{"results": null, "data": [1]}`
// gives the list under "data". The pointer leads into `object`, which must outlive it.
const json* firstList(const json& object) {
  for (const char* key : {"results", "data", "items"}) {
    if (object.contains(key) && !object[key].is_null()) return &object[key];
  }
  return nullptr;
}

// A document type as the server names it is one segment of the path: a type holding "/" or ".." stays
// under the templates.
std::string templatePath(std::string_view docType) {
  return std::string(DocumentsRepository::kTemplatesPath) + encodePathSegment(docType) + "/";
}

// The template of `docType` as `repository` lists it, after a write answered with `status` and without it;
// `AnsweredWithoutRecord` when it is not listed.
async::Task<DocumentTemplateInfo> listedTemplate(DocumentsRepository& repository, std::string docType, int status) {
  for (DocumentTemplateInfo& listed : co_await repository.listTemplates()) {
    // The type must match exactly, letter case included. The list belongs to this call, so the
    // match can be moved out of it.
    if (listed.docType == docType) co_return std::move(listed);
  }
  throw AnsweredWithoutRecord(status);
}

}  // namespace

std::vector<json> DocumentsRepository::templateRows(const json& body) {
  requireHeldList(body, {"results", "data", "items"}, true);
  const json* list = nullptr;
  if (body.is_array()) {
    list = &body;
  } else if (body.is_object()) {
    const json* inner = firstList(body);
    // One wrapper is opened and no more: `{"data": {"results": [a, b]}}` yields a and b, while a
    // list one level further down ends in the throw below.
    if (inner != nullptr && inner->is_object()) inner = firstList(*inner);
    list = inner;
  }
  if (list == nullptr || !list->is_array()) throw JsonReadError("a templates answer holds no list of templates");
  // `list` points into `body`, so the rows are copied before the caller's answer goes away.
  return std::vector<json>(list->begin(), list->end());
}

async::Task<std::vector<DocumentTemplateInfo>> DocumentsRepository::listTemplates() {
  std::vector<DocumentTemplateInfo> templates;
  try {
    ApiResponse answer = co_await apiService.get(kTemplatesPath);
    for (const json& row : templateRows(json(answer.data))) {
      if (row.is_object()) templates.push_back(DocumentTemplateInfo::fromJson(row));
    }
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  co_return templates;
}

async::Task<DocumentTemplateInfo> DocumentsRepository::writtenTemplate(const ApiResponse& answer, std::string docType) {
  // Done without the template coming back (no body, or an object without its settings such as
  // `{"detail": "Saved."}`): the template as the server now lists it, never a design of blanks.
  const json named{{"settings", nullptr}};
  // The captures are copies and `listedTemplate` takes its own `docType`, so the task does not
  // lean on this lambda. The repository is held by pointer and must outlive the wait.
  auto readAgain = [this, docType, status = answer.status]() { return listedTemplate(*this, docType, status); };
  co_return co_await settingsOrReadAgain(answer, named, readAgain);
}

async::Task<DocumentTemplateInfo> DocumentsRepository::saveTemplate(std::string docType, json settings, std::string key) {
  // Checked outside the try block, so this failure reaches the caller as it is, without passing
  // through `rethrowOnlineOnly`.
  if (key.empty()) throw ApiException("A design is sent under its editor's key.");
  std::exception_ptr failure;
  try {
    json body{{"settings", std::move(settings)}};
    // The path is built from `docType` without consuming it, because `writtenTemplate` needs the
    // type again to find the template in a list.
    std::string path = templatePath(docType);
    ApiResponse answer = co_await sendDecided(apiService, net::Method::put, std::move(path), std::move(body), std::move(key));
    co_return co_await writtenTemplate(answer, docType);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<DocumentTemplateInfo> DocumentsRepository::resetTemplate(std::string docType) {
  std::exception_ptr failure;
  try {
    std::string path = templatePath(docType);
    // A decision: pressed again after a lost answer, it goes under the first press's key.
    ApiResponse answer = co_await sendDecided(apiService, net::Method::delete_, std::move(path), RequestBody(), std::nullopt);
    co_return co_await writtenTemplate(answer, docType);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<std::string> DocumentsRepository::previewPdf(std::string docType, json settings) {
  // The type travels in the body here, so it needs no path encoding, unlike in `templatePath`.
  json data{{"doc_type", std::move(docType)}, {"settings", std::move(settings)}};
  co_return co_await bytes(kPreviewPath, "post", std::move(data));
}

std::string DocumentsRepository::pdfOrFailure(int status, const json& body) {
  if (body.is_string()) {
    const std::string& bytes = body.get_ref<const std::string&>();
    // Status and content must both fit. A 200 whose text is `{"error": "No design"}` fails this
    // test, is parsed below and throws "No design", so an error text is never handed on as a PDF.
    if (status == 200 && bytes.size() > 4 && net::looksLike(bytes, net::FileKind::pdf)) return bytes;
  }
  json decoded = body;
  if (body.is_string()) decoded = json::parse(body.get_ref<const std::string&>(), nullptr, false);
  if (decoded.is_object()) {
    // "error" is looked at before "detail", so an answer with both shows the first. A value that
    // yields no text is shown as its JSON.
    for (const char* key : {"error", "detail"}) {
      if (decoded.contains(key)) {
        if (auto text = json_value::text(decoded[key])) throw std::runtime_error(*text);
        throw std::runtime_error(decoded[key].dump());
      }
    }
  }
  throw std::runtime_error(fmt::format("Could not create the PDF (error {}).", status));
}

async::Task<std::string> DocumentsRepository::bytes(std::string path, std::string method, json data) {
  try {
    ApiCall call;
    // Error answers must come back as answers, not exceptions, for `pdfOrFailure` to read their
    // message.
    call.options.acceptStatus = [](int) { return true; };
    ApiResponse answer;
    // The comparison is exact: any method but "post" goes out as a GET, and `data` is then
    // dropped.
    if (method == "post") {
      answer = co_await apiService.post(std::move(path), std::move(data), std::move(call));
    } else {
      answer = co_await apiService.get(std::move(path), std::move(call));
    }
    co_return pdfOrFailure(answer.status, json(answer.data));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

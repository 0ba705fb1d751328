/*
 * Carries a contractor's projects, bills of quantities, wage sheets and certificates between the
 * app and the server. The public methods build their body or query first, then hand a coroutine
 * lambda to `callRethrowingTyped`, which gives their failures one typed form. Writes that return a
 * record go through `_saved`, which accepts only an answer with a real id or, when the answer is
 * empty, a fresh read through one of the `...Again` functions. Writes that return nothing go
 * through `_send` or `sendDeleteReadBack`. Creates carry the caller's idempotency key, as do
 * payments and material moves.
 */
#include "data/repositories/modules/construction_repository.hpp"

#include "async/cancellation.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "net/multipart.hpp"

namespace {

using json = nlohmann::json;

// `tail` starts with its own slash; nothing is put between it and the base path.
std::string sitePath(const std::string& tail) { return std::string(ConstructionRepository::kBasePath) + tail; }

// "/<collection>/<id>/" and, when given, "<action>/".
std::string siteRecordPath(const char* collection, std::int64_t id, const char* action = nullptr) {
  // Below the base path, certificate 12 gives "/certificates/12/", and with the action "certify"
  // it gives "/certificates/12/certify/". The closing slash is added here, so an action is passed
  // without one.
  std::string path = sitePath(std::string("/") + collection + "/" + std::to_string(id) + "/");
  if (action) path += std::string(action) + "/";
  return path;
}

// Without a part this is the project itself; with "boq", project 7 gives "/projects/7/boq/".
std::string siteProjectPath(std::int64_t projectId, const char* part = nullptr) {
  return siteRecordPath("projects", projectId, part);
}

}  // namespace

// ---- answer readers ----

async::Task<std::vector<json>> ConstructionRepository::_pages(std::string path, json query) {
  // Page 1 goes out as it is (its saved copy is the one the prefetch made); the pages after it add "page".
  PageWalk walk{.path = std::move(path), .query = std::move(query), .firstPageUnnumbered = true, .maxPages = kMaxPages};
  walk.readRows = [](const json& body) { return answerRows(body); };
  WalkedPages pages = co_await walkPages(std::move(walk));
  // `rows` is a member of a local, which `co_return` does not move by itself; without the
  // `std::move` the whole list would be copied.
  co_return std::move(pages.rows);
}

// Sends a write and gives back the record it left. An answer with data is parsed and must show a
// positive id. An answer without data is replaced by `readAgain`, when the caller could supply
// one. Whatever remains fails as `AnsweredWithoutRecord`, which carries the status, so a caller
// can tell an accepted write with an unusable answer from a refused one.
template <typename Record>
async::Task<Record> ConstructionRepository::_saved(net::Method method, std::string path, RequestBody body,
                                                   std::optional<std::string> idempotencyKey,
                                                   std::function<async::Task<Record>()> readAgain) {
  const ApiResponse answer = co_await sendWrite(apiService, method, std::move(path), std::move(body), std::move(idempotencyKey));
  if (answer.data.is_null()) {
    // An empty `std::function` tests false. The creates pass none, because a new record has no id
    // to read by until the server names it.
    if (!readAgain) throw AnsweredWithoutRecord(answer.status, kNoRecord);
    // The function was taken by value and so lives in this coroutine's frame. That matters because
    // the lambdas behind it are coroutines that use their captures through the closure object,
    // which must last until this await is over.
    co_return co_await readAgain();
  }
  Record record = Record::fromJson(answerMap(nlohmann::json(answer.data)));
  // A success whose answer holds no record (a text, an object without its id) must not open as record 0: it
  // may have been recorded.
  if (record.id <= 0) throw AnsweredWithoutRecord(answer.status, kNoRecord);
  co_return record;
}

// Packs the single read as a function that `_saved` calls only when it needs it, so a write with a
// usable answer costs no second request. The function holds a bare `this`, so the repository must
// outlive it; the same goes for the two functions below.
std::function<async::Task<Project>()> ConstructionRepository::projectAgain(std::int64_t id) {
  return [this, id]() -> async::Task<Project> { co_return co_await project(id); };
}

std::function<async::Task<WageSheet>()> ConstructionRepository::wageSheetAgain(std::int64_t id) {
  return [this, id]() -> async::Task<WageSheet> { co_return co_await wageSheet(id); };
}

std::function<async::Task<Certificate>()> ConstructionRepository::certificateAgain(std::int64_t id) {
  return [this, id]() -> async::Task<Certificate> { co_return co_await certificate(id); };
}

// For writes whose caller gets no record back: the answer's data is dropped unread, so a screen
// that shows the result has to read it again.
async::Task<void> ConstructionRepository::_send(net::Method method, std::string path, RequestBody body,
                                                std::optional<std::string> idempotencyKey) {
  co_await sendWrite(apiService, method, std::move(path), std::move(body), std::move(idempotencyKey));
}

// ---- reads ----

async::Task<ContractorOverview> ConstructionRepository::overview() {
  // The method is no coroutine itself; it returns the wrapper's task. The lambda is one, so a
  // failure inside it appears when the task is awaited, and the wrapper can type it there. The
  // methods below follow the same pattern.
  return callRethrowingTyped(*this, [this]() -> async::Task<ContractorOverview> {
    co_return ContractorOverview::fromJson(co_await getObject(apiService, sitePath("/overview/")));
  });
}

async::Task<ContractorSettings> ConstructionRepository::settings() {
  return callRethrowingTyped(*this, [this]() -> async::Task<ContractorSettings> {
    co_return ContractorSettings::fromJson(co_await getObject(apiService, sitePath("/settings/")));
  });
}

async::Task<std::vector<Project>> ConstructionRepository::projects(std::string search, std::string status) {
  json query = json::object();
  // Only the word "all" leaves the status filter out. With the search "road" and the status "all",
  // the query is {"search": "road"}.
  if (status != "all") query["status"] = std::move(status);
  if (!search.empty()) query["search"] = std::move(search);
  // With no filter left the object becomes null, the form for no query at all, so the request goes
  // out bare. The prefetch relies on this: its saved copy serves the list only while both ask in
  // the same way.
  if (query.empty()) query = nullptr;
  // The query is moved into the closure, since this function's locals are gone by the time a
  // suspended task goes on.
  return callRethrowingTyped(*this, [this, query = std::move(query)]() -> async::Task<std::vector<Project>> {
    co_return co_await _rows<Project>(sitePath("/projects/"), query);
  });
}

// Also the read-back behind `projectAgain`, used when a write on the project answers without data.
async::Task<Project> ConstructionRepository::project(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<Project> {
    co_return Project::fromJson(co_await getObject(apiService, siteProjectPath(projectId)));
  });
}

async::Task<std::vector<BoqItem>> ConstructionRepository::boq(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<std::vector<BoqItem>> {
    co_return co_await _rows<BoqItem>(siteProjectPath(projectId, "boq"));
  });
}

async::Task<std::vector<BudgetEntry>> ConstructionRepository::budget(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<std::vector<BudgetEntry>> {
    co_return co_await _rows<BudgetEntry>(siteProjectPath(projectId, "budget"));
  });
}

async::Task<std::vector<ProjectCost>> ConstructionRepository::costs(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<std::vector<ProjectCost>> {
    co_return co_await _rows<ProjectCost>(siteProjectPath(projectId, "costs"));
  });
}

async::Task<std::vector<SiteMaterial>> ConstructionRepository::onSite(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<std::vector<SiteMaterial>> {
    co_return co_await _rows<SiteMaterial>(siteProjectPath(projectId, "materials"));
  });
}

async::Task<std::vector<WageSheet>> ConstructionRepository::wageSheets(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<std::vector<WageSheet>> {
    co_return co_await _rows<WageSheet>(siteProjectPath(projectId, "wage-sheets"));
  });
}

// Reads one sheet by its own id, without the project; `wageSheetAgain` builds on it.
async::Task<WageSheet> ConstructionRepository::wageSheet(std::int64_t wageSheetId) {
  return callRethrowingTyped(*this, [this, wageSheetId]() -> async::Task<WageSheet> {
    co_return WageSheet::fromJson(co_await getObject(apiService, siteRecordPath("wage-sheets", wageSheetId)));
  });
}

async::Task<std::vector<Variation>> ConstructionRepository::variations(std::int64_t projectId) {
  return callRethrowingTyped(*this, [this, projectId]() -> async::Task<std::vector<Variation>> {
    co_return co_await _rows<Variation>(siteProjectPath(projectId, "variations"));
  });
}

async::Task<std::vector<Certificate>> ConstructionRepository::certificates(std::optional<std::int64_t> projectId,
                                                                           bool unpaid) {
  // With a project id the list is that project's; without one it covers the certificates of the
  // whole business.
  std::string path = projectId ? siteProjectPath(*projectId, "certificates") : sitePath("/certificates/");
  // `unpaid` counts only when no project is given: `certificates(7, true)` reads all of project
  // 7's certificates with no query. Both branches are spelled as `json` because the conditional
  // needs one common type.
  json query = !projectId && unpaid ? json{{"status", "unpaid"}} : json(nullptr);
  return callRethrowingTyped(*this, [this, path = std::move(path), query = std::move(query)]() -> async::Task<std::vector<Certificate>> {
    co_return co_await _rows<Certificate>(path, query);
  });
}

async::Task<Certificate> ConstructionRepository::certificate(std::int64_t certificateId) {
  return callRethrowingTyped(*this, [this, certificateId]() -> async::Task<Certificate> {
    co_return Certificate::fromJson(co_await getObject(apiService, siteRecordPath("certificates", certificateId)));
  });
}

// ---- project writes ----

async::Task<Project> ConstructionRepository::saveProject(std::optional<std::int64_t> projectId, json body,
                                                         std::string idempotencyKey) {
  // The lambda is not mutable, so its captures are const inside it. `body` and `key` are therefore
  // copied into the call, and a `std::move` there would change nothing.
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<Project> {
    // An id makes this an update: a PATCH with a read-back and without the caller's key, which
    // then goes unused.
    if (projectId) co_return co_await _saved<Project>(net::Method::patch, siteProjectPath(*projectId), body, std::nullopt, projectAgain(*projectId));
    // A new project is sent with the key, so that a retry under the same key can be known as the
    // same create. There is no read-back, so an answer without data fails here.
    co_return co_await _saved<Project>(net::Method::post, sitePath("/projects/"), body, key);
  });
}

async::Task<void> ConstructionRepository::uploadProjectPhoto(std::int64_t projectId, std::string bytes,
                                                             std::string fileName) {
  // The form holds the photo alone, so this PATCH names none of the project's other fields. It is
  // built before the lambda so that the bytes are moved into it and not copied.
  net::Multipart form;
  form.fileBytes("photo", std::move(fileName), std::move(bytes));
  return callRethrowingTyped(*this, [this, projectId, form = std::move(form)]() -> async::Task<void> {
    co_await _send(net::Method::patch, siteProjectPath(projectId), form);
  });
}

async::Task<Project> ConstructionRepository::setStatus(std::int64_t projectId, std::string status) {
  // One pair in double braces makes an object, here {"status": ...}: the JSON library reads a list
  // of two-item lists that each start with a string as keys and values.
  json body{{"status", std::move(status)}};
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body)]() -> async::Task<Project> {
    // The status has a path of its own, apart from the PATCH in `saveProject`. The project's id is
    // known, so an empty answer can be made good by a read.
    co_return co_await _saved<Project>(net::Method::post, siteProjectPath(projectId, "status"), body, std::nullopt,
                                       projectAgain(projectId));
  });
}

async::Task<ContractorSettings> ConstructionRepository::saveSettings(json body) {
  return callRethrowingTyped(*this, [this, body = std::move(body)]() -> async::Task<ContractorSettings> {
    // `body` is passed as a copy because it is needed again below.
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch, sitePath("/settings/"), body);
    // An answer that holds none of the settings sent ({"detail": "Saved."}) is read again, not taken as blanks.
    auto readAgain = [this]() -> async::Task<ContractorSettings> { co_return co_await settings(); };
    // The sent body goes along so that the answer can be held against it: it names the settings
    // the answer should contain.
    co_return co_await settingsOrReadAgain(answer, body, readAgain);
  });
}

// ---- bill of quantities, budget, costs, materials ----

async::Task<std::vector<BoqItem>> ConstructionRepository::saveBoq(std::int64_t projectId, json items,
                                                                  std::string idempotencyKey) {
  json body{{"items", std::move(items)}};
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body),
                key = std::move(idempotencyKey)]() -> async::Task<std::vector<BoqItem>> {
    std::vector<BoqItem> saved;
    // The rows are parsed inside the check and not after it, so a row that cannot be read as an
    // item fails the write's own check. `saved` is captured by reference and stays valid because
    // the send is awaited in the same scope.
    std::function<void(const ApiResponse&)> check = [&saved](const ApiResponse& answer) {
      for (const auto& row : writtenRows(answer)) saved.push_back(BoqItem::fromJson(row));
    };
    co_await sendChecked(apiService, net::Method::post, siteProjectPath(projectId, "boq"), body, key, std::move(check));
    co_return saved;
  });
}

async::Task<void> ConstructionRepository::updateItem(std::int64_t itemId, json item) {
  return callRethrowingTyped(*this, [this, itemId, item = std::move(item)]() -> async::Task<void> {
    // Addressed by the item's own id, below "/boq-items/"; the project is not part of the path.
    co_await _send(net::Method::patch, siteRecordPath("boq-items", itemId), item);
  });
}

async::Task<void> ConstructionRepository::deleteItem(std::int64_t itemId) {
  return callRethrowingTyped(*this, [this, itemId]() -> async::Task<void> {
    // What the helper returns is not used; a failure reaches the caller as an exception.
    co_await sendDeleteReadBack(apiService, siteRecordPath("boq-items", itemId));
  });
}

async::Task<void> ConstructionRepository::addBudget(std::int64_t projectId, json body, std::string idempotencyKey) {
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<void> {
    // Adding goes through the project's path, while `deleteBudget` addresses the line by its own
    // id below "/budget-lines/".
    co_await _send(net::Method::post, siteProjectPath(projectId, "budget"), body, key);
  });
}

async::Task<void> ConstructionRepository::deleteBudget(std::int64_t budgetLineId) {
  return callRethrowingTyped(*this, [this, budgetLineId]() -> async::Task<void> {
    co_await sendDeleteReadBack(apiService, siteRecordPath("budget-lines", budgetLineId));
  });
}

async::Task<void> ConstructionRepository::recordCost(std::int64_t projectId, json body, std::string idempotencyKey) {
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<void> {
    // As with the budget, a cost is added below its project and removed by its own id.
    co_await _send(net::Method::post, siteProjectPath(projectId, "costs"), body, key);
  });
}

async::Task<void> ConstructionRepository::removeCost(std::int64_t costId) {
  return callRethrowingTyped(*this, [this, costId]() -> async::Task<void> {
    co_await sendDeleteReadBack(apiService, siteRecordPath("costs", costId));
  });
}

async::Task<void> ConstructionRepository::moveMaterials(std::int64_t projectId, bool backToStore, std::int64_t productId,
                                                        double quantity, std::string section,
                                                        std::string idempotencyKey) {
  // The direction is told by its own field and not by the sign: with `backToStore` true it is
  // "back", otherwise "to_site", and the quantity is sent as it was given. The note is sent empty.
  json body{{"product", productId},
            {"quantity", numberText(quantity)},
            {"direction", backToStore ? "back" : "to_site"},
            {"section", std::move(section)},
            {"note", ""}};
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<void> {
    co_await _send(net::Method::post, siteProjectPath(projectId, "materials"), body, key);
  });
}

// ---- variations ----

async::Task<void> ConstructionRepository::createVariation(std::int64_t projectId, json body, std::string idempotencyKey) {
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<void> {
    co_await _send(net::Method::post, siteProjectPath(projectId, "variations"), body, key);
  });
}

async::Task<void> ConstructionRepository::decideVariation(std::int64_t variationId, bool approve) {
  return callRethrowingTyped(*this, [this, variationId, approve]() -> async::Task<void> {
    // The decision is in the path, not in a body: variation 5 posts to "/variations/5/approve/" or
    // "/variations/5/reject/". No key of the caller's goes along.
    co_await _send(net::Method::post, siteRecordPath("variations", variationId, approve ? "approve" : "reject"));
  });
}

// ---- wage sheets ----

async::Task<WageSheet> ConstructionRepository::createWageSheet(std::int64_t projectId, Date firstDay, Date lastDay,
                                                               std::string idempotencyKey) {
  // The two days are sent as ISO dates without a time, so no time zone can shift them. The section
  // is sent empty.
  json body{{"period_start", formatIsoDate(firstDay)}, {"period_end", formatIsoDate(lastDay)}, {"section", ""}};
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<WageSheet> {
    // The sheet's id is first known from the answer, so there is no read-back, and an answer
    // without data fails as `AnsweredWithoutRecord`.
    co_return co_await _saved<WageSheet>(net::Method::post, siteProjectPath(projectId, "wage-sheets"), body, key);
  });
}

async::Task<WageSheet> ConstructionRepository::saveWageSheet(std::int64_t wageSheetId, json body) {
  return callRethrowingTyped(*this, [this, wageSheetId, body = std::move(body)]() -> async::Task<WageSheet> {
    // The id is known here, so an empty answer leads to a read of the sheet as the server now has
    // it.
    co_return co_await _saved<WageSheet>(net::Method::patch, siteRecordPath("wage-sheets", wageSheetId), body, std::nullopt,
                                         wageSheetAgain(wageSheetId));
  });
}

async::Task<WageSheet> ConstructionRepository::payWageSheet(std::int64_t wageSheetId, std::string paymentMethod,
                                                            std::string idempotencyKey) {
  json body{{"payment_method", std::move(paymentMethod)}};
  return callRethrowingTyped(*this, [this, wageSheetId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<WageSheet> {
    // Paying passes both safeguards: the caller's key, so that a retry can be known as the same
    // payment, and the read-back, so that an empty answer still shows the paid sheet.
    co_return co_await _saved<WageSheet>(net::Method::post, siteRecordPath("wage-sheets", wageSheetId, "pay"), body, key,
                                         wageSheetAgain(wageSheetId));
  });
}

// ---- certificates ----

async::Task<Certificate> ConstructionRepository::draftCertificate(std::int64_t projectId, std::string kind,
                                                                  std::optional<double> amount,
                                                                  std::string idempotencyKey) {
  json body{{"kind", std::move(kind)}};
  // Without an amount the field is left out instead of sent as 0, so the server can tell "not
  // given" from a real zero. An amount of 1500 is sent as "1500.00".
  if (amount) body["amount"] = twoDecimalText(*amount);
  return callRethrowingTyped(*this, [this, projectId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<Certificate> {
    co_return co_await _saved<Certificate>(net::Method::post, siteProjectPath(projectId, "certificates"), body, key);
  });
}

async::Task<Certificate> ConstructionRepository::measure(std::int64_t certificateId,
                                                         std::vector<std::pair<std::int64_t, double>> quantitiesToDate) {
  // Made as an array from the start: with no quantities the body is {"lines": []}, where a default
  // `json` would send null.
  json lines = json::array();
  for (const auto& [item, quantity] : quantitiesToDate) {
    // Each line becomes an object with the item's id as a number and its quantity as text. As the
    // key says, the quantity is the total to date and not the amount added since the last measure.
    // The order of the input is kept, and an item given twice is sent twice.
    lines.push_back({{"item", item}, {"quantity_to_date", numberText(quantity)}});
  }
  json body{{"lines", std::move(lines)}};
  return callRethrowingTyped(*this, [this, certificateId, body = std::move(body)]() -> async::Task<Certificate> {
    co_return co_await _saved<Certificate>(net::Method::patch, siteRecordPath("certificates", certificateId), body,
                                           std::nullopt, certificateAgain(certificateId));
  });
}

async::Task<Certificate> ConstructionRepository::certify(std::int64_t certificateId, std::string certifiedBy) {
  json body{{"certified_by", std::move(certifiedBy)}};
  return callRethrowingTyped(*this, [this, certificateId, body = std::move(body)]() -> async::Task<Certificate> {
    // The answer is the certificate after the step, or a fresh read of it; no key of the caller's
    // is sent.
    co_return co_await _saved<Certificate>(net::Method::post, siteRecordPath("certificates", certificateId, "certify"), body,
                                           std::nullopt, certificateAgain(certificateId));
  });
}

async::Task<Certificate> ConstructionRepository::recordPayment(std::int64_t certificateId, double amount,
                                                               std::string paymentMethod, std::string reference,
                                                               std::string idempotencyKey) {
  // The amount goes as text with two decimals, as in `draftCertificate`: 250.5 is sent as
  // "250.50".
  json body{{"amount", twoDecimalText(amount)}, {"payment_method", std::move(paymentMethod)}, {"reference", std::move(reference)}};
  return callRethrowingTyped(*this, [this, certificateId, body = std::move(body), key = std::move(idempotencyKey)]() -> async::Task<Certificate> {
    // What comes back is the certificate paid on, not the payment, so the read-back by certificate
    // id fits here. The key matters most on this call, since partial payments of equal size are
    // otherwise hard to tell from a retry.
    co_return co_await _saved<Certificate>(net::Method::post, siteRecordPath("certificates", certificateId, "payments"), body,
                                           key, certificateAgain(certificateId));
  });
}

async::Task<void> ConstructionRepository::cancelCertificate(std::int64_t certificateId) {
  return callRethrowingTyped(*this, [this, certificateId]() -> async::Task<void> {
    // Sent without a body, and the answer is dropped. A caller that shows the certificate has to
    // read it again to see its new state.
    co_await _send(net::Method::post, siteRecordPath("certificates", certificateId, "cancel"));
  });
}

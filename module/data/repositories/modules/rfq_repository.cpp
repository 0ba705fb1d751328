/*
 * Carries out the actions on requests for quotation and supplier quotations, for the business and
 * for the signed-in supplier. Most methods fill in a Request and await `send`, which lets every
 * HTTP status through, turns a failed one into an exception with a readable sentence and hands
 * back a JSON object for the model's fromJson. Downloads go through `file` and uploaded price
 * sheets through `parseSheet`, which judge the answer in their own way but word failures with the
 * same `messageFrom`. The supplier's list of quotations is the exception, being read page by page
 * with walkPages.
 */
#include "data/repositories/modules/rfq_repository.hpp"

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "net/file_kind.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The helpers below append straight to these, so each needs its closing slash.
constexpr const char* kRfqs = "/api/purchases/rfqs/";
constexpr const char* kQuotations = "/api/purchases/quotations/";
constexpr const char* kMine = "/api/purchases/suppliers/me/";

// The action is given without slashes: 5 and "close" give "/api/purchases/rfqs/5/close/", and 5
// alone gives "/api/purchases/rfqs/5/".
std::string rfqPath(std::int64_t id, std::string_view action = {}) {
  return fmt::format("{}{}/{}", kRfqs, id, action.empty() ? "" : std::string(action) + "/");
}
std::string quotationPath(std::int64_t id, std::string_view action = {}) {
  return fmt::format("{}{}/{}", kQuotations, id, action.empty() ? "" : std::string(action) + "/");
}
// Nothing is added after `rest`, unlike in the two helpers above, so callers write the closing
// slash themselves and leave out a leading one.
std::string mine(std::string_view rest) { return kMine + std::string(rest); }

// A list's elements as texts, joined with single spaces.
std::string joined(const ordered_json& list) {
  // Empty texts are skipped before the separator is added, so ["Too late.", "", "Try again."]
  // gives "Too late. Try again." with no double space.
  std::string out;
  for (const auto& element : list) {
    const std::string text = element.is_string() ? element.get<std::string>() : json_value::text(json(element)).value_or(element.dump());
    if (text.empty()) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

// A null that json_value::text has no text for becomes an empty string instead of the word "null",
// which lets messageFrom pass over it.
std::string textForm(const ordered_json& value) {
  if (value.is_array()) return joined(value);
  if (value.is_string()) return value.get<std::string>();
  return json_value::text(json(value)).value_or(value.is_null() ? "" : value.dump());
}

// A missing or null "message" gives the fallback; one that is not text is still shown, as its JSON
// form if need be.
std::string messageOr(const json& answer, const std::string& fallback) {
  const auto message = answer.find("message");
  if (message == answer.end() || message->is_null()) return fallback;
  return json_value::text(*message).value_or(message->dump());
}

// Built from an explicit array so that no ids are sent as [] and not as null.
json idList(const std::vector<std::int64_t>& ids) {
  json list = json::array();
  for (const auto id : ids) list.push_back(id);
  return list;
}

}  // namespace

// Looks from the most specific wording to the most general: a single sentence under a known key,
// then the errors of no field, then the texts of all fields, then a bare list, and last a sentence
// chosen by the status.
std::string RfqRepository::messageFrom(const ordered_json& answer, int status) {
  ordered_json body = answer;
  // Failed downloads bring their JSON as text. With exceptions switched off, text that is not JSON
  // parses to a discarded value, which the next line makes null, so "<html>" with status 404 ends
  // as "That record no longer exists."
  if (body.is_string()) body = ordered_json::parse(body.get_ref<const std::string&>(), nullptr, false);
  if (body.is_discarded()) body = nullptr;
  if (body.is_object()) {
    // The order is the priority, and a blank value does not stop the search: {"error": " ",
    // "detail": "Closed."} gives "Closed."
    for (const char* key : {"error", "detail", "message"}) {
      const auto it = body.find(key);
      if (it == body.end() || it->is_null()) continue;
      std::string sentence = textForm(*it);
      if (!trimText(sentence).empty()) return sentence;
    }
    if (const auto it = body.find("non_field_errors"); it != body.end() && it->is_array() && !it->empty()) {
      return joined(*it);
    }
    std::string fields;
    // Only the values are shown, not the field names, in the order the server wrote them, which
    // ordered_json keeps: {"title": ["Required."], "due_date": ["Too early."]} gives "Required.
    // Too early."
    for (const auto& [key, value] : body.items()) {
      const std::string text = textForm(value);
      if (text.empty()) continue;
      if (!fields.empty()) fields += ' ';
      fields += text;
    }
    if (!fields.empty()) return fields;
  }
  if (body.is_array() && !body.empty()) return joined(body);
  if (status == 403) return "You do not have permission to do that.";
  if (status == 404) return "That record no longer exists.";
  return fmt::format("The server could not do that (error {}).", status);
}

// Judges a download by its first bytes as well as its status, because an error may arrive in the
// place of the file.
std::string RfqRepository::fileOrFailure(int status, const ordered_json& body) {
  std::string bytes;
  if (body.is_string()) {
    bytes = body.get<std::string>();
  } else if (body.is_array()) {
    // Bytes that arrived as a list of numbers.
    for (const auto& number : body) {
      // One element that is not an integer means the list is no byte list, so what was gathered is
      // dropped and the answer counts as a failure.
      if (!number.is_number_integer()) {
        bytes.clear();
        break;
      }
      // Each number becomes one byte: 37, 80, 68, 70, 45 become "%PDF-", which is long enough and
      // passes as a PDF.
      bytes.push_back(static_cast<char>(number.get<int>()));
    }
  }
  const bool isFile = bytes.size() > 4 && (net::looksLike(bytes, net::FileKind::pdf) || net::looksLike(bytes, net::FileKind::xlsx));
  // Both conditions are needed: a 200 with some other content throws below, and so does a file
  // sent with another status.
  if (status == 200 && isFile) return bytes;
  // A byte list is handed on as text so that messageFrom can parse the JSON spelled by it; passed
  // as a list, its numbers would be joined into the sentence.
  throw ApiException(messageFrom(body.is_array() ? ordered_json(bytes) : body, status));
}

// The one way to the server for the JSON requests here. It returns only for a 2xx status, and then
// always an object, so callers can look up keys without checking the type.
async::Task<json> RfqRepository::send(Request request) {
  ApiCall call;
  // Every status is accepted so that a failed answer comes back with its body, from which the
  // sentence is made further down.
  call.options.acceptStatus = [](int) { return true; };
  if (request.query.is_object()) call.queryParameters = request.query;
  // Any name other than "get" and "delete" goes out as a post, so another verb needs its own
  // branch here.
  const net::Method method = request.method == "get"      ? net::Method::get
                             : request.method == "delete" ? net::Method::delete_
                                                          : net::Method::post;
  RequestBody body;
  if (request.body) body = RequestBody(std::move(*request.body));
  ApiResponse answer;
  try {
    // A write without a key of its caller's is a decision: a press again is a retry of it.
    if (method == net::Method::delete_) {
      // A quotation gone already counts as deleted, and so does one whose delete's answer was lost when it is
      // gone from the server (`sendDeleteReadBack`).
      answer = co_await sendDeleteReadBack(apiService, request.path, std::move(body), std::move(request.idempotencyKey), std::move(call));
    } else {
      answer = co_await sendDecided(apiService, method, request.path, std::move(body), std::move(request.idempotencyKey),
                                    std::move(call));
    }
  } catch (...) {
    // A write whose answer was lost leaves the device online: pressed again, it is a retry under its key.
    if (method == net::Method::get) rethrowTyped(std::current_exception());
    // Reads have already left through rethrowTyped. Both helpers are relied on to throw, since
    // leaving this block normally would go on with an `answer` that was never filled.
    rethrowOnlineOnly(std::current_exception());
  }
  if (answer.status < 200 || answer.status > 299) {
    const std::string sentence = messageFrom(answer.data, answer.status);
    if (answer.data.is_object()) {
      // An "unmatched_lines" list, even an empty one, selects the exception that asks for
      // products. It has to be looked for before the general failure is thrown, which would lose
      // the lines.
      const auto lines = answer.data.find("unmatched_lines");
      if (lines != answer.data.end() && lines->is_array()) {
        std::vector<UnmatchedQuoteLine> unmatched;
        for (const auto& line : *lines) {
          if (line.is_object()) unmatched.push_back(UnmatchedQuoteLine::fromJson(json(line)));
        }
        throw QuoteNeedsProductsException(sentence, std::move(unmatched));
      }
    }
    // Keeps the status beside the sentence, so a caller can tell a refusal by the server from a
    // request that got no answer.
    throw AnsweredFailure(sentence, answer.status);
  }
  if (answer.data.is_object()) co_return json(answer.data);
  // A bare list [a, b] becomes {"results": [a, b]}, the same key `messages` reads. On success, any
  // body that is neither object nor list is dropped and {} returned.
  if (answer.data.is_array()) co_return json{{"results", json(answer.data)}};
  co_return json::object();
}

// Passes the status on unjudged, because fileOrFailure needs it together with the bytes to tell a
// file from an error.
async::Task<std::string> RfqRepository::file(std::string path, json query) {
  ApiCall call;
  call.options.acceptStatus = [](int) { return true; };
  if (query.is_object()) call.queryParameters = std::move(query);
  ApiResponse answer;
  try {
    answer = co_await apiService.get(std::move(path), std::move(call));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  co_return fileOrFailure(answer.status, answer.data);
}

// Posts the sheet as a multipart form under the field name "file". It calls the API service
// directly, without `send`, and so has its own status check and passes no idempotency key.
async::Task<ParsedQuoteSheet> RfqRepository::parseSheet(std::string path, std::string bytes, std::string fileName) {
  net::Multipart form;
  form.fileBytes("file", std::move(fileName), std::move(bytes));
  ApiCall call;
  call.options.acceptStatus = [](int) { return true; };
  RequestBody body(std::move(form));
  ApiResponse answer;
  try {
    answer = co_await apiService.post(std::move(path), std::move(body), std::move(call));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  if (answer.status < 200 || answer.status > 299) throw ApiException(messageFrom(answer.data, answer.status));
  // A success whose body is not an object is parsed as {}, so fromJson is given an object in
  // either case.
  co_return ParsedQuoteSheet::fromJson(answer.data.is_object() ? json(answer.data) : json::object());
}

std::vector<RfqMessage> RfqRepository::messages(const json& answer) {
  // Must come before the lookup: the lines after it return an empty conversation when there is no
  // "results" list, which would look the same as one without messages.
  requireHeldList(answer);
  std::vector<RfqMessage> out;
  const auto rows = answer.find("results");
  if (rows == answer.end() || !rows->is_array()) return out;
  for (const auto& row : *rows) {
    if (row.is_object()) out.push_back(RfqMessage::fromJson(row));
  }
  return out;
}

async::Task<std::vector<RequestForQuotation>> RfqRepository::findRequestsTitled(std::string title) {
  // No method is named, so the default "get" applies. `title` is copied into the query because the
  // comparison below still needs it.
  Request request{.path = kRfqs, .query = json{{"search", title}, {"page", 1}, {"page_size", 50}}};
  const json answer = co_await send(std::move(request));
  std::vector<RequestForQuotation> found;
  const json rows = listEntries(answer);
  if (!rows.is_array()) co_return found;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    RequestForQuotation rfq = RequestForQuotation::fromJson(row);
    // The server's search may return more than exact matches, so a search for "Paper" keeps "
    // Paper " but not "Paper cups". Only the first page, of 50 entries, is compared.
    if (trimText(rfq.title) == trimText(title)) found.push_back(std::move(rfq));
  }
  co_return found;
}

async::Task<RfqComparison> RfqRepository::getComparison(std::int64_t rfqId) {
  Request request{.path = rfqPath(rfqId, "comparison")};
  co_return RfqComparison::fromJson(co_await send(std::move(request)));
}

async::Task<SupplierQuotation> RfqRepository::getQuotation(std::int64_t quotationId) {
  Request request{.path = quotationPath(quotationId)};
  co_return SupplierQuotation::fromJson(co_await send(std::move(request)));
}

async::Task<SupplierQuotation> RfqRepository::recordQuotation(json body, std::string idempotencyKey) {
  Request request{.method = "post", .path = kQuotations, .body = std::move(body), .idempotencyKey = std::move(idempotencyKey)};
  // A success without the quotation's id may have been recorded: its form keeps its key.
  co_return SupplierQuotation::fromJson(createdRecordBody(co_await send(std::move(request))));
}

async::Task<void> RfqRepository::selectQuotation(std::int64_t quotationId, std::string idempotencyKey) {
  Request request{.method = "post", .path = quotationPath(quotationId, "select"), .idempotencyKey = std::move(idempotencyKey)};
  co_await send(std::move(request));
}

async::Task<void> RfqRepository::rejectQuotation(std::int64_t quotationId, std::optional<std::string> comment,
                                                 std::optional<std::string> idempotencyKey) {
  json body = json::object();
  // An absent and an empty comment are treated alike: the key is left out and {} is sent.
  if (comment && !comment->empty()) body["comment"] = *comment;
  Request request{.method = "post", .path = quotationPath(quotationId, "reject"), .body = std::move(body),
                  .idempotencyKey = std::move(idempotencyKey)};
  co_await send(std::move(request));
}

async::Task<SupplierQuotation> RfqRepository::requestRevision(std::int64_t quotationId, std::string note,
                                                              std::optional<std::string> idempotencyKey) {
  Request request{.method = "post", .path = quotationPath(quotationId, "request_revision"), .body = json{{"note", std::move(note)}},
                  .idempotencyKey = std::move(idempotencyKey)};
  co_return SupplierQuotation::fromJson(co_await send(std::move(request)));
}

async::Task<void> RfqRepository::deleteQuotation(std::int64_t quotationId, std::optional<std::string> idempotencyKey) {
  Request request{.method = "delete", .path = quotationPath(quotationId), .idempotencyKey = std::move(idempotencyKey)};
  co_await send(std::move(request));
}

async::Task<json> RfqRepository::convertToPurchaseOrder(std::int64_t quotationId, Date expectedDelivery,
                                                        std::map<std::int64_t, std::int64_t> lineProducts,
                                                        std::map<std::int64_t, NewProduct> newProducts,
                                                        std::string idempotencyKey) {
  // The two maps are added only when they have entries, so a quotation whose lines need no
  // products sends just the date.
  json body{{"expected_delivery_date", formatIsoDate(expectedDelivery)}};
  if (!lineProducts.empty()) {
    json chosen = json::object();
    for (const auto& [line, product] : lineProducts) chosen[std::to_string(line)] = product;
    body["line_products"] = std::move(chosen);
  }
  if (!newProducts.empty()) {
    json created = json::object();
    for (const auto& [line, product] : newProducts) {
      json description{{"name", product.name}};
      if (product.sellingPrice) description["selling_price"] = *product.sellingPrice;
      created[std::to_string(line)] = std::move(description);
    }
    body["new_products"] = std::move(created);
  }
  Request request{.method = "post", .path = quotationPath(quotationId, "convert_to_po"), .body = std::move(body),
                  .idempotencyKey = std::move(idempotencyKey)};
  co_return co_await send(std::move(request));
}

async::Task<std::string> RfqRepository::resend(std::int64_t rfqId, std::vector<std::int64_t> supplierIds) {
  json body = json::object();
  // An empty list leaves the field out altogether, whereas inviteSuppliers sends its list even
  // when it is empty.
  if (!supplierIds.empty()) body["supplier_ids"] = idList(supplierIds);
  Request request{.method = "post", .path = rfqPath(rfqId, "resend"), .body = std::move(body)};
  co_return messageOr(co_await send(std::move(request)), "Sent.");
}

async::Task<void> RfqRepository::cancel(std::int64_t rfqId, std::string reason) {
  json body = json::object();
  if (!reason.empty()) body["reason"] = std::move(reason);
  Request request{.method = "post", .path = rfqPath(rfqId, "cancel"), .body = std::move(body)};
  co_await send(std::move(request));
}

async::Task<void> RfqRepository::close(std::int64_t rfqId) {
  Request request{.method = "post", .path = rfqPath(rfqId, "close")};
  co_await send(std::move(request));
}

async::Task<std::string> RfqRepository::inviteSuppliers(std::int64_t rfqId, std::vector<std::int64_t> supplierIds) {
  // "send_email" is fixed to true, so a caller cannot add suppliers through this method without
  // asking for the e-mail.
  json body{{"supplier_ids", idList(supplierIds)}, {"send_email", true}};
  Request request{.method = "post", .path = rfqPath(rfqId, "invite_suppliers"), .body = std::move(body)};
  co_return messageOr(co_await send(std::move(request)), "Suppliers added.");
}

async::Task<std::string> RfqRepository::extendDeadline(std::int64_t rfqId, Date dueDate) {
  json body{{"due_date", formatIsoDate(dueDate)}};
  Request request{.method = "post", .path = rfqPath(rfqId, "extend_deadline"), .body = std::move(body)};
  co_return messageOr(co_await send(std::move(request)), "Deadline extended.");
}

async::Task<std::string> RfqRepository::comparisonWorkbook(std::int64_t rfqId) {
  co_return co_await file(rfqPath(rfqId, "comparison_export"));
}

async::Task<std::string> RfqRepository::quoteTemplate(std::int64_t rfqId, std::optional<std::int64_t> supplierId) {
  // Null, and not an empty object, is what `file` takes as no query.
  json query = nullptr;
  if (supplierId) query = json{{"supplier", std::to_string(*supplierId)}};
  co_return co_await file(rfqPath(rfqId, "quote_template"), std::move(query));
}

async::Task<ParsedQuoteSheet> RfqRepository::parseQuoteSheet(std::int64_t rfqId, std::string bytes, std::string fileName) {
  co_return co_await parseSheet(rfqPath(rfqId, "parse_quote"), std::move(bytes), std::move(fileName));
}

async::Task<std::vector<RfqMessage>> RfqRepository::getMessages(std::int64_t rfqId) {
  Request request{.path = rfqPath(rfqId, "messages")};
  co_return messages(co_await send(std::move(request)));
}

async::Task<RfqMessage> RfqRepository::sendMessage(std::int64_t rfqId, std::string text, bool shareWithAll,
                                                   std::optional<std::int64_t> supplierId, std::string idempotencyKey) {
  json body{{"body", std::move(text)}, {"share_with_all", shareWithAll}};
  // Without a supplier the key is absent, not null; "share_with_all" is sent either way.
  if (supplierId) body["supplier_id"] = *supplierId;
  Request request{.method = "post", .path = rfqPath(rfqId, "messages"), .body = std::move(body),
                  .idempotencyKey = std::move(idempotencyKey)};
  co_return RfqMessage::fromJson(co_await send(std::move(request)));
}

async::Task<std::vector<SupplierQuotation>> RfqRepository::getMyQuotations() {
  std::vector<SupplierQuotation> quotations;
  // The limits allow 20 x 100 = 2000 quotations; the result holds none beyond that.
  PageWalk walk{.path = mine("quotations/"), .pageSize = 100, .maxPages = 20};
  WalkedPages pages;
  try {
    pages = co_await walkPages(std::move(walk));
  } catch (...) {
    // This read does not pass through `send`, so it has to translate its failures itself to raise
    // the same kinds as the other reads.
    rethrowTyped(std::current_exception());
  }
  for (const auto& row : pages.rows) quotations.push_back(SupplierQuotation::fromJson(row));
  co_return quotations;
}

async::Task<SupplierQuotation> RfqRepository::getMyQuotation(std::int64_t quotationId) {
  Request request{.path = mine(fmt::format("quotations/{}/", quotationId))};
  co_return SupplierQuotation::fromJson(co_await send(std::move(request)));
}

async::Task<SupplierQuotation> RfqRepository::submitMyQuotation(json body, std::string idempotencyKey) {
  // Erasing by key throws on a JSON value that is not an object, hence the check; a key that is
  // not there is simply ignored.
  if (body.is_object()) {
    body.erase("supplier_id");
    body.erase("internal_notes");
  }
  Request request{.method = "post", .path = mine("quotations/"), .body = std::move(body),
                  .idempotencyKey = std::move(idempotencyKey)};
  // As in recordQuotation, the answer passes createdRecordBody before it is parsed, so the two
  // ways of recording a quotation treat a success without an id alike.
  co_return SupplierQuotation::fromJson(createdRecordBody(co_await send(std::move(request))));
}

async::Task<void> RfqRepository::withdrawMyQuotation(std::int64_t quotationId, std::optional<std::string> idempotencyKey) {
  // No body is set, so `send` posts an empty RequestBody; the quotation is named by the path
  // alone.
  Request request{.method = "post", .path = mine(fmt::format("quotations/{}/withdraw/", quotationId)),
                  .idempotencyKey = std::move(idempotencyKey)};
  co_await send(std::move(request));
}

async::Task<std::string> RfqRepository::myQuotationPdf(std::int64_t quotationId) {
  co_return co_await file(mine(fmt::format("quotations/{}/pdf/", quotationId)));
}

async::Task<SupplierRfqInvite> RfqRepository::getMyRfq(std::int64_t rfqId) {
  Request request{.path = mine(fmt::format("rfqs/{}/", rfqId))};
  co_return SupplierRfqInvite::fromJson(co_await send(std::move(request)));
}

async::Task<SupplierRfqInvite> RfqRepository::acknowledgeMyRfq(std::int64_t rfqId, std::optional<std::string> idempotencyKey) {
  Request request{.method = "post", .path = mine(fmt::format("rfqs/{}/acknowledge/", rfqId)),
                  .idempotencyKey = std::move(idempotencyKey)};
  co_return SupplierRfqInvite::fromJson(co_await send(std::move(request)));
}

async::Task<void> RfqRepository::declineMyRfq(std::int64_t rfqId, std::string reason, std::optional<std::string> idempotencyKey) {
  json body = json::object();
  // An empty reason is left out of the body, as in `cancel`, so the server sees {} and not an
  // empty text.
  if (!reason.empty()) body["reason"] = std::move(reason);
  Request request{.method = "post", .path = mine(fmt::format("rfqs/{}/decline/", rfqId)), .body = std::move(body),
                  .idempotencyKey = std::move(idempotencyKey)};
  co_await send(std::move(request));
}

async::Task<std::string> RfqRepository::myRfqPdf(std::int64_t rfqId) {
  co_return co_await file(mine(fmt::format("rfqs/{}/pdf/", rfqId)));
}

async::Task<std::string> RfqRepository::myQuoteTemplate(std::int64_t rfqId) {
  co_return co_await file(mine(fmt::format("rfqs/{}/quote_template/", rfqId)));
}

async::Task<ParsedQuoteSheet> RfqRepository::parseMyQuoteSheet(std::int64_t rfqId, std::string bytes, std::string fileName) {
  // Uses the same upload and parsing as the business's parseQuoteSheet; only the path differs.
  co_return co_await parseSheet(mine(fmt::format("rfqs/{}/parse_quote/", rfqId)), std::move(bytes), std::move(fileName));
}

async::Task<std::vector<RfqMessage>> RfqRepository::getMyMessages(std::int64_t rfqId) {
  Request request{.path = mine(fmt::format("rfqs/{}/messages/", rfqId))};
  // Both sides of the conversation are read by the same `messages`, so a change to it affects the
  // business's screen too.
  co_return messages(co_await send(std::move(request)));
}

async::Task<RfqMessage> RfqRepository::sendMyMessage(std::int64_t rfqId, std::string text, std::string idempotencyKey) {
  // Only the text is sent: unlike sendMessage, the supplier's side has no choice of sharing or of
  // recipient.
  Request request{.method = "post", .path = mine(fmt::format("rfqs/{}/messages/", rfqId)),
                  .body = json{{"body", std::move(text)}}, .idempotencyKey = std::move(idempotencyKey)};
  co_return RfqMessage::fromJson(co_await send(std::move(request)));
}

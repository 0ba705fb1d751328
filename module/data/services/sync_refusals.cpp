/*
 * Unwraps a failure or an answer body into what the push pass acts on: wait for the server, or
 * record a refusal. The body is read recursively, with refusalTextFromBody and sayOrTextOf calling
 * each other for nested values. A value that says nothing gives none at the top, where
 * refusalReason uses the status, but its plain text form inside a list or object.
 */
#include "data/services/sync_refusals.hpp"

#include <array>
#include <string_view>

#include "core/utils/text.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::size_t kLongestText = 400;

std::string sayOrTextOf(const ordered_json& value) {
  auto said = refusalTextFromBody(value);
  return said ? *said : LocalDbService::textForm(value);
}

}  // namespace

bool isUnreachableFailure(const std::exception_ptr& failure) {
  // Rethrowing a null exception_ptr is undefined behaviour, so it is answered first.
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return error.failure() && ApiReadCache::isUnreachable(*error.failure());
  } catch (const net::HttpFailure& error) {
    return ApiReadCache::isUnreachable(error);
  } catch (...) {
    return false;
  }
}

std::optional<std::string> refusalTextFromBody(const ordered_json& body) {
  if (body.is_string()) {
    const std::string text = trimText(body.get_ref<const std::string&>());
    if (text.empty() || text.front() == '<') return std::nullopt;
    const ordered_json decoded = ordered_json::parse(text, nullptr, false);
    // Text that decodes to a bare number, such as "42", says nothing here, as numbers reach the
    // final nullopt.
    if (!decoded.is_discarded()) return refusalTextFromBody(decoded);
    return firstCharacters(text, kLongestText);
  }
  if (body.is_array() && !body.empty()) {
    std::string joined;
    for (const auto& element : body) {
      if (!joined.empty()) joined += ' ';
      joined += sayOrTextOf(element);
    }
    return joined;
  }
  if (body.is_object()) {
    for (const char* key : {"error", "detail", "message", "non_field_errors"}) {
      const auto found = body.find(key);
      // A null entry passes the turn on: {"error": null, "detail": "Closed"} gives "Closed".
      if (found != body.end() && !found->is_null()) return sayOrTextOf(*found);
    }
    if (body.empty()) return std::nullopt;
    std::string joined;
    for (const auto& [key, value] : body.items()) {
      if (!joined.empty()) joined += "; ";
      // {"unit_price": ["Too low"]} becomes "unit price: Too low".
      joined += replaceAll(key, "_", " ") + ": " + sayOrTextOf(value);
    }
    return joined;
  }
  return std::nullopt;
}

std::string refusalReason(const ApiResponse& answer) {
  auto said = refusalTextFromBody(answer.data);
  return said ? *said : "Server returned " + std::to_string(answer.status);
}

#include "screens/shared/load_failure.hpp"

#include <optional>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"

namespace {

std::optional<int> statusOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& refusal) {
    return refusal.status();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::string failureReason(const std::exception_ptr& error, std::string_view message) {
  if (statusOf(error) == 404) return "The server does not have it.";
  // The failure's own words (what `AsyncValue::when` hands on) are read through failureText, which never shows
  // a parser's or a transport's text; a sentence of the caller's own stands, without a type name in front.
  const bool ownWords = message.empty() || (error && message == async::describe(error));
  std::string reason = ownWords ? failureText(error) : trimText(withoutExceptionPrefix(std::string(message)));
  if (reason.empty()) return reason;
  if (const char last = reason.back(); last != '.' && last != '!' && last != '?') reason += '.';
  return reason;
}

std::string loadFailureText(std::string_view what, const std::exception_ptr& error, std::string_view message) {
  std::string text = "Could not load " + std::string(what) + ".";
  if (const std::string reason = failureReason(error, message); !reason.empty()) text += " " + reason;
  return text;
}

#include "data/services/failure_text.hpp"

#include <filesystem>
#include <regex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/api_service.hpp"
#include "data/services/write_outcome.hpp"
#include "net/http_failure.hpp"
#include "sql/errors.hpp"

namespace {

// A message of the code's own, without a leading "HttpFailure [x]: " it may have picked up on its way and
// without a leading exception type name ("Exception: ", "FormatException: ").
std::string ownMessage(std::string_view text) {
  static const std::regex typePrefix(R"(^\s*HttpFailure\s*(\[[^\]]*\])?\s*:\s*)");
  std::string cleaned = std::regex_replace(std::string(text), typePrefix, "", std::regex_constants::format_first_only);
  return trimText(withoutExceptionPrefix(std::move(cleaned)));
}

// Whether a failure went out as a request (or came back as an answer): only then can a write's outcome be
// unknown to the user. The code's own failures say what they say.
bool wentOutAsRequest(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return error.failure().has_value() || dynamic_cast<const AnsweredFailure*>(&error);
  } catch (const net::HttpFailure&) {
    return true;
  } catch (const nlohmann::json::exception&) {
    return true;  // an answer that came and could not be read
  } catch (const JsonReadError&) {
    return true;
  } catch (...) {
  }
  return false;
}

std::string textOf(const std::exception& error) {
  if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
    // The service's own sentence, or the server's words for a refusal.
    if (api->failure() && dynamic_cast<const DecodeFailure*>(&*api->failure())) return kInvalidAnswer;
    return ownMessage(api->what());
  }
  if (dynamic_cast<const DecodeFailure*>(&error)) return kInvalidAnswer;
  if (const auto* request = dynamic_cast<const net::HttpFailure*>(&error)) return ApiService::messageOf(*request);
  if (dynamic_cast<const nlohmann::json::exception*>(&error) || dynamic_cast<const JsonReadError*>(&error)) {
    return kInvalidAnswer;
  }
  if (dynamic_cast<const sql::SqliteError*>(&error) || dynamic_cast<const sql::NullValueError*>(&error) ||
      dynamic_cast<const sql::DatabaseClosedError*>(&error)) {
    return kLocalDataFailure;
  }
  if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    return "The file could not be used: " + file->code().message() + ".";
  }
  return ownMessage(error.what());
}

}  // namespace

std::string failureText(const std::exception_ptr& failure, FailedWork work) {
  if (!failure) return {};
  if (work == FailedWork::write && writeOutcomeOf(failure) == WriteOutcome::unknown && wentOutAsRequest(failure)) {
    return kMayHaveBeenRecorded;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return textOf(error);
  } catch (...) {
  }
  return kUnexpectedFailure;
}

std::string failureText(const std::exception& error, FailedWork work) {
  // The failure being handled, when `error` is that one (a handler may word another exception it made).
  if (std::exception_ptr handled = std::current_exception()) {
    try {
      std::rethrow_exception(handled);
    } catch (const std::exception& same) {
      if (&same == &error) return failureText(handled, work);
    } catch (...) {
    }
  }
  return textOf(error);
}

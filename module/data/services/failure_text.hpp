#pragma once
// The one text a user reads for a failure, whatever threw it: the server's own words for a refusal, the
// "it may have been recorded" sentence after a write whose outcome is unknown, the transport's sentence
// for a read that failed on its way, one sentence for an answer that could not be read, and the code's own
// message for its own checks — never a transport's status line, a parser's position or an internal prefix.
// Screens frame it with what failed ("Could not delete table: " + failureText(error, FailedWork::write)).
//
//   } catch (const std::exception& error) {
//     failure = failureText(error, FailedWork::write);
//   }

#include <exception>
#include <string>

// What the failed work was: a write's unknown outcome is said as such; a read has nothing to check.
enum class FailedWork { read, write };

inline constexpr const char* kInvalidAnswer = "The server returned an invalid response. Please try again.";
inline constexpr const char* kLocalDataFailure = "The data kept on this device could not be read or saved. Please try again.";
inline constexpr const char* kUnexpectedFailure = "An unexpected error occurred. Please try again.";

// The text of `failure` (empty when there is none).
std::string failureText(const std::exception_ptr& failure, FailedWork work = FailedWork::read);
// The same for `error`, the failure being handled now; any other exception is read as it stands, without
// what a write's outcome would add.
std::string failureText(const std::exception& error, FailedWork work = FailedWork::read);

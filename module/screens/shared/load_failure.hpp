#pragma once
// What a screen says when a read failed: what could not be loaded and why, in the user's words, never a
// bare "Exception: Not found." or a status number.
//
//   loadFailureText("the report", error, message)
//     → "Could not load the report. The server does not have it."   (an answer of 404)
//     → "Could not load the report. Server down."                    (another failure, its message)

#include <exception>
#include <string>
#include <string_view>

// Why the read failed: "The server does not have it." for an answer of 404, else the failure's text
// (`failureText`), or `message` when it is the caller's own sentence rather than the failure's own message,
// without "Exception: " and ending in a full stop; empty when there is none.
std::string failureReason(const std::exception_ptr& error, std::string_view message = {});

// "Could not load <what>." followed by the reason, when there is one.
std::string loadFailureText(std::string_view what, const std::exception_ptr& error, std::string_view message = {});

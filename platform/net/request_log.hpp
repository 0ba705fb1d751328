#pragma once
// Requests as the log may show them: secrets and personal numbers masked wherever they stand in a body, in
// nested objects and arrays too, in a form's fields and in the query.
//
// A key is sensitive by its words, whatever their case or separators ("password", "newPassword",
// "CARD_NUMBER", "callback_private_key" …):
// - passwords, pass codes, secrets, tokens, PINs, card security codes, one-time codes, private, API and
//   encryption keys, activation codes, credentials (a gateway's whole `credentials` object), authorisation and cookie values, e-mail addresses, identity document numbers
//   ("id_number", "passport_no"), and the keys "access" and "refresh" of a token pair: their value becomes
//   "***";
// - card, account, bank account, IBAN and phone numbers: "***" followed by the number's last four digits
//   when it has at least eight, else "***".
// Inside a sensitive key every text and number is masked, however deep; true, false and null stay.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "net/request.hpp"

namespace net {

// Whether the value under `key` is masked.
bool isSensitiveKey(std::string_view key);
// `value` with the values of its sensitive keys masked.
nlohmann::json redacted(const nlohmann::json& value);
// "POST <address with its query> <body>": the query's and the body's sensitive values masked, a JSON body
// written out (shortened past a few thousand characters), a form as its fields and file names, other
// bytes only by their size and type. Headers are never shown.
std::string describeForLog(const Request& request);

}  // namespace net

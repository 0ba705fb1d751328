#pragma once
// The addresses of the share-link sheet: the text sent with a link and the WhatsApp, SMS and e-mail
// addresses that carry it. Recipients are percent-encoded into the path, so a typed phone or e-mail can
// never add a recipient or a header of its own ("a@b.com?bcc=x@y.z" stays one address).

#include <string>
#include <string_view>

// The digits of a phone written with an international "+" prefix, country code first; an empty text
// for a number without the prefix (it is not guessed).
std::string whatsAppNumber(std::string_view phone);

// The message, a line break and the address.
std::string shareText(std::string_view message, std::string_view url);

std::string whatsAppShareAddress(std::string_view phone, std::string_view text);
std::string smsShareAddress(std::string_view phone, std::string_view text);
std::string mailShareAddress(std::string_view email, std::string_view subject, std::string_view text);

// The telephone link of a number as it is written: "tel:" and the trimmed number, percent-encoded where a
// link's path needs it ("+265 99 123" becomes "tel:+265%2099%20123").
std::string telephoneAddress(std::string_view number);
// The e-mail link of one address, which stays one recipient whatever it holds.
std::string mailAddress(std::string_view email);

// Whether an address may be opened as a web page: an http or https address with a host.
bool isWebPageAddress(std::string_view url);

// A query parameter value in the form encoding (the `text` of a chat link): letters, digits and "-._~" as
// they are, a blank as "+", every other byte as "%" and two hexadecimal digits.
std::string formEncode(std::string_view value);

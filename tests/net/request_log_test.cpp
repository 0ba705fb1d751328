/*
 * Pins down what a request may show in a log. net::redacted masks a JSON body by its keys, and
 * net::describeForLog turns a net::Request into one line of method, URL and body with the same
 * kind of masking. The first test runs a table of bodies through redacted; the second compares
 * complete log lines, so a change of spacing or wording fails it too.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "net/request.hpp"
#include "net/request_log.hpp"

namespace {

using json = nlohmann::json;

// The key decides, not the value: "call 0999123456" under "notes" stays, and so does the bare
// string "password" in a list. Card, account and phone keys keep four digits, so the number
// 987654321 becomes the text "***4321". The card number "1234" becomes "***", since its last four
// digits would be the whole of it.
TEST(Redacted, MasksSecretsAndNumbersAtAnyDepth) {
  struct Case {
    const char* what;
    json body;
    json expected;
  };
  // In nlohmann's braces, a list made up wholly of pairs that begin with a string becomes an
  // object, and other lists become arrays. So {"new", {"b", 5}} is a key holding an array of two,
  // and each member is masked in place, which keeps the shape of the body.
  const Case cases[] = {
      {"sign-in",
       {{"email", "ada@example.com"}, {"password", "hunter2"}, {"remember", true}},
       {{"email", "***"}, {"password", "***"}, {"remember", true}}},
      {"token pair, any case or separator",
       {{"access", "eyJ.a"}, {"refresh", "eyJ.r"}, {"Refresh_Token", "r2"}, {"deviceToken", "d"},
        {"NEW_PASSWORD", "x"}, {"passwordConfirm", "x"}, {"access_level", "full"}},
       {{"access", "***"}, {"refresh", "***"}, {"Refresh_Token", "***"}, {"deviceToken", "***"},
        {"NEW_PASSWORD", "***"}, {"passwordConfirm", "***"}, {"access_level", "full"}}},
      {"card and bank numbers keep their last four digits",
       {{"payment", {{"card", {{"card_number", "4111 1111 1111 1111"}, {"cvv", "123"}, {"expiry", "12/29"}}}}},
        {"payees", {{{"bank_account", "0012345678"}, {"name", "Ada"}}, {{"accountNumber", 987654321}}}},
        {"phone", "+265 999 123 456"}, {"card_no", "1234"}},
       {{"payment", {{"card", {{"card_number", "***1111"}, {"cvv", "***"}, {"expiry", "12/29"}}}}},
        {"payees", {{{"bank_account", "***5678"}, {"name", "Ada"}}, {{"accountNumber", "***4321"}}}},
        {"phone", "***3456"}, {"card_no", "***"}}},
      {"identity document numbers go whole",
       {{"id_type", "passport"}, {"id_number", "MW123456"}, {"idNumber", "99"}, {"passport_no", "P1"}, {"id", 7}},
       {{"id_type", "passport"}, {"id_number", "***"}, {"idNumber", "***"}, {"passport_no", "***"}, {"id", 7}}},
      {"gateway settings",
       {{"config", {{"client_id", "abc"}, {"client_secret", "s3"}, {"disbursement_pin", "1234"},
                    {"encryption_public_key", "MIIB"}, {"callback_private_key", "-----BEGIN"}, {"api_key", "k"}}}},
       {{"config", {{"client_id", "abc"}, {"client_secret", "***"}, {"disbursement_pin", "***"},
                    {"encryption_public_key", "***"}, {"callback_private_key", "***"}, {"api_key", "***"}}}}},
      {"a gateway's credentials go whole, its public key too",
       {{"provider_key", "stripe"}, {"credentials", {{"secret_key", "sk_live_1"}, {"public_key", "pk_1"}}}},
       {{"provider_key", "stripe"}, {"credentials", {{"secret_key", "***"}, {"public_key", "***"}}}}},
      {"a fiscal terminal's activation code",
       {{"activation_code", "TAC-1234-5678"}, {"terminal_label", "Front"}, {"activationCode", "T2"}},
       {{"activation_code", "***"}, {"terminal_label", "Front"}, {"activationCode", "***"}}},
      {"everything inside a sensitive key; true, false and null stay",
       {{"passwords", {{"old", "a"}, {"new", {"b", 5}}}}, {"otp", 4321}, {"has_pin", true}, {"pin", nullptr}},
       {{"passwords", {{"old", "***"}, {"new", {"***", "***"}}}}, {"otp", "***"}, {"has_pin", true}, {"pin", nullptr}}},
      {"look-alikes stay",
       {{"shipping", "DHL"}, {"spinner", 1}, {"account", 12}, {"keyboard", "qwerty"}, {"key", "theme"},
        {"account_notes", "x"}, {"notes", "call 0999123456"}},
       {{"shipping", "DHL"}, {"spinner", 1}, {"account", 12}, {"keyboard", "qwerty"}, {"key", "theme"},
        {"account_notes", "x"}, {"notes", "call 0999123456"}}},
      {"a list at the top", json::array({{{"password", "x"}}, "password"}), json::array({{{"password", "***"}}, "password"})},
  };
  for (const auto& c : cases) EXPECT_EQ(net::redacted(c.body), c.expected) << c.what;
}

TEST(DescribeForLog, ShowsTheRequestWithoutItsSecrets) {
  net::Request get;
  get.url = "http://127.0.0.1:8000/api/media/?token=abc&page=2#top";
  // These parameters join the ones already in the URL, and both groups are masked by key: token
  // comes from the URL, api_key and phone from here. "a b" is written a%20b, a key without a value
  // stands bare, and the fragment #top is left out of the line.
  get.query = {{"search", "a b"}, {"api_key", "k"}, {"phone", "0999123456"}, {"flag", std::nullopt}};
  // Headers are no part of the line, so this token must not turn up in the expected text.
  get.headers.set("Authorization", "Bearer access-1");
  EXPECT_EQ(net::describeForLog(get),
            "GET http://127.0.0.1:8000/api/media/?token=***&page=2&search=a%20b&api_key=***&phone=***3456&flag");

  net::Request login;
  login.method = net::Method::post;
  login.url = "http://127.0.0.1:8000/api/auth/login/";
  login.body = net::Body::json({{"email", "ada@example.com"}, {"password", "hunter2"}});
  EXPECT_EQ(net::describeForLog(login), R"(POST http://127.0.0.1:8000/api/auth/login/ {"email":"***","password":"***"})");

  net::Request upload;
  upload.method = net::Method::patch;
  upload.url = "http://127.0.0.1:8000/api/products/12/";
  net::Multipart form;
  // Parts are listed in the order they were added. A file shows its name without its directory,
  // and only the one given as bytes shows a size; this test does not create /tmp/b.jpg.
  form.field("name", "Tea").field("password", "pw").fileBytes("gallery_files", "a.png", "AAAA").file("gallery_files", "/tmp/b.jpg");
  upload.body = net::Body::multipart(form);
  EXPECT_EQ(net::describeForLog(upload), "PATCH http://127.0.0.1:8000/api/products/12/ form: name=Tea password=*** "
                                         "gallery_files=file \"a.png\" (4 bytes) gallery_files=file \"b.jpg\"");

  net::Request sheet;
  sheet.method = net::Method::post;
  sheet.url = "http://127.0.0.1:8000/api/import/";
  sheet.body = net::Body::text("name,password\nAda,hunter2\n", "text/csv");
  // Of a body that is neither JSON nor a form, only size and type are shown: 14 bytes for the
  // heading line and 12 for Ada's row make 26.
  EXPECT_EQ(net::describeForLog(sheet), "POST http://127.0.0.1:8000/api/import/ (26 bytes of text/csv)");

  // A JSON body that does not parse is shown by its size only.
  sheet.body = net::Body::bytes(R"({"password": "hunter2")", "application/json");
  // The text lacks its closing brace. With no parsed keys there is nothing to mask by, so printing
  // it would show the password.
  EXPECT_EQ(net::describeForLog(sheet), "POST http://127.0.0.1:8000/api/import/ (22 bytes of application/json)");
}

}  // namespace

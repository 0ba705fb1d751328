// The API client over libcurl against the loopback server: the headers on the wire, a 401 cured by one
// refresh, an answer of an ended session refused, bodies on DELETE, forms with repeated parts, answers of
// every status handed over as they are, and the request log without secrets.
#include <filesystem>
#include <fstream>

#include "net/curl_transport.hpp"
#include "services/loopback_api_fixture.hpp"
#include "support/log_capture.hpp"

namespace {

using json = nlohmann::json;

std::string headerOf(const testsupport::RecordedRequest& request, const std::string& name) {
  return request.headers.count(name) ? request.header(name) : "<none>";
}

TEST_F(LoopbackApiTest, TokenRefreshAndRepeatOverTheWire) {
  // Atomic because the server runs its handlers on its own threads while the test reads the count.
  std::atomic<int> refreshes{0};
  server.get("/api/accounting/accounts/", [](const httplib::Request& request, httplib::Response& response) {
    // The first try carries access-1 and gets a 401; only a repeat with the refreshed token
    // passes.
    if (request.get_header_value("Authorization") != "Bearer access-2") {
      response.status = 401;
      response.set_content(R"({"detail": "Token expired"})", "application/json");
      return;
    }
    // The count is sent only if the repeated request still names the business. Without that header
    // the answer is {} and the comparison below fails.
    response.set_content(request.get_header_value("X-Tenant-Schema") == "acme" ? R"({"count": 2})" : "{}", "application/json");
  });
  server.post("/api/auth/token/refresh/", [&refreshes](const httplib::Request& request, httplib::Response& response) {
    ++refreshes;
    // The refresh must send the stored refresh token in its body; any other value gets a 401.
    const bool known = json::parse(request.body).value("refresh", "") == "refresh-1";
    response.status = known ? 200 : 401;
    response.set_content(R"({"access": "access-2", "refresh": "refresh-2"})", "application/json");
  });

  auto answer = loop.await(api().get("/api/accounting/accounts/"));
  EXPECT_EQ(answer.data, (json{{"count", 2}}));
  EXPECT_EQ(refreshes.load(), 1);
  // The refresh answer brought a new refresh token, and it has to replace the stored one for the
  // next refresh to use.
  EXPECT_EQ(keyring.entries["refresh_token"], "refresh-2");
}

TEST_F(LoopbackApiTest, AnswerOfAnEndedSessionIsCancelled) {
  // The stall holds the answer back, so the session can end between the request and its answer.
  server.stall("/api/accounting/accounts/");
  auto call = api().get("/api/accounting/accounts/");
  // Waits until the request has reached the server. Ending the session earlier would test a call
  // that was never sent, and releasing the stall earlier could let the answer in while the session
  // is still valid.
  loop.runUntil([&] { return !server.requests().empty(); });
  api().invalidateAuthentication();
  server.releaseStalls();
  EXPECT_EQ(failureOf(std::move(call)), "Request cancelled");
}

// A handler that answers 204 with content (as the JSON helpers of the cases do) goes on the wire without a
// body, so the next answer on the kept connection reads whole.
TEST_F(LoopbackApiTest, A204GoesWithoutABodySoTheNextAnswerOnTheConnectionReadsWhole) {
  server.del("/api/construction/costs/8/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
    response.set_content("null", "application/json");
  });
  server.get("/api/construction/costs/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("[]", "application/json");
  });
  // A plain client checks the server's own answer first, so a failure in the loop below can be
  // told from a fault in the test server.
  httplib::Client wire(server.url());
  const auto deleted = wire.Delete("/api/construction/costs/8/");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->status, 204);
  EXPECT_EQ(deleted->body, "");
  // The length header may be missing, which reads as "", but if it is present it must be "0".
  EXPECT_EQ(deleted->get_header_value("Content-Length", 0), deleted->has_header("Content-Length") ? "0" : "");

  // Each GET directly follows a DELETE, so bytes left behind by a 204 would spoil the answer that
  // is read next. The round number shows when that happened.
  for (int i = 0; i < 20; ++i) {
    loop.await(api().delete_("/api/construction/costs/8/"));
    EXPECT_EQ(loop.await(api().get("/api/construction/costs/")).data, json::array()) << "round " << i;
  }
}

TEST_F(LoopbackApiTest, DeleteSendsItsJsonBodyWithOrWithoutTheBusinessHeaders) {
  auto ok = [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); };
  server.del("/api/tenants/platform-push-device/", ok).del("/api/notifications/preferences/device-token/", ok);
  const json device{{"device_token", "tok-1"}, {"platform", "android"}};
  // Leaving out the business removes both tenant headers but not the sign-in: the loop below
  // expects the bearer token on both requests.
  loop.await(api().delete_("/api/tenants/platform-push-device/", device, {.requiresTenant = false}));
  loop.await(api().delete_("/api/notifications/preferences/device-token/", device));

  // at(0) throws if the request never arrived, so a missing request fails here and not in the
  // comparisons.
  const auto platform = server.requestsTo("/api/tenants/platform-push-device/").at(0);
  const auto business = server.requestsTo("/api/notifications/preferences/device-token/").at(0);
  for (const auto& sent : {platform, business}) {
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(sent.body), device);
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
  }
  EXPECT_EQ(headerOf(platform, "X-Tenant-Schema"), "<none>");
  EXPECT_EQ(headerOf(platform, "X-Tenant-Slug"), "<none>");
  EXPECT_EQ(headerOf(business, "X-Tenant-Schema"), "acme");
  EXPECT_EQ(headerOf(business, "X-Tenant-Slug"), "acme");
}

TEST_F(LoopbackApiTest, FormsWithRepeatedPartsGoOutByPostAndPatch) {
  const auto photo = folder / "shelf.png";
  {
    // The inner block closes the stream, so the bytes are in the file before the form reads it.
    std::ofstream out(photo, std::ios::binary);
    out << "PNG shelf";
  }
  // The server sees parts grouped by name, in their order within each name.
  auto parts = [](const httplib::Request& request, httplib::Response& response) {
    json seen = json::array();
    // The parts are held in a multimap, which sorts by name and keeps parts of equal name in the
    // order they arrived.
    for (const auto& [name, part] : request.files) {
      seen.push_back({name, part.filename, part.content_type, part.content});
    }
    response.set_content(seen.dump(), "application/json");
  };
  server.post("/api/products/", parts).patch("/api/products/12/", parts);
  // Follows the grouping by name, so "name" is last although the form adds it first. Within
  // category_ids, 3 stays ahead of 1, as added. The form gives no content types, so those of the
  // files have to follow from their names, and plain fields have neither file name nor type.
  const json expected = json::array({
      {"category_ids", "", "", "3"},
      {"category_ids", "", "", "1"},
      {"gallery_files", "b.jpg", "image/jpeg", "JPEG-B"},
      {"gallery_files", "shelf.png", "image/png", "PNG shelf"},
      {"gallery_files", "a.webp", "image/webp", "WEBP-A"},
      {"image_file", "main.png", "image/png", "PNG-MAIN"},
      {"name", "", "", "Tea"},
  });
  for (const bool patching : {false, true}) {
    // Built anew in each round because the call takes the form by move.
    net::Multipart form;
    form.field("name", "Tea")
        .field("category_ids", "3")
        .fileBytes("image_file", "main.png", "PNG-MAIN")
        .fileBytes("gallery_files", "b.jpg", "JPEG-B")
        .file("gallery_files", photo)
        .field("category_ids", "1")
        .fileBytes("gallery_files", "a.webp", "WEBP-A");
    const std::string path = patching ? "/api/products/12/" : "/api/products/";
    const auto answer = patching ? loop.await(api().patch(path, std::move(form))) : loop.await(api().post(path, std::move(form)));
    EXPECT_EQ(answer.data, expected) << path;
    const auto sent = server.requestsTo(path).at(0);
    EXPECT_EQ(sent.method, patching ? "PATCH" : "POST");
    // rfind with position 0 tests only the start of the text, so the boundary itself may be any
    // value.
    EXPECT_EQ(sent.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u) << sent.header("Content-Type");
    EXPECT_EQ(sent.header("X-Tenant-Schema"), "acme");
  }
}

TEST_F(LoopbackApiTest, EveryStatusReachesTheCallerWithItsBody) {
  std::atomic<int> refreshes{0};
  server.get("/api/staff/employees/99/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content(R"({"detail": "Not found."})", "application/json");
  });
  server.get("/api/staff/me/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 401;
    response.set_content(R"({"detail": "Token expired"})", "application/json");
  });
  server.post("/api/staff/leave-requests/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 400;
    response.set_content(R"({"start_date": ["This field is required."]})", "application/json");
  });
  server.post("/api/auth/token/refresh/", [&refreshes](const httplib::Request&, httplib::Response& response) {
    ++refreshes;
    response.set_content(R"({"access": "access-2"})", "application/json");
  });
  int signOuts = 0;
  api().onUnauthorized = [&signOuts]() -> async::Task<void> {
    ++signOuts;
    co_return;
  };

  ApiCall call;
  // With every status accepted, an error status is returned as an answer instead of being raised
  // as a failure.
  call.options.acceptStatus = acceptEveryStatus;
  const auto missing = loop.await(api().get("/api/staff/employees/99/", call));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.data, (json{{"detail", "Not found."}}));
  // Under this option a 401 is an ordinary answer too. The checks at the end hold it to that: no
  // refresh, no sign-out, one request and an unchanged token.
  const auto refused = loop.await(api().get("/api/staff/me/", call));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.data, (json{{"detail", "Token expired"}}));
  const auto invalid = loop.await(api().post("/api/staff/leave-requests/", json::object(), call));
  EXPECT_EQ(invalid.status, 400);
  // The inner braces around one string build an array of one element, matching the list the server
  // sends.
  EXPECT_EQ(invalid.data, (json{{"start_date", {"This field is required."}}}));

  EXPECT_EQ(refreshes.load(), 0);
  EXPECT_EQ(signOuts, 0);
  EXPECT_EQ(server.requestsTo("/api/staff/me/").size(), 1u);
  EXPECT_EQ(keyring.entries["auth_token"], "access-1");
}

TEST_F(LoopbackApiTest, TheRequestLogShowsEveryExchangeWithoutItsSecrets) {
  // Created before the first call, so the log of each exchange below falls within the capture.
  testsupport::LogCapture capture;

  server.post("/api/auth/login/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"access": "access-1", "refresh": "refresh-1"})", "application/json");
  });
  server.get("/api/staff/me/", [](const httplib::Request& request, httplib::Response& response) {
    // Refusing access-1 makes the client refresh and repeat, so one get() should leave three
    // exchanges in the log.
    response.status = request.get_header_value("Authorization") == "Bearer access-2" ? 200 : 401;
    response.set_content("{}", "application/json");
  });
  server.post("/api/auth/token/refresh/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"access": "access-2"})", "application/json");
  });
  const json credentials{{"email", "ada@example.com"}, {"password", "hunter2"}};
  loop.await(api().post("/api/auth/login/", credentials, {.requiresTenant = false}));
  // One parameter is a secret and one is not: the log must mask token and still show page.
  loop.await(api().get("/api/staff/me/", {.queryParameters = {{"token", "link-7"}, {"page", 1}}}));

  const std::string log = capture.stop();
  const std::string base = server.url();
  // Each text ends at the opening parenthesis, which leaves what follows it unchecked. In the raw
  // strings that parenthesis is part of the text and the next one closes the literal.
  for (const std::string& line : {
           "POST " + base + R"(/api/auth/login/ {"email":"***","password":"***"} -> 200 ()",
           "GET " + base + "/api/staff/me/?page=1&token=*** -> 401 (",
           "POST " + base + R"(/api/auth/token/refresh/ {"refresh":"***"} -> 200 ()",
           "GET " + base + "/api/staff/me/?page=1&token=*** -> 200 (",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // Searches the whole log, not just the four lines, so a secret from a header or an answer body
  // would be found too. The tokens here travel in both.
  for (const char* secret : {"hunter2", "ada@example.com", "access-1", "access-2", "refresh-1", "link-7"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
  }
}

}  // namespace

// The text a user reads for a failure: each kind of failure as it is thrown, read after a read and after a
// write; then the real failures of calls to the loopback server.
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "services/loopback_api_fixture.hpp"
#include "sql/errors.hpp"

namespace {

// Expected after a write that may have reached the server although no usable answer came back: a
// 5xx, a dropped connection, a receive timeout or an answer that does not read. The checks compare
// whole strings, so a change of wording has to be made here as well.
const std::string kRecorded = "It may have been recorded - check the list before trying again";
const std::string kInvalid = "The server returned an invalid response. Please try again.";

// The table's failures share one POST request, also where the text after a read is checked. The
// two texts of a row therefore differ through the FailedWork argument and not through the
// request's method.
std::shared_ptr<const net::Request> postOf(const std::string& url) {
  auto request = std::make_shared<net::Request>();
  request->method = net::Method::post;
  request->url = url;
  return request;
}

// The body is labelled as JSON whatever it holds, so the HTML page and the bare "oops" below
// arrive under a content type that does not match them.
net::Response answerOf(int status, std::string body) {
  net::Response response;
  response.status = status;
  response.body = std::move(body);
  response.headers.set("Content-Type", "application/json");
  return response;
}

// Takes the exception by value under its own static type. std::make_exception_ptr copies that
// type, so a parameter of type std::exception would slice an HttpFailure or SqliteError and the
// type-specific texts could not be chosen.
template <typename Thrown>
std::exception_ptr thrownAs(Thrown thrown) {
  return std::make_exception_ptr(std::move(thrown));
}

// Gets a genuine parse_error by parsing an object cut off after its key, so the row is tested with
// the message the JSON library really writes, position included.
std::exception_ptr parserFailure() {
  try {
    const nlohmann::json cut = nlohmann::json::parse("{\"id\": ");
    // Reached only if the parser accepts the cut text. Either result then fails the row: a null
    // pointer reads as "" and the runtime_error as its own word, and neither is kInvalid.
    return cut.is_null() ? nullptr : std::make_exception_ptr(std::runtime_error("read"));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// One failure with the two texts it must give. Equal texts mean that a write leaves no more doubt
// than a read; kRecorded in the second place means the write's outcome is unknown.
struct Case {
  const char* name;
  std::exception_ptr failure;
  std::string afterRead;
  std::string afterWrite;
};

TEST(FailureText, EachKindOfFailureReadsAsItsOwnTextAfterAReadAndAfterAWrite) {
  const auto request = postOf("https://api.example.test/api/customers/?search=Ann");
  // A refusal (400, 404, 409) and a connection that was never made read the same in both columns,
  // because nothing was recorded. A 5xx, a connection lost with the request out, a lost answer and
  // an unreadable answer change to kRecorded after a write. The later rows cover prefixes: a
  // leading "Exception: " or type name is cut off, but "Failed: Exception: kept" stays whole
  // because the word is not at the front.
  const std::vector<Case> cases = {
      {"a refusal in the server's words", thrownAs(refusalOf(400, "A customer with this phone already exists.")),
       "A customer with this phone already exists.", "A customer with this phone already exists."},
      {"a refusal without words", thrownAs(refusalOf(404)), "The server refused the request (404).",
       "The server refused the request (404)."},
      {"a 5xx as the service words it",
       thrownAs(ApiException("Server error: 502", net::HttpFailure(net::FailureKind::errorStatus, request,
                                                                   answerOf(502, "<html>Bad gateway</html>")))),
       "Server error: 502", kRecorded},
      {"a transport's 5xx, never its status line",
       thrownAs(net::HttpFailure(net::FailureKind::errorStatus, request, answerOf(500, "oops"))), "Server error: 500",
       kRecorded},
      {"a transport's refusal with the server's words",
       thrownAs(net::HttpFailure(net::FailureKind::errorStatus, request,
                                 answerOf(409, R"({"detail": "The order was changed meanwhile."})"))),
       "The order was changed meanwhile.", "The order was changed meanwhile."},
      {"refused or not found: nothing was sent",
       thrownAs(net::HttpFailure(net::FailureKind::notConnected, request, std::nullopt, "Couldn't connect")),
       "Could not reach the Tavrin server. Check your connection and try again.",
       "Could not reach the Tavrin server. Check your connection and try again."},
      {"a connection dropped with the request out",
       thrownAs(net::HttpFailure(net::FailureKind::connectionError, request, std::nullopt, "Empty reply from server")),
       "Could not reach the Tavrin server. Check your connection and try again.", kRecorded},
      {"a lost answer", thrownAs(net::HttpFailure(net::FailureKind::receiveTimeout, request)),
       "Server response timeout. Please try again.", kRecorded},
      {"no connection made", thrownAs(net::HttpFailure(net::FailureKind::connectTimeout, request)),
       "Connection timeout. Please check your internet.", "Connection timeout. Please check your internet."},
      {"an answer that is not JSON", thrownAs(DecodeFailure(net::FailureKind::unknown, request, answerOf(200, "{\"id\":"))),
       kInvalid, kRecorded},
      {"a parser's position", parserFailure(), kInvalid, kRecorded},
      {"a record that does not read", thrownAs(JsonReadError("customer: \"id\" is not a number")), kInvalid, kRecorded},
      {"the local database",
       thrownAs(sql::SqliteError(2067, "UNIQUE constraint failed: queued_writes.key")),
       "The data kept on this device could not be read or saved. Please try again.",
       "The data kept on this device could not be read or saved. Please try again."},
      {"a file",
       thrownAs(std::filesystem::filesystem_error("cannot open", std::filesystem::path("/tmp/x.xlsx"),
                                                  std::make_error_code(std::errc::no_such_file_or_directory))),
       "The file could not be used: No such file or directory.", "The file could not be used: No such file or directory."},
      {"the code's own check, with a prefix", thrownAs(ApiException("Exception: Enter the customer's name.")),
       "Enter the customer's name.", "Enter the customer's name."},
      {"a type name in front", thrownAs(std::runtime_error("HttpFailure [connection]: Name is required")),
       "Name is required", "Name is required"},
      {"a type name that ends in the word", thrownAs(std::runtime_error("SocketException: refused")), "refused", "refused"},
      {"the word inside the message", thrownAs(std::runtime_error("Failed: Exception: kept")), "Failed: Exception: kept",
       "Failed: Exception: kept"},
      {"no words at all", thrownAs(std::runtime_error("  ")), "", ""},
      {"not an exception", thrownAs(42), "An unexpected error occurred. Please try again.",
       "An unexpected error occurred. Please try again."},
  };
  // Each failure is read twice from the same exception_ptr, so the first reading has to leave it
  // intact for the second. The row's name goes into the message, since the line number is the same
  // for the whole table.
  for (const Case& c : cases) {
    EXPECT_EQ(failureText(c.failure), c.afterRead) << c.name;
    EXPECT_EQ(failureText(c.failure, FailedWork::write), c.afterWrite) << c.name;
  }
  // A null pointer means there was no failure and gives an empty text, unlike the thrown 42, which
  // gives the text for an unexpected error. Rethrowing a null exception_ptr is undefined
  // behaviour, so this case must be told apart first.
  EXPECT_EQ(failureText(std::exception_ptr()), "");
}

// Uses the overload that takes a std::exception reference. In a handler the static type says
// nothing of HttpFailure, yet the text must still be the one for a lost connection, and it must
// follow the kind of work.
TEST(FailureText, TheFailureBeingHandledIsReadThroughItsOwnType) {
  try {
    throw net::HttpFailure(net::FailureKind::connectionError, postOf("https://api.example.test/api/orders/"));
  } catch (const std::exception& error) {
    EXPECT_EQ(failureText(error), "Could not reach the Tavrin server. Check your connection and try again.");
    // The same exception is worded again in the same handler, now as a failed write: the
    // connection broke with the request out, so the outcome is open.
    EXPECT_EQ(failureText(error, FailedWork::write), kRecorded);
    // Another exception a handler words is not the one being handled.
    EXPECT_EQ(failureText(std::runtime_error("Exception: Pick a till."), FailedWork::write), "Pick a till.");
  }
  // Outside a handler the exception is read as it stands.
  EXPECT_EQ(failureText(std::runtime_error("Exception: Pick a warehouse.")), "Pick a warehouse.");
}

// Runs real calls through the API client against the loopback server and keeps what they throw, so
// the exceptions are built by the client itself and not by the test.
class FailureTextOverTheWire : public LoopbackApiTest {
 protected:
  // Waits for the call on the test's loop and hands back whatever it threw. A call that succeeds
  // gives a null pointer, which failureText turns into "", so a comparison with a non-empty text
  // fails instead of passing unnoticed.
  template <typename T>
  std::exception_ptr failureOfCall(async::Task<T> task) {
    try {
      loop.await(task);
    } catch (...) {
      // std::current_exception keeps the exception alive after the handler ends; the callers word
      // it later, outside any handler.
      return std::current_exception();
    }
    return nullptr;
  }
};

TEST_F(FailureTextOverTheWire, RealAnswersReadAsTheirTexts) {
  // The refusal names a field instead of giving a plain sentence. The key is set in front with a
  // capital letter, so "phone" with its message reads "Phone: A customer with this phone already
  // exists."
  server.post("/api/customers/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 400;
    response.set_content(R"({"phone": ["A customer with this phone already exists."]})", "application/json");
  });
  server.post("/api/orders/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
  });
  // The same path and the same 500 as the POST above, so the two calls differ in being a read or a
  // write: one reads "Server error: 500", the other kRecorded. The HTML body must show in neither.
  server.get("/api/orders/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
  });
  // No status is set, so the answer goes out as a success. The failure comes from reading the
  // body, which stops inside an open array.
  server.get("/api/products/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"results\": [", "application/json");
  });
  server.post("/api/payments/", [](const httplib::Request&, httplib::Response& response) { testsupport::loseAnswer(response); });

  const std::exception_ptr refused = failureOfCall(api().post("/api/customers/", nlohmann::json{{"phone", "555"}}));
  EXPECT_EQ(failureText(refused, FailedWork::write), "Phone: A customer with this phone already exists.");

  const std::exception_ptr failedWrite = failureOfCall(api().post("/api/orders/", nlohmann::json::object()));
  EXPECT_EQ(failureText(failedWrite, FailedWork::write), kRecorded);
  EXPECT_EQ(failureText(failureOfCall(api().get("/api/orders/"))), "Server error: 500");

  EXPECT_EQ(failureText(failureOfCall(api().get("/api/products/"))), kInvalid);

  // The request reaches its handler before the answer is lost, so the payment may exist on the
  // server and the text must say so.
  EXPECT_EQ(failureText(failureOfCall(api().post("/api/payments/", nlohmann::json::object())), FailedWork::write), kRecorded);
}

}  // namespace

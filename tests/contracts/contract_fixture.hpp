#pragma once
// The wire contract of a repository, spelled out literally and checked against the loopback server: each
// call's method, path, query keys, body keys and idempotency header, and the storage keys an area writes.
// The expected texts are written out in the tests, never taken from the code's constants, so a changed
// string in the code fails here.
//
//   expectWire("split checkout", [&] { return repository.createOrder(split); },
//              {"POST", "/api/orders/orders/split-checkout/", {}, {"client_key", ...}, Key::required});

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"

namespace contract {

// Whether the call carries an "X-Idempotency-Key" header.
enum class Key { none, required };

struct Wire {
  std::string method;
  std::string path;
  std::set<std::string> query = {};
  std::set<std::string> body = {};
  Key key = Key::none;
};

inline std::string describe(const Wire& wire) {
  auto list = [](const std::set<std::string>& keys) {
    std::string text;
    for (const auto& key : keys) text += (text.empty() ? "" : ",") + key;
    return "[" + text + "]";
  };
  return wire.method + " " + wire.path + " query" + list(wire.query) + " body" + list(wire.body) +
         (wire.key == Key::required ? " keyed" : " unkeyed");
}

// What a recorded request amounts to, in the terms of `Wire`.
inline Wire wireOf(const testsupport::RecordedRequest& request) {
  Wire wire{.method = request.method, .path = request.path};
  for (const auto& [name, value] : request.params) wire.query.insert(name);
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_object()) {
    for (const auto& [name, value] : body.items()) wire.body.insert(name);
  }
  for (const auto& file : request.files) wire.body.insert(file.name);
  wire.key = request.header("X-Idempotency-Key").empty() ? Key::none : Key::required;
  return wire;
}

// One answer of the server.
struct Answer {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
  std::optional<std::string> raw = std::nullopt;  // sent as it stands instead of `body`
  std::string contentType = "application/json";
  std::map<std::string, std::string> headers = {};  // sent besides the content type
};

// The storage keys written while a call ran: the preferences that did not exist or changed, and the
// keyring entries written (as "keyring:<key>").
class StorageWrites {
 public:
  explicit StorageWrites(const FakeKeyring& keyring) : keyring_(keyring), keyringCalls_(keyring.log.size()) {
    for (const auto& [key, size] : StorageService::textSizesWithPrefix("")) before_[key] = StorageService::getString(key);
  }
  std::set<std::string> keys() const {
    std::set<std::string> written;
    for (const auto& [key, size] : StorageService::textSizesWithPrefix("")) {
      const auto found = before_.find(key);
      if (found == before_.end() || found->second != StorageService::getString(key)) written.insert(key);
    }
    for (std::size_t i = keyringCalls_; i < keyring_.log.size(); ++i) {
      const std::string& call = keyring_.log[i];
      if (call.rfind("write ", 0) == 0) written.insert("keyring:" + call.substr(6));
    }
    return written;
  }

 private:
  const FakeKeyring& keyring_;
  std::size_t keyringCalls_;
  std::map<std::string, std::optional<std::string>> before_;
};

// One row of a repository's table: the call, the requests it sends in order and, when given, every
// storage key it writes.
struct Case {
  const char* name;
  std::function<async::Task<void>()> call;
  std::vector<Wire> wires;
  std::optional<std::set<std::string>> keys = std::nullopt;
};

// One call of a repository and the request it sends, spelled out: method, path, the sorted "key=value" pairs
// of its query, its body (null: none sent), and the values of the headers named (empty: not sent; "*": sent
// with any value).
struct CallCase {
  const char* name;
  std::function<async::Task<void>()> call;
  std::string method;
  std::string path;
  std::vector<std::string> query = {};
  nlohmann::json body = nullptr;
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// A change whose answer may come without its record: the write (method, path), the read that gives the
// record again (its path and answer), and the call with the text of the record it returns.
struct ReadAgainCase {
  const char* name;
  std::string method;
  std::string path;
  std::string readPath;
  nlohmann::json read;
  std::function<async::Task<std::string>()> call;
  std::string shown;
  // The failure of a success answered with a text: the server said yes, so it may have been recorded.
  std::string refusal = "It may have been recorded - check the list before trying again";
};

class ContractTest : public ServicesTest {
 protected:
  ContractTest() {
    transport_ = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport_);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport_, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    signIn("acme");
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    connectivity().markReachable();
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      Answer answer;
      // A read nobody scripted finds a list of none, which a record's read takes as an object of fallbacks.
      if (request.method == "GET") answer.body = nlohmann::json{{"results", nlohmann::json::array()}};
      std::function<std::optional<Answer>(const httplib::Request&)> script;
      {
        std::lock_guard lock(mutex_);
        const auto found = answers_.find(request.method + " " + request.path);
        if (found != answers_.end()) answer = found->second;
        script = script_;
      }
      // Outside the lock: a script may hold its answer back while other requests are answered.
      if (script) {
        if (auto scripted = script(request)) answer = std::move(*scripted);
      }
      response.status = answer.status;
      for (const auto& [name, value] : answer.headers) response.set_header(name, value);
      // An answer without content has no body on the wire, or the next answer on the connection is spoilt.
      if (answer.raw) {
        response.set_content(*answer.raw, answer.contentType);
      } else if (answer.status != 204) {
        response.set_content(answer.body.dump(), answer.contentType);
      }
    };
    server.get(".*", handler);
    server.post(".*", handler);
    server.put(".*", handler);
    server.patch(".*", handler);
    server.del(".*", handler);
  }
  ~ContractTest() override {
    // The transport goes first: its open keep-alive connections would hold the server's stop for seconds.
    endServices();
    transport_.reset();
  }

  // The server's answer to `method` on `path` (exact); any other request gets 200 with {} (a read: with
  // {"results": []}).
  void answer(const std::string& method, const std::string& path, int status, nlohmann::json body) {
    std::lock_guard lock(mutex_);
    answers_[method + " " + path] = Answer{status, std::move(body)};
  }
  // An answer of raw bytes (a PDF, a file) of that content type.
  void answerBytes(const std::string& method, const std::string& path, std::string bytes, std::string contentType) {
    std::lock_guard lock(mutex_);
    answers_[method + " " + path] = Answer{200, nlohmann::json::object(), std::move(bytes), std::move(contentType)};
  }

  // An answer that depends on more than the method and path (a page, a query key): `script` is asked first
  // and answers when it gives a value. It runs on the server's threads, for overlapping requests at once.
  void script(std::function<std::optional<Answer>(const httplib::Request&)> script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }

  // The requests the server received while `call` ran.
  template <typename Call>
  std::vector<Wire> wiresOf(Call&& call) {
    const std::size_t before = server.requests().size();
    try {
      loop.await(call());
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the call failed: " << error.what();
    }
    std::vector<Wire> wires;
    const auto all = server.requests();
    for (std::size_t i = before; i < all.size(); ++i) wires.push_back(wireOf(all[i]));
    return wires;
  }

  // `call` sends exactly the requests `expected`, in that order.
  template <typename Call>
  void expectWires(const std::string& name, Call&& call, const std::vector<Wire>& expected) {
    const auto sent = wiresOf(std::forward<Call>(call));
    std::vector<std::string> got, wanted;
    for (const auto& wire : sent) got.push_back(describe(wire));
    for (const auto& wire : expected) wanted.push_back(describe(wire));
    EXPECT_EQ(got, wanted) << name;
  }
  template <typename Call>
  void expectWire(const std::string& name, Call&& call, const Wire& expected) {
    expectWires(name, std::forward<Call>(call), std::vector<Wire>{expected});
  }

  // Each row's requests, and the storage keys of the rows that name them.
  void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      const StorageWrites writes(keyring);
      expectWires(c.name, c.call, c.wires);
      loop.await(StorageService::whenSaved());
      if (c.keys) {
        EXPECT_EQ(writes.keys(), *c.keys) << c.name;
      }
    }
  }

  // The last request the server received (kept until the next call).
  const testsupport::RecordedRequest& lastRequest() {
    received_ = server.requests();
    return received_.back();
  }
  // The sorted "key=value" pairs of the last request's query.
  std::vector<std::string> lastQuery() {
    std::vector<std::string> query;
    for (const auto& [name, value] : lastRequest().params) query.push_back(name + "=" + value);
    std::sort(query.begin(), query.end());
    return query;
  }
  // The last request's body; null when it had none, discarded when it was no JSON.
  nlohmann::json lastBody() {
    const std::string& body = lastRequest().body;
    return body.empty() ? nlohmann::json() : nlohmann::json::parse(body, nullptr, false);
  }

  // Each case's call succeeds and its last request is the one the case spells out.
  void expectCalls(const std::vector<CallCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      try {
        loop.await(c.call());
      } catch (const std::exception& error) {
        ADD_FAILURE() << "the call failed: " << error.what();
        continue;
      }
      EXPECT_EQ(lastRequest().method, c.method);
      EXPECT_EQ(lastRequest().path, c.path);
      EXPECT_EQ(lastQuery(), c.query);
      EXPECT_EQ(lastBody(), c.body);
      for (const auto& [header, value] : c.headers) {
        // "*": sent, with a value of the call's own (the key of a decision).
        if (value == "*") {
          EXPECT_FALSE(lastRequest().header(header).empty()) << header;
        } else {
          EXPECT_EQ(lastRequest().header(header), value) << header;
        }
      }
    }
  }

  // Each case's change answered with no body (204, and an empty 200) returns the record read again, with one
  // read; answered with a text it fails as a write that may have been recorded.
  void expectReadAgain(const std::vector<ReadAgainCase>& cases) {
    const auto reads = [this](const std::string& path) {
      const auto sent = server.requestsTo(path);
      return std::count_if(sent.begin(), sent.end(), [](const auto& request) { return request.method == "GET"; });
    };
    for (const auto& c : cases) {
      for (const int status : {204, 200}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(status));
        answer(c.method, c.path, status, nullptr);
        answer("GET", c.readPath, 200, c.read);
        const auto readsBefore = reads(c.readPath);
        std::string shown;
        try {
          shown = loop.await(c.call());
        } catch (const std::exception& error) {
          ADD_FAILURE() << "failed: " << error.what();  // and the next cases still run
          continue;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(reads(c.readPath), readsBefore + 1) << "the record is read once";
      }
      answer(c.method, c.path, 200, "Saved");
      EXPECT_EQ(failureOf(c.call()), c.refusal) << c.name;
    }
  }

  testsupport::LoopbackServer server;

 private:
  std::vector<testsupport::RecordedRequest> received_;
  std::shared_ptr<net::CurlTransport> transport_;
  std::function<std::optional<Answer>(const httplib::Request&)> script_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
};

}  // namespace contract

// Throughput of CurlTransport against a bare libcurl loop, on the loopback server: 1,000 small GETs one
// after another, and 1,000 in flight together over at most 32 connections. Items per second are requests
// per second.
//
// The sequential bare is one easy handle performing the GETs in turn, as the transport sends them one after
// another. The concurrent bare, BM_CurlMulti_ConcurrentQueued, is the plain multi loop with the transport's
// pacing: 32 requests handed to curl at the start and each of the others as one ends, so curl never holds
// more than the connections allow, as the transport keeps its waiting requests in a queue of its own. What
// the transport does besides: a task per request, the request's headers and time-outs, the body gathered,
// the response's headers parsed, and the result handed back on the caller's loop.
//
//   ./net_bench --benchmark_filter=Concurrent --benchmark_repetitions=12
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "async/combinators.hpp"
#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "net/curl_transport.hpp"
#include "support/loopback_server.hpp"

namespace {

constexpr int requestsPerRound = 1000;
// Both sides open at most this many connections to the server at a time.
constexpr long connectionsPerHost = 32;

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get("/ping", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"ok":true})", "application/octet-stream");
    });
    return s;
  }();
  return *instance;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void configureEasy(CURL* easy, const std::string& url) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
}

net::Request ping(const std::string& url) {
  net::Request request;
  request.url = url;
  request.connectTimeout = std::chrono::seconds(8);
  request.receiveTimeout = std::chrono::seconds(20);
  return request;
}

// Same as ours: one GET at a time on one kept connection, the body gathered (here dropped), compression offered.
void BM_CurlEasy_Sequential(benchmark::State& state) {
  const std::string url = server().url("/ping");
  CURL* easy = curl_easy_init();
  configureEasy(easy, url);
  for (auto _ : state) {
    for (int i = 0; i < requestsPerRound; ++i) {
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    }
  }
  curl_easy_cleanup(easy);
  state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

// One request after another; the caller keeps both arguments alive until the task ends.
async::Task<int> sequentialRound(net::CurlTransport& http, const net::Request& request) {
  int ok = 0;
  for (int i = 0; i < requestsPerRound; ++i) ok += (co_await http.send(request)).status == 200;
  co_return ok;
}

// The transport on the GLib loop drives curl from the loop's own sources; on any other loop (ManualLoop
// here) from its I/O thread.
template <typename LoopType>
void BM_CurlTransport_Sequential(benchmark::State& state) {
  LoopType loop;
  net::CurlTransport http(net::CurlTransportOptions{}, loop);
  const auto request = ping(server().url("/ping"));
  for (auto _ : state) {
    auto task = sequentialRound(http, request);
    loop.runUntil([&] { return task.ready(); });
    if (task.get() != requestsPerRound) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

// 1,000 GETs through one multi handle, `startAtOnce` of them handed to curl at the start and each of the
// others as soon as one ends.
void bareMultiRounds(benchmark::State& state, std::size_t startAtOnce) {
  const std::string url = server().url("/ping");
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, connectionsPerHost);
  std::vector<CURL*> handles(requestsPerRound);
  for (auto& easy : handles) {
    easy = curl_easy_init();
    configureEasy(easy, url);
  }
  for (auto _ : state) {
    std::size_t next = 0;
    for (; next < startAtOnce; ++next) curl_multi_add_handle(multi, handles[next]);
    int running = 1;
    int done = 0;
    while (done < requestsPerRound) {
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        if (message->data.result != CURLE_OK) state.SkipWithError("request failed");
        curl_multi_remove_handle(multi, message->easy_handle);
        ++done;
        if (next < handles.size()) curl_multi_add_handle(multi, handles[next++]);
      }
      if (done < requestsPerRound) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
  for (CURL* easy : handles) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

// Same as ours: 1,000 GETs, at most 32 connections, requests beyond them queued and started as one ends.
void BM_CurlMulti_ConcurrentQueued(benchmark::State& state) { bareMultiRounds(state, connectionsPerHost); }

template <typename LoopType>
void BM_CurlTransport_Concurrent(benchmark::State& state) {
  LoopType loop;
  net::CurlTransportOptions options;
  options.maxConnectionsPerHost = connectionsPerHost;
  net::CurlTransport http(options, loop);
  const auto request = ping(server().url("/ping"));
  for (auto _ : state) {
    std::vector<async::Task<net::Response>> calls;
    calls.reserve(requestsPerRound);
    for (int i = 0; i < requestsPerRound; ++i) calls.push_back(http.send(request));
    auto all = async::whenAll(std::move(calls));
    loop.runUntil([&] { return all.ready(); });
    if (all.get().size() != requestsPerRound) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

BENCHMARK(BM_CurlEasy_Sequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CurlTransport_Sequential, async::GLibLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CurlTransport_Sequential, async::ManualLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti_ConcurrentQueued)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CurlTransport_Concurrent, async::GLibLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CurlTransport_Concurrent, async::ManualLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}

#pragma once
// Paged list reads on the loopback server for the on-screen benchmarks: the answer of one page, the empty
// answer of every other list, the bare side (the same pages read and parsed over one libcurl handle), and
// the timed rounds of a page against that bare read.
//
//   server.get(kPath, ...reply(response, bench::pagedBody(server.url(), kPath, page, kSize, kRows, rows)));
//   bench::serveEmptyPages(server);
//   bench::timeBesideBare(state, 1, kRows, [&](int of) { page.leave(); },
//                         [&](int of) { return page.open(of); },
//                         [&] { return bench::barePagedRead(easy, page.server.url(), kPath, kPages, kSize); });

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "harness/bare_curl.hpp"
#include "harness/median.hpp"

namespace bench {

// "<base><path>?page=<page>&page_size=<size>".
inline std::string pageUrl(const std::string& base, const std::string& path, int page, int size) {
  return fmt::format("{}{}?page={}&page_size={}", base, path, page, size);
}

// Page `page` of a list of `count` rows in pages of `size`: the count, the next page's URL (null after the
// last page) and the rows.
inline nlohmann::json pagedBody(const std::string& base, const std::string& path, int page, int size, int count,
                                nlohmann::json results) {
  const nlohmann::json next =
      static_cast<long long>(page) * size < count ? nlohmann::json(pageUrl(base, path, page + 1, size)) : nlohmann::json(nullptr);
  return {{"count", count}, {"next", next}, {"results", std::move(results)}};
}

inline std::string emptyPage() {
  return nlohmann::json{{"count", 0}, {"next", nullptr}, {"results", nlohmann::json::array()}}.dump();
}

// Every other read under /api/ answers an empty page; serve the benchmark's own paths first.
template <typename Server>
void serveEmptyPages(Server& server) {
  server.get(R"(/api/.*)", [](const auto&, auto& response) { response.set_content(emptyPage(), "application/json"); });
}

// Pages 1 to `pages` of `path` read and parsed one after another over one handle; the rows counted.
inline std::size_t barePagedRead(CURL* easy, const std::string& base, const std::string& path, int pages, int size) {
  std::size_t rows = 0;
  for (int page = 1; page <= pages; ++page) {
    const nlohmann::json body = nlohmann::json::parse(bareGet(easy, pageUrl(base, path, page, size)));
    rows += body.at("results").size();
  }
  return rows;
}

// The rounds of a page that was first shown in round `first`: each round `prepare(round)` (untimed), then
// `open(round)` timed until it shows, then `bare()` beside it, which must read `rows` rows. Sets
// `median_ms`, `bare_ms` and their `ratio`; skips with an error when the page does not show again.
template <typename Prepare, typename Open, typename Bare>
void timeBesideBare(benchmark::State& state, int first, std::size_t rows, Prepare prepare, Open open, Bare bare) {
  std::vector<double> ours, bareTimes;
  int round = first;
  for (auto _ : state) {
    state.PauseTiming();
    const int of = ++round;
    prepare(of);
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    if (!open(of)) {
      state.SkipWithError("the page did not show again");
      break;
    }
    ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    state.PauseTiming();
    const auto bareStarted = std::chrono::steady_clock::now();
    const std::size_t read = bare();
    bareTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bareStarted).count());
    if (read != rows) state.SkipWithError("the bare read did not get every row");
    state.ResumeTiming();
  }
  if (ours.empty() || bareTimes.empty()) return;
  state.counters["median_ms"] = median(ours);
  state.counters["bare_ms"] = median(bareTimes);
  state.counters["ratio"] = median(ours) / median(bareTimes);
}

}  // namespace bench

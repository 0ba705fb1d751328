#pragma once
// The bare side of a benchmark's server reads: one GET over a libcurl easy handle (kept by the caller, so
// that its connection is reused), the body gathered as text.
//
//   CURL* easy = curl_easy_init();
//   benchmark::DoNotOptimize(bench::bareGet(easy, server().url() + "/api/..."));

#include <curl/curl.h>

#include <string>

namespace bench {

inline std::string bareGet(CURL* easy, const std::string& url) {
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(easy);
  return body;
}

}  // namespace bench

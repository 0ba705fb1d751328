#pragma once
// The walk over a paged list whose answers link to the next page ("links": {"next": ...}), shared by the
// module repositories that read a list whole.
//
//   auto rows = co_await fetchLinkedPages(apiService, "/api/expenses/categories/", json::object(), 100);

#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"

class ApiService;

// Every row of the list: page 1, 2, … of `pageSize` rows (the query's own "page" and "page_size" replaced),
// each page's rows appended (a list answer whole, an object answer's "results" when that is a list). The walk
// goes on only while the answer is an object whose "links" is an object with a "next" that is not null (a
// top-level "next" is not read); a status other than 200 ends it with what was gathered. A failed request
// fails it. The walk keeps to the business it began in: when the business or the session changes before it
// ends, it fails with async::Cancelled ("Request cancelled") and gives none of the rows.
async::Task<std::vector<nlohmann::json>> fetchLinkedPages(ApiService& api, std::string path, nlohmann::json query,
                                                          int pageSize);

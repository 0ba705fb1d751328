#pragma once
// The one walk over a paged list: every page is asked of the business and session the walk began in, and
// a switch or a sign-out between two pages ends it as "Request cancelled" with nothing handed on after it.
// A platform walk (the console's lists) is asked without the business headers and belongs to the session
// only: a sign-out ends it, a business switch does not.
//
//   PageWalk walk{.path = "/api/services/", .query = {{"is_active", true}}, .pageSize = 200};
//   const WalkedPages pages = co_await walkPages(std::move(walk));
//
// Each page is asked with the list's own filters, "page" = 1, 2, … and "page_size" when one is given (page 1
// without "page" when `firstPageUnnumbered`: the list's first page as the list itself is asked for). The rows of
// a page are those of a list answer, or of the object's "results" or "data" (then "items", "records",
// "services"); only objects count. A page that holds no list under these (`{"count": 3}`, `{"results": 5}`)
// fails the walk, whatever its own `readRows` reads. There is a next page while the answer links to one (`links.next` when
// "links" names one, else `next`, that is neither null nor empty) or says `has_more` true, read in its "data"
// object when it has one; an answer that names none of these but a count has one while fewer rows than the
// count came; what a full page of an answer that tells neither means is the list's own rule (`fullPage`). A
// page without rows ends the walk, whatever it announces; so does a page that repeats the one before it (the
// same rows by "id", in the same order), which is not handed on and leaves the walk incomplete.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/business_scope.hpp"

struct ApiResponse;

// One page as the walk hands it on.
struct WalkedPage {
  int number = 1;
  std::vector<nlohmann::json> rows;
  // The server announced no page after it (or the walk's page limit is reached).
  bool last = true;
};

// What a full page ("page_size" rows) says of the next one.
enum class FullPage {
  // Nothing: only a link or a count announces a next page.
  tellsNothing,
  // Another follows when the answer names neither a link nor a count (the downloads' lists).
  continuesWhenUntold,
  // Another follows whatever the answer says (a list whose answers do not tell).
  continues,
};

struct PageWalk {
  std::string path;
  // The list's filters, sent with every page; its own "page" and "page_size" are replaced.
  nlohmann::json query = nullptr;
  // "page_size" sent with every page when above 0.
  int pageSize = 0;
  // Page 1 asked without "page".
  bool firstPageUnnumbered = false;
  using FullPage = ::FullPage;
  FullPage fullPage = FullPage::tellsNothing;
  int maxPages = 1000;
  // A page the server refuses (any status but 2xx, 401 and a gateway's 502 to 504) ends the walk with what
  // came, rather than failing it. An answer of another success status than 200 ends it too.
  bool refusalEnds = false;
  // Answers taken as their bytes, for `readBody` to read.
  bool rawBody = false;
  // The body of an answer (default: the answer as decoded) and the rows of a body (default: `pageRows`);
  // either may fail the walk on an answer of the wrong shape. A body that is neither a list nor an object
  // fails it whatever reads it (`requireListAnswer`).
  std::function<nlohmann::json(const ApiResponse&)> readBody = {};
  std::function<std::vector<nlohmann::json>(const nlohmann::json&)> readRows = {};
  // Receives each page before the next one is asked for; the walk then gathers no rows itself.
  std::function<async::Task<void>(WalkedPage)> onPage = {};
  // Checks each answer before it is read; may fail the walk (a list's own refusal of a status or shape).
  std::function<void(const ApiResponse&)> checkAnswer = {};
  // The business and session to walk in; none: those in use when the walk begins.
  std::optional<BusinessScope> scope = std::nullopt;
  // A list of the platform's own: no business headers, and only a sign-out ends the walk.
  bool platform = false;
};

struct WalkedPages {
  // The rows, in page order (none when `onPage` took them).
  std::vector<nlohmann::json> rows;
  // Rows seen, pages read.
  std::size_t seen = 0;
  int pages = 0;
  // The last page was reached (not a refusal, nor the page limit, nor a repeated page).
  bool complete = false;
  // The server answered a page with the rows of the page before it.
  bool repeated = false;
  // The count the first page announced ("count", "total" or "total_count").
  std::optional<std::int64_t> announced;
  // The scope the pages were read in.
  BusinessScope scope;
};

async::Task<WalkedPages> walkPages(PageWalk walk);

// The same walk over a repository's own page read (which may answer from the device's saved copy), its rows
// typed: pages 1, 2, … of `pageSize` while a page says another follows (`next`; untold: `fullPage`), to the
// page limit, and not past a page that repeats the one before (by the rows' `id`) or past a switch.
//
//   std::function<async::Task<RowsPage<Customer>>(int)> read = [repository](int number) -> async::Task<RowsPage<Customer>> {
//     RowsPage<Customer> page;
//     page.rows = co_await repository->getCustomers({.page = number, .pageSize = 50});
//     co_return page;
//   };
//   const RowWalk walk{.pageSize = 50, .fullPage = FullPage::continuesWhenUntold};
//   const WalkedRows<Customer> all = co_await walkRows<Customer>(walk, std::move(read));
template <typename Row>
struct RowsPage {
  std::vector<Row> rows;
  // What the page said of a next one; none: it did not say.
  std::optional<bool> next = std::nullopt;
};

struct RowWalk {
  int pageSize = 0;
  FullPage fullPage = FullPage::tellsNothing;
  int maxPages = 1000;
};

template <typename Row>
struct WalkedRows {
  std::vector<Row> rows;
  int pages = 0;
  // As `WalkedPages`: the last page was reached; the server repeated a page.
  bool complete = false;
  bool repeated = false;
};

// The id of a record whose `id` is a number (0 or none: it has none), which tells `walkRows` a repeated page.
template <typename Row>
nlohmann::json idOfRecord(const Row& row) {
  if constexpr (requires { row.id.has_value(); }) {
    return row.id && *row.id != 0 ? nlohmann::json(*row.id) : nlohmann::json();
  } else if constexpr (requires { row.id != 0; }) {
    return row.id != 0 ? nlohmann::json(row.id) : nlohmann::json();
  } else {
    return nlohmann::json();
  }
}

namespace page_walk_detail {

// What one page told the walk.
struct Step {
  std::size_t rows = 0;
  std::optional<bool> next = std::nullopt;
  // The rows' ids in order; none when a row has none (such a page is never a repeat).
  std::optional<std::vector<nlohmann::json>> ids = std::nullopt;
  // The page is no page (a refusal taken in): the walk ends with what came, incomplete.
  bool refused = false;
};

struct Rules {
  int pageSize = 0;
  FullPage fullPage = FullPage::tellsNothing;
  int maxPages = 1000;
  bool platform = false;
  std::optional<BusinessScope> scope = std::nullopt;
};

struct End {
  int pages = 0;
  std::size_t seen = 0;
  bool complete = false;
  bool repeated = false;
  BusinessScope scope;
};

// The one loop under both walks: `read` asks page n (given the rows seen before it) and holds it; `keep`
// hands the held page on once it is known to be no repeat (`last`: no page follows it).
async::Task<End> walk(Rules rules, std::function<async::Task<Step>(int page, std::size_t seen, const BusinessScope& scope)> read,
                      std::function<async::Task<void>(int page, bool last)> keep);

}  // namespace page_walk_detail

template <typename Row>
async::Task<WalkedRows<Row>> walkRows(RowWalk rules, std::function<async::Task<RowsPage<Row>>(int page)> read) {
  auto held = std::make_shared<std::vector<Row>>();
  auto walked = std::make_shared<WalkedRows<Row>>();
  std::function<async::Task<page_walk_detail::Step>(int, std::size_t, const BusinessScope&)> step =
      [read, held](int page, std::size_t, const BusinessScope&) -> async::Task<page_walk_detail::Step> {
    RowsPage<Row> answer = co_await read(page);
    page_walk_detail::Step told{.rows = answer.rows.size(), .next = answer.next};
    std::vector<nlohmann::json> ids;
    for (const Row& row : answer.rows) {
      nlohmann::json id = idOfRecord(row);
      if (id.is_null()) break;
      ids.push_back(std::move(id));
    }
    if (!answer.rows.empty() && ids.size() == answer.rows.size()) told.ids = std::move(ids);
    *held = std::move(answer.rows);
    co_return told;
  };
  std::function<async::Task<void>(int, bool)> keep = [held, walked](int, bool) -> async::Task<void> {
    walked->rows.reserve(walked->rows.size() + held->size());
    for (auto& row : *held) walked->rows.push_back(std::move(row));
    held->clear();
    co_return;
  };
  page_walk_detail::Rules walkRules{.pageSize = rules.pageSize, .fullPage = rules.fullPage, .maxPages = rules.maxPages};
  const page_walk_detail::End end = co_await page_walk_detail::walk(std::move(walkRules), std::move(step), std::move(keep));
  walked->pages = end.pages;
  walked->complete = end.complete;
  walked->repeated = end.repeated;
  co_return std::move(*walked);
}

// The rows of one page's answer, and whether another page follows it (see above); none when it holds none.
std::vector<nlohmann::json> pageRows(const nlohmann::json& body);
// A page read from the server holds a list where `pageRows` reads one, else `JsonReadError`
// (`requireHeldList`): a read of a page checks this first, so that a page without one is no page of none.
void requirePageList(const nlohmann::json& body);
// A list read's answer is a list or an object; anything else (a page of html, a text, an empty body) is no
// list at all and throws `JsonReadError`, so that it fails the read with the invalid-answer sentence rather
// than show as a list of none.
void requireListAnswer(const nlohmann::json& body);
// A list read's answer holds its list: it is a list, or an object with a list under one of `keys` (with
// `nested`, also in an object under one of them, as {"data": {"results": [...]}}); an empty list is a list
// of none. Anything else throws `JsonReadError`: no list answer at all (`requireListAnswer`), or an object
// whose list is missing or is no list ({"results": 5}, {"results": null}, {"count": 3}), which would
// otherwise show as "no records" and replace the device's copy with nothing.
void requireHeldList(const nlohmann::json& body, std::initializer_list<const char*> keys = {"results"}, bool nested = false);
// The same for an answer as it came, read without a copy.
void requireHeldList(const nlohmann::ordered_json& body, std::initializer_list<const char*> keys = {"results"},
                     bool nested = false);
// What the answer says of a next page by its link or its count; none when it names neither.
std::optional<bool> pageSaysNext(const nlohmann::json& body, std::size_t seen, std::size_t pageRowCount);
// The same, a full page of an answer that names neither counting as one with a next page.
// For a list whose every entry must be a record (`readRows`): each entry of a list answer or of an object's
// "results" list, objects or not, so that the reader of the records can refuse one that is none; a body that
// holds no such list fails (`requireHeldList`).
std::vector<nlohmann::json> everyListEntry(const nlohmann::json& body);
bool pageHasNext(const nlohmann::json& body, std::size_t seen, std::size_t pageRowCount, int pageSize);

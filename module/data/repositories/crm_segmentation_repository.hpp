#pragma once
// The server side of customer insights: segments (customer sets the server evaluates from purchase rules)
// with their templates and live rule previews, the members of segments and groups page by page with their
// CSV exports, groups (fixed customer lists), referrals, the overview figures and one customer's summary.
// Everything needs the server: nothing is cached or queued. The records stay the server's JSON objects;
// only member rows are typed.
//
//   CrmSegmentationRepository repository;
//   const CrmMembersPage page = co_await repository.segmentMembers(4, 1, "ann");
//   const std::int64_t count = crm::_int(segment["member_count"]);

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "net/request.hpp"

namespace crm {

// A whole number of any value: a number truncated towards zero, else its text as a whole decimal number;
// 0 for anything else (null, empty text, text with a decimal point, out of range).
std::int64_t _int(const nlohmann::json& value);
// A real number of any value: a number as it is, else its text as a real number; 0 for anything else.
double _double(const nlohmann::json& value);
// The text shown for a failure: its message without the first "Exception: ".
std::string _errorText(std::string_view message);
std::string _errorText(std::exception_ptr failure);
// The text form of a value: a text as it stands, null as "", anything else as its JSON.
std::string textOf(const nlohmann::json& value);

inline constexpr int kMembersPageSize = 30;

}  // namespace crm

struct CrmMember {
  std::int64_t id = 0;
  std::string fullName = {};
  std::string phone = {};
  std::int64_t orderCount = 0;
  double spent = 0;
  std::optional<Timestamp> lastOrderAt = {};

  static CrmMember fromJson(const nlohmann::json& json);
  bool operator==(const CrmMember&) const = default;
};

struct CrmMembersPage {
  std::vector<CrmMember> items = {};
  std::int64_t total = 0;
  bool hasMore = false;

  bool operator==(const CrmMembersPage&) const = default;
};

class CrmSegmentationRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;
  using Object = nlohmann::json;
  using Ids = std::vector<std::int64_t>;

  async::Task<std::vector<Object>> getSegments();
  async::Task<std::vector<Object>> templates();
  async::Task<Object> preview(Object rules);
  // The segment and group writes need the server: a failure whose outcome is unknown leaves the device
  // online. A form's save goes under the key its form holds (an empty key fails before anything is sent);
  // a segment saved without one (a template added), a delete, a save as a group and a membership change are
  // decisions under their shared keys.
  async::Task<void> saveSegment(Object body, std::optional<std::int64_t> id = std::nullopt, std::optional<std::string> key = std::nullopt);
  async::Task<void> deleteSegment(std::int64_t id);
  async::Task<CrmMembersPage> segmentMembers(std::int64_t id, int page, std::string search);
  // The CSV file's bytes.
  async::Task<std::string> exportSegment(std::int64_t id);
  async::Task<Object> saveSegmentAsGroup(std::int64_t id, std::string name);
  async::Task<Object> overview();

  async::Task<std::vector<Object>> getGroups();
  async::Task<Object> saveGroup(Object body, std::optional<std::int64_t> id, std::string key);
  async::Task<void> deleteGroup(std::int64_t id);
  async::Task<CrmMembersPage> groupMembers(std::int64_t id, int page, std::string search);
  async::Task<void> addGroupMembers(std::int64_t id, Ids customerIds);
  async::Task<void> removeGroupMembers(std::int64_t id, Ids customerIds);
  async::Task<std::string> exportGroup(std::int64_t id);

  // The list and the customer summary fail with the HTTP client's own message. A referral is made under the
  // key its form holds (an empty key fails before anything is sent); a reward claimed is a decision under
  // its shared key. Both need the server: a failure whose outcome is unknown leaves the device online.
  async::Task<std::vector<Object>> getReferrals();
  async::Task<Object> createReferral(Object body, std::string key);
  async::Task<void> claimReferralReward(std::int64_t id);

  // One customer's summary: `order_count`, `spent`, `segments` and `groups`.
  async::Task<Object> customerCrm(std::int64_t customerId);

 private:
  // The reads: a GET, or a POST that only asks (the rules' preview); the writes go through `_write`.
  enum class Method { get, post };
  // The request's answer; any failure becomes the repository's message for it.
  async::Task<nlohmann::json> _call(Method method, std::string path, nlohmann::json body = nullptr, nlohmann::json query = nullptr);
  // A write under `key` (none: a decision's shared key), online only; `check` reads what its success must
  // hold (a record made) before that key is let go (`sendDecided`).
  async::Task<nlohmann::json> _write(net::Method method, std::string path, RequestBody body, std::optional<std::string> key,
                                     std::function<void(const ApiResponse&)> check = {});
  // A delete as a decision (`sendDeleteReadBack`: one gone already, or gone once its answer was lost, counts as
  // deleted), online only.
  async::Task<void> _delete(std::string path);
  async::Task<CrmMembersPage> _members(std::string path, int page, std::string search);
  async::Task<std::string> _bytes(std::string path);
};

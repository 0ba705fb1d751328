/*
 * Reads and writes services and their work records through queries built on the caller's
 * connection. The two page reads share one path: they gather an optional condition, put it with a
 * fixed order into a select, and hand both to a helper that binds the values, adds the page limits
 * and reads the rows. The other methods are single selects, upserts or deletes. No state is kept
 * between calls beyond the constant order lists.
 */
#include "data/database/daos/services_dao.hpp"

#include "sql/expression.hpp"

namespace {

// The list orders, as the indexes of the two tables spell them (app_database.cpp), so that a page is
// read from an index instead of sorting the table.
const std::vector<sql::OrderingTerm>& serviceOrder() {
  // The id comes last so that services with equal category and name keep one fixed order; without
  // it a row could show up on two pages or on none.
  static const std::vector<sql::OrderingTerm> value{{"LOWER(category)"}, {"LOWER(name)"}, {"id"}};
  return value;
}
const std::vector<sql::OrderingTerm>& recordOrder() {
  // The first term is 0 for a row with any of the three times and 1 for a row with none, so
  // undated records sort after the dated ones.
  static const std::vector<sql::OrderingTerm> value{{"(COALESCE(scheduled_at, completed_at, created_at) IS NULL)"},
                                                    {"COALESCE(scheduled_at, completed_at, created_at) DESC"},
                                                    {"id DESC"}};
  return value;
}

// The rows of `select`, cut to the page when a page size above 0 is given.
template <typename D>
std::vector<D> pageOfRows(sql::Connection& c, const sql::Select<D>& select, const std::optional<sql::Condition>& where,
                          std::optional<int> page, std::optional<int> pageSize) {
  // Both numbers must be given: a page without a size, or a size without a page, reads all rows.
  const bool paged = page && pageSize && *pageSize > 0;
  // The limit follows the text of the whole select, so its two placeholders come after those of
  // the condition.
  auto statement = c.prepare(select.text() + (paged ? " LIMIT ? OFFSET ?" : ""));
  // Parameters count from 1 and run on: with two condition values, the limit is parameter 3 and
  // the offset 4.
  int index = 1;
  if (where) {
    for (const auto& value : where->args) statement->bind(index++, value);
  }
  if (paged) {
    statement->bind(index++, std::int64_t{*pageSize});
    // Page 3 of size 20 skips (3 - 1) * 20 = 40 rows; page 0 or -2 counts as 1 and skips none. The
    // product is worked out in 64 bits, so a large page number does not overflow an int.
    statement->bind(index++, std::int64_t{std::max(*page, 1) - 1} * *pageSize);
  }
  std::vector<D> rows;
  while (statement->step()) rows.push_back(D::read(*statement));
  return rows;
}

}  // namespace

void ServicesDao::upsertServices(sql::Connection& c, const std::vector<BusinessServicesTableCompanion>& rows) {
  sql::upsertAll(c, rows);
}

std::int64_t ServicesDao::upsertService(sql::Connection& c, const BusinessServicesTableCompanion& row) { return sql::upsert(c, row); }

std::vector<BusinessServicesTableData> ServicesDao::getServices(sql::Connection& c) {
  const auto& s = sql::columnsOf<BusinessServicesTable>();
  return sql::Select<BusinessServicesTableData>().orderBy({s.category.asc(), s.name.asc()}).get(c);
}

std::vector<BusinessServicesTableData> ServicesDao::getServicePage(sql::Connection& c, std::optional<bool> isActive,
                                                                  std::optional<int> page, std::optional<int> pageSize) {
  sql::Select<BusinessServicesTableData> select;
  // Kept apart from the select because the page helper binds its values itself; the condition
  // given there must be the very one the select was built with.
  std::optional<sql::Condition> where;
  if (isActive) where = sql::columnsOf<BusinessServicesTable>().isActive.equals(*isActive);
  if (where) select.where(*where);
  select.orderBy(serviceOrder());
  return pageOfRows(c, select, where, page, pageSize);
}

std::optional<BusinessServicesTableData> ServicesDao::getServiceById(sql::Connection& c, std::int64_t id) {
  return sql::Select<BusinessServicesTableData>().where(sql::columnsOf<BusinessServicesTable>().id.equals(id)).getSingleOrNull(c);
}

std::int64_t ServicesDao::deleteService(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, BusinessServicesTable::info(), sql::columnsOf<BusinessServicesTable>().id.equals(id));
}

void ServicesDao::upsertRecords(sql::Connection& c, const std::vector<ServiceRecordsTableCompanion>& rows) { sql::upsertAll(c, rows); }

std::int64_t ServicesDao::upsertRecord(sql::Connection& c, const ServiceRecordsTableCompanion& row) { return sql::upsert(c, row); }

std::vector<ServiceRecordsTableData> ServicesDao::getRecords(sql::Connection& c) {
  const auto& r = sql::columnsOf<ServiceRecordsTable>();
  return sql::Select<ServiceRecordsTableData>().orderBy({r.createdAt.desc(), r.scheduledAt.desc()}).get(c);
}

std::vector<ServiceRecordsTableData> ServicesDao::getRecordPage(sql::Connection& c, const RecordFilter& filter,
                                                                std::optional<int> page, std::optional<int> pageSize) {
  const auto& r = sql::columnsOf<ServiceRecordsTable>();
  std::optional<sql::Condition> where;
  // The first condition is taken as it is and each later one is joined with "and"; with no filter
  // set, the select gets no condition at all.
  auto add = [&where](sql::Condition condition) {
    where = where ? std::move(*where) && std::move(condition) : std::move(condition);
  };
  // Only the stored status is trimmed and lowered. The filter's text is compared as it comes, so
  // the caller passes it trimmed and in lower case: "booked" finds a stored " Booked ".
  if (!filter.status.empty()) add(sql::lower(sql::trim(r.status)).equals(filter.status));
  if (filter.planned) {
    static const std::vector<std::string> kPlannedStatuses{"scheduled", "booked", "pending"};
    add(r.scheduledAt.isNotNull() || sql::lower(sql::trim(r.status)).isIn(kPlannedStatuses));
  }
  if (!filter.search.empty()) {
    // One hit in any of the six columns is enough, but the record must still meet the status and
    // planned filters.
    add(sql::containsText(r.serviceName, filter.search) || sql::containsText(r.customerName, filter.search) ||
        sql::containsText(r.staffName, filter.search) || sql::containsText(r.orderNumber, filter.search) ||
        sql::containsText(r.invoiceNumber, filter.search) || sql::containsText(r.notes, filter.search));
  }
  sql::Select<ServiceRecordsTableData> select;
  if (where) select.where(*where);
  select.orderBy(recordOrder());
  return pageOfRows(c, select, where, page, pageSize);
}

std::optional<ServiceRecordsTableData> ServicesDao::getRecordById(sql::Connection& c, std::int64_t id) {
  return sql::Select<ServiceRecordsTableData>().where(sql::columnsOf<ServiceRecordsTable>().id.equals(id)).getSingleOrNull(c);
}

std::int64_t ServicesDao::deleteRecord(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, ServiceRecordsTable::info(), sql::columnsOf<ServiceRecordsTable>().id.equals(id));
}

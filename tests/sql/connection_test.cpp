/*
 * Exercises an sql::Connection against a real SQLite file in a temporary folder, through the same
 * calls a program makes: execute, select, prepare, nested transactions and scripts. The fixture
 * gives each test its own folder, file and notes table, so no test sees another's rows. Some tests
 * open a second connection to the same file, because changes made there reach the first connection
 * only through the file. The later tests cover SQL built from a table description and the write
 * mark, a value compared before and after a step to tell whether a table may have changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "database/temp_folder.hpp"
#include "sql/connection.hpp"
#include "sql/errors.hpp"
#include "sql/operations.hpp"
#include "sql/table.hpp"
#include "sql/written_rows.hpp"

namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() : connection(folder / "test.db") {
    connection.executeScript("CREATE TABLE notes (id INTEGER NOT NULL, body TEXT NOT NULL, PRIMARY KEY (id));");
  }
  // Reads through the fixture's own connection, so inside an open transaction it would count
  // uncommitted rows too.
  std::int64_t count() { return connection.select("SELECT COUNT(*) AS n FROM notes")[0]["n"].asInteger(); }

  // Declared before connection because members are built in this order and destroyed in reverse:
  // the constructor needs the folder to form the file's path, and the connection closes before the
  // folder goes.
  TempFolder folder;
  sql::Connection connection;
};

TEST_F(ConnectionTest, RawSelectGivesRowsByColumnName) {
  const sql::SqlValue args[] = {std::int64_t{1}, "first"};
  connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", args);
  const auto rows = connection.select("SELECT id, body, NULL AS empty FROM notes");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"].asInteger(), 1);
  EXPECT_EQ(rows[0]["body"].asText(), "first");
  EXPECT_TRUE(rows[0]["empty"].isNull());
  // Indexing by a name the result lacks gives null, the same as a stored NULL. find tells the two
  // apart, with a null pointer for the missing column.
  EXPECT_TRUE(rows[0]["missing"].isNull());
  EXPECT_EQ(rows[0].find("missing"), nullptr);
}

TEST_F(ConnectionTest, BoundTextIsStoredLiterallyNeverAsSql) {
  // Pasted between quotes in the statement, this text would close the string and the VALUES list,
  // and the DROP would run as a statement of its own. Bound to a placeholder, it comes back
  // character for character.
  const std::string hostile = "x'); DROP TABLE notes; --";
  const sql::SqlValue args[] = {std::int64_t{1}, hostile};
  connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", args);
  EXPECT_EQ(connection.select("SELECT body FROM notes")[0]["body"].asText(), hostile);
}

TEST_F(ConnectionTest, NestedFailureRollsBackItsSavepointAndPropagatesOutward) {
  const sql::SqlValue one[] = {std::int64_t{1}, "kept"};
  const sql::SqlValue two[] = {std::int64_t{2}, "undone"};
  // The inner failure is caught inside the outer transaction: only the inner level is undone.
  connection.transaction([&] {
    connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", one);
    // EXPECT_THROW catches the exception inside the outer body, which then returns normally, and
    // so the outer level commits row 1.
    EXPECT_THROW(connection.transaction([&] {
      connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", two);
      throw std::runtime_error("inner failure");
    }),
                 std::runtime_error);
    // The failed inner level has already been taken off the depth, while the outer one is still
    // open.
    EXPECT_EQ(connection.transactionDepth(), 1);
  });
  EXPECT_EQ(count(), 1);

  // Let through, the failure undoes every level: the outer delete comes back too.
  EXPECT_THROW(connection.transaction([&] {
    // One row is left from the first half. Undoing just the insert and keeping this delete would
    // leave 0 rows, so the count of 1 below needs the outer level undone as well.
    connection.execute("DELETE FROM notes");
    connection.transaction([&] {
      connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", two);
      throw std::runtime_error("inner failure");
    });
  }),
               std::runtime_error);
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(connection.inTransaction());
}

TEST_F(ConnectionTest, UpdateNoticesWaitForTheOutermostCommitAndDieWithARollback) {
  connection.transaction([&] {
    connection.notifyUpdate("notes", sql::UpdateKind::insert);
    connection.transaction([&] { connection.notifyUpdate("notes", sql::UpdateKind::update); });
    try {
      connection.transaction([&] {
        connection.notifyUpdate("other", sql::UpdateKind::remove);
        throw std::runtime_error("undo");
      });
    } catch (const std::runtime_error&) {
    }
    // Two inner levels have ended by now, one committed and one rolled back, but nothing counts as
    // committed while the outer level is open.
    EXPECT_TRUE(connection.takeCommittedUpdates().empty());
    connection.notifyUpdate("notes", sql::UpdateKind::insert);  // the same notice once
  });
  // Four notices were given and two remain: the one for "other" went with its rolled-back level,
  // and the second insert on notes merged with the first.
  const std::vector<sql::TableUpdate> expected{{"notes", sql::UpdateKind::insert}, {"notes", sql::UpdateKind::update}};
  EXPECT_EQ(connection.takeCommittedUpdates(), expected);
  // Taking the updates also clears them, so a second call without new commits gives nothing.
  EXPECT_TRUE(connection.takeCommittedUpdates().empty());
}

TEST_F(ConnectionTest, StatementsAreCachedAndAStatementInUseGivesAFreshOne) {
  auto first = connection.prepare("SELECT 1");
  auto second = connection.prepare("SELECT 1");  // the first is still leased
  EXPECT_NE(first->handle(), second->handle());
  // Kept as an address to compare with, since first is moved from on the next line and its lease
  // ends at that line's closing brace.
  const auto* cached = first->handle();
  { auto drop = std::move(first); }
  // second still holds its statement, so the cached one that comes back can only be the one just
  // released.
  EXPECT_EQ(connection.prepare("SELECT 1")->handle(), cached);
}

// A script run once per connection still runs again where the tables it made are gone: rolled back, or
// dropped by another connection to the file.
TEST_F(ConnectionTest, AScriptRunOnceRunsAgainWhenItsTablesAreGone) {
  const std::string script = "CREATE TABLE IF NOT EXISTS tags (id INTEGER PRIMARY KEY, label TEXT);";
  // Looks the table up in SQLite's schema table, which is read like any other and so also shows a
  // table created in a transaction still open.
  auto tags = [&] { return connection.select("SELECT count(*) AS n FROM sqlite_master WHERE name = 'tags'")[0]["n"].asInteger(); };

  connection.begin(false);
  connection.executeScriptOnce(script);
  EXPECT_EQ(tags(), 1);
  connection.rollback();
  EXPECT_EQ(tags(), 0);
  // CREATE TABLE is undone by a rollback in SQLite. Had the connection still counted the script as
  // run, this call would do nothing and tags() would stay 0.
  connection.executeScriptOnce(script);
  EXPECT_EQ(tags(), 1);

  sql::Connection other(folder / "test.db");
  // The drop runs on the other connection, so nothing executed on the first one tells it that its
  // table is gone.
  other.executeScript("DROP TABLE tags");
  connection.executeScriptOnce(script);
  EXPECT_EQ(tags(), 1);
}

TEST_F(ConnectionTest, AFullDiskFailsTheTransactionAndKeepsWhatWasCommitted) {
  const sql::SqlValue one[] = {std::int64_t{1}, "kept"};
  connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", one);
  const auto pages = connection.select("PRAGMA page_count")[0].values()[0].asInteger();
  // Leaves room for one more page. At SQLite's default page size of 4,096 bytes a row of 64 KiB
  // needs at least 16, so the first insert of the loop already fails.
  connection.executeScript("PRAGMA max_page_count = " + std::to_string(pages + 1));
  const std::string big(64 * 1024, 'x');
  try {
    connection.transaction([&] {
      for (std::int64_t id = 2; id < 50; ++id) {
        const sql::SqlValue row[] = {id, big};
        connection.execute("INSERT INTO notes (id, body) VALUES (?, ?)", row);
      }
    });
    FAIL() << "the insert should not fit";
  } catch (const sql::SqliteError& error) {
    EXPECT_EQ(error.primaryCode(), 13);  // SQLITE_FULL
    EXPECT_NE(std::string(error.what()).find("full"), std::string::npos) << error.what();
  }
  // On a full disk SQLite may roll the whole transaction back by itself, so the connection has to
  // end at depth zero whether or not there is still something to roll back.
  EXPECT_FALSE(connection.inTransaction());
  EXPECT_EQ(count(), 1);
}

// A key of two columns: the table keys rows by both, and an upsert replaces only the row of both values.
TEST_F(ConnectionTest, ATableKeyedByTwoColumnsIsMadeAndUpsertedByBoth) {
  static constexpr sql::ColumnInfo columns[] = {
      {"kind", "kind", sql::ColumnKind::text, false, "", true},
      {"id", "id", sql::ColumnKind::integer, false, "", true},
      {"title", "title", sql::ColumnKind::text, false, "''"},
  };
  // The mask has one bit per column, the lowest for the first: 0b011 makes kind and id the key, as
  // the PRIMARY KEY clause below shows.
  const sql::TableInfo records{"records", "RecordsData", "RecordsCompanion", columns, 1, 0b011};
  EXPECT_EQ(sql::createTableStatement(records),
            "CREATE TABLE IF NOT EXISTS \"records\" (\"kind\" TEXT NOT NULL, \"id\" INTEGER NOT NULL, \"title\" TEXT "
            "NOT NULL DEFAULT '', PRIMARY KEY (\"kind\", \"id\"));");
  connection.executeScript(sql::createTableStatement(records));
  // The same bit order, here choosing the columns to write: 0b111 takes kind, id and title, which
  // the rows below bind in that order.
  const std::string upsert = sql::detail::upsertText(records, 0b111);
  // All three rows have id 5. The second repeats the key (supplier, 5) and replaces the title,
  // while (order, 5) shares just the id and stays a row of its own, which makes two rows.
  for (const auto& [kind, title] : {std::pair{"supplier", "Acme"}, {"supplier", "Acme Ltd"}, {"order", "PO-5"}}) {
    const sql::SqlValue row[] = {std::string(kind), std::int64_t{5}, std::string(title)};
    connection.execute(upsert, row);
  }
  const auto rows = connection.select("SELECT kind, title FROM records ORDER BY kind");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["title"].asText(), "PO-5");
  EXPECT_EQ(rows[1]["title"].asText(), "Acme Ltd");
}

// The mark of a table moves with every way a row of it can change (a whole-table DELETE, a rolled-back
// write, a commit of another connection to the file) and stays for reads and for writes to other tables.
TEST_F(ConnectionTest, AWriteMarkMovesWithEveryWriteToItsTablesAndOnlyThen) {
  connection.executeScript("CREATE TABLE other (id INTEGER PRIMARY KEY); INSERT INTO notes VALUES (1, 'a'), (2, 'b');");
  auto mark = [&] { return sql::writeMark(connection, {"notes"}); };
  struct Case {
    const char* name;
    std::function<void()> step;
    bool moves;
  };
  // The cases run in order on one table, each from the state the last one left: the replacing
  // insert needs row 2, so it comes before the delete. Counting row changes by SQLite's update
  // hook alone could miss the replaced row, the whole-table delete and the other connection's
  // commit.
  const std::vector<Case> cases{
      {"a read", [&] { connection.select("SELECT * FROM notes"); }, false},
      {"a write to another table", [&] { connection.execute("INSERT INTO other VALUES (1)"); }, false},
      {"an update that matches nothing", [&] { connection.execute("UPDATE notes SET body = 'x' WHERE id = 99"); }, false},
      {"an update", [&] { connection.execute("UPDATE notes SET body = 'c' WHERE id = 1"); }, true},
      {"a rolled-back insert",
       [&] {
         // The row is gone again afterwards, yet the mark is expected to move: a changed mark
         // means the rows may differ, not that they do.
         EXPECT_THROW(connection.transaction([&] {
           connection.execute("INSERT INTO notes VALUES (3, 'c')");
           throw std::runtime_error("undo");
         }),
                      std::runtime_error);
       },
       true},
      {"a replacing insert", [&] { connection.execute("INSERT OR REPLACE INTO notes VALUES (2, 'd')"); }, true},
      {"a delete of the whole table", [&] { connection.execute("DELETE FROM notes"); }, true},
      {"a commit of another connection",
       [&] {
         sql::Connection another(folder / "test.db");
         another.execute("INSERT INTO notes VALUES (5, 'e')");
       },
       true},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, so a move caused by one step is not counted for the next.
    const sql::WriteMark before = mark();
    c.step();
    EXPECT_EQ(mark() != before, c.moves) << c.name;
  }
  // A connection opened anew is told from the one before it, whatever it counted.
  sql::Connection reopened(folder / "test.db");
  EXPECT_NE(sql::writeMark(reopened, {"notes"}).connection, mark().connection);
}

}  // namespace

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "async/manual_loop.hpp"
#include "database/temp_folder.hpp"
#include "async/task_context.hpp"
#include "sql/database.hpp"

namespace {

const sql::ColumnInfo kNoteColumns[] = {
    {"id", "id", sql::ColumnKind::integer},
    {"body", "body", sql::ColumnKind::text, false, "''"},
};
const sql::TableInfo kNotes{"notes", "NotesData", "NotesCompanion", kNoteColumns, 0};

// A database of one table at version 1, whose creation step can be made to fail.
class NotesDatabase : public sql::Database {
 public:
  NotesDatabase(std::filesystem::path file, std::string setup = "PRAGMA busy_timeout = 5000")
      : sql::Database(std::make_unique<sql::BackgroundConnection>(
            sql::ConnectionOptions{[file] { return file; }, std::move(setup), "test database"})) {}
  ~NotesDatabase() override { shutdown(); }

  int schemaVersion() const override { return 1; }
  sql::MigrationStrategy migration() const override {
    return {.onCreate = [this](sql::Migrator& m) {
      ++creations;
      m.createTable(kNotes);
      if (failCreation) throw std::runtime_error("creation failed");
    }};
  }

  bool failCreation = false;
  mutable std::atomic<int> creations = 0;
};

std::int64_t scalar(async::ManualLoop& loop, sql::Database& db, const std::string& query) {
  return loop.await(db.customSelect(query))[0].values()[0].asInteger();
}

class DatabaseTest : public ::testing::Test {
 protected:
  async::ManualLoop loop;
  TempFolder folder;
};

TEST_F(DatabaseTest, OpensLazilyRunsTheSetupStatementAndCreatesTheSchemaOnce) {
  const auto file = folder / "notes.db";
  {
    NotesDatabase db(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(scalar(loop, db, "PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(scalar(loop, db, "PRAGMA user_version"), 1);
    EXPECT_EQ(loop.await(db.customStatement("INSERT INTO notes (id) VALUES (?)", {std::int64_t{7}})), 1);
    EXPECT_EQ(db.creations, 1);
  }
  NotesDatabase again(file);
  EXPECT_EQ(scalar(loop, again, "SELECT COUNT(*) FROM notes"), 1);
  EXPECT_EQ(again.creations, 0);
}

TEST_F(DatabaseTest, AFailedOpeningIsKeptForEveryLaterStatement) {
  NotesDatabase db(folder / "missing" / "notes.db");
  auto first = db.customSelect("SELECT 1");
  EXPECT_THROW(loop.await(first), sql::SqliteError);
  std::filesystem::create_directories(folder / "missing");  // too late for this object
  auto second = db.customSelect("SELECT 1");
  EXPECT_THROW(loop.await(second), sql::SqliteError);
  EXPECT_EQ(first.error(), second.error());
  NotesDatabase fresh(folder / "missing" / "notes.db");  // a new object tries again
  EXPECT_EQ(scalar(loop, fresh, "SELECT 1"), 1);
}

TEST_F(DatabaseTest, AFailedCreationLeavesTheFileAsItWas) {
  const auto file = folder / "notes.db";
  {
    NotesDatabase db(file);
    db.failCreation = true;
    EXPECT_THROW(loop.await(db.customSelect("SELECT 1")), std::runtime_error);
  }
  NotesDatabase db(file);
  EXPECT_EQ(scalar(loop, db, "SELECT COUNT(*) FROM notes"), 0);  // created again, from version 0
  EXPECT_EQ(db.creations, 1);
}

TEST_F(DatabaseTest, AFileThatIsNotADatabaseFailsClearlyAndIsNotTouched) {
  const auto file = folder / "notes.db";
  const std::string garbage(4096, 'g');
  std::ofstream(file) << garbage;
  NotesDatabase db(file);
  try {
    loop.await(db.customSelect("SELECT 1"));
    FAIL();
  } catch (const sql::SqliteError& error) {
    EXPECT_EQ(error.primaryCode(), 26);  // SQLITE_NOTADB
  }
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(DatabaseTest, ALockedFileWaitsForTheBusyTimeoutThenFails) {
  const auto file = folder / "notes.db";
  NotesDatabase db(file, "PRAGMA busy_timeout = 200");
  loop.await(db.customSelect("SELECT 1"));
  sql::Connection other(file);
  other.executeScript("BEGIN EXCLUSIVE");
  const auto started = std::chrono::steady_clock::now();
  try {
    loop.await(db.customStatement("INSERT INTO notes (id) VALUES (1)"));
    FAIL();
  } catch (const sql::SqliteError& error) {
    EXPECT_EQ(error.primaryCode(), 5);  // SQLITE_BUSY
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  other.executeScript("ROLLBACK");
  EXPECT_EQ(loop.await(db.customStatement("INSERT INTO notes (id) VALUES (1)")), 1);
}

TEST_F(DatabaseTest, JobsRunInOrderOffTheLoopThreadAndResumeOnIt) {
  NotesDatabase db(folder / "notes.db");
  const auto loopThread = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<async::Task<void>> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(db.run([i, &order, loopThread](sql::Connection&) {
      EXPECT_NE(std::this_thread::get_id(), loopThread);
      order.push_back(i);
    }));
  }
  for (auto& task : tasks) loop.await(task);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(DatabaseTest, TheAsyncFacadeRefusesCallsFromItsOwnWorker) {
  NotesDatabase db(folder / "notes.db");
  auto task = db.run([&db](sql::Connection&) {
    auto inner = db.customSelect("SELECT 1");
    EXPECT_TRUE(inner.failed());
    EXPECT_THROW(inner.get(), std::logic_error);
  });
  loop.await(task);
}

TEST_F(DatabaseTest, CloseDrainsTheQueueThenRefusesStatements) {
  NotesDatabase db(folder / "notes.db");
  auto insert = db.customStatement("INSERT INTO notes (id) VALUES (1)");
  auto close = db.close();
  loop.await(close);
  EXPECT_EQ(loop.await(insert), 1);
  EXPECT_THROW(loop.await(db.customSelect("SELECT 1")), sql::DatabaseClosedError);
}

TEST_F(DatabaseTest, ChangeNoticesArriveOnTheLoopAfterTheCommit) {
  NotesDatabase db(folder / "notes.db");
  std::vector<sql::Database::Updates> seen;
  auto subscription = db.listenForUpdates([&](const sql::Database::Updates& updates) { seen.push_back(updates); });
  loop.await(db.transaction([](sql::Connection& c) {
    c.execute("INSERT INTO notes (id) VALUES (1)");
    c.notifyUpdate("notes", sql::UpdateKind::insert);
  }));
  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (sql::Database::Updates{{"notes", sql::UpdateKind::insert}}));

  // A transaction that fails announces nothing.
  auto failing = db.transaction([](sql::Connection& c) {
    c.notifyUpdate("notes", sql::UpdateKind::remove);
    throw std::runtime_error("no");
  });
  EXPECT_THROW(loop.await(failing), std::runtime_error);
  db.notifyUpdates({{"notes", sql::UpdateKind::update}});
  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1][0].kind, sql::UpdateKind::update);
}

// The rows of notes in the database file alone, its write-ahead log left aside (a copy of the file without
// it); none while the copy cannot be read (the file was being written as it was copied).
std::int64_t notesInTheFileAlone(const std::filesystem::path& file) {
  const auto copy = file.parent_path() / "file-alone.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy.string() + suffix);
  std::filesystem::copy_file(file, copy);
  try {
    sql::Connection connection(copy);
    return connection.select("SELECT COUNT(*) FROM notes")[0].values()[0].asInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

TEST_F(DatabaseTest, ALongWriteAheadLogIsCopiedBackBeforeACommitMustAndIsRemovedWhenTheFileCloses) {
  const auto file = folder / "notes.db";
  {
    NotesDatabase db(file, "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    const auto writeNotes = [&](int count) {
      for (int i = 0; i < count; ++i) loop.await(db.customStatement("INSERT INTO notes (body) VALUES (hex(zeroblob(1500)))"));
    };
    // 250 commits of a row of its own page each: a log of about 830 pages, short of the 1,000 at which
    // a commit copies it back. The pages of the first 200 are copied into the file all the same. The file
    // alone may not read as a database yet: a copy made while a commit is under way leaves out every page
    // whose last version that commit wrote (the first page among them) until the next copy; the file's
    // length shows the pages copied.
    writeNotes(250);
    EXPECT_TRUE(loop.runUntil([&] { return std::filesystem::file_size(file) >= 200 * 4096; }, std::chrono::seconds(10)));
    writeNotes(150);
    EXPECT_EQ(loop.await(db.customStatement("INSERT INTO notes (body) VALUES ('last')")), 1);
    loop.await(db.close());
    // Closed last, the writer's connection copied the rest and removed the log.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
  }
  EXPECT_EQ(notesInTheFileAlone(file), 401);
}

}  // namespace

namespace {

async::Task<void> insertNote(sql::Database& db, std::int64_t id) {
  std::vector<sql::SqlValue> values{id};
  co_await db.customStatement("INSERT INTO notes (id) VALUES (?)", std::move(values));
}

// Two statements through a nested task, as a service operation called inside a transaction issues them.
async::Task<std::int64_t> insertTwoAndCount(sql::Database& db, std::int64_t first) {
  co_await insertNote(db, first);
  co_await insertNote(db, first + 1);
  co_return (co_await db.customSelect("SELECT COUNT(*) FROM notes"))[0].values()[0].asInteger();
}

}  // namespace

TEST_F(DatabaseTest, AnAsyncTransactionTakesInTheStatementsOfTheTasksItAwaits) {
  NotesDatabase db(folder / "notes.db");
  auto committed = [&db]() -> async::Task<std::int64_t> { co_return co_await insertTwoAndCount(db, 1); };
  EXPECT_EQ(loop.await(db.transactionAsync(committed)), 2);

  // A failure after awaited writes undoes every one of them, and reaches the caller unchanged.
  auto failing = [&db]() -> async::Task<void> {
    co_await insertTwoAndCount(db, 10);
    throw std::invalid_argument("refused");
  };
  EXPECT_THROW(loop.await(db.transactionAsync(failing)), std::invalid_argument);
  EXPECT_EQ(scalar(loop, db, "SELECT COUNT(*) FROM notes"), 2);

  // Nested: a savepoint. Its failure, caught by the outer body, undoes only its own writes; a sync
  // transaction of a job inside it nests too.
  auto outer = [&db]() -> async::Task<void> {
    co_await insertNote(db, 20);
    auto inner = [&db]() -> async::Task<void> {
      auto write = [](sql::Connection& c) { c.execute("INSERT INTO notes (id) VALUES (21)"); };
      co_await db.transaction(write);
      throw std::runtime_error("inner");
    };
    EXPECT_THROW(co_await db.transactionAsync(inner), std::runtime_error);
    EXPECT_TRUE(db.inOpenTransaction());
    co_await insertNote(db, 22);
  };
  loop.await(db.transactionAsync(outer));
  const auto ids = loop.await(db.customSelect("SELECT group_concat(id) AS ids FROM (SELECT id FROM notes ORDER BY id)"));
  EXPECT_EQ(ids[0]["ids"].asText(), "1,2,20,22");
  EXPECT_FALSE(db.inOpenTransaction());
}

TEST_F(DatabaseTest, OtherTasksWaitForAnOpenAsyncTransactionAndNeverRollBackWithIt) {
  NotesDatabase db(folder / "notes.db");
  loop.await(db.customSelect("SELECT 1"));
  std::vector<std::string> order;
  auto body = [&db, &order]() -> async::Task<void> {
    co_await insertNote(db, 1);
    order.push_back("body wrote");
    // The other task's insert has been issued by now, but waits: it is not inside this transaction.
    const auto count = (co_await db.customSelect("SELECT COUNT(*) FROM notes"))[0].values()[0].asInteger();
    EXPECT_EQ(count, 1);
    co_await insertNote(db, 2);
    throw std::runtime_error("checkout refused");
  };
  auto checkout = db.transactionAsync(body);
  auto pull = [&db, &order]() -> async::Task<void> {
    co_await insertNote(db, 100);
    order.push_back("pull wrote");
  };
  auto other = pull();
  EXPECT_THROW(loop.await(checkout), std::runtime_error);
  loop.await(other);
  EXPECT_EQ(order, (std::vector<std::string>{"body wrote", "pull wrote"}));
  const auto ids = loop.await(db.customSelect("SELECT group_concat(id) AS ids FROM notes"));
  EXPECT_EQ(ids[0]["ids"].asText(), "100");
  EXPECT_FALSE(async::currentTaskContext());
}

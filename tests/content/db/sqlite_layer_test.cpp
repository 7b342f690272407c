// The SQLite layer: statement builder, mapping, tables, connections shared by threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "content/StorageFixture.h"
#include "content/db/ASQLiteTable.h"
#include "content/db/Query.h"
#include "content/db/SQLiteConnection.h"
#include "engine/core/Log.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using SqliteLayerTest = DatabaseFixture;
namespace fs = std::filesystem;

// A row of the kind the telemetry tables hold: an auto-incremented key and a text.
struct StoredEvent {
  // Empty until the row is inserted; InsertElement then fills in the key that the database chose.
  std::optional<std::int64_t> Id;
  std::optional<std::string> SerializedEvent;
  static const TableMapping<StoredEvent>& Mapping() {
    // AutoIncrement keeps the key out of the insert statement, which leaves its choice to SQLite.
    static const auto m = MakeTableMapping<StoredEvent>("TelemetryElement",
                                                        Column("Id", &StoredEvent::Id, PrimaryKey | AutoIncrement),
                                                        Column("SerializedEvent", &StoredEvent::SerializedEvent));
    return m;
  }
};

class StoredEventTable : public ASQLiteUniqueKeyTable<StoredEvent> {
 public:
  using ASQLiteUniqueKeyTable::ASQLiteUniqueKeyTable;
  std::string TableName() const override { return "TelemetryElement"; }
  std::string PrimaryKeyName() const override { return "Id"; }
};

// A metadata row whose key may be NULL, to make one insert of a batch fail.
struct LooseMetadata {
  // The real record holds a plain string here, which cannot express NULL. This one maps the same
  // table with an optional key, and the table's NOT NULL rule refuses the empty one.
  std::optional<std::string> ExperienceId;
  std::string Title;
  static const TableMapping<LooseMetadata>& Mapping() {
    static const auto m = MakeTableMapping<LooseMetadata>(
        "ExperienceMetadata", Column("ExperienceId", &LooseMetadata::ExperienceId, PrimaryKey),
        Column("Title", &LooseMetadata::Title));
    return m;
  }
};

// Derives from the base without a unique key, so it names no key column; the tests look rows up
// through the real metadata table instead.
class LooseMetadataTable : public ASQLiteTable<LooseMetadata> {
 public:
  using ASQLiteTable::ASQLiteTable;
  std::string TableName() const override { return "ExperienceMetadata"; }
};

// Values must never appear in the text: "o'k" becomes a question mark there and travels as a
// parameter. Numbers and flags become text parameters, 5 as "5" and true as "1".
TEST(QueryBuilderTest, StatementTextsHoldOnlyNamesAndPlaceholders) {
  struct Case {
    std::string text;
    std::vector<std::string> params;
    std::string expectedText;
    std::vector<std::string> expectedParams;
  };
  // Removing a value frees its column and its place. The second "a" goes to the end, so the text
  // sets b before a, and the parameters follow as 2, 3, then x for the condition.
  UpdateQuery reordered("T");
  reordered.AddValue("a", "1").AddValue("b", "2").RemoveValue("a").AddValue("a", "3").AddCondition("k", "x");
  // COUNT() is accepted as a column although the brackets make it no plain identifier.
  SelectQuery limited = SelectQuery("T").AddColumn("COUNT()");
  // A second IN condition on the same column replaces the first: {"1"} followed by {"3", "5", "8"}
  // leaves three placeholders. Text and parameters come from separately built queries, so both
  // chains have to describe the same conditions.
  const std::vector<Case> cases = {
      {SelectQuery("T").ToString(), {}, "SELECT * FROM T", {}},
      {limited.ToString(), {}, "SELECT COUNT() FROM T", {}},
      {SelectQuery("T").AddColumn("a").AddColumn("b").AddCondition("c", "o'k").AddCondition("d", 5).ToString(),
       SelectQuery("T").AddCondition("c", "o'k").AddCondition("d", 5).Parameters(),
       "SELECT a, b FROM T WHERE c = ? AND d = ?",
       {"o'k", "5"}},
      {SelectQuery("T").OrderBy(Query::Order::Desc, "d").Limit(10).ToString(), {}, "SELECT * FROM T ORDER BY d DESC LIMIT 10", {}},
      {SelectQuery("T").AddCondition("f", true).OrderBy(Query::Order::Cres, "d").ToString(),
       SelectQuery("T").AddCondition("f", true).Parameters(),
       "SELECT * FROM T WHERE f = ? ORDER BY d",
       {"1"}},
      {reordered.ToString(), reordered.Parameters(), "UPDATE T SET b = ?, a = ? WHERE k = ?", {"2", "3", "x"}},
      {DeleteQuery("T").AddCondition("k", "1").AddCondition("j", "2").ToString(),
       DeleteQuery("T").AddCondition("k", "1").AddCondition("j", "2").Parameters(),
       "DELETE FROM T WHERE k = ? AND j = ?",
       {"1", "2"}},
      {DeleteQuery("T").AddInCondition("Id", {"1"}).AddInCondition("Id", {"3", "5", "8"}).ToString(),
       DeleteQuery("T").AddInCondition("Id", {"3", "5", "8"}).Parameters(),
       "DELETE FROM T WHERE Id IN (?, ?, ?)",
       {"3", "5", "8"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, c.expectedText);
    EXPECT_EQ(c.params, c.expectedParams) << c.expectedText;
  }
}

// A bad name or a repeated column is refused by the call that brings it, with invalid_argument. A
// statement that is incomplete or mixes conditions is refused only when its text is asked for,
// with logic_error.
TEST(QueryBuilderTest, RefusesRepeatedColumnsAndNamesThatAreNotIdentifiers) {
  EXPECT_THROW(SelectQuery("T").AddCondition("a", "1").AddCondition("a", "2"), std::invalid_argument);
  EXPECT_THROW(UpdateQuery("T").AddValue("a", "1").AddValue("a", "2"), std::invalid_argument);
  EXPECT_THROW(SelectQuery("T; DROP TABLE T"), std::invalid_argument);
  EXPECT_THROW(SelectQuery("T").AddCondition("a = 1 OR 1", "x"), std::invalid_argument);
  EXPECT_THROW(SelectQuery("T").OrderBy(Query::Order::Desc, "a; --"), std::invalid_argument);
  // An UPDATE without a value would have an empty SET list.
  EXPECT_THROW(UpdateQuery("T").ToString(), std::logic_error);
  // An equality condition and an IN condition cannot be used together in one DELETE.
  EXPECT_THROW(DeleteQuery("T").AddCondition("a", "1").AddInCondition("b", {"2"}).ToString(), std::logic_error);
}

TEST(TableMappingTest, InsertOrReplaceStatementNamesTheInsertableColumnsInOrder) {
  // Only the text column is named, because the key is auto-incremented.
  EXPECT_EQ(InsertOrReplaceSql(StoredEvent::Mapping()), "INSERT OR REPLACE INTO \"TelemetryElement\"(\"SerializedEvent\") VALUES (?)");
  // The order of the names is the order of the placeholders, so values must be bound in mapping
  // order or they land in the wrong columns.
  EXPECT_EQ(InsertOrReplaceSql(ExperienceLanguage::Mapping()),
            "INSERT OR REPLACE INTO \"ExperienceLanguage\"(\"ExperienceId\",\"Lang\",\"IsDefault\",\"IsLastLaunched\","
            "\"IsLocal\",\"LocalSize\") VALUES (?,?,?,?,?,?)");
}

// Each value serves as title, group and part of the id, so it passes through inserts, a lookup by
// group, a lookup by key and a delete. The length 8 for the last one is needed because a plain
// literal would end at its NUL after three characters.
TEST_F(SqliteLayerTest, ValuesWithQuotesAndSqlTextAreStoredAndMatchedVerbatim) {
  const std::vector<std::string> hostile = {
      "it's", "\"quoted\"", "x'); DROP TABLE ExperienceMetadata; --", "' OR '1'='1", "%_", "line\nbreak", std::string("nul\0byte", 8)};
  auto& table = db->ExperienceMetadataTable();
  for (size_t i = 0; i < hostile.size(); ++i) {
    ExperienceMetadata m;
    m.ExperienceId = "id" + hostile[i];
    m.Title = hostile[i];
    m.GroupName = hostile[i];
    ASSERT_TRUE(table.InsertOrReplaceSafe(m));
  }
  for (const auto& v : hostile) {
    // Exactly one row must match. Used as a pattern "%_" would find every row, and the OR text
    // would do so if it were pasted into the statement.
    auto rows = table.GetMetadataByWorkspaceId(v);
    ASSERT_EQ(rows.size(), 1u) << v;
    EXPECT_EQ(rows[0].Title, v);
    auto byKey = table.GetElement("id" + v);
    ASSERT_TRUE(byKey.has_value()) << v;
    EXPECT_EQ(byKey->GroupName, v);
  }
  EXPECT_EQ(table.GetElementsCount(), static_cast<std::int64_t>(hostile.size()));
  // This is the id of one stored row. Pasted into the SQL it would hold for each row and empty the
  // table; as a parameter it takes the count from 7 to 6.
  table.DeleteElement("id' OR '1'='1");
  EXPECT_EQ(table.GetElementsCount(), static_cast<std::int64_t>(hostile.size()) - 1);
}

TEST_F(SqliteLayerTest, KeyedReadsAndDeletesFollowTheKeyOrder) {
  StoredEventTable events(*db->telemetry1);
  for (int i = 0; i < 25; ++i) {
    StoredEvent e;
    e.SerializedEvent = "event " + std::to_string(i);
    events.InsertElement(e);
    // Keys start at 1 and the texts at 0, so "event 3" has key 4. The insert writes the key back
    // into the element passed to it.
    ASSERT_EQ(e.Id, i + 1);
  }
  // No order is asked for, yet the ten lowest keys must come, in ascending order.
  auto first = events.GetElements(10);
  ASSERT_EQ(first.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(first[static_cast<size_t>(i)].Id, i + 1);

  events.DeleteElements({"3", "5", "8"});
  EXPECT_EQ(events.GetElementsCount(), 22);
  for (const char* gone : {"3", "5", "8"}) EXPECT_FALSE(events.GetElement(gone).has_value());
  // Deleting 3 and 5 must not renumber or remove the key between them.
  EXPECT_EQ(events.GetElement("4")->SerializedEvent, "event 3");

  // The other telemetry connections see the same file.
  StoredEventTable viaSecond(*db->telemetry2);
  EXPECT_EQ(viaSecond.GetElementsCount(), 22);
}

// A batch stops at the first failing row and keeps what came before: e0 and e1 are stored, e2
// fails, e3 and e4 are not tried. Callers therefore learn from false that the batch is incomplete,
// not that nothing was written.
TEST_F(SqliteLayerTest, BatchUpsertKeepsTheRowsBeforeAFailureAndReportsIt) {
  LooseMetadataTable table(*db->experience);
  std::vector<LooseMetadata> rows(5);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].ExperienceId = "e" + std::to_string(i);
    rows[i].Title = "t";
  }
  rows[2].ExperienceId.reset();  // NOT NULL key
  engine::Log::Capture log;
  EXPECT_FALSE(table.InsertOrReplaceSafe(rows));
  EXPECT_TRUE(log.Contains("Error inserting or replacing in batch in database table ExperienceMetadata"));
  EXPECT_EQ(table.GetElementsCount(), 2);
  EXPECT_TRUE(db->ExperienceMetadataTable().GetElement("e1").has_value());
  EXPECT_FALSE(db->ExperienceMetadataTable().GetElement("e3").has_value());
  // The failure must not leave the transaction open, or later writes on this connection would be
  // held in it.
  EXPECT_FALSE(db->experience->Connection()->IsInTransaction());

  // The overload for one row reports the same failure with its own message, without the words "in
  // batch".
  EXPECT_FALSE(table.InsertOrReplaceSafe(rows[2]));
  EXPECT_TRUE(log.Contains("Error inserting or replacing in database table ExperienceMetadata"));
}

// SQLite itself refuses a BEGIN inside a transaction, so the connection has to keep track of the
// levels. Here the inner level fails, and the outer one must still commit its row.
TEST_F(SqliteLayerTest, NestedTransactionRollsBackOnlyItsOwnWork) {
  auto conn = db->experience->Connection();
  conn->RunInTransaction([&] {
    conn->Execute("INSERT INTO ExperienceMetadata (ExperienceId) VALUES (?)", {std::string("outer")});
    // The exception is caught inside the outer work. If it went further, the outer transaction
    // would see a failure too and "outer" would be lost.
    EXPECT_THROW(conn->RunInTransaction([&] {
      conn->Execute("INSERT INTO ExperienceMetadata (ExperienceId) VALUES (?)", {std::string("inner")});
      throw std::runtime_error("inner step fails");
    }),
                 std::runtime_error);
  });
  EXPECT_TRUE(db->ExperienceMetadataTable().GetElement("outer").has_value());
  EXPECT_FALSE(db->ExperienceMetadataTable().GetElement("inner").has_value());
  EXPECT_FALSE(conn->IsInTransaction());
}

// Each thread has its own experience id, so what it reads back depends on its own writes alone,
// while all of them use one connection and one table object.
TEST_F(SqliteLayerTest, OneConnectionSharedByThreadsSerializesItsStatements) {
  auto& table = db->ExperienceLanguageTable();
  constexpr int kThreads = 6;
  constexpr int kRows = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // An exception that leaves a thread function ends the whole process, so it is counted as a
      // failure instead.
      try {
        for (int i = 0; i < kRows; ++i) {
          auto l = ExperienceLanguage::GetNewLanguage("exp" + std::to_string(t), "l" + std::to_string(i), i == 0);
          // The row number is stored as the size, which lets the read below tell whether its last
          // row is the one just written.
          l.LocalSize = i;
          if (!table.InsertOrReplaceSafe(l)) ++failures;
          auto mine = table.GetByExperienceId("exp" + std::to_string(t));
          // After row i the thread must find i + 1 rows with the newest at the end. A statement
          // mixed up with another thread's would break the count or the order.
          if (static_cast<int>(mine.size()) != i + 1 || mine.back().LocalSize != i) ++failures;
          // Moves the mark six times per thread, at rows 0, 25, 50, 75, 100 and 125, while other
          // threads are writing.
          if (i % 25 == 0) table.SetLastLanguage("exp" + std::to_string(t), "l" + std::to_string(i));
        }
      } catch (...) {
        ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // 6 threads with 150 rows each make 900.
  EXPECT_EQ(table.GetElementsCount(), kThreads * kRows);
  for (int t = 0; t < kThreads; ++t) {
    int last = 0;
    for (const auto& l : table.GetByExperienceId("exp" + std::to_string(t))) last += l.IsLastLaunched ? 1 : 0;
    // Setting a new last language has to clear the previous one; after six moves a single mark
    // remains.
    EXPECT_EQ(last, 1);
  }
}

TEST_F(SqliteLayerTest, AnotherConnectionWaitsForTheWriteLockInsteadOfFailing) {
  auto holder = db->telemetry1->Connection();
  holder->BeginTransaction();
  holder->Execute("INSERT INTO TelemetryElement (SerializedEvent) VALUES ('first')");
  // The insert below cannot go through while the write lock is held: when it returns, the
  // holder must have committed, however the threads were scheduled. (The pause only makes it
  // likely that the insert starts first, so that it really has to wait.)
  std::atomic<bool> committing{false};
  std::thread release([holder, &committing] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before the commit, because the waiting insert may return as soon as the commit is done.
    // Set afterwards, the flag could still be false at that moment although the insert had waited
    // properly.
    committing = true;
    holder->Commit();
  });
  StoredEventTable viaSecond(*db->telemetry2);
  StoredEvent e;
  e.SerializedEvent = "second";
  EXPECT_NO_THROW(viaSecond.InsertElement(e));
  EXPECT_TRUE(committing.load()) << "the insert went through while the other connection held the write lock";
  // The thread must be joined before its object is destroyed, or the process is terminated. The
  // checks before this line are EXPECTs, which do not leave the test early.
  release.join();
  EXPECT_EQ(viaSecond.GetElementsCount(), 2);
  // The holder's row was inserted first and so has the lower key.
  EXPECT_EQ(viaSecond.GetElements(2).front().SerializedEvent, "first");
  EXPECT_EQ(viaSecond.GetElements(2).back().SerializedEvent, "second");
}

// Connections of this process to one file take turns through a write gate: however a write
// ends, the gate is given back, so the next writer is not left waiting for the time-out.
TEST_F(SqliteLayerTest, EveryWayAWriteEndsGivesTheWriteGateBack) {
  const fs::path file = tmp / "gate.sqlite3";
  // Two connections to one file, as the gate is shared between connections rather than held per
  // object.
  SQLiteConnection a(file), b(file);
  a.ExecuteScript("CREATE TABLE t (k TEXT PRIMARY KEY)");
  const auto insert = [](SQLiteConnection& c, const char* k) { c.Execute("INSERT INTO t (k) VALUES (?)", {std::string(k)}); };
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // The cases run in this order on one table and build on each other: "one" is refused because the
  // first case stored it, and the throwing transaction fails on the "two" committed before.
  const std::vector<Case> cases = {
      {"a write", [&] { insert(a, "one"); }},
      {"a write refused by a constraint", [&] { EXPECT_THROW(insert(a, "one"), SQLiteException); }},
      {"a read", [&] { (void)a.ScalarInt("SELECT COUNT(*) FROM t"); }},
      {"a committed transaction",
       [&] {
         a.BeginTransaction();
         insert(a, "two");
         // Checked in mid-transaction, since the check after each case would also pass if the gate
         // were never taken.
         EXPECT_TRUE(a.HoldsWriteGate());
         a.Commit();
       }},
      {"a rolled-back transaction",
       [&] {
         a.BeginTransaction();
         insert(a, "three");
         a.Rollback();
       }},
      {"a nested transaction",
       [&] {
         a.BeginTransaction();
         // The second level must not ask for the gate anew, and its commit must not give it back:
         // the outer work is still unfinished.
         a.BeginTransaction();
         insert(a, "four");
         a.Commit();
         EXPECT_TRUE(a.HoldsWriteGate()) << "the outer transaction is still open";
         a.Commit();
       }},
      {"a transaction whose work throws",
       [&] { EXPECT_THROW(a.RunInTransaction([&] { insert(a, "two"); }), SQLiteException); }},
      {"a script that fails half-way", [&] { EXPECT_THROW(a.ExecuteScript("INSERT INTO t VALUES ('five'); NOT SQL"), SQLiteException); }},
  };
  for (const auto& c : cases) {
    c.run();
    EXPECT_FALSE(a.HoldsWriteGate()) << c.name;
    // The other connection gets the gate at once.
    b.BeginTransaction();
    // BeginTransaction alone takes the gate, before anything is written.
    EXPECT_TRUE(b.HoldsWriteGate()) << c.name;
    b.Rollback();
    EXPECT_FALSE(b.HoldsWriteGate()) << c.name;
  }
  // "three" was rolled back and the repeated "one" and "two" were refused. "five" stays because a
  // script is not one transaction: its first statement had taken effect before the second failed.
  EXPECT_EQ(b.ScalarInt("SELECT COUNT(*) FROM t"), 4);  // one, two, four and five
  {
    // A connection closed in the middle of a transaction gives the gate back too.
    SQLiteConnection c(file);
    // Left open on purpose: the destructor at the end of this block has to give the gate back.
    c.BeginTransaction();
    insert(c, "six");
  }
  b.BeginTransaction();
  EXPECT_TRUE(b.HoldsWriteGate());
  b.Rollback();
  // Still 4, as "six" was never committed and closing the connection discards it.
  EXPECT_EQ(b.ScalarInt("SELECT COUNT(*) FROM t"), 4);
}

// Checkpoints run after the gate is given back, instead of inside the commit: they must still
// run, or the log would grow with every write.
TEST_F(SqliteLayerTest, TheLogIsCheckpointedWhileConnectionsWrite) {
  const fs::path file = tmp / "log.sqlite3";
  SQLiteConnection a(file), b(file);
  a.ExecuteScript("CREATE TABLE t (v TEXT)");
  // A value of 3000 characters takes up most of a 4096-byte page, so two do not fit in one and the
  // log grows by at least a page with each insert.
  const std::string value(3000, 'x');
  // Odd rows go through a and even ones through b, 3000 each, so the writers change with every
  // insert.
  for (int i = 0; i < 6000; ++i) (i % 2 ? a : b).Execute("INSERT INTO t (v) VALUES (?)", {value});
  // Without checkpoints the log would hold a page per write, about 24 MB.
  EXPECT_LT(fs::file_size(fs::path(file.string() + "-wal")), 8u << 20);
  // Moving pages from the log into the database must not lose a row.
  EXPECT_EQ(a.ScalarInt("SELECT COUNT(*) FROM t"), 6000);
}

// The images are stored ready-made beside the SQL files that describe them. This test fails when
// one is changed without the other.
TEST_F(SqliteLayerTest, InitialImagesMatchTheirSchemaFiles) {
  for (const char* name : {"ExperienceDb", "TelemetryDb"}) {
    fs::path copy = tmp / (std::string(name) + "-image.sqlite3");
    // Works on a copy, so that opening it cannot change the image itself.
    fs::copy_file(content_test::ImagePath((std::string(name) + ".sqlite3").c_str()), copy);
    SQLiteConnection image(copy, {5000, false});
    SQLiteConnection fresh(tmp / (std::string(name) + "-fresh.sqlite3"), {5000, false});
    fresh.ExecuteScript(content_test::ReadFile(fs::path(MORVEL_SOURCE_DIR) / "resources" / "db" / (std::string(name) + ".sql")));
    // Joins the statements that created the tables and indexes, sorted by name, so the order of
    // creation does not matter. Entries without SQL, such as the indexes SQLite makes for keys,
    // are left out. It reads one row per query with a growing offset and stops at the first empty
    // answer.
    auto schema = [](SQLiteConnection& c) {
      std::string all;
      for (int i = 0;; ++i) {
        auto s = c.ScalarText("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name LIMIT 1 OFFSET ?",
                              {static_cast<std::int64_t>(i)});
        if (!s) break;
        all += *s + ";\n";
      }
      return all;
    };
    // Two empty schemas would compare as equal, so the image must have one at all.
    EXPECT_FALSE(schema(image).empty());
    EXPECT_EQ(schema(image), schema(fresh)) << name << ": run scripts/make-initial-dbs";
    // The image must not contain a DbInfo table: the count has to be 0, which reads as false here.
    EXPECT_FALSE(image.ScalarInt("SELECT COUNT() FROM sqlite_master WHERE name = 'DbInfo'").value_or(0));
  }
}

}  // namespace

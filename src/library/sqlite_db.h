// A thin owner of SQLite handles: one connection, statements prepared once and bound, never
// text pasted into SQL. Every call reports failure through its result; nothing throws.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace sorvel::library {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Valid() const { return stmt_ != nullptr; }
  // Parameters count from 1, as in SQLite.
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, std::string_view bytes);
  Statement& BindNull(int index);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Steps to the end; true when the statement ran without an error.
  bool Run();
  void Reset();

  int64_t Int(int column) const;
  std::string Text(int column) const;  // text or blob bytes
  bool IsNull(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when `create`) the database file; false with Error() set otherwise.
  bool Open(const std::filesystem::path& path, bool create);
  void Close();
  sqlite3* Handle() const { return db_; }

  // Runs one or more statements that take no parameters (schema, pragmas).
  bool Exec(std::string_view sql);
  Statement Prepare(std::string_view sql) const { return Statement(db_, sql); }

  // The last error's code and words.
  int ErrorCode() const;
  std::string Error() const;

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Began() const { return began_; }
  bool Commit();

 private:
  Database& db_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace sorvel::library

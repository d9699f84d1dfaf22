/*
 * Wraps a SQLite connection, its prepared statements and a scoped transaction so that each handle
 * is released by its owner's destructor. A statement is bound, stepped, read while it stands on a
 * row, then reset for reuse. A failed prepare surfaces later, as an error from Step and false from
 * Run.
 */
#include "sqlite_db.h"

namespace sorvel::library {

Statement::Statement(sqlite3* db, std::string_view sql) {
  if (db) sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not live until Step.
  sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob is still a blob, not NULL: give SQLite a valid pointer.
  sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

int Statement::Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

bool Statement::Run() {
  int rc;
  while ((rc = Step()) == SQLITE_ROW) {
  }
  // Bindings are cleared too, so parameters must be bound again before the next run.
  Reset();
  return rc == SQLITE_DONE;
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  // The pointer is fetched before the size, the order SQLite advises. A null pointer means NULL or
  // a zero-length blob; both become an empty string, and IsNull tells them apart.
  const void* bytes = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::~Database() { Close(); }

bool Database::Open(const std::filesystem::path& path, bool create) {
  Close();
  // NOMUTEX drops the connection's own locking, so two threads must not use it at once.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
  sqlite3_extended_result_codes(db_, 1);
  // Another connection (the window's scan, a scan from the command line) may hold the write
  // lock for one batch; wait for it rather than fail.
  sqlite3_busy_timeout(db_, 10000);
  return true;
}

void Database::Close() {
  // With close_v2, SQLite puts off the real close until outstanding statements are finalized, so a
  // Statement may outlive its Database.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Database::Exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a view does not promise.
  const std::string text(sql);
  return db_ && sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

int Database::ErrorCode() const { return db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN; }

std::string Database::Error() const { return db_ ? sqlite3_errmsg(db_) : "the database cannot be opened"; }

// IMMEDIATE takes the write lock here, so any wait for another writer comes before the batch's
// first statement.
Transaction::Transaction(Database& db) : db_(db) { began_ = db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (began_ && !done_) db_.Exec("ROLLBACK");
}

bool Transaction::Commit() {
  if (!began_ || done_) return false;
  // A failed COMMIT leaves done_ false, so the caller may try again, or the destructor rolls back.
  done_ = db_.Exec("COMMIT");
  return done_;
}

}  // namespace sorvel::library

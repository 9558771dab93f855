/*
 * Runs SQL for one SQLite connection: Database opens the file and hands out Query objects, which
 * are bound, then stepped row by row. Statements from query() stay with the Database for reuse,
 * while one from adhoc() lasts as long as its Query. Failures after opening go through
 * Database::fail, which throws DatabaseError with SQLite's own message.
 */
#include "database.h"

namespace samplemodule {

Query& Query::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        db_.fail("bind");
    return *this;
}

Query& Query::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

Query& Query::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

Query& Query::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.fail("bind");
    return *this;
}

bool Query::next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail("step");
}

Database::Database(const std::string& path, bool readOnly) {
    // NOMUTEX turns off SQLite's own locking, so two threads must not use this connection at once.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message of a failed open names no path.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // Even a failed open can leave a handle to close; the message is copied first because it
        // belongs to that handle.
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() {
    // sqlite3_close refuses while prepared statements remain, so they are finalized first.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Query Database::query(const char* sql) {
    // The key is the pointer, not the characters, so sql must stay valid and unchanged, as a
    // literal does. Two live Query objects on one literal would share, and disturb, a single
    // statement.
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        it = statements_.emplace(sql, stmt).first;
    }
    return Query(*this, it->second, false);
}

Query Database::adhoc(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        fail("prepare");
    return Query(*this, stmt, true);
}

void Database::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("exec");
}

// SQLite keeps only the latest error of a connection, so this must directly follow the failing
// call.
void Database::fail(const char*) const { throw DatabaseError(sqlite3_errmsg(db_)); }

}  // namespace samplemodule

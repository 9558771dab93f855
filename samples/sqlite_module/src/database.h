// A thin layer over one SQLite connection: prepared statements kept for reuse.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace samplemodule {

// A database failure; what() is UTF-8 text without any part of the login.
struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Database;

// One use of a prepared statement: bound, stepped, reset when it goes.
class Query {
public:
    Query(Database& db, sqlite3_stmt* stmt, bool owned) : db_(db), stmt_(stmt), owned_(owned) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }

    Query& bind(int index, std::string_view text);
    Query& bind(int index, int64_t value);
    Query& bind(int index, double value);
    Query& bindNull(int index);

    // Steps to the next row; false at the end. Throws DatabaseError on failure.
    bool next();
    // Runs a statement that returns no rows.
    void run() {
        while (next()) {}
    }

    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string_view text(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string_view(reinterpret_cast<const char*>(p),
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string_view();
    }
    int32_t int32(int column) const { return sqlite3_column_int(stmt_, column); }
    int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }

private:
    Database& db_;
    sqlite3_stmt* stmt_;
    bool owned_;
};

class Database {
public:
    // Opens an existing database file (never creates one).
    Database(const std::string& path, bool readOnly);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // A prepared statement for the literal `sql`, prepared once per connection.
    Query query(const char* sql);
    // A statement built at run time, prepared for this one use.
    Query adhoc(const std::string& sql);
    // Runs SQL text with no parameters (several statements allowed).
    void exec(const char* sql);

    int64_t changes() const { return sqlite3_changes(db_); }
    bool readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

    [[noreturn]] void fail(const char* during) const;

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace samplemodule

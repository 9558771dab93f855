// Builds a database from an SQL file: make_sample_db <file.sql> <database>.
// The database is written under a temporary name and renamed when complete.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample_db <file.sql> <database>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_sample_db: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream sql;
    sql << in.rdbuf();

    const std::string target = argv[2];
    const std::string partial = target + ".partial";
    // A run that was cut off may have left this file. SQLite would open it with its old tables, so
    // it goes first; a missing file is no error here.
    std::remove(partial.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "make_sample_db: cannot create %s: %s\n", partial.c_str(), sqlite3_errmsg(db));
        // SQLite usually gives a handle even when opening fails: it holds the message printed
        // above and must still be closed.
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "make_sample_db: %s: %s\n", argv[1], error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        sqlite3_close(db);
        std::remove(partial.c_str());
        return 1;
    }
    sqlite3_close(db);
    // The connection is closed by now, and the old target goes first because rename on Windows
    // neither replaces an existing file nor moves an open one.
    std::remove(target.c_str());
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "make_sample_db: cannot rename %s to %s\n", partial.c_str(), target.c_str());
        return 1;
    }
    return 0;
}

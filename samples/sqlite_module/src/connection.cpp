/*
 * Answers the library's numbered commands and its map query from a SQLite database, with one
 * connection object per login. openConnection builds a connection and files it under an id;
 * findConnection then hands it out as a shared pointer. command checks a record's size, takes the
 * connection's mutex and lets dispatch choose the handler, which reads rows and hands out arrays
 * as tagged blocks. Lists handed out are remembered, so that later fetches can read their objects
 * in windows and share a cache. Failures become a result code and a text kept per thread.
 */
#include "connection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cerrno>

#include "blocks.h"
#include "native_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace samplemodule {

// Runs vsnprintf twice: first without a buffer to learn the length, then into a string of that
// length. The first pass works on a copy because it uses up its argument list. An encoding error
// (negative length) gives an empty string.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

namespace {

// Objects read from the database at once while a list is streamed.
constexpr uint32_t kWindow = 64;
// Object images kept per connection; beyond this the cache stops growing.
constexpr std::size_t kCacheBudget = 64u << 20;

// Asks the system which loaded module holds this function's own address, which finds the module
// itself and not the program that loaded it. Gives "." when the path is unknown or has no slash.
std::string moduleDirectory() {
    std::string path;
#if defined(_WIN32)
    HMODULE self = nullptr;
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&moduleDirectory), &self)) {
        char buffer[MAX_PATH];
        const DWORD n = GetModuleFileNameA(self, buffer, MAX_PATH);
        path.assign(buffer, n);
    }
    const auto slash = path.find_last_of("\\/");
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) && info.dli_fname) path = info.dli_fname;
    const auto slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool isAbsolute(const std::string& path) {
#if defined(_WIN32)
    return path.size() > 1 && (path[0] == '\\' || path[0] == '/' || path[1] == ':');
#else
    return !path.empty() && path[0] == '/';
#endif
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// What a login text says. Either a database file name, or "key=value" items
// separated by ';' with the keys database, user, password and mode (ro, rw).
struct Login {
    std::string database;
    bool readOnly = false;
    bool hasUser = false;
    std::string user;
    std::string password;

    ~Login() { std::fill(password.begin(), password.end(), '\0'); }
};

// Text without any '=' is a file name as a whole, semicolons included; null or blank text leaves
// the database name empty, for which the constructor has a default. Otherwise "Mode=ro; db=a.db"
// sets readOnly and database. A key given twice keeps its last value.
void parseLogin(const char* text, Login& login) {
    const std::string_view all = trim(text ? std::string_view(text) : std::string_view());
    if (all.find('=') == std::string_view::npos) {
        login.database = all;
        return;
    }
    std::size_t start = 0;
    while (start <= all.size()) {
        // Without another ';' the item runs to the end and start moves one past it, which ends the
        // loop: in "db=a;mode=ro" (12 characters) end is 4, then 12, and start is 5, then 13.
        const std::size_t end = std::min(all.find(';', start), all.size());
        const std::string_view item = trim(all.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) throw LoginError("Tekst logowania ma element bez znaku '='.");
        std::string key(trim(item.substr(0, eq)));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string_view value = trim(item.substr(eq + 1));
        if (key == "database" || key == "db" || key == "file") {
            login.database = value;
        } else if (key == "user") {
            login.user = value;
            login.hasUser = true;
        } else if (key == "password") {
            login.password = value;
        } else if (key == "mode") {
            if (value == "ro")
                login.readOnly = true;
            else if (value == "rw")
                login.readOnly = false;
            else
                throw LoginError("Tryb w tekście logowania musi być ro albo rw.");
        } else {
            // The key itself is not repeated: it may be a mistyped secret.
            throw LoginError("Nieznany klucz w tekście logowania.");
        }
    }
}

std::string metaValue(Database& db, const char* key) {
    auto q = db.query("SELECT value FROM meta WHERE key = ?1");
    q.bind(1, std::string_view(key));
    return q.next() ? std::string(q.text(0)) : std::string();
}

template <class R>
const R& recordAt(const void* array, int32_t index) {
    return *reinterpret_cast<const R*>(static_cast<const unsigned char*>(array) +
                                       static_cast<std::size_t>(index) * sizeof(R));
}

// Copies a fixed-width field, ending it inside its width whatever it held.
template <std::size_t N>
void copyField(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N);
    to[N - 1] = '\0';
}

std::string nativeField(const char* field, std::size_t width) {
    // strnlen stops at the width when the field has no terminator. listObjects and fetchObject
    // both build their lookup text here, so the bytes compare equal without conversion.
    return std::string(field, strnlen(field, width));
}

// Hangs an array of records on a command record: one block of the command's
// kind, null for none.
template <class R>
void* handOutArray(const std::vector<R>& records, int32_t command, int32_t owner) {
    if (records.empty()) return nullptr;
    void* block = allocateBlock(records.size() * sizeof(R), commandBlock(command), owner);
    if (block) std::memcpy(block, records.data(), records.size() * sizeof(R));
    return block;
}

const char* const kOutOfMemory = "Brak pamięci.";
const char* const kReadOnly = "Baza danych jest otwarta tylko do odczytu.";

}  // namespace

// The answer to one command 10 request, kept for the next same request.
struct Connection::ListTemplate {
    std::vector<ObjectStatusRecord> entries;
    std::vector<int64_t> ids;
    std::unordered_map<std::string, uint32_t> positions;  // native identifier -> list position
};

// An object list handed out by command 10, and the objects of it read so far.
struct Connection::ObjectList {
    const void* payload = nullptr;
    std::shared_ptr<const ListTemplate> list;
    bool haveWindow = false;
    uint32_t lo = 0, hi = 0;
    std::vector<std::shared_ptr<const ObjectImage>> window;  // read last, when not cached
};

// Works through the login in order: parse, settle the path, probe the file, open it, check the
// schema, check the user. A failed step throws, so a connection exists only after all of them have
// passed.
Connection::Connection(int32_t id, const char* loginText) : id_(id) {
    Login login;
    parseLogin(loginText, login);
    const std::string directory = moduleDirectory();
    std::string path = login.database.empty() ? std::string("sample.db") : login.database;
    if (!isAbsolute(path)) path = directory + "/" + path;
    // Every failure says which file it concerns: by its path when the module
    // chose it, as "the one the login names" otherwise (the login is a secret).
    const std::string file =
        login.database.empty()
            ? "bazy danych " + path
            : std::string("bazy danych podany w loginie") +
                  (isAbsolute(login.database) ? "" : " (względem katalogu " + directory + ")");
    {
        // Opening the file once by plain means tells a missing file from a forbidden one. errno is
        // cleared before and copied straight after, since later calls may change it. Other causes
        // pass through and are left for the database to report.
        errno = 0;
        std::FILE* opened = std::fopen(path.c_str(), "rb");
        const int why = errno;
        if (opened) {
            std::fclose(opened);
        } else if (why == EACCES || why == EPERM) {
            throw LoginError(format("Brak prawa odczytu pliku %s.", file.c_str()));
        } else if (why == ENOENT || why == ENOTDIR) {
            throw LoginError(format("Plik %s nie istnieje.", file.c_str()));
        }
    }
    try {
        db_ = std::make_unique<Database>(path, login.readOnly);
    } catch (const DatabaseError& e) {
        throw LoginError(format("Nie można otworzyć pliku %s: %s.", file.c_str(), e.what()));
    }
    try {
        // SQLite may open a file without reading it, so one that is no database can first fail at
        // this query. A missing schema row gives an empty text and is refused like a wrong number.
        if (metaValue(*db_, "schema") != "1")
            throw LoginError(format("Plik %s ma schemat innej wersji niż 1.", file.c_str()));
    } catch (const DatabaseError&) {
        throw LoginError(format("Plik %s nie jest bazą danych modułu przykładowego.", file.c_str()));
    }
    // A named user is checked even when the database does not require a login. An unknown name and
    // a wrong password give the same text, so the answer does not tell which it was.
    if (login.hasUser) {
        auto q = db_->query("SELECT password FROM operator WHERE name = ?1");
        q.bind(1, login.user);
        if (!q.next() || q.text(0) != login.password) throw LoginError("Nieprawidłowy użytkownik lub hasło.");
    } else if (metaValue(*db_, "require_login") == "1") {
        throw LoginError("Baza danych wymaga podania użytkownika i hasła.");
    }
    // A TEMP table lives in SQLite's separate temporary database, private to this connection, so
    // it can be created although the main file is read-only.
    db_->exec("CREATE TEMP TABLE IF NOT EXISTS selection (pos INTEGER PRIMARY KEY, id INTEGER NOT NULL)");
}

// Frees only the cross-check answer, which the connection itself owns. Lists handed out belong to
// the library until it releases them, so their blocks are left alone here.
Connection::~Connection() { releaseCrossCheck(); }

// Hands the result back so that callers can return it in one statement. It has a mutex of its own
// because it is called both with and without mutex_ held. Past 64 entries the map is emptied,
// which keeps it from growing with threads that have ended; those still running then get
// latestError_.
int32_t Connection::fail(int32_t result, const std::string& utf8) {
    std::string native = toNative(utf8);
    std::lock_guard lock(errorMutex_);
    if (errors_.size() > 64) errors_.clear();
    errors_[std::this_thread::get_id()] = native;
    latestError_ = std::move(native);
    return result;
}

// A thread without an entry gets the latest error of any thread. Success does not clear an entry,
// so the text means something only right after a failed call.
std::string Connection::lastError() {
    std::lock_guard lock(errorMutex_);
    const auto it = errors_.find(std::this_thread::get_id());
    return it != errors_.end() ? it->second : latestError_;
}

// Reads the record's first four bytes as its size. Only when that equals the size expected for the
// command does dispatch cast the record to its type, so a handler does not read past a shorter
// record.
int32_t Connection::command(int32_t command, void* record) {
    if (!record) return fail(1, format("Brak rekordu polecenia %d.", command));
    const int32_t expected = vorn_request_size(command);
    if (expected == 0) return fail(1, format("Nieobsługiwane polecenie %d.", command));
    int32_t size;
    std::memcpy(&size, record, sizeof size);
    if (size != expected)
        return fail(1, format("Rekord polecenia %d ma rozmiar %d, oczekiwano %d.", command, size, expected));
    // From here one call at a time works on the connection's lists, caches and parameters. The
    // handlers rely on this lock and do not take it themselves.
    std::lock_guard lock(mutex_);
    try {
        return dispatch(command, record);
    } catch (const DatabaseError& e) {
        return fail(1, format("Błąd bazy danych: %s.", e.what()));
    } catch (const std::bad_alloc&) {
        return fail(1, kOutOfMemory);
    }
}

int32_t Connection::dispatch(int32_t command, void* record) {
    switch (command) {
        case VORN_CMD_CONFIGURATIONS:
            return configurations(*static_cast<ListRecord*>(record));
        case VORN_CMD_SET_PARAMS:
            return setParameters(*static_cast<ListRecord*>(record));
        case VORN_CMD_CODE_INFOS:
            return codeInfos(*static_cast<ListRecord*>(record));
        case VORN_CMD_CODE_DEFINITION:
            return codeDefinition(*static_cast<CodeDefinitionRecord*>(record));
        case VORN_CMD_FETCH_OBJECT:
            return fetchObject(*static_cast<KartexObjectRecord*>(record));
        case VORN_CMD_OBJECT_STATUS:
            return objectStatus(*static_cast<StatusQueryRecord*>(record));
        case VORN_CMD_CODE_INFOS_EXT:
            return codeInfosExt(*static_cast<ListRecord*>(record));
        case VORN_CMD_EXPORT_PARAMS:
            return exportParameters(*static_cast<ExportRecord*>(record));
        case VORN_CMD_LIST_OBJECTS:
            return listObjects(*static_cast<ObjectFilterRecord*>(record));
        case VORN_CMD_DELETIONS:
            return deletions(*static_cast<DeletionQueryRecord*>(record));
        case VORN_CMD_END_IMPORT:
            return endImport(*static_cast<ExportRecord*>(record));
        case VORN_CMD_DELETE_EXPORT:
            return deleteExport(*static_cast<ExportRecord*>(record));
        default:
            return fail(1, format("Nieobsługiwane polecenie %d.", command));
    }
}

int32_t Connection::configurations(ListRecord& r) {
    // The outputs are cleared first and the count is set last, so a failure or an empty table
    // leaves null and 0.
    r.items = nullptr;
    r.count = 0;
    std::vector<ConfigurationRecord> out;
    auto q = db_->query("SELECT text1, text2, number3 FROM configuration ORDER BY seq");
    while (q.next()) {
        auto c = blankRecord<ConfigurationRecord>();
        setField(c.text1, q.text(0));
        setField(c.text2, q.text(1));
        c.number3 = q.int32(2);
        out.push_back(c);
    }
    if (!out.empty() && !(r.items = handOutArray(out, VORN_CMD_CONFIGURATIONS, id_)))
        return fail(1, kOutOfMemory);
    r.count = static_cast<int32_t>(out.size());
    return 0;
}

int32_t Connection::codeInfos(ListRecord& r) {
    r.items = nullptr;
    r.count = 0;
    std::vector<CodeInfoRecord> out;
    auto q = db_->query("SELECT code, text3, text5, text6, number7 FROM code ORDER BY seq");
    while (q.next()) {
        auto c = blankRecord<CodeInfoRecord>();
        setField(c.text1, q.text(0));
        setField(c.text3, q.text(1));
        setField(c.text5, q.text(2));
        setField(c.text6, q.text(3));
        c.number7 = q.int32(4);
        out.push_back(c);
    }
    if (!out.empty() && !(r.items = handOutArray(out, VORN_CMD_CODE_INFOS, id_)))
        return fail(1, kOutOfMemory);
    r.count = static_cast<int32_t>(out.size());
    return 0;
}

// Reads the same rows in the same order as codeInfos with three more columns, so column numbers
// shift: text3 is column 2 here and 1 there. The block carries this command's own code and not
// that of codeInfos, so the two are not interchangeable on release.
int32_t Connection::codeInfosExt(ListRecord& r) {
    r.items = nullptr;
    r.count = 0;
    std::vector<CodeInfoExtRecord> out;
    auto q = db_->query(
        "SELECT code, number2, text3, number4, text5, text6, number7, number8 FROM code ORDER BY seq");
    while (q.next()) {
        auto c = blankRecord<CodeInfoExtRecord>();
        setField(c.text1, q.text(0));
        c.number2 = q.int32(1);
        setField(c.text3, q.text(2));
        c.number4 = q.int32(3);
        setField(c.text5, q.text(4));
        setField(c.text6, q.text(5));
        c.number7 = q.int32(6);
        c.number8 = q.int32(7);
        out.push_back(c);
    }
    if (!out.empty() && !(r.items = handOutArray(out, VORN_CMD_CODE_INFOS_EXT, id_)))
        return fail(1, kOutOfMemory);
    r.count = static_cast<int32_t>(out.size());
    return 0;
}

// Fills a new list and moves it in at the end, so a refused or failed call keeps the old
// parameters. A count of 0 clears them.
int32_t Connection::setParameters(ListRecord& r) {
    if (r.count < 0 || (r.count > 0 && !r.items)) return fail(1, "Nieprawidłowa lista parametrów.");
    std::vector<std::string> parameters;
    for (int32_t i = 0; i < r.count; ++i)
        parameters.push_back(readField(recordAt<ParameterRecord>(r.items, i).text));
    parameters_ = std::move(parameters);
    return 0;
}

bool Connection::knownCode(const std::string& code) {
    auto q = db_->query("SELECT 1 FROM code WHERE code = ?1");
    q.bind(1, code);
    return q.next();
}

int32_t Connection::codeDefinition(CodeDefinitionRecord& r) {
    r.attributes = nullptr;
    r.attributeCount = 0;
    r.relations = nullptr;
    r.relationCount = 0;
    r.configurations = nullptr;
    r.configurationCount = 0;
    const std::string code = readField(r.code);
    // An unknown code is an error, but a known one without any definitions succeeds with null
    // pointers and zero counts.
    if (!knownCode(code)) return fail(1, format("Nieznany kod obiektu %s.", code.c_str()));

    std::vector<AttributeDefinitionRecord> attributes;
    {
        auto q = db_->query(
            "SELECT text1, text2, number3, text4, number5, text6, flag7, number8 FROM attribute_definition "
            "WHERE code = ?1 ORDER BY seq");
        q.bind(1, code);
        while (q.next()) {
            auto a = blankRecord<AttributeDefinitionRecord>();
            setField(a.text1, q.text(0));
            setField(a.text2, q.text(1));
            a.number3 = q.int32(2);
            setField(a.text4, q.text(3));
            a.number5 = q.int32(4);
            setField(a.text6, q.text(5));
            a.flag7 = q.int32(6) != 0 ? 1 : 0;
            a.number8 = q.int32(7);
            attributes.push_back(a);
        }
    }
    std::vector<RelationDefinitionRecord> relations;
    {
        auto q = db_->query("SELECT text1, text2 FROM relation_definition WHERE code = ?1 ORDER BY seq");
        q.bind(1, code);
        while (q.next()) {
            auto d = blankRecord<RelationDefinitionRecord>();
            setField(d.text1, q.text(0));
            setField(d.text2, q.text(1));
            relations.push_back(d);
        }
    }
    std::vector<CodeConfigurationRecord> configurations;
    {
        auto q = db_->query(
            "SELECT text1, number2, number3, text4, value5, flag6 FROM code_configuration WHERE code = ?1 "
            "ORDER BY seq");
        q.bind(1, code);
        while (q.next()) {
            auto c = blankRecord<CodeConfigurationRecord>();
            setField(c.text1, q.text(0));
            c.number2 = q.int32(1);
            c.number3 = q.int32(2);
            setField(c.text4, q.text(3));
            c.value5 = q.real(4);
            c.flag6 = q.int32(5) != 0 ? 1 : 0;
            configurations.push_back(c);
        }
    }

    // One block; the first non-empty array starts it.
    const std::size_t a = attributes.size() * sizeof(AttributeDefinitionRecord);
    const std::size_t d = relations.size() * sizeof(RelationDefinitionRecord);
    const std::size_t c = configurations.size() * sizeof(CodeConfigurationRecord);
    if (a + d + c == 0) return 0;
    // The sizes also give the offsets: attributes at 0, relations at a, configurations at a + d.
    // With no attributes, two relations and one configuration, a is 0, so the relations start the
    // block and the configuration follows after two relation records. An empty array adds nothing
    // and keeps its null pointer.
    auto* block =
        static_cast<unsigned char*>(allocateBlock(a + d + c, commandBlock(VORN_CMD_CODE_DEFINITION), id_));
    if (!block) return fail(1, kOutOfMemory);
    if (a) std::memcpy(block, attributes.data(), a);
    if (d) std::memcpy(block + a, relations.data(), d);
    if (c) std::memcpy(block + a + d, configurations.data(), c);
    if (a) r.attributes = reinterpret_cast<AttributeDefinitionRecord*>(block);
    if (d) r.relations = reinterpret_cast<RelationDefinitionRecord*>(block + a);
    if (c) r.configurations = reinterpret_cast<CodeConfigurationRecord*>(block + a + d);
    r.attributeCount = static_cast<int32_t>(attributes.size());
    r.relationCount = static_cast<int32_t>(relations.size());
    r.configurationCount = static_cast<int32_t>(configurations.size());
    return 0;
}

// data_version changes when another connection has committed to the database, not for writes of
// this one. That is enough, as the commands here write only export_resource and import_end, and
// neither is cached. listObjects and getObjects call this before they use the caches; fetchObject
// does not, so fetches in between keep using images already read.
void Connection::checkCache() {
    auto q = db_->query("PRAGMA data_version");
    const int64_t version = q.next() ? q.int64(0) : -1;
    if (version != dataVersion_) {
        cache_.clear();
        listCache_.clear();
        cacheBytes_ = 0;
        dataVersion_ = version;
    }
}

// Answers in the order of ids and leaves out those the database no longer has, so the result can
// be shorter than the request and positions need not match.
std::vector<Connection::Image> Connection::images(const std::vector<int64_t>& ids) {
    std::vector<int64_t> missing;
    for (int64_t id : ids)
        if (!cache_.count(id)) missing.push_back(id);
    // Holds what was just read, as objects over the cache budget are not found in cache_
    // afterwards.
    std::unordered_map<int64_t, Image> read;
    if (!missing.empty()) {
        for (ObjectImage& image : loadObjects(*db_, missing)) {
            // An estimate of the memory the image takes, with 4 bytes for each relocation. The
            // budget is 64 << 20, or 67,108,864 bytes; an image that would pass it is answered but
            // not kept, while a smaller one may still fit.
            const std::size_t bytes = sizeof image + image.bytes.size() + image.relocations.size() * 4 +
                                      image.row.code.size() + image.row.identifier.size() +
                                      image.row.failText.size();
            const int64_t id = image.row.id;
            auto shared = std::make_shared<const ObjectImage>(std::move(image));
            if (cacheBytes_ + bytes <= kCacheBudget) {
                cache_.emplace(id, shared);
                cacheBytes_ += bytes;
            }
            read.emplace(id, std::move(shared));
        }
    }
    std::vector<Image> out;
    out.reserve(ids.size());
    for (int64_t id : ids) {
        auto it = cache_.find(id);
        if (it != cache_.end()) {
            out.push_back(it->second);
        } else if ((it = read.find(id)) != read.end()) {
            out.push_back(it->second);
        }
    }
    return out;
}

// Looks through the lists from newest to oldest, and the first one that names the identifier
// decides. Null means that no list has it or that it has gone from the database; fetchObject then
// asks the database by identifier.
Connection::Image Connection::listedObject(const std::string& nativeIdentifier) {
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it) {
        ObjectList& list = **it;
        const auto found = list.list->positions.find(nativeIdentifier);
        if (found == list.list->positions.end()) continue;
        const uint32_t i = found->second;
        const std::vector<int64_t>& ids = list.list->ids;
        const int64_t id = ids[i];
        if (const auto cached = cache_.find(id); cached != cache_.end()) return cached->second;
        for (const Image& image : list.window)
            if (image->row.id == id) return image;
        // The library fetches a list from its last entry to its first: read
        // the window that ends here, or the one that starts here after a
        // window below it.
        const bool downwards = !list.haveWindow || i < list.lo;
        // Both ends are included. In a list of 200 read from the end, position 199 loads 136 to
        // 199, 135 loads 72 to 135, 71 loads 8 to 71 and 7 loads 0 to 7. Read from the start,
        // position 0 loads only itself; position 1 is then not below lo and loads 1 to 64.
        const uint32_t from = downwards ? (i + 1 >= kWindow ? i + 1 - kWindow : 0) : i;
        const uint32_t to =
            downwards ? i : std::min<uint32_t>(static_cast<uint32_t>(ids.size()) - 1, i + kWindow - 1);
        list.window = images(std::vector<int64_t>(ids.begin() + from, ids.begin() + to + 1));
        list.lo = from;
        list.hi = to;
        list.haveWindow = true;
        // Searched by id, since images may have left out entries and i - lo could then point at
        // another object.
        for (const Image& image : list.window)
            if (image->row.id == id) return image;
        return nullptr;  // removed from the database since it was listed
    }
    return nullptr;
}

// Tries the lists handed out first, which lets objects be read by the window, and falls back to a
// query for an identifier that was not listed.
int32_t Connection::fetchObject(KartexObjectRecord& r) {
    clearParts(r);
    Image image = listedObject(nativeField(r.identifier, sizeof r.identifier));
    if (!image) {
        const std::string identifier = readField(r.identifier);
        // 0 stands for not found, so a real object must not have id 0.
        int64_t id = 0;
        {
            auto q = db_->query("SELECT id FROM object WHERE identifier = ?1");
            q.bind(1, identifier);
            if (q.next()) id = q.int64(0);
        }
        std::vector<Image> found;
        if (id) found = images({id});
        if (found.empty()) return fail(1, format("Brak obiektu o identyfikatorze %s.", identifier.c_str()));
        image = found.front();
    }
    // The object's row can demand a failure; its own text is reported, or a general one when that
    // is empty.
    if (image->row.fails)
        return fail(
            1, image->row.failText.empty() ? std::string("Obiektu nie można pobrać.") : image->row.failText);
    if (!handOutObject(*image, r, id_)) return fail(1, kOutOfMemory);
    return 0;
}

// Takes no lock: objectStatus already runs under mutex_. Clearing the pointer keeps the block from
// being released twice.
void Connection::releaseCrossCheck() {
    if (crossCheck_) releaseBlock(crossCheck_, commandBlock(VORN_CMD_OBJECT_STATUS));
    crossCheck_ = nullptr;
}

// Passes ownership on: after true the connection has forgotten the block and the caller must
// release it. Null is refused, as it would otherwise match a connection without an answer.
bool Connection::takeCrossCheck(const void* results) {
    std::lock_guard lock(mutex_);
    if (!results || crossCheck_ != results) return false;
    crossCheck_ = nullptr;
    return true;
}

// Answers entry by entry, so results[i] belongs to objects[i], and a pair of identifier and code
// that is not in the database gets status 0. The previous answer is released only after all
// questions are read, so a request may even point into it.
int32_t Connection::objectStatus(StatusQueryRecord& r) {
    r.results = nullptr;
    r.resultCount = 0;
    if (r.count < 0 || (r.count > 0 && !r.objects))
        return fail(1, "Nieprawidłowa lista obiektów do kontroli.");
    std::vector<ObjectStatusRecord> out;
    out.reserve(static_cast<std::size_t>(r.count));
    for (int32_t i = 0; i < r.count; ++i) {
        const auto& asked = recordAt<ObjectStatusRecord>(r.objects, i);
        auto answer = blankRecord<ObjectStatusRecord>();
        copyField(answer.code, asked.code);
        copyField(answer.identifier, asked.identifier);
        auto q = db_->query("SELECT status FROM object WHERE identifier = ?1 AND code = ?2");
        q.bind(1, readField(asked.identifier)).bind(2, readField(asked.code));
        answer.status = q.next() ? q.int32(0) : 0;
        out.push_back(answer);
    }
    // The library never hands this answer back: it stays ours until the next
    // cross-check or the end of the connection.
    releaseCrossCheck();
    if (out.empty()) return 0;
    if (!(crossCheck_ = handOutArray(out, VORN_CMD_OBJECT_STATUS, id_))) return fail(1, kOutOfMemory);
    r.results = static_cast<ObjectStatusRecord*>(crossCheck_);
    r.resultCount = static_cast<int32_t>(out.size());
    return 0;
}

// Where the table keeps resource unique, a repeated export replaces the earlier texts. The
// read-only check comes first to give a clear text instead of a database error.
int32_t Connection::exportParameters(ExportRecord& r) {
    if (db_->readOnly()) return fail(1, kReadOnly);
    db_->query("INSERT OR REPLACE INTO export_resource (resource, text2, text3) VALUES (?1, ?2, ?3)")
        .bind(1, readField(r.text1))
        .bind(2, readField(r.text2))
        .bind(3, readField(r.text3))
        .run();
    return 0;
}

// Adds a row with each call and, unlike exportParameters, does not replace an earlier one.
int32_t Connection::endImport(ExportRecord& r) {
    if (db_->readOnly()) return fail(1, kReadOnly);
    db_->query("INSERT INTO import_end (text1, text2, text3) VALUES (?1, ?2, ?3)")
        .bind(1, readField(r.text1))
        .bind(2, readField(r.text2))
        .bind(3, readField(r.text3))
        .run();
    return 0;
}

int32_t Connection::deleteExport(ExportRecord& r) {
    if (db_->readOnly()) return fail(1, kReadOnly);
    // Nothing may be written between this and changes(), which counts the rows of the latest
    // write.
    db_->query("DELETE FROM export_resource WHERE resource = ?1").bind(1, readField(r.text1)).run();
    // 3: there was nothing to remove, which the library takes as success.
    return db_->changes() == 0 ? 3 : 0;
}

// Checks the code and the territory, takes or builds the list for this filter, copies it into a
// new block and records the block in lists_. That record is what lets listedObject serve the
// fetches that follow.
int32_t Connection::listObjects(ObjectFilterRecord& r) {
    r.list = nullptr;
    r.count = 0;
    const std::string code = readField(r.code);
    const std::string territory = readField(r.territory);
    if (!code.empty() && !knownCode(code)) return fail(1, format("Nieznany kod obiektu %s.", code.c_str()));
    if (!territory.empty()) {
        auto q = db_->query("SELECT 1 FROM territory WHERE name = ?1");
        q.bind(1, territory);
        if (!q.next()) return fail(1, format("Nieznane terytorium %s.", territory.c_str()));
    }
    checkCache();
    // The zero characters keep neighbours apart, so that code AB with territory C does not share a
    // key with A and BC. The flag always takes one character, so the number after it needs no
    // separator.
    const std::string key =
        code + '\0' + territory + '\0' + (r.flag ? '1' : '0') + std::to_string(r.parameter);
    std::shared_ptr<const ListTemplate> list;
    if (const auto it = listCache_.find(key); it != listCache_.end()) {
        list = it->second;
    } else {
        std::string sql = "SELECT id, code, identifier, status FROM object WHERE 1 = 1";
        // The placeholders are numbered, so a condition that is left out does not shift the
        // others: the limit stays ?3.
        if (!code.empty()) sql += " AND code = ?1";
        if (!territory.empty()) sql += " AND territory = ?2";
        if (r.flag) sql += " AND status = 1";
        sql += " ORDER BY id LIMIT ?3";
        auto q = db_->adhoc(sql);
        if (!code.empty()) q.bind(1, code);
        if (!territory.empty()) q.bind(2, territory);
        // SQLite takes a negative limit as none, so a parameter of 0 lists everything and 50 stops
        // after 50 rows.
        q.bind(3, static_cast<int64_t>(r.parameter > 0 ? r.parameter : -1));
        auto made = std::make_shared<ListTemplate>();
        while (q.next()) {
            auto entry = blankRecord<ObjectStatusRecord>();
            setField(entry.code, q.text(1));
            setField(entry.identifier, q.text(2));
            entry.status = q.int32(3);
            // Must come before the push below, as the size of ids is still this entry's position.
            // emplace keeps the first position when an identifier repeats.
            made->positions.emplace(nativeField(entry.identifier, sizeof entry.identifier),
                                    static_cast<uint32_t>(made->ids.size()));
            made->ids.push_back(q.int64(0));
            made->entries.push_back(entry);
        }
        // The requests of a session repeat a few lists; past 32 start afresh.
        if (listCache_.size() >= 32) listCache_.clear();
        list = listCache_[key] = std::move(made);
    }
    if (list->entries.empty()) return 0;
    void* block = handOutArray(list->entries, VORN_CMD_LIST_OBJECTS, id_);
    if (!block) return fail(1, kOutOfMemory);
    auto handed = std::make_unique<ObjectList>();
    handed->payload = block;
    handed->list = list;
    lists_.push_back(std::move(handed));
    r.list = static_cast<ObjectStatusRecord*>(block);
    r.count = static_cast<int32_t>(list->entries.size());
    return 0;
}

// Compares the address only and does not read the block, so it works whether or not the block has
// been freed. Later fetches of these objects go by another list or by the query in fetchObject.
void Connection::listReleased(const void* payload) {
    std::lock_guard lock(mutex_);
    lists_.erase(
        std::remove_if(lists_.begin(), lists_.end(), [&](const auto& l) { return l->payload == payload; }),
        lists_.end());
}

int32_t Connection::deletions(DeletionQueryRecord& r) {
    r.results = nullptr;
    r.resultCount = 0;
    std::vector<ObjectStatusRecord> out;
    auto q = db_->query("SELECT code, identifier, status FROM deletion WHERE selector = ?1 ORDER BY seq");
    q.bind(1, readField(r.selector));
    while (q.next()) {
        auto entry = blankRecord<ObjectStatusRecord>();
        setField(entry.code, q.text(0));
        setField(entry.identifier, q.text(1));
        entry.status = q.int32(2);
        out.push_back(entry);
    }
    if (!out.empty() &&
        !(r.results = static_cast<ObjectStatusRecord*>(handOutArray(out, VORN_CMD_DELETIONS, id_))))
        return fail(1, kOutOfMemory);
    r.resultCount = static_cast<int32_t>(out.size());
    return 0;
}

// Builds one query from whichever filters are given, collects the ids, then loads the objects
// through images. The unnamed number is ignored. Filters of different kinds must all hold, while
// one match is enough among the codes and among the boundaries.
int32_t Connection::getObjects(const char* queryText, const CodeFilterRecord* codes, int32_t codeCount,
                               int32_t, const BoundaryRecord* boundaries, int32_t boundaryCount,
                               KartexObjectRecord** answer, int32_t* answerCount,
                               StatisticsRecord* statistics) {
    if (!answer || !answerCount) return fail(1, "Brak miejsca na odpowiedź zapytania o obiekty.");
    *answer = nullptr;
    *answerCount = 0;
    if (codeCount < 0 || (codeCount > 0 && !codes)) return fail(1, "Nieprawidłowa lista kodów.");
    if (boundaryCount < 0 || (boundaryCount > 0 && !boundaries))
        return fail(1, "Nieprawidłowa lista obszarów.");
    // Taken before the lock, so the time reported also includes waiting for other calls.
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    try {
        // The query text names a territory; empty means all of them.
        const std::string text = queryText ? fromField(queryText, std::strlen(queryText)) : std::string();
        const std::string territory(trim(text));
        std::string sql = "SELECT id FROM object WHERE 1 = 1";
        if (!territory.empty()) sql += " AND territory = ?";
        if (codeCount > 0) {
            sql += " AND code IN (?";
            for (int32_t i = 1; i < codeCount; ++i) sql += ", ?";
            sql += ")";
        }
        // An object lies in a boundary when its extent meets the boundary's.
        for (int32_t i = 0; i < boundaryCount; ++i) {
            sql += i == 0 ? " AND (" : " OR ";
            // Two ranges meet when each starts no later than the other ends: an extent of 10 to 20
            // meets a boundary of 15 to 30, as 20 >= 15 and 10 <= 30. Shared edges count.
            sql += "(x_max >= ? AND x_min <= ? AND y_max >= ? AND y_min <= ?)";
        }
        if (boundaryCount > 0) sql += ")";
        sql += " ORDER BY id";
        checkCache();
        std::vector<int64_t> ids;
        {
            auto q = db_->adhoc(sql);
            // These placeholders have no numbers, so values must be bound in the order the text
            // was built. With a territory, two codes and one boundary, the territory is 1, the
            // codes are 2 and 3, and the boundary is 4 to 7.
            int k = 1;
            if (!territory.empty()) q.bind(k++, territory);
            for (int32_t i = 0; i < codeCount; ++i)
                q.bind(k++, readField(recordAt<CodeFilterRecord>(codes, i).code));
            for (int32_t i = 0; i < boundaryCount; ++i) {
                const auto& b = recordAt<BoundaryRecord>(boundaries, i);
                q.bind(k, b.xMin).bind(k + 1, b.xMax).bind(k + 2, b.yMin).bind(k + 3, b.yMax);
                k += 4;
            }
            while (q.next()) ids.push_back(q.int64(0));
        }
        // May hold fewer objects than ids; the count and the statistics follow what was really
        // loaded.
        const std::vector<Image> found = images(ids);
        if (!found.empty() && !(*answer = handOutAnswer(found, id_))) return fail(1, kOutOfMemory);
        *answerCount = static_cast<int32_t>(found.size());
        if (statistics) {
            double values[8] = {static_cast<double>(found.size()), 0, 0, 0, 0, 0, 0, 0};
            for (const auto& image : found) {
                values[1] += static_cast<double>(image->attributeCount);
                values[2] += static_cast<double>(image->pointCount);
                values[3] += static_cast<double>(image->edgeCount);
                values[4] += static_cast<double>(image->hatchCount);
                values[5] += static_cast<double>(image->symbolCount);
                values[6] += static_cast<double>(image->textCount);
            }
            values[7] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::memcpy(statistics->values, values, sizeof values);
        }
        return 0;
    } catch (const DatabaseError& e) {
        return fail(1, format("Błąd bazy danych: %s.", e.what()));
    } catch (const std::bad_alloc&) {
        return fail(1, kOutOfMemory);
    }
}

// ---- The registry of connections --------------------------------------------

namespace {
std::mutex registryMutex;
// Connections still open when the module is unloaded are closed with it.
std::unordered_map<int32_t, std::shared_ptr<Connection>>& registry() {
    static std::unordered_map<int32_t, std::shared_ptr<Connection>> connections;
    return connections;
}
std::atomic<int32_t> nextId{1};
}  // namespace

// The caller gets a shared pointer of its own, so the connection outlives a closeConnection that
// happens during the call.
std::shared_ptr<Connection> findConnection(int32_t id) {
    std::lock_guard lock(registryMutex);
    const auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

// Builds the connection before taking the registry lock, so a slow open does not hold up other
// connections. Returns 0 with error set when that fails; 0 is never given as an id.
int32_t openConnection(const char* login, std::string& error) {
    int32_t id = nextId.fetch_add(1);
    // After 2147483647 the atomic counter wraps to a negative number, which leads here. This call
    // takes 1, so the next gets 2.
    if (id <= 0) {  // after two billion connections, start again at 1
        nextId = 2;
        id = 1;
    }
    try {
        auto connection = std::make_shared<Connection>(id, login);
        std::lock_guard lock(registryMutex);
        registry()[id] = std::move(connection);
        return id;
    } catch (const LoginError& e) {
        error = e.what();
    } catch (const DatabaseError& e) {
        error = format("Błąd bazy danych: %s.", e.what());
    } catch (const std::bad_alloc&) {
        error = kOutOfMemory;
    }
    return 0;
}

bool closeConnection(int32_t id) {
    // Declared outside the locked block, so that if this is the last pointer, the destructor runs
    // after the registry lock is released.
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(registryMutex);
        const auto it = registry().find(id);
        if (it == registry().end()) return false;
        connection = std::move(it->second);
        registry().erase(it);
    }
    return true;  // the connection closes when the last call using it returns
}

// Finds the owner by asking one connection after another. The block is taken out of its connection
// before it is released, so it is not released again there; an address that no connection holds is
// left alone.
void releaseCrossCheckAnswer(void* results) {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(registryMutex);
        // Copies the pointers so that the registry is not locked while takeCrossCheck waits for a
        // connection that may be busy with a long command.
        for (auto& [id, connection] : registry()) connections.push_back(connection);
    }
    for (auto& connection : connections)
        if (connection->takeCrossCheck(results)) {
            releaseBlock(results, commandBlock(VORN_CMD_OBJECT_STATUS));
            return;
        }
}

int32_t openConnections() {
    std::lock_guard lock(registryMutex);
    return static_cast<int32_t>(registry().size());
}

}  // namespace samplemodule

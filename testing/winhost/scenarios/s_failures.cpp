// Failures a server meets, each a NativeException whose five fields are
// compared as text: a module that is missing, one of the other pointer width,
// one without an entry point, a directory that is not there, a login the
// module refuses (with and without its reason).
#include "scenarios/host.h"

namespace winhost {
namespace {

constexpr const char* kPool = "vorn/server/kxgraphics/KXPool";
// Every report expected below names this same source, and those of failed loads also name the
// function in kLoad. The doubled backslash stands for one in the text.
const std::u16string kSource = u".\\ImportFramework";
const std::u16string kLoad = u"Java_vorn_server_kxgraphics_KXPool_loadModule";

// Both kinds of slash count as separators, and the last one is dropped. Without any separator
// find_last_of gives npos, and the whole path is returned.
std::u16string dirOf(const std::wstring& path) {
    const std::wstring dir = path.substr(0, path.find_last_of(L"\\/"));
    return std::u16string(dir.begin(), dir.end());
}

// Without a separator, npos + 1 wraps to 0, so the whole path is taken as the name.
std::u16string nameOf(const std::wstring& path) {
    const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    return std::u16string(name.begin(), name.end());
}

// The report is compared as text, so the line breaks, tabs and spelling here are part of what is
// expected and must match the library's message exactly.
std::u16string notLoaded(const std::u16string& dir, const std::u16string& file) {
    return u"W katalogu " + dir + u" nie znaleziono modułu o nazwie " + file +
           u". Możliwe przyczyny:\n\t\t* Brak pliku albo niepoprawna nazwa\n\t\t* Nie zainstalowano "
           u"'vcredist' i nie "
           u"mozna wczytać biblioteki";
}

// The system's own reason comes with the exception as a suppressed
// UnsatisfiedLinkError that names the system's error number.
void expectSystemReason(Host& host, Object* thrown, int error) {
    // The count is checked first, since the next line reads element 0.
    expect(thrown->suppressed.size() == 1,
           std::to_string(thrown->suppressed.size()) + " suppressed exceptions");
    Object* reason = thrown->suppressed[0];
    expect(reason->cls->name == "java/lang/UnsatisfiedLinkError",
           "the suppressed exception is " + host.vm.describe(reason));
    const Object* message = (*reason)["message"].l;
    // Only the end of the message is compared, because the wording before it is the system's and
    // can vary with its language. For error 126 the tail is " (error 126)".
    const std::u16string tail = utf16(" (error " + std::to_string(error) + ")");
    // The size test must come before the subtraction, which would wrap around for a message
    // shorter than the tail.
    expect(message && message->text.size() >= tail.size() &&
               message->text.compare(message->text.size() - tail.size(), tail.size(), tail) == 0,
           "the system's reason is " + quoted(message) + ", without error " + std::to_string(error));
}

// Runs one failing load and checks its result, its report and its system reason. A `systemError`
// of 0 means that no suppressed exception may be attached.
void loadFails(Host& host, const std::u16string& dir, const std::u16string& file, const Report& report,
               int systemError) {
    const NativeResult r = host.call(kPool, "loadModule", {host.str(dir), host.str(file)});
    expect(r.value.j == 0, "loadModule gave a handle");
    host.expectReport(r.thrown, report);
    if (systemError)
        expectSystemReason(host, r.thrown, systemError);
    else
        expect(r.thrown->suppressed.empty(), "a suppressed exception where the system had no reason");
}

Register missing(70, "failure: a module that is missing", [](Host& host) {
    const std::u16string file = u"brak_modułu.dll";
    // 126 is the Windows error for a module that cannot be found.
    loadFails(host, host.polishDirectory, file,
              {u"Nie można załadować modułu.", notLoaded(host.polishDirectory, file), kSource, kLoad, 135},
              126);
});

// The report has the same wording as for a missing file. Only the suppressed reason tells the two
// apart: 193 is the Windows error for a file that is not a valid image for this process.
Register otherWidth(71, "failure: a module of the other pointer width", [](Host& host) {
    const std::u16string dir = dirOf(host.paths.wrongWidth);
    const std::u16string file = nameOf(host.paths.wrongWidth);
    loadFails(host, dir, file, {u"Nie można załadować modułu.", notLoaded(dir, file), kSource, kLoad, 135},
              193);
});

Register noEntryPoint(72, "failure: a module without an entry point", [](Host& host) {
    const std::u16string dir(host.paths.modules.begin(), host.paths.modules.end());
    const std::wstring name = host.paths.moduleFile(L"testmodule_nofree");
    const std::u16string file(name.begin(), name.end());
    // The module itself loads and only the function lookup fails, so no system reason is expected.
    // The spaces around the function name belong to the compared text.
    loadFails(host, dir, file,
              {u"Nie można pobrać wskaźnika do funkcji.",
               u"Moduł " + file + u" nie eksportuje funkcji (  EDIFree      ).", kSource, kLoad, 135},
              0);
});

Register noDirectory(73, "failure: a module directory that is not there", [](Host& host) {
    const std::u16string dir = host.polishDirectory + u"\\nie ma takiego";
    // The expected report names the directory alone, so the file name passed here has no influence
    // on it.
    loadFails(host, dir, u"łącznik.dll",
              {u"Nie można zmienić katalogu roboczego.",
               u"Katalog " + dir + u" nie istnieje, lub jest niedostępny.", kSource, kLoad, 135},
              0);
});

Register refusedLogin(74, "failure: a login the module refuses, with and without its reason", [](Host& host) {
    const int64_t module =
        host.ok(kPool, "loadModule", {host.str(host.polishDirectory), host.str(host.relayName)}).j;
    // The handle is kept until the end of the scenario, where unloadModule needs it.
    expect(module != 0, "loadModule gave 0");
    const std::u16string function = u"Java_vorn_server_kxgraphics_KXConnection_connect";
    const tm_script refuse = host.once(TM_ON_CONNECT);
    // A result of 0 makes the module refuse the login, and connect must then return 0 as well.
    host.tm.tm_set_result(refuse, 0);
    // The reason is handed over in ANSI bytes and must come back decoded, in square brackets at
    // the end of the details.
    host.tm.tm_set_error_text(refuse, ansi(u"Użytkownik nieznany – sprawdź hasło").c_str());
    NativeResult r = host.call("vorn/server/kxgraphics/KXConnection", "connect", {host.str(u"zły-łogin")});
    expect(r.value.j == 0, "connect gave a handle");
    host.expectReport(
        r.thrown,
        {u"Nieprawidłowy login do bazy KX.",
         u"Sprawdź ustawienia aliasu ODBC. Czy serwer jest dostępny? Sprawdź nazwy i hasła użytkownika "
         u"bazy danych oraz operatora KX. [Użytkownik nieznany – sprawdź hasło]",
         kSource, function, 190});
    // The second refusal sets no error text. The details must then be absent altogether, not
    // present with empty brackets.
    host.tm.tm_set_result(host.once(TM_ON_CONNECT), 0);
    r = host.call("vorn/server/kxgraphics/KXConnection", "connect", {host.str(u"zły-łogin")});
    host.expectReport(r.thrown, {u"Nieprawidłowy login do bazy KX.", std::nullopt, kSource, function, 190});
    expect(host.ok(kPool, "unloadModule", {Value::i64(module)}).i == 1,
           "unloadModule did not release the module");
});

}  // namespace
}  // namespace winhost

#include "module/interface_state.h"

#include <string>

#include "bridge/native_exception.h"
#include "text/native_literal.h"
#include "bridge/text.h"
#include "platform/working_directory.h"
#include "store/stream_control.h"
#include "module/module_entry_points.h"

namespace vornimp {

std::atomic<platform::LibraryHandle> moduleHandle{nullptr};
std::atomic<int32_t> connectionHandle{0};
std::mutex interfaceMutex;

namespace {
constexpr const char* kLoadModule = "Java_vorn_server_kxgraphics_KXPool_loadModule";
constexpr const char* kUnloadModule = "Java_vorn_server_kxgraphics_KXPool_unloadModule";
constexpr const char* kConnect = "Java_vorn_server_kxgraphics_KXConnection_connect";
constexpr const char* kDisconnect = "Java_vorn_server_kxgraphics_KXConnection_disconnect";

const char* missingName(const void* slot, const char* name) { return slot ? "" : name; }

// Releases one mapping that loadModule made; false for any other handle or
// when the system refuses. The last mapping of a library takes its table
// away (after the calls in flight) and ends a stream that uses it first.
bool releaseMapping(platform::LibraryHandle library) {
    // Only handles that loadModule gave out are released: anything else would
    // hand the system a pointer it never made.
    if (!forgetMappedLibrary(library)) return false;
    if (!isMappedLibrary(library)) {
        clearEntryPointsOf(library);
        endStreamUsing(library);
    }
    return platform::closeLibrary(library);
}

// EDIDisconnect; the module's error text, if any, for the caller to hand back.
char* disconnectModule(const ModuleEntryPoints& module, int32_t connection) {
    char* error = nullptr;
    if (connection != 0 && module.EDIDisconnect) module.EDIDisconnect(connection, &error);
    return error;
}

}  // namespace

jint unloadModule(JNIEnv* env, jlong handle) {
    if (handle == 0) return 0;
    if (releaseMapping(handleFromJava(handle))) return 1;
    report(env, NATIVE("Zwolnienie modułu się nie powiodło."),
           formatMessage("%s", NATIVE("Wywołanie FreeLibrary zakończyło się niepowodzeniem.")),
           kSourceImportFramework, kUnloadModule, 158);
    return 0;
}

jlong loadModule(JNIEnv* env, jstring directory, jstring file) {
    NativeText dir(env, directory);
    if (!dir) return 0;  // out of memory: raised
    NativeText name;
    const char* shortMessage = nullptr;
    char* detail = nullptr;
    jlong result = 0;
    std::u16string systemReason;

    if (!platform::changeDirectory(dir.get())) {
        shortMessage = NATIVE("Nie można zmienić katalogu roboczego.");
        detail = formatMessage(NATIVE("Katalog %s nie istnieje, lub jest niedostępny."), dir.orEmpty());
    } else {
        name = NativeText(env, file);
        if (!name) return 0;
        platform::LibraryHandle library = platform::openLibrary(name.get(), &systemReason);
        if (!library) {
            shortMessage = NATIVE("Nie można załadować modułu.");
            detail = formatMessage(
                NATIVE("W katalogu %s nie znaleziono modułu o nazwie %s. Możliwe przyczyny:\n"
                       "\t\t* Brak pliku albo niepoprawna nazwa\n"
                       "\t\t* Nie zainstalowano 'vcredist' i nie mozna wczytać biblioteki"),
                dir.orEmpty(), name.orEmpty());
        } else {
            noteMappedLibrary(library);
            const ModuleEntryPoints t = lookUpEntryPoints(library);
            if (t.complete()) {
                publishEntryPoints(t);
                result = handleToJava(library);
            } else {
                detail = formatMessage(
                    NATIVE("Moduł %s nie eksportuje funkcji (%s %s %s %s %s %s %s %s %s)."),
                    name.orEmpty(), missingName(reinterpret_cast<const void*>(t.EDIConnect), "EDIConnect"),
                    missingName(reinterpret_cast<const void*>(t.EDIDisconnect), "EDIDisconnect"),
                    missingName(reinterpret_cast<const void*>(t.EDIFree), "EDIFree"),
                    missingName(reinterpret_cast<const void*>(t.EDIGetLastError), "EDIGetLastError"),
                    missingName(reinterpret_cast<const void*>(t.EDIVorn), "EDIVorn"),
                    missingName(reinterpret_cast<const void*>(t.EDIFreeVornCookie), "EDIFreeVornCookie"),
                    missingName(reinterpret_cast<const void*>(t.EDIVornGetObjects), "EDIVornGetObjects"),
                    missingName(reinterpret_cast<const void*>(t.EDIFreeVornGetObjects),
                                "EDIFreeVornGetObjects"),
                    missingName(reinterpret_cast<const void*>(t.EDIVornGetObjectsExt),
                                "EDIVornGetObjectsExt"));
                // A failed load leaves no module loaded.
                clearEntryPoints();
                unloadModule(env, handleToJava(library));
                shortMessage = NATIVE("Nie można pobrać wskaźnika do funkcji.");
            }
        }
    }
    if (shortMessage) report(env, shortMessage, detail, kSourceImportFramework, kLoadModule, 135);
    // The exception's texts are fixed; the system's own reason (a missing
    // dependency, a file of the other pointer width, not a library at all)
    // comes with it as a suppressed UnsatisfiedLinkError.
    if (!systemReason.empty()) {
        addSuppressedToPending(env, "java/lang/UnsatisfiedLinkError", systemReason.data(), systemReason.size());
    }
    return result;
}

jlong connect(JNIEnv* env, jstring login) {
    ModuleUse module;
    if (!module) return 0;
    NativeText text(env, login);
    // Never a login other than the caller's: out of memory is raised instead.
    if (!text) return 0;
    char* error = nullptr;
    const int32_t handle = module->EDIConnect(text.get(), &error);
    if (handle != 0) return static_cast<jlong>(handle);
    char* detail = nullptr;
    if (error) {
        detail = formatMessage(
            NATIVE("Sprawdź ustawienia aliasu ODBC. Czy serwer jest dostępny? Sprawdź nazwy i hasła "
                   "użytkownika bazy danych oraz operatora KX. [%s]"),
            error);
        module->freeText(error);
    }
    report(env, NATIVE("Nieprawidłowy login do bazy KX."), detail, kSourceImportFramework, kConnect, 190);
    return 0;
}

void disconnect(JNIEnv* env, jlong connection) {
    ModuleUse module;
    char* error = disconnectModule(*module, static_cast<int32_t>(connection));
    if (!error) return;
    report(env, NATIVE("Wywołanie EDIDisconnect zakończyło się błędem."),
           formatMessage(NATIVE("EDIDisconnect spowodował błąd %s."), error), kSourceImportFramework,
           kDisconnect, 216);
    module->freeText(error);
}

void shutDownInterface(int patienceMillis) {
    std::lock_guard<std::mutex> lock(interfaceMutex);
    if (!endActiveStreamWithin(patienceMillis)) {
        // A worker is still inside the module: the module, its connection and
        // this library's code must all stay where they are for it.
        static const char inThisLibrary = 0;
        platform::pinLibraryContaining(&inThisLibrary);
        return;
    }
    {
        ModuleUse module;
        module->freeText(disconnectModule(*module, connectionHandle.exchange(0)));
    }
    if (platform::LibraryHandle library = moduleHandle.exchange(nullptr)) releaseMapping(library);
}

}  // namespace vornimp

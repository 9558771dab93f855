// Every place where a failure reaches Java as a NativeException, with what the
// exception says: its short message, the format of its detail, the source
// unit, the function and the line it names. Callers match on these texts and
// numbers, so they are written here and nowhere else.
//
// A site whose function is null names the native method that reports it (see
// VORNIMP_NATIVE). Loading, unloading, connecting and disconnecting name the
// KXPool and KXConnection natives also when openInterface and closeInterface
// do the work. Detail
// formats take %s and %d (see formatMessage); "[%s]" at the end carries the
// module's own error text.
#pragma once
#include <cstdint>

#include "text/native_literal.h"

namespace vornimp {

struct ReportSite {
    const char* shortMessage;
    const char* detailFormat;  // null: the detail is given whole (a stream's failure text)
    const char* source;
    const char* function;  // null: the reporting native
    int32_t line;
};

inline constexpr const char* kSourceImportFramework = ".\\ImportFramework";
inline constexpr const char* kSourceCachedJavaClass = ".\\CachedJavaClass";
inline constexpr const char* kSourceWrappedJavaClass = ".\\WrappedJavaClass";

namespace sites {

// clang-format off

// Resolving a Java class the library builds (class name; signature, class name).
inline const ReportSite kClassMissing{NATIVE("Brak definicji klasy."),
    NATIVE("Nie znaleziono definicji klasy %s."),
    kSourceCachedJavaClass, "CachedJavaClass::getWeakGlobalClassRef", 14};
inline const ReportSite kClassOutOfMemory{NATIVE("Brak pamięci by załadować klasę."),
    NATIVE("Zbyt mało pamięci by załadować klasę %s."),
    kSourceCachedJavaClass, "CachedJavaClass::getWeakGlobalClassRef", 23};
inline const ReportSite kConstructorMissing{NATIVE("Zły deskryptor construktora dla klasy."),
    NATIVE("Nie znaleziono konstruktora o deskryptorze %s dla klasy %s."),
    kSourceCachedJavaClass, "CachedJavaClass::getWeakGlobalClassRef", 33};

// Reading Java boundary objects (class name; element index).
inline const ReportSite kReaderClassMissing{NATIVE("Brak definicji klasy."),
    NATIVE("Nie znaleziono definicji klasy %s."),
    kSourceWrappedJavaClass, "WrappedJavaClass::getWeakGlobalClassRef", 21};
inline const ReportSite kReaderClassOutOfMemory{NATIVE("Brak pamięci by załadować klasę."),
    NATIVE("Zbyt mało pamięci by załadować klasę %s."),
    kSourceWrappedJavaClass, "WrappedJavaClass::getWeakGlobalClassRef", 31};
inline const ReportSite kNullBoundary{NATIVE("Nieprawidłowa granica."),
    NATIVE("Element %d tablicy granic jest równy null."),
    kSourceWrappedJavaClass, "WrappedJavaClass::readBoundaries", 47};

inline constexpr const char* kLoadModule = "Java_vorn_server_kxgraphics_KXPool_loadModule";
inline constexpr const char* kUnloadModule = "Java_vorn_server_kxgraphics_KXPool_unloadModule";
inline constexpr const char* kConnect = "Java_vorn_server_kxgraphics_KXConnection_connect";
inline constexpr const char* kDisconnect = "Java_vorn_server_kxgraphics_KXConnection_disconnect";

// KXPool.loadModule (directory; directory, file name; file name and the
// names of the missing entry points, blank where present).
inline const ReportSite kWorkingDirectory{NATIVE("Nie można zmienić katalogu roboczego."),
    NATIVE("Katalog %s nie istnieje, lub jest niedostępny."),
    kSourceImportFramework, kLoadModule, 135};
inline const ReportSite kModuleNotLoaded{NATIVE("Nie można załadować modułu."),
    NATIVE("W katalogu %s nie znaleziono modułu o nazwie %s. Możliwe przyczyny:\n"
           "\t\t* Brak pliku albo niepoprawna nazwa\n"
           "\t\t* Nie zainstalowano 'vcredist' i nie mozna wczytać biblioteki"),
    kSourceImportFramework, kLoadModule, 135};
inline const ReportSite kEntryPointsMissing{NATIVE("Nie można pobrać wskaźnika do funkcji."),
    NATIVE("Moduł %s nie eksportuje funkcji (%s %s %s %s %s %s %s %s %s)."),
    kSourceImportFramework, kLoadModule, 135};
// KXPool.unloadModule (no arguments).
inline const ReportSite kModuleNotReleased{NATIVE("Zwolnienie modułu się nie powiodło."),
    NATIVE("Wywołanie FreeLibrary zakończyło się niepowodzeniem."),
    kSourceImportFramework, kUnloadModule, 158};
// A release or a close asked for by a thread that is itself inside a call
// into the module or inside the conversion of a stream's object (a server's
// constructor that calls back in): it would wait for itself, so it is refused
// and nothing is released (no arguments).
inline const ReportSite kReleaseFromInside{NATIVE("Nie można zwolnić modułu w trakcie jego użycia."),
    NATIVE("Moduł jest używany przez wywołanie biblioteki w tym samym wątku (konstruktor klasy "
           "serwera wywołał bibliotekę ponownie); moduł nie został zwolniony."),
    kSourceImportFramework, kUnloadModule, 161};
inline const ReportSite kCloseFromInside{NATIVE("Nie można zamknąć interfejsu w trakcie jego użycia."),
    NATIVE("Interfejs jest używany przez wywołanie biblioteki w tym samym wątku (konstruktor klasy "
           "serwera wywołał bibliotekę ponownie); interfejs pozostaje otwarty."),
    kSourceImportFramework, nullptr, 240};
// KXConnection.connect and disconnect (the module's text).
inline const ReportSite kLoginRefused{NATIVE("Nieprawidłowy login do bazy KX."),
    NATIVE("Sprawdź ustawienia aliasu ODBC. Czy serwer jest dostępny? Sprawdź nazwy i hasła "
           "użytkownika bazy danych oraz operatora KX. [%s]"),
    kSourceImportFramework, kConnect, 190};
inline const ReportSite kDisconnectFailed{NATIVE("Wywołanie EDIDisconnect zakończyło się błędem."),
    NATIVE("EDIDisconnect spowodował błąd %s."),
    kSourceImportFramework, kDisconnect, 216};

// ImportFramework: code definitions (code, module text), parameters (first
// parameter, module text), cross-check, deletions, export records (module text).
inline const ReportSite kCodeDefinitionFailed{NATIVE("Wywołanie EDIVorn GetCodes zakończyło się błędem."),
    NATIVE("Nie można pobrać danych dla kodu %s. [%s]"),
    kSourceImportFramework, nullptr, 548};
inline const ReportSite kCrossCheckFailed{NATIVE("Wywołanie EDIVorn GetObjectStatus zakończyło się błędem."),
    NATIVE("Kontrola krzyżowa pomiędzy obiektami Vorn oraz KXV Mapa zwraca błąd -> [%s]"),
    kSourceImportFramework, nullptr, 617};
inline const ReportSite kSetParamsFailed{NATIVE("Wywołanie EDIVorn SetParams zakończyło się błędem."),
    NATIVE("Ustawienie parametru %s nie powiodło się. [%s]"),
    kSourceImportFramework, nullptr, 660};
inline const ReportSite kExportParamFailed{NATIVE("Ustawienie parametrów exportu zakończyło się błędem"),
    NATIVE("Ustawienie parametrów exportu dla zwraca błąd -> [%s]"),
    kSourceImportFramework, nullptr, 688};
inline const ReportSite kDeletionsFailed{NATIVE("Pobranie obiektów do usunięcia zakończyło się błędem"),
    NATIVE("Błąd podczas pobierania obiektów do usuniecia -> [%s]"),
    kSourceImportFramework, nullptr, 720};
inline const ReportSite kEndImportFailed{NATIVE("Błąd kończenia importu"),
    NATIVE("Podczas kończenia importu w KARTEX Mapa wystapił błąd -> [%s]"),
    kSourceImportFramework, nullptr, 741};
inline const ReportSite kDeleteExportFailed{NATIVE("Bład podczas usuwania informacji o zasobie"),
    NATIVE("Podczas usuwania informacji o zasobie w systemie KARTEX Mapa wystąpił błąd -> [%s]"),
    kSourceImportFramework, nullptr, 768};

// The object stream: starting it (code, territory, result, module text), and
// an object whose fetch failed (the store's failure text, given whole), per
// store class.
inline const ReportSite kStreamNotStarted{NATIVE("Pobieranie obiektów zakończyło się błędem."),
    NATIVE("Pobieranie obiektów o kodzie %s dla terytu %s generuje błąd [%d]:\n%s"),
    kSourceImportFramework, nullptr, 844};
// The detail of an object whose fetch failed, made by the store's worker:
// the object's identifier and the module's error text, or its result number
// when the module gives no text.
inline const char* fetchFailedWithText() {
    return NATIVE("Pobieranie obiektu o identyfikatorze %s generuje błąd [%s].");
}
inline const char* fetchFailedWithResult() {
    return NATIVE("Pobieranie obiektu o identyfikatorze %s generuje błąd [%d].");
}
// getNextObject or filterKartexObjects asked for by the thread that converts
// an object of the stream (a server's constructor that calls back in): the
// object being converted must stay where it is, so the call is refused.
inline const ReportSite kStreamReentered{NATIVE("Strumień obiektów jest zajęty."),
    NATIVE("Konstruktor klasy serwera wywołał ponownie pobieranie obiektów w trakcie konwersji "
           "obiektu strumienia; wywołanie zostało odrzucone."),
    kSourceImportFramework, nullptr, 848};
// A call of the stream that found the stream held by another thread for the
// store's whole patience (its seconds): that thread is inside the module (a
// hand-back, a list request) or a server's constructor, and this call gives up
// rather than wait for it for ever.
inline const ReportSite kStreamBusy{NATIVE("Strumień obiektów jest zajęty."),
    NATIVE("Inny wątek korzysta ze strumienia obiektów od ponad %d s (czeka na moduł albo na "
           "konstruktor klasy serwera); wywołanie zostało przerwane."),
    kSourceImportFramework, nullptr, 850};
inline const ReportSite kObjectDataFailed{NATIVE("Próba importu obiektu zakończyła się błędem."),
    nullptr, kSourceImportFramework, nullptr, 866};
inline const ReportSite kZentoObjectFailed{NATIVE("Próba importu obiektu zakończyła się błędem."),
    nullptr, kSourceImportFramework, nullptr, 883};
inline const ReportSite kKartexObjectFailed{NATIVE("Próba importu obiektu zakończyła się błędem."),
    nullptr, kSourceImportFramework, nullptr, 901};

// KXFunctions map queries (module text; the statistics' own failures are whole).
inline const ReportSite kGetObjectsFailed{NATIVE("Wywołanie EDIVornGetObjects zakończyło się błędem."),
    NATIVE("Pobieranie obiektów zwraca błąd -> [%s]"),
    kSourceImportFramework, nullptr, 295};
inline const ReportSite kStatisticsQueryFailed{NATIVE("Wywołanie EDIVornGetObjects zakończyło się błędem."),
    NATIVE("Pobieranie obiektów zwraca błąd -> [%s]"),
    kSourceImportFramework, nullptr, 404};
inline const ReportSite kStatisticsNull{NATIVE("Wywołanie EDIVornGetObjectsWithStatistics zakończyło się błędem."),
    NATIVE("Pobieranie obiektów zwraca błąd -> [Statystyki muszą być różne od null, użyj: new EdiStatistics()]"),
    kSourceImportFramework, nullptr, 328};
inline const ReportSite kStatisticsClassMissing{NATIVE("Wywołanie EDIVornGetObjectsWithStatistics zakończyło się błędem."),
    NATIVE("Pobieranie obiektów zwraca błąd -> [Brak definicji klasy EdiStatistics]"),
    kSourceImportFramework, nullptr, 334};
inline const ReportSite kStatisticsFieldMissing{NATIVE("Wywołanie EDIVornGetObjectsWithStatistics zakończyło się błędem."),
    NATIVE("Pobieranie obiektów zwraca błąd -> [Brak definicji pola w klasie EdiStatistics]"),
    kSourceImportFramework, nullptr, 419};

// clang-format on

// The sites that carry a failure of the module itself (a result other than
// 0, a refused login, a fetch that failed): each raise of one counts as a
// failed module call (counters/counters.h).
inline const ReportSite* const kModuleFailures[] = {
    &kLoginRefused,       &kDisconnectFailed,  &kCodeDefinitionFailed, &kCrossCheckFailed,
    &kSetParamsFailed,    &kExportParamFailed, &kDeletionsFailed,      &kEndImportFailed,
    &kDeleteExportFailed, &kStreamNotStarted,  &kObjectDataFailed,     &kZentoObjectFailed,
    &kKartexObjectFailed, &kGetObjectsFailed,  &kStatisticsQueryFailed};

inline bool isModuleFailure(const ReportSite& site) {
    for (const ReportSite* failure : kModuleFailures)
        if (failure == &site) return true;
    return false;
}

}  // namespace sites
}  // namespace vornimp

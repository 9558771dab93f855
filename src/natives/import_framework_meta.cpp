// vorn.admin.extimp.ImportFramework: configurations, the code catalogue, code
// definitions, import and export parameters, cross-check, deletions and the
// end of an import. Every method works on the interface's own connection.
//
// Null Java strings, and null elements of Java arrays, are sent to the module
// as empty texts; a null element of the cross-check array becomes a record
// with an empty code and an empty identifier. Every text is cut to its field.
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "text/format.h"
#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "text/native_literal.h"
#include "bridge/text.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_entry_points.h"

using namespace vornimp;

namespace {

constexpr int32_t kCodeDefinitionLine = 548;
constexpr int32_t kCrossCheckLine = 617;
constexpr int32_t kSetParamsLine = 660;
constexpr int32_t kExportParamLine = 688;
constexpr int32_t kDeleteObjectsLine = 720;
constexpr int32_t kEndImportLine = 741;
constexpr int32_t kDeleteExportLine = 768;

// The longest parameter text a ParameterRecord carries.
constexpr size_t kParameterLimit = 32;

int32_t issue(const ModuleEntryPoints& module, int32_t command, void* record) {
    return module.EDIVorn(connectionHandle, 0, command, record);
}

void handBack(const ModuleEntryPoints& module, int32_t command, void* record) {
    if (module.EDIFreeVornCookie) module.EDIFreeVornCookie(command, record);
}

// The detail of a failed command: `format` filled with `value` (when given)
// and the module's last error text, which goes straight back to the module.
// Malloc'd; null when memory is exhausted.
char* moduleFailureDetail(const ModuleEntryPoints& module, const char* format,
                          const char* value = nullptr) {
    char* moduleText = module.lastError(connectionHandle);
    char* detail = value ? formatMessage(format, value, orEmpty(moduleText))
                         : formatMessage(format, orEmpty(moduleText));
    module.freeText(moduleText);
    return detail;
}

// Room for `count` records (count > 0), cleared, so no byte the library
// leaves unwritten carries stale memory to the module. Throws std::bad_alloc
// (an OutOfMemoryError for the caller) when there is no room, also when their
// size does not fit a signed 32-bit length.
template <typename Record>
std::vector<Record> allocateRecords(jsize count) {
    if (static_cast<uint64_t>(count) * sizeof(Record) > INT32_MAX) throw std::bad_alloc();
    return std::vector<Record>(static_cast<size_t>(count));
}

// A Java string converted and cut into `field` (at most `limit` bytes and a
// terminator). False when the conversion could not be made (an
// OutOfMemoryError, or the JVM's own error, is then pending).
bool copyText(JNIEnv* env, jstring string, char* field, size_t width, size_t limit) {
    NativeText text(env, string);
    if (!text || env->ExceptionCheck()) return false;
    setField(field, width, text.get(), limit);
    return true;
}

bool copyText(JNIEnv* env, jstring string, char* field, size_t width) {
    return copyText(env, string, field, width, width - 1);
}

// Element `index` of a String array into `field`; its local reference goes at once.
bool copyElement(JNIEnv* env, jobjectArray array, jsize index, char* field, size_t width,
                 size_t limit) {
    LocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(array, index)));
    if (env->ExceptionCheck()) return false;
    return copyText(env, element.get(), field, width, limit);
}

// The String field `id` of `object` (none for a null object) into `field`.
bool copyStringField(JNIEnv* env, jobject object, jfieldID id, char* field, size_t width) {
    LocalRef<jstring> value(env, object ? static_cast<jstring>(env->GetObjectField(object, id))
                                        : nullptr);
    return copyText(env, value.get(), field, width);
}

// The three texts of an ExportRecord, each cut to its field.
bool fillExportRecord(JNIEnv* env, ExportRecord& record, jstring first, jstring second,
                      jstring third) {
    record.size = static_cast<int32_t>(sizeof(ExportRecord));
    return copyText(env, first, record.text1, sizeof record.text1) &&
           copyText(env, second, record.text2, sizeof record.text2) &&
           copyText(env, third, record.text3, sizeof record.text3);
}

// The site a failed command is reported at.
struct FailureSite {
    const char* shortMessage;
    const char* detailFormat;  // filled with the module's error text
    const char* function;
    int32_t line;
};

// Commands 9, 12 and 13: three texts carried to the module in an
// ExportRecord; nothing comes back. A result that `accepted` refuses is
// reported at `site`.
template <typename Accepted>
void sendExportRecord(JNIEnv* env, int32_t command, jstring first, jstring second, jstring third,
                      Accepted accepted, const FailureSite& site) {
    ModuleUse module;
    if (!module) return;
    ExportRecord record{};
    if (!fillExportRecord(env, record, first, second, third)) return;
    if (!accepted(issue(*module, command, &record)))
        report(env, site.shortMessage, moduleFailureDetail(*module, site.detailFormat),
               kSourceImportFramework, site.function, site.line);
}

bool succeeded(int32_t result) { return result == 0; }

// One failed command 4, held until every code has been requested.
struct CodeFailure {
    bool failed;
    char* detail;
};

}  // namespace

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ImportFramework_getConfigs(JNIEnv* env,
                                                                                  jclass) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module) return nullptr;
        ListRecord list{};
        list.size = static_cast<int32_t>(sizeof(ListRecord));
        issue(*module, VORN_CMD_CONFIGURATIONS, &list);  // a failure leaves an empty answer
        jobjectArray result = configurationJClass.createObjectArray(env, list.items, list.count);
        handBack(*module, VORN_CMD_CONFIGURATIONS, &list);
        return result;
    });
}

// The extended layout when the module has it (command 8), the basic one
// (command 3, on the same record) otherwise.
JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ImportFramework_getCodeInfos(JNIEnv* env,
                                                                                    jclass) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module) return nullptr;
        ListRecord list{};
        list.size = static_cast<int32_t>(sizeof(ListRecord));
        if (issue(*module, VORN_CMD_CODE_INFOS_EXT, &list) == 0) {
            jobjectArray result = codeInfoExtJClass.createObjectArray(env, list.items, list.count);
            handBack(*module, VORN_CMD_CODE_INFOS_EXT, &list);
            return result;
        }
        issue(*module, VORN_CMD_CODE_INFOS, &list);
        jobjectArray result = codeInfoJClass.createObjectArray(env, list.items, list.count);
        handBack(*module, VORN_CMD_CODE_INFOS, &list);
        return result;
    });
}

// One command 4 per code. A code the module cannot describe does not end the
// call: every code is requested and every record handed back. The failures
// are raised after the last command, in code order, each newer one carrying
// the earlier ones as suppressed; the array is then not built, since the
// caller cannot receive it.
JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ImportFramework_getCodesDef(
    JNIEnv* env, jclass, jobjectArray codes) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module || !codes) return nullptr;
        const jsize n = env->GetArrayLength(codes);
        if (n <= 0) return nullptr;
        auto records = allocateRecords<CodeDefinitionRecord>(n);
        std::vector<CodeFailure> failures(static_cast<size_t>(n), CodeFailure{false, nullptr});
        for (jsize i = 0; i < n; ++i) {
            CodeDefinitionRecord& r = records[static_cast<size_t>(i)];
            r.size = static_cast<int32_t>(sizeof(CodeDefinitionRecord));
            if (!copyElement(env, codes, i, r.code, sizeof r.code, sizeof r.code - 1)) return nullptr;
        }

        bool anyFailed = false;
        for (jsize i = 0; i < n; ++i) {
            CodeDefinitionRecord& r = records[static_cast<size_t>(i)];
            if (issue(*module, VORN_CMD_CODE_DEFINITION, &r) == 0) continue;
            anyFailed = true;
            CodeFailure& failure = failures[static_cast<size_t>(i)];
            failure.failed = true;
            char code[sizeof r.code];  // the field as stored, read within its width
            setField(code, r.code);
            failure.detail =
                moduleFailureDetail(*module, NATIVE("Nie można pobrać danych dla kodu %s. [%s]"), code);
        }

        jobjectArray result =
            anyFailed ? nullptr : codeDefinitionJClass.createObjectArray(env, records.data(), n);
        for (CodeDefinitionRecord& r : records) handBack(*module, VORN_CMD_CODE_DEFINITION, &r);

        for (CodeFailure& failure : failures) {
            if (!failure.failed) continue;
            report(env, NATIVE("Wywołanie EDIVorn GetCodes zakończyło się błędem."), failure.detail,
                   kSourceImportFramework, "Java_vorn_admin_extimp_ImportFramework_getCodesDef",
                   kCodeDefinitionLine);
        }
        return result;
    });
}

// All texts in one command 2; each record carries at most 32 bytes of text.
JNIEXPORT void JNICALL Java_vorn_admin_extimp_ImportFramework_setParams(JNIEnv* env, jclass,
                                                                        jobjectArray texts) {
    guarded(env, [&] {
        ModuleUse module;
        if (!module || !texts) return;
        const jsize n = env->GetArrayLength(texts);
        if (n < 1) return;
        auto parameters = allocateRecords<ParameterRecord>(n);
        for (jsize i = 0; i < n; ++i) {
            ParameterRecord& p = parameters[static_cast<size_t>(i)];
            p.size = static_cast<int32_t>(sizeof(ParameterRecord));
            if (!copyElement(env, texts, i, p.text, sizeof p.text, kParameterLimit)) return;
        }
        ListRecord list{};
        list.size = static_cast<int32_t>(sizeof(ListRecord));
        list.items = parameters.data();
        list.count = n;
        if (issue(*module, VORN_CMD_SET_PARAMS, &list) != 0) {
            // The module does not say which parameter it rejected: the detail
            // names the first of the list.
            report(env, NATIVE("Wywołanie EDIVorn SetParams zakończyło się błędem."),
                   moduleFailureDetail(*module, NATIVE("Ustawienie parametru %s nie powiodło się. [%s]"),
                                       parameters[0].text),
                   kSourceImportFramework, "Java_vorn_admin_extimp_ImportFramework_setParams",
                   kSetParamsLine);
        }
    });
}

JNIEXPORT void JNICALL Java_vorn_admin_extimp_ImportFramework_setExportParam(JNIEnv* env, jclass,
                                                                             jstring first,
                                                                             jstring second,
                                                                             jstring third) {
    guarded(env, [&] {
        sendExportRecord(env, VORN_CMD_EXPORT_PARAMS, first, second, third, succeeded,
                         {NATIVE("Ustawienie parametrów exportu zakończyło się błędem"),
                          NATIVE("Ustawienie parametrów exportu dla zwraca błąd -> [%s]"),
                          "Java_vorn_admin_extimp_ImportFramework_setExportParam", kExportParamLine});
    });
}

// Command 7. The answer is converted in the module's order, whatever its
// relation to the request; the request records are the library's and are
// released once the answer has been converted. The answer is never handed
// back: the module keeps what it hangs on a status query.
JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ImportFramework_crossCheck(
    JNIEnv* env, jclass, jobjectArray objects) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module || !objects) return nullptr;
        const jsize n = env->GetArrayLength(objects);
        if (n < 1) return nullptr;
        auto records = allocateRecords<ObjectStatusRecord>(n);

        jclass cls = objectStatusInfoJClass.getWeakGlobalClassRef(env);
        if (!cls) return nullptr;
        // A missing field leaves the JVM's own error pending.
        jfieldID codeField = env->GetFieldID(cls, "code", "Ljava/lang/String;");
        if (!codeField) return nullptr;
        jfieldID identifierField = env->GetFieldID(cls, "identifier", "Ljava/lang/String;");
        if (!identifierField) return nullptr;

        for (jsize i = 0; i < n; ++i) {
            ObjectStatusRecord& r = records[static_cast<size_t>(i)];
            r.size = static_cast<int32_t>(sizeof(ObjectStatusRecord));
            LocalRef<jobject> element(env, env->GetObjectArrayElement(objects, i));
            if (env->ExceptionCheck() ||
                !copyStringField(env, element.get(), codeField, r.code, sizeof r.code) ||
                !copyStringField(env, element.get(), identifierField, r.identifier,
                                 sizeof r.identifier))
                return nullptr;
        }

        StatusQueryRecord query{};
        query.size = static_cast<int32_t>(sizeof(StatusQueryRecord));
        query.objects = records.data();
        query.count = n;
        if (issue(*module, VORN_CMD_OBJECT_STATUS, &query) != 0) {
            report(env, NATIVE("Wywołanie EDIVorn GetObjectStatus zakończyło się błędem."),
                   moduleFailureDetail(*module, NATIVE("Kontrola krzyżowa pomiędzy obiektami Vorn oraz KXV "
                                                       "Mapa zwraca błąd -> [%s]")),
                   kSourceImportFramework, "Java_vorn_admin_extimp_ImportFramework_crossCheck",
                   kCrossCheckLine);
            return nullptr;
        }
        // The request records outlive the conversion: the answer may point into them.
        return objectStatusInfoJClass.createObjectArray(env, query.results, query.resultCount);
    });
}

// Command 11. A failed query is reported (not taken for "nothing to
// delete"); the record is handed back either way.
JNIEXPORT jobjectArray JNICALL Java_vorn_admin_extimp_ImportFramework_getDeleteObjects(
    JNIEnv* env, jclass, jstring selector) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module) return nullptr;
        DeletionQueryRecord query{};
        query.size = static_cast<int32_t>(sizeof(DeletionQueryRecord));
        if (!copyText(env, selector, query.selector, sizeof query.selector)) return nullptr;
        jobjectArray result = nullptr;
        if (issue(*module, VORN_CMD_DELETIONS, &query) != 0)
            report(env, NATIVE("Pobranie obiektów do usunięcia zakończyło się błędem"),
                   moduleFailureDetail(*module,
                                       NATIVE("Błąd podczas pobierania obiektów do usuniecia -> [%s]")),
                   kSourceImportFramework, "Java_vorn_admin_extimp_ImportFramework_getDeleteObjects",
                   kDeleteObjectsLine);
        else
            result = objectStatusInfoJClass.createObjectArray(env, query.results, query.resultCount);
        handBack(*module, VORN_CMD_DELETIONS, &query);
        return result;
    });
}

JNIEXPORT void JNICALL Java_vorn_admin_extimp_ImportFramework_endImport(JNIEnv* env, jclass,
                                                                        jstring first,
                                                                        jstring second,
                                                                        jstring third) {
    guarded(env, [&] {
        sendExportRecord(env, VORN_CMD_END_IMPORT, first, second, third, succeeded,
                         {NATIVE("Błąd kończenia importu"),
                          NATIVE("Podczas kończenia importu w KARTEX Mapa wystapił błąd -> [%s]"),
                          "Java_vorn_admin_extimp_ImportFramework_endImport", kEndImportLine});
    });
}

// Results 0, 3 and -2 all mean the export's information is gone.
JNIEXPORT void JNICALL Java_vorn_admin_extimp_ImportFramework_deleteExport(JNIEnv* env, jclass,
                                                                           jstring first,
                                                                           jstring second,
                                                                           jstring third) {
    guarded(env, [&] {
        sendExportRecord(env, VORN_CMD_DELETE_EXPORT, first, second, third,
                         [](int32_t result) { return result == 0 || result == 3 || result == -2; },
                         {NATIVE("Bład podczas usuwania informacji o zasobie"),
                          NATIVE("Podczas usuwania informacji o zasobie w systemie KARTEX Mapa "
                                 "wystąpił błąd -> [%s]"),
                          "Java_vorn_admin_extimp_ImportFramework_deleteExport", kDeleteExportLine});
    });
}

}  // extern "C"

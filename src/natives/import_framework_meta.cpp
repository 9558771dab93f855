// vorn.admin.extimp.ImportFramework: configurations, the code catalogue, code
// definitions, import and export parameters, cross-check, deletions and the
// end of an import. Every method works on the interface's own connection, as
// it was when the method began: its commands and a failure's module text all
// go to that one, even when the interface is closed or opened meanwhile.
//
// Null Java strings, and null elements of Java arrays, are sent to the module
// as empty texts; a null element of the cross-check array becomes a record
// with an empty code and an empty identifier. Every text is cut to its field.
#include <jni.h>

#include <cstdint>
#include <vector>

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "descriptors/registry.h"
#include "module/interface_state.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "text/format.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

// The longest parameter text a ParameterRecord carries.
constexpr size_t kParameterLimit = 32;

// A command on a record that carries no answer.
int32_t issue(const ModuleEntryPoints& module, int32_t connection, int32_t command, void* record) {
    return module.EDIVorn(connection, 0, command, record);
}

// Reports a failed command at `site`: its detail is the site's format filled
// with `values` and the module's last error text for the connection the
// command went to, which goes straight back.
template <typename... Values>
void reportFailure(JNIEnv* env, const ModuleEntryPoints& module, int32_t connection, const ReportSite& site,
                   const char* native, Values... values) {
    const ModuleText moduleText = ModuleText::lastError(module, connection);
    report(env, site, native, values..., moduleText.orEmpty());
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
bool copyElement(JNIEnv* env, jobjectArray array, jsize index, char* field, size_t width, size_t limit) {
    LocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(array, index)));
    if (env->ExceptionCheck()) return false;
    return copyText(env, element.get(), field, width, limit);
}

// The String field `id` of `object` (none for a null object) into `field`.
bool copyStringField(JNIEnv* env, jobject object, jfieldID id, char* field, size_t width) {
    LocalRef<jstring> value(env, object ? static_cast<jstring>(env->GetObjectField(object, id)) : nullptr);
    return copyText(env, value.get(), field, width);
}

// The three texts of an ExportRecord, each cut to its field.
bool fillExportRecord(JNIEnv* env, ExportRecord& record, jstring first, jstring second, jstring third) {
    record.size = static_cast<int32_t>(sizeof(ExportRecord));
    return copyText(env, first, record.text1, sizeof record.text1) &&
           copyText(env, second, record.text2, sizeof record.text2) &&
           copyText(env, third, record.text3, sizeof record.text3);
}

// Commands 9, 12 and 13: three texts carried to the module in an
// ExportRecord; nothing comes back. A result that `accepted` refuses is
// reported at `site`.
template <typename Accepted>
void sendExportRecord(JNIEnv* env, const char* native, int32_t command, jstring first, jstring second,
                      jstring third, Accepted accepted, const ReportSite& site) {
    ModuleUse module;
    if (!module) return;
    const int32_t connection = connectionHandle;
    ExportRecord record{};
    if (!fillExportRecord(env, record, first, second, third)) return;
    if (!accepted(issue(*module, connection, command, &record)))
        reportFailure(env, *module, connection, site, native);
}

bool succeeded(int32_t result) { return result == 0; }

// A list answer of `command` converted by `descriptor`; false when the
// command failed (its record then goes back with no conversion).
bool listAnswer(JNIEnv* env, ModuleAnswer<ListRecord>& list, int32_t connection, int32_t command,
                CachedJavaClass& descriptor, jobjectArray& result) {
    if (list.issue(connection, command) != 0) return false;
    result = descriptor.createObjectArray(env, list->items, list->count);
    return true;
}

}  // namespace

VORNIMP_NATIVE(jobjectArray, ImportFramework, getConfigs)(JNIEnv* env, jclass) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module) return nullptr;
        ModuleAnswer<ListRecord> list(*module);
        // A failure leaves an empty answer.
        list.issue(connectionHandle, VORN_CMD_CONFIGURATIONS);
        return configurationJClass.createObjectArray(env, list->items, list->count);
    });
}

// The extended layout when the module has it (command 8), the basic one
// (command 3, on the same record) otherwise. The record goes back with the
// command that answered last.
VORNIMP_NATIVE(jobjectArray, ImportFramework, getCodeInfos)(JNIEnv* env, jclass) {
    return guarded<jobjectArray>(env, nullptr, [&]() -> jobjectArray {
        ModuleUse module;
        if (!module) return nullptr;
        ModuleAnswer<ListRecord> list(*module);
        jobjectArray result = nullptr;
        const int32_t connection = connectionHandle;
        if (!listAnswer(env, list, connection, VORN_CMD_CODE_INFOS_EXT, codeInfoExtJClass, result)) {
            list.issue(connection, VORN_CMD_CODE_INFOS);
            result = codeInfoJClass.createObjectArray(env, list->items, list->count);
        }
        return result;
    });
}

// One command 4 per code. A code the module cannot describe does not end the
// call: every code is requested and every record handed back. The failures
// are raised after the last command, in code order, each newer one carrying
// the earlier ones as suppressed; the array is then not built, since the
// caller cannot receive it.
VORNIMP_NATIVE(jobjectArray, ImportFramework, getCodesDef)(JNIEnv* env, jclass, jobjectArray codes) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__]() -> jobjectArray {
        ModuleUse module;
        if (!module || !codes) return nullptr;
        const jsize n = env->GetArrayLength(codes);
        if (n <= 0) return nullptr;
        // The failed codes' details, held until every code has been
        // requested (a detail may be null when memory ran out).
        struct Failure {
            bool failed = false;
            NativeText detail;
        };
        std::vector<Failure> failures(static_cast<size_t>(n));
        const int32_t connection = connectionHandle;
        jobjectArray result = nullptr;
        {
            ModuleAnswers<CodeDefinitionRecord> records(*module, static_cast<size_t>(n));
            for (jsize i = 0; i < n; ++i) {
                CodeDefinitionRecord& r = records[static_cast<size_t>(i)];
                if (!copyElement(env, codes, i, r.code, sizeof r.code, sizeof r.code - 1)) return nullptr;
            }
            bool anyFailed = false;
            for (jsize i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(i);
                if (records.issue(connection, VORN_CMD_CODE_DEFINITION, at) == 0) continue;
                anyFailed = true;
                char code[sizeof records[at].code];  // the field as stored, read within its width
                setField(code, records[at].code);
                const ModuleText moduleText = ModuleText::lastError(*module, connection);
                failures[at].failed = true;
                failures[at].detail = NativeText(
                    formatMessage(sites::kCodeDefinitionFailed.detailFormat, code, moduleText.orEmpty()));
            }
            if (!anyFailed) result = codeDefinitionJClass.createObjectArray(env, records.data(), n);
        }  // every record goes back
        for (const Failure& failure : failures)
            if (failure.failed) raiseAt(env, sites::kCodeDefinitionFailed, self, failure.detail.get());
        return result;
    });
}

// All texts in one command 2; each record carries at most 32 bytes of text.
VORNIMP_NATIVE(void, ImportFramework, setParams)(JNIEnv* env, jclass, jobjectArray texts) {
    guarded(env, [&, self = __func__] {
        ModuleUse module;
        if (!module || !texts) return;
        const jsize n = env->GetArrayLength(texts);
        if (n < 1) return;
        auto parameters = requestRecords<ParameterRecord>(static_cast<size_t>(n));
        for (jsize i = 0; i < n; ++i) {
            ParameterRecord& p = parameters[static_cast<size_t>(i)];
            if (!copyElement(env, texts, i, p.text, sizeof p.text, kParameterLimit)) return;
        }
        ListRecord list{};
        list.size = static_cast<int32_t>(sizeof(ListRecord));
        list.items = parameters.data();
        list.count = n;
        // The module does not say which parameter it rejected: the detail
        // names the first of the list.
        const int32_t connection = connectionHandle;
        if (issue(*module, connection, VORN_CMD_SET_PARAMS, &list) != 0)
            reportFailure(env, *module, connection, sites::kSetParamsFailed, self,
                          static_cast<const char*>(parameters[0].text));
    });
}

VORNIMP_NATIVE(void, ImportFramework, setExportParam)
(JNIEnv* env, jclass, jstring first, jstring second, jstring third) {
    guarded(env, [&, self = __func__] {
        sendExportRecord(env, self, VORN_CMD_EXPORT_PARAMS, first, second, third, succeeded,
                         sites::kExportParamFailed);
    });
}

// Command 7. The answer is converted in the module's order, whatever its
// relation to the request; the request records are the library's and are
// released once the answer has been converted. The answer is never handed
// back: the module keeps what it hangs on a status query.
VORNIMP_NATIVE(jobjectArray, ImportFramework, crossCheck)(JNIEnv* env, jclass, jobjectArray objects) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__]() -> jobjectArray {
        ModuleUse module;
        if (!module || !objects) return nullptr;
        const jsize n = env->GetArrayLength(objects);
        if (n < 1) return nullptr;
        auto records = requestRecords<ObjectStatusRecord>(static_cast<size_t>(n));

        jclass cls = objectStatusInfoJClass.getWeakGlobalClassRef(env);
        if (!cls) return nullptr;
        // A missing field leaves the JVM's own error pending.
        jfieldID codeField = env->GetFieldID(cls, "code", "Ljava/lang/String;");
        if (!codeField) return nullptr;
        jfieldID identifierField = env->GetFieldID(cls, "identifier", "Ljava/lang/String;");
        if (!identifierField) return nullptr;

        for (jsize i = 0; i < n; ++i) {
            ObjectStatusRecord& r = records[static_cast<size_t>(i)];
            LocalRef<jobject> element(env, env->GetObjectArrayElement(objects, i));
            if (env->ExceptionCheck() ||
                !copyStringField(env, element.get(), codeField, r.code, sizeof r.code) ||
                !copyStringField(env, element.get(), identifierField, r.identifier, sizeof r.identifier))
                return nullptr;
        }

        ModuleAnswer<StatusQueryRecord> query(*module);
        query.keepAnswer();
        query->objects = records.data();
        query->count = n;
        const int32_t connection = connectionHandle;
        if (query.issue(connection, VORN_CMD_OBJECT_STATUS) != 0) {
            reportFailure(env, *module, connection, sites::kCrossCheckFailed, self);
            return nullptr;
        }
        // The request records outlive the conversion: the answer may point into them.
        return objectStatusInfoJClass.createObjectArray(env, query->results, query->resultCount);
    });
}

// Command 11. A failed query is reported (not taken for "nothing to
// delete"); the record is handed back either way.
VORNIMP_NATIVE(jobjectArray, ImportFramework, getDeleteObjects)(JNIEnv* env, jclass, jstring selector) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__]() -> jobjectArray {
        ModuleUse module;
        if (!module) return nullptr;
        ModuleAnswer<DeletionQueryRecord> query(*module);
        if (!copyText(env, selector, query->selector, sizeof query->selector)) return nullptr;
        const int32_t connection = connectionHandle;
        if (query.issue(connection, VORN_CMD_DELETIONS) != 0) {
            reportFailure(env, *module, connection, sites::kDeletionsFailed, self);
            return nullptr;
        }
        return objectStatusInfoJClass.createObjectArray(env, query->results, query->resultCount);
    });
}

VORNIMP_NATIVE(void, ImportFramework, endImport)
(JNIEnv* env, jclass, jstring first, jstring second, jstring third) {
    guarded(env, [&, self = __func__] {
        sendExportRecord(env, self, VORN_CMD_END_IMPORT, first, second, third, succeeded,
                         sites::kEndImportFailed);
    });
}

// Results 0, 3 and -2 all mean the export's information is gone.
VORNIMP_NATIVE(void, ImportFramework, deleteExport)
(JNIEnv* env, jclass, jstring first, jstring second, jstring third) {
    guarded(env, [&, self = __func__] {
        sendExportRecord(
            env, self, VORN_CMD_DELETE_EXPORT, first, second, third,
            [](int32_t result) { return result == 0 || result == 3 || result == -2; },
            sites::kDeleteExportFailed);
    });
}

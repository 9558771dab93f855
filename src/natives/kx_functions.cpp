// vorn.server.kxgraphics.KXFunctions: map object queries on a connection the
// caller keeps.
//
// Any number of Java threads may query at once, each on its own connection:
// a query's request records, answer and statistics live in the call itself,
// and the descriptors and the boundary reader resolve under their own guards.
//
// Null arguments: a null query text is sent as the empty text, a null code as
// the empty code, and a null or empty array as no records (count 0). A null
// boundary refuses the whole query (NativeException from the reader, line 47)
// before the module is called: no rectangle would stand for it faithfully.
// The statistics record starts zeroed, so that a value the module does not
// write reads 0.
//
// A query holds the module for its whole length: releasing the module waits
// for the queries in flight. The queries need both EDIVornGetObjectsExt and
// EDIFreeVornGetObjects; a module without the release would keep every
// answer, so without it they return null as without the optional functions.
#include <jni.h>

#include <cstdint>
#include <new>
#include <vector>

#include <vornimp/module_abi.h>

#include "bridge/local_ref.h"
#include "bridge/native_exception.h"
#include "bridge/native_guard.h"
#include "bridge/text.h"
#include "builder/object_builder.h"
#include "descriptors/registry.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "natives/native_definition.h"
#include "reader/wrapped_java_class.h"
#include "text/format.h"
#include "text/report_sites.h"

using namespace vornimp;

namespace {

constexpr const char* kBoundaryClass = "vorn/idl/TFlaggedBoundary";
constexpr jint kLocalReferences = 64;

// The module's value of a Java query mode; the two queries differ at 3.
int32_t moduleMode(jint mode, bool withStatistics) {
    switch (mode) {
        case 0:
            return 2;
        case 1:
            return 4;
        case 2:
            return 8;
        case 3:
            return withStatistics ? 0 : 1;
        default:
            return 0;
    }
}

jsize lengthOf(JNIEnv* env, jobjectArray array) { return array ? env->GetArrayLength(array) : 0; }

// The records one query sends to the module. They belong to the query alone.
struct QueryRequest {
    std::vector<CodeFilterRecord> codes;
    std::vector<BoundaryRecord> boundaries;
    NativeText queryText;

    CodeFilterRecord* codeRecords() { return codes.empty() ? nullptr : codes.data(); }
    BoundaryRecord* boundaryRecords() { return boundaries.empty() ? nullptr : boundaries.data(); }
    int32_t codeCount() const { return static_cast<int32_t>(codes.size()); }
    int32_t boundaryCount() const { return static_cast<int32_t>(boundaries.size()); }

    // Each code is sent as native text of at most 31 bytes; a null element
    // as the empty code.
    // False when a code could not be converted (its error is pending).
    bool readCodes(JNIEnv* env, jobjectArray array) {
        const jsize n = lengthOf(env, array);
        if (n <= 0) return true;
        codes.resize(static_cast<size_t>(n));
        for (jsize i = 0; i < n; ++i) {
            NativeText code;
            {
                LocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(array, i)));
                code = NativeText(env, element.get());
            }
            if (!code) return false;  // out of memory: raised
            CodeFilterRecord& record = codes[static_cast<size_t>(i)];
            record.size = static_cast<int32_t>(sizeof(CodeFilterRecord));
            setField(record.code, code.get());
        }
        return true;
    }

    // False when the boundary reader failed (it has reported, or the JVM's
    // field error is pending): the module must not be called then.
    bool readBoundaries(JNIEnv* env, jobjectArray array) {
        const jsize m = lengthOf(env, array);
        if (m <= 0) return true;
        boundaries.resize(static_cast<size_t>(m));
        WrappedJavaClass reader(kBoundaryClass);
        return reader.readBoundaries(env, array, boundaries.data(), m);
    }
};

struct QueryOutcome {
    bool called = false;  // the module was asked
    int32_t result = 0;   // what it answered
    jobjectArray objects = nullptr;
};

// Builds the request, calls the module, converts its answer and hands the
// answer back, in that order; the result is left to the caller to examine.
QueryOutcome runQuery(JNIEnv* env, const ModuleEntryPoints& module, jstring queryText, int32_t mode,
                      jobjectArray codes, jobjectArray boundaries, jlong connection,
                      StatisticsRecord* statistics) {
    QueryOutcome outcome;
    // A map object nests five levels of arrays and objects: its conversion
    // holds a few more local references at once than the 16 that JNI grants
    // without asking (never more than a few dozen, whatever the answer's size).
    if (env->EnsureLocalCapacity(kLocalReferences) != 0) return outcome;
    MapAnswer answer(module);  // goes back when it has records, also after a failed conversion
    QueryRequest request;
    if (!request.readCodes(env, codes)) return outcome;
    if (!request.readBoundaries(env, boundaries)) return outcome;
    request.queryText = NativeText(env, queryText);
    if (!request.queryText) return outcome;  // out of memory: raised

    // The handle travels in the low 32 bits; the high half is ignored.
    outcome.result = module.EDIVornGetObjectsExt(
        static_cast<int32_t>(connection), request.queryText.get(), request.codeRecords(), request.codeCount(),
        mode, request.boundaryRecords(), request.boundaryCount(), &answer.records, &answer.count, statistics);
    outcome.called = true;
    // Converted whatever the result; null for an empty answer.
    outcome.objects = builder::createKartexObjects(env, answer.records, answer.count);
    return outcome;
}

void reportModuleFailure(JNIEnv* env, const ModuleEntryPoints& module, jlong connection,
                         const ReportSite& site, const char* native) {
    const ModuleText error = ModuleText::lastError(module, static_cast<int32_t>(connection));
    report(env, site, native, error.orEmpty());
}

jobjectArray getObjects(JNIEnv* env, const char* self, jstring queryText, jint mode, jobjectArray codes,
                        jobjectArray boundaries, jlong connection) {
    // Held for the whole query: the module cannot be released under it.
    ModuleUse module;
    if (!module->hasMapQueries()) return nullptr;
    const QueryOutcome outcome =
        runQuery(env, *module, queryText, moduleMode(mode, false), codes, boundaries, connection, nullptr);
    if (outcome.called && outcome.result != 0)
        reportModuleFailure(env, *module, connection, sites::kGetObjectsFailed, self);
    return outcome.objects;
}

jobjectArray getObjectsWithStatistics(JNIEnv* env, const char* self, jstring queryText, jint mode,
                                      jobjectArray codes, jobjectArray boundaries, jlong connection,
                                      jobject statistics) {
    ModuleUse module;
    if (!module->hasMapQueries()) return nullptr;
    if (!statistics) {
        report(env, sites::kStatisticsNull, self);
        return nullptr;
    }
    LocalRef<jclass> statisticsClass(env, env->GetObjectClass(statistics));
    if (!statisticsClass) {
        report(env, sites::kStatisticsClassMissing, self);
        return nullptr;
    }

    // Zeroed: a value the module leaves unwritten reads 0, not stack garbage.
    StatisticsRecord values{};
    const QueryOutcome outcome =
        runQuery(env, *module, queryText, moduleMode(mode, true), codes, boundaries, connection, &values);
    if (!outcome.called) return nullptr;
    if (outcome.result != 0) {
        reportModuleFailure(env, *module, connection, sites::kStatisticsQueryFailed, self);
        return outcome.objects;
    }
    // A conversion that failed left its exception pending: the caller gets
    // neither the objects nor the statistics.
    if (env->ExceptionCheck()) return outcome.objects;

    static constexpr const char* kFields[8] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
    jfieldID fields[8];
    for (int i = 0; i < 8; ++i) {
        fields[i] = env->GetFieldID(statisticsClass.get(), kFields[i], "D");
        if (!fields[i]) {
            report(env, sites::kStatisticsFieldMissing, self);
            return outcome.objects;
        }
    }
    for (int i = 0; i < 8; ++i) env->SetDoubleField(statistics, fields[i], values.values[i]);
    return outcome.objects;
}

}  // namespace

VORNIMP_NATIVE(jobjectArray, KXFunctions, getObjects)
(JNIEnv* env, jclass, jstring queryText, jint mode, jobjectArray codes, jobjectArray boundaries,
 jlong connection) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return getObjects(env, self, queryText, mode, codes, boundaries, connection);
    });
}

VORNIMP_NATIVE(jobjectArray, KXFunctions, getObjectsWithStatistics)
(JNIEnv* env, jclass, jstring queryText, jint mode, jobjectArray codes, jobjectArray boundaries,
 jlong connection, jobject statistics) {
    return guarded<jobjectArray>(env, nullptr, [&, self = __func__] {
        return getObjectsWithStatistics(env, self, queryText, mode, codes, boundaries, connection,
                                        statistics);
    });
}

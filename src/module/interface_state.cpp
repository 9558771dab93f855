#include "module/interface_state.h"

#include <string>

#include "bridge/native_exception.h"
#include "bridge/text.h"
#include "module/module_answer.h"
#include "module/module_entry_points.h"
#include "platform/working_directory.h"
#include "store/stream_control.h"
#include "text/report_sites.h"

namespace vornimp {

std::atomic<platform::LibraryHandle> moduleHandle{nullptr};
std::atomic<int32_t> connectionHandle{0};
platform::NeverDestroyed<std::mutex> interfaceMutex;

namespace {
const char* missingName(const void* slot, const char* name) { return slot ? "" : name; }

enum class Release {
    released,   // unmapped (or one of several mappings given back)
    refused,    // not a mapping of ours, or the system refused
    stuck,      // a call or the stream's worker is still inside: left mapped for good
    reentrant,  // the calling thread itself is inside the module or the stream
};

// Releases one mapping that loadModule made. The last mapping of a library
// takes its table away, ends a stream that uses it and waits (each at most
// `patienceMillis`) for the calls in flight; a library that a call or a
// worker is still inside then stays mapped for the life of the process.
Release releaseMapping(platform::LibraryHandle library, int patienceMillis) {
    // Only handles that loadModule gave out are released: anything else would
    // hand the system a pointer it never made.
    const int mappings = mappingsOf(library);
    if (mappings == 0) return Release::refused;
    // Waiting for the calling thread's own call (a server's constructor that
    // the library runs called back in) would wait for ever.
    if (mappings == 1 && (thisThreadUses(library) || streamReadByThisThreadUsing(library)))
        return Release::reentrant;
    if (!forgetMappedLibrary(library)) return Release::refused;
    if (!isMappedLibrary(library)) {
        clearEntryPointsOf(library);
        const bool idle =
            endStreamUsingWithin(library, patienceMillis) && awaitUsersOf(library, patienceMillis);
        // Not closed: the system's reference stays, and so does the mapping.
        if (!idle) return Release::stuck;
    }
    return platform::closeLibrary(library) ? Release::released : Release::refused;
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
    switch (releaseMapping(handleFromJava(handle), kReleasePatienceMillis)) {
        case Release::released:
            return 1;
        case Release::reentrant:
            report(env, sites::kReleaseFromInside, nullptr);
            return 0;
        default:
            report(env, sites::kModuleNotReleased, nullptr);
            return 0;
    }
}

jlong loadModule(JNIEnv* env, jstring directory, jstring file) {
    NativeText dir(env, directory);
    if (!dir) return 0;  // out of memory: raised
    NativeText name;
    const ReportSite* failed = nullptr;
    NativeText detail;
    jlong result = 0;
    std::u16string systemReason;

    if (!platform::changeDirectory(dir.get())) {
        failed = &sites::kWorkingDirectory;
        detail = NativeText(formatMessage(failed->detailFormat, dir.orEmpty()));
    } else {
        name = NativeText(env, file);
        if (!name) return 0;
        platform::LibraryHandle library = platform::openLibrary(name.get(), &systemReason);
        if (!library) {
            failed = &sites::kModuleNotLoaded;
            detail = NativeText(formatMessage(failed->detailFormat, dir.orEmpty(), name.orEmpty()));
        } else {
            noteMappedLibrary(library);
            const ModuleEntryPoints t = lookUpEntryPoints(library);
            if (t.complete() && publishEntryPoints(t)) {
                result = handleToJava(library);
            } else if (t.complete()) {
                // Every slot for a table is held by calls into earlier
                // modules: this one cannot be made current.
                failed = &sites::kModuleNotLoaded;
                detail = NativeText(formatMessage(failed->detailFormat, dir.orEmpty(), name.orEmpty()));
                unloadModule(env, handleToJava(library));
            } else {
                failed = &sites::kEntryPointsMissing;
                detail = NativeText(formatMessage(
                    failed->detailFormat, name.orEmpty(),
                    missingName(reinterpret_cast<const void*>(t.EDIConnect), "EDIConnect"),
                    missingName(reinterpret_cast<const void*>(t.EDIDisconnect), "EDIDisconnect"),
                    missingName(reinterpret_cast<const void*>(t.EDIFree), "EDIFree"),
                    missingName(reinterpret_cast<const void*>(t.EDIGetLastError), "EDIGetLastError"),
                    missingName(reinterpret_cast<const void*>(t.EDIVorn), "EDIVorn"),
                    missingName(reinterpret_cast<const void*>(t.EDIFreeVornCookie), "EDIFreeVornCookie"),
                    missingName(reinterpret_cast<const void*>(t.EDIVornGetObjects), "EDIVornGetObjects"),
                    missingName(reinterpret_cast<const void*>(t.EDIFreeVornGetObjects),
                                "EDIFreeVornGetObjects"),
                    missingName(reinterpret_cast<const void*>(t.EDIVornGetObjectsExt),
                                "EDIVornGetObjectsExt")));
                // A failed load leaves no module loaded.
                clearEntryPoints();
                unloadModule(env, handleToJava(library));
            }
        }
    }
    if (failed) raiseAt(env, *failed, nullptr, detail.get());
    // The exception's texts are fixed; the system's own reason (a missing
    // dependency, a file of the other pointer width, not a library at all)
    // comes with it as a suppressed UnsatisfiedLinkError.
    if (!systemReason.empty()) {
        addSuppressedToPending(env, "java/lang/UnsatisfiedLinkError", systemReason.data(),
                               systemReason.size());
    }
    return result;
}

jlong connect(JNIEnv* env, jstring login) {
    ModuleUse module;
    if (!module) return 0;
    NativeText text(env, login);
    // Never a login other than the caller's: out of memory is raised instead.
    if (!text) return 0;
    char* errorText = nullptr;
    const int32_t handle = module->EDIConnect(text.get(), &errorText);
    const ModuleText error(*module, errorText);
    if (handle != 0) return static_cast<jlong>(handle);
    // Without a text of the module the exception has no detail.
    if (error)
        report(env, sites::kLoginRefused, nullptr, error.get());
    else
        raiseAt(env, sites::kLoginRefused, nullptr, nullptr);
    return 0;
}

void disconnect(JNIEnv* env, jlong connection) {
    // The whole long: only 0 means no connection, whatever its low half.
    if (connection == 0) return;
    ModuleUse module;
    if (!module->EDIDisconnect) return;
    char* errorText = nullptr;
    module->EDIDisconnect(static_cast<int32_t>(connection), &errorText);
    const ModuleText error(*module, errorText);
    if (error) report(env, sites::kDisconnectFailed, nullptr, error.get());
}

jboolean openInterface(JNIEnv* env, jstring directory, jstring file, jstring login) {
    // No lock across the module's calls: a load or a connect that never
    // returns must not hold up a close on another thread.
    platform::LibraryHandle library = handleFromJava(loadModule(env, directory, file));
    {
        std::lock_guard<std::mutex> lock(*interfaceMutex);
        moduleHandle = library;
    }
    if (!library) return JNI_FALSE;
    const int32_t connection = static_cast<int32_t>(connect(env, login));
    {
        std::lock_guard<std::mutex> lock(*interfaceMutex);
        connectionHandle = connection;
    }
    return connection != 0 ? JNI_TRUE : JNI_FALSE;
}

jint closeInterface(JNIEnv* env) {
    // From inside a call into the interface's module, or inside the
    // conversion of a stream's object, the close would wait for the calling
    // thread itself: it is refused, and the interface stays open.
    if (streamReadByThisThread() || thisThreadUses(moduleHandle.load())) {
        report(env, sites::kCloseFromInside, nullptr);
        return 0;
    }
    int32_t connection = 0;
    platform::LibraryHandle library = nullptr;
    {
        std::lock_guard<std::mutex> lock(*interfaceMutex);
        connection = connectionHandle.exchange(0);
        library = moduleHandle.exchange(nullptr);
    }
    if (connection == 0 && !library) return 0;
    // The stream uses the connection: it ends before the connection goes.
    // When it cannot end now (its worker stays inside the module, or a reader
    // on another thread holds it), nothing is closed: the interface is left
    // as it was, so that a later close (or the unload) closes it, and the
    // close says that the module was not released.
    if (!endActiveStreamWithin(kReleasePatienceMillis)) {
        {
            std::lock_guard<std::mutex> lock(*interfaceMutex);
            // Unless the interface was opened anew meanwhile.
            if (connectionHandle.load() == 0 && !moduleHandle.load()) {
                connectionHandle = connection;
                moduleHandle = library;
            }
        }
        report(env, sites::kModuleNotReleased, nullptr);
        return 0;
    }
    if (connection != 0) disconnect(env, connection);
    return library ? unloadModule(env, handleToJava(library)) : 0;
}

void shutDownInterface(int patienceMillis) {
    static const char inThisLibrary = 0;
    if (!endActiveStreamWithin(patienceMillis)) {
        // A worker is still inside the module: the module, its connection and
        // this library's code must all stay where they are for it.
        platform::pinLibraryContaining(&inThisLibrary);
        return;
    }
    {
        ModuleUse module;
        const ModuleText error(*module, disconnectModule(*module, connectionHandle.exchange(0)));
    }
    if (platform::LibraryHandle library = moduleHandle.exchange(nullptr)) {
        if (releaseMapping(library, patienceMillis) == Release::stuck)
            platform::pinLibraryContaining(&inThisLibrary);
    }
}

}  // namespace vornimp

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
std::mutex interfaceMutex;

namespace {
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
    report(env, sites::kModuleNotReleased, nullptr);
    return 0;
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
            if (t.complete()) {
                publishEntryPoints(t);
                result = handleToJava(library);
            } else {
                failed = &sites::kEntryPointsMissing;
                detail = NativeText(formatMessage(
                    failed->detailFormat, name.orEmpty(), missingName(reinterpret_cast<const void*>(t.EDIConnect), "EDIConnect"),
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
    ModuleUse module;
    const ModuleText error(*module, disconnectModule(*module, static_cast<int32_t>(connection)));
    if (error) report(env, sites::kDisconnectFailed, nullptr, error.get());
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
        const ModuleText error(*module, disconnectModule(*module, connectionHandle.exchange(0)));
    }
    if (platform::LibraryHandle library = moduleHandle.exchange(nullptr)) releaseMapping(library);
}

}  // namespace vornimp

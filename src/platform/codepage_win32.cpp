// Windows: native text is in the system ANSI code page, converted by the
// system itself (CP_ACP, no flags: best-fit and the code page's default
// character for what it cannot represent).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "platform/codepage.h"
#include "platform/cp1250_table.h"

namespace vornimp::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected on Windows");

// The API counts in int; a longer text is not converted at all.
bool fits(size_t n) { return n > 0 && n <= static_cast<size_t>(INT_MAX); }

int clampRoom(size_t room) { return room > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(room); }

}  // namespace

size_t decodedLength(const char* bytes, size_t n) {
    if (!bytes || !fits(n)) return 0;
    const int m = ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n), nullptr, 0);
    return m > 0 ? static_cast<size_t>(m) : 0;
}

size_t decode(const char* bytes, size_t n, char16_t* out, size_t room) {
    if (!bytes || !out || !fits(n) || room == 0) return 0;
    const int m = ::MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(n),
                                        reinterpret_cast<wchar_t*>(out), clampRoom(room));
    return m > 0 ? static_cast<size_t>(m) : 0;
}

size_t encodedLength(const char16_t* units, size_t n) {
    if (!units || !fits(n)) return 0;
    const int k = ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(units),
                                        static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    return k > 0 ? static_cast<size_t>(k) : 0;
}

size_t encode(const char16_t* units, size_t n, char* out, size_t room) {
    if (!units || !out || !fits(n) || room == 0) return 0;
    const int k = ::WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(units),
                                        static_cast<int>(n), out, clampRoom(room), nullptr, nullptr);
    return k > 0 ? static_cast<size_t>(k) : 0;
}

const char* fromWindows1250(const char* text, char* out, size_t room) {
    if (!text || !out || room == 0 || ::GetACP() == 1250) return text;
    const size_t n = std::strlen(text);
    if (!fits(n)) return text;
    try {
        std::wstring units(n, L'\0');
        for (size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            units[i] = b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(kCp1250High[b - 0x80]);
        }
        const int k = ::WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(n), out,
                                            clampRoom(room - 1), nullptr, nullptr);
        if (k <= 0) return text;
        out[k] = 0;
        return out;
    } catch (const std::bad_alloc&) {
        return text;
    }
}

std::string toSystemPath(const char* nativeText) {
    // The ANSI file API takes native text as it is.
    try {
        return nativeText ? std::string(nativeText) : std::string();
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

}  // namespace vornimp::platform

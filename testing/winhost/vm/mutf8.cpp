#include "vm/mutf8.h"

#include <cstdio>

namespace winhost {
namespace {

std::string at(size_t offset, const char* what) {
    char text[120];
    std::snprintf(text, sizeof text, "byte %u: %s", static_cast<unsigned>(offset), what);
    return text;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string invalidModifiedUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (continuation(c)) return at(i, "a continuation byte where a character starts");
        if ((c & 0xE0) == 0xC0) {
            if (i + 1 >= bytes.size() || !continuation(static_cast<unsigned char>(bytes[i + 1])))
                return at(i, "a two-byte sequence cut short");
            const unsigned value = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu);
            // C0 80 is the one two-byte form of a value below 0x80: U+0000.
            if (value < 0x80 && value != 0) return at(i, "an overlong two-byte form");
            i += 2;
            continue;
        }
        if ((c & 0xF0) == 0xE0) {
            if (i + 2 >= bytes.size() || !continuation(static_cast<unsigned char>(bytes[i + 1])) ||
                !continuation(static_cast<unsigned char>(bytes[i + 2])))
                return at(i, "a three-byte sequence cut short");
            const unsigned value = ((c & 0x0Fu) << 12) |
                                   ((static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 6) |
                                   (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu);
            if (value < 0x800) return at(i, "an overlong three-byte form");
            i += 3;
            continue;
        }
        if ((c & 0xF8) == 0xF0) return at(i, "a four-byte form (modified UTF-8 has surrogate pairs instead)");
        return at(i, "a byte that no UTF-8 sequence starts with");
    }
    return {};
}

std::u16string fromModifiedUtf8(std::string_view bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < bytes.size()) {
            out +=
                static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3F));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < bytes.size()) {
            out += static_cast<char16_t>(((c & 0x0F) << 12) |
                                         ((static_cast<unsigned char>(bytes[i + 1]) & 0x3F) << 6) |
                                         (static_cast<unsigned char>(bytes[i + 2]) & 0x3F));
            i += 3;
        } else {
            out += u'\uFFFD';
            i += 1;
        }
    }
    return out;
}

std::string toModifiedUtf8(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        if (u != 0 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace winhost

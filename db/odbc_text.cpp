// Texts at the ODBC edge: UTF-8 <-> UTF-16, connection-string values, password scrubbing.
//
// scrub_secret keeps one promise: after it, the text holds neither the secret nor any
// PWD= value, however the occurrences overlap or the mark joins with its neighbours.

#include "db/odbc_text.h"

#include <cstdint>

#include "toolkit/codepage.h"

namespace db::odbc {

namespace {

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Where a "PWD=" key starts at or after from (case ignored, at the text's start or after a
// character that cannot be part of a key name), or npos.
size_t find_pwd_key(const std::string& text, size_t from) {
    static const char kKey[] = "pwd=";
    for (size_t i = from; i + 4 <= text.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < 4 && match; ++k) match = lower_ascii(text[i + k]) == kKey[k];
        if (!match) continue;
        char before = i ? text[i - 1] : ';';
        bool word = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                    (before >= '0' && before <= '9') || before == '_';
        if (!word) return i;
    }
    return std::string::npos;
}

// The end of a connection-string value starting at pos: past its closing brace when braced
// (a doubled brace stays inside), else at the next ';' or the text's end.
size_t value_end(const std::string& text, size_t pos) {
    if (pos < text.size() && text[pos] == '{') {
        size_t i = pos + 1;
        while (i < text.size()) {
            if (text[i] == '}') {
                if (i + 1 < text.size() && text[i + 1] == '}') { i += 2; continue; }
                return i + 1;
            }
            ++i;
        }
        return text.size();
    }
    size_t end = text.find(';', pos);
    return end == std::string::npos ? text.size() : end;
}

// Replaces until no occurrence is left, since a replacement can join with the text around
// it into a new one ("a*" in "aa*"). Each pass removes a character of the secret that the
// mark lacks, or shortens the text, so the loop ends.
void replace_all(std::string& text, std::string_view what) {
    if (what.empty()) return;
    std::string_view mark = what.find_first_not_of('*') == std::string_view::npos ? "" : "***";
    size_t at;
    while ((at = text.find(what)) != std::string::npos) text.replace(at, what.size(), mark);
}

}  // namespace

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) { cp = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
        else { out += u'?'; ++i; continue; }
        if (i + len > text.size()) { out += u'?'; break; }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { out += u'?'; ++i; continue; }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    append_utf8_from_utf16(out, text.data(), text.size());
    return out;
}

void append_utf8_from_utf16(std::string& out, const char16_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            out += static_cast<char>(u);  // the common cases, without a call
        } else if (u < 0x800) {
            char pair[2] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
            out.append(pair, 2);
        } else if (is_high(u) && i + 1 < n && is_low(text[i + 1])) {
            uint32_t cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_high(u) || is_low(u)) {
            out += '?';
        } else {
            append_utf8(out, u);
        }
    }
}

std::string connection_value(std::string_view value) {
    if (value.find_first_of(";{}") == std::string_view::npos) return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::vector<std::string> connection_keys(std::string_view text) {
    std::vector<std::string> keys;
    std::string s(text);
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = s.find('=', i);
        if (eq == std::string::npos) break;
        std::string key;
        for (size_t k = i; k < eq; ++k)
            if (s[k] != ';') key += static_cast<char>(s[k] >= 'a' && s[k] <= 'z' ? s[k] - 'a' + 'A' : s[k]);
        size_t b = key.find_first_not_of(" \t"), e = key.find_last_not_of(" \t");
        keys.push_back(b == std::string::npos ? std::string() : key.substr(b, e - b + 1));
        size_t end = value_end(s, eq + 1);
        i = end < s.size() && s[end] == ';' ? end + 1 : s.find(';', end);
        if (i == std::string::npos) break;
        if (end < s.size() && s[end] != ';') ++i;
    }
    return keys;
}

std::string scrub_secret(std::string text, std::string_view secret) {
    // Key values first: once the secret itself is starred, a braced value could no longer
    // be told from the text around it.
    size_t at = 0;
    while ((at = find_pwd_key(text, at)) != std::string::npos) {
        size_t start = at + 4;
        size_t end = value_end(text, start);
        text.replace(start, end - start, "***");
        at = start + 3;
    }
    std::string quoted = connection_value(secret);
    if (quoted != secret) replace_all(text, quoted);
    replace_all(text, secret);
    return text;
}

}  // namespace db::odbc

// Driver catalogue rows to the field rules' catalogue texts (see odbc_catalogue.h).

#include "db/odbc_catalogue.h"

#include "odbc_api.h"

#include <cctype>
#include <cstdlib>

namespace db::odbc {

namespace {

// A type text taken apart: its first word in upper case, the numbers in its parentheses
// (-1 where absent), and whether it names a time zone.
struct DeclaredType {
    std::string word;
    long first = -1;
    long second = -1;
    bool zoned = false;
};

DeclaredType parse_type(const std::string& text) {
    DeclaredType t;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        t.word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    size_t open = text.find('(', i);
    if (open != std::string::npos) {
        char* end = nullptr;
        t.first = std::strtol(text.c_str() + open + 1, &end, 10);
        if (end == text.c_str() + open + 1) t.first = -1;
        while (end && *end == ' ') ++end;
        if (t.first >= 0 && end && *end == ',') t.second = std::strtol(end + 1, nullptr, 10);
    }
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "WITH TIME ZONE", and the short names timestamptz / datetimeoffset; a zone that is the
    // session's (WITH LOCAL TIME ZONE) is not part of the value.
    t.zoned = (upper.find("TIME ZONE") != std::string::npos && upper.find("LOCAL TIME ZONE") == std::string::npos) ||
              t.word == "TIMESTAMPTZ" || t.word == "DATETIMEOFFSET";
    return t;
}

bool is_integer_code(int code) {
    return code == SQL_INTEGER || code == SQL_SMALLINT || code == SQL_TINYINT || code == SQL_BIGINT || code == SQL_BIT;
}

bool is_exact_code(int code) { return code == SQL_NUMERIC || code == SQL_DECIMAL || is_integer_code(code); }

bool is_approximate_code(int code) { return code == SQL_REAL || code == SQL_FLOAT || code == SQL_DOUBLE; }

bool is_exact_word(const std::string& w) { return w == "NUMBER" || w == "NUMERIC" || w == "DECIMAL" || w == "DEC"; }

// The digits every value of an integer type may need, whatever size a driver reports (one
// reports 9 for a 64-bit integer).
long integer_digits(int code) {
    switch (code) {
    case SQL_BIT: return 1;
    case SQL_TINYINT: return 3;
    case SQL_SMALLINT: return 5;
    case SQL_INTEGER: return 10;
    default: return 19;
    }
}

}  // namespace

CatalogueColumn catalogue_column(int data_type, const std::string& type_name, const std::string& column_size,
                                 const std::string& decimal_digits) {
    DeclaredType t = parse_type(type_name);
    CatalogueColumn c;
    long size = column_size.empty() ? -1 : std::atol(column_size.c_str());
    if (is_exact_word(t.word) || is_exact_code(data_type)) {
        c.type = "NUMBER";
        c.width = "22";
        if (t.first > 0) {
            // The declaration's own precision and scale.
            c.precision = std::to_string(t.first);
            c.scale = std::to_string(t.second >= 0 ? t.second : 0);
        } else if (is_integer_code(data_type)) {
            c.precision = std::to_string(std::max(size, integer_digits(data_type)));
            c.scale = std::to_string(0);
        } else if (is_exact_code(data_type) && size > 0) {
            c.precision = std::to_string(size);
            c.scale = decimal_digits.empty() ? std::to_string(0) : decimal_digits;
        }
        // NUMBER without precision, as a driver that knows no such type reports it: no
        // precision, no scale, the field rules' default.
        return c;
    }
    if (is_approximate_code(data_type)) {
        c.type = "NUMBER";  // a floating-point number: no precision, no scale
        c.width = "22";
        return c;
    }
    if (t.word == "DATE" || data_type == SQL_TYPE_DATE || data_type == SQL_DATE) {
        // Also a DATE that a driver reports as a timestamp: its text is a DATE's.
        c.type = "DATE";
        c.width = size > 0 ? std::to_string(size) : "7";
        return c;
    }
    if (data_type == SQL_TYPE_TIMESTAMP || data_type == SQL_TIMESTAMP || t.word == "TIMESTAMP" ||
        t.word == "TIMESTAMPTZ" || t.word == "DATETIME" || t.word == "DATETIMEOFFSET") {
        long fraction = t.first >= 0 && t.word != "DATETIME" ? t.first
                        : !decimal_digits.empty()              ? std::atol(decimal_digits.c_str())
                                                               : 6;
        c.type = "TIMESTAMP(";
        c.type.append(std::to_string(fraction)).append(")");
        if (t.zoned) c.type += " WITH TIME ZONE";
        c.width = "11";
        return c;
    }
    bool fixed = data_type == SQL_CHAR || data_type == SQL_WCHAR || t.word == "CHAR" || t.word == "NCHAR";
    c.type = fixed ? "CHAR" : "VARCHAR2";
    c.width = size > 0 ? std::to_string(size) : "1";
    return c;
}

std::string literal_pattern(const std::string& name, const std::string& escape) {
    if (escape.empty()) return name;
    std::string out;
    for (char ch : name) {
        if (ch == '_' || ch == '%' || escape.find(ch) == 0) out += escape;
        out += ch;
    }
    return out;
}

}  // namespace db::odbc

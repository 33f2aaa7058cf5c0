// The reading of an INI file (see ini_reader.h).

#include "app/ini_reader.h"

#include <cstring>

#include "toolkit/platform.h"
#include "toolkit/whole_io.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// Where text stops: at the first of `stops`, or at a ';' after a blank (2), or at its end.
size_t stop_of(const std::string& text, size_t from, const char* stops) {
    // Starts false, so a ';' right at `from` is text: "NAME=;x" has the value ";x". Likewise "a;b"
    // is kept whole, but "a ;b" stops at the ';'.
    bool after_blank = false;
    size_t i = from;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // strchr also finds the string's own terminator, so without the second test a NUL byte in
        // the text would count as a stop.
        if (std::strchr(stops, c) != nullptr && c != '\0') break;
        if (after_blank && c == ';') break;
        after_blank = blank(c);
    }
    return i;
}

}  // namespace

void read_ini_text(const std::string& text, IniHandler handler, void* user) {
    std::string section, previous;  // previous: the name of the last setting of the section (5)
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(at, end - at);
        // For a last line without '\n' this goes one past the size, which ends the loop.
        at = end + 1;
        std::string line = trimmed(raw);
        // Asked of the raw line, since trimming has removed the indent.
        bool indented = !raw.empty() && blank(raw[0]) && !line.empty();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // Tested before '[', so an indented "[x]" after a setting is a value of it. Comments and
        // empty lines leave `previous` alone, so a continuation may follow them.
        if (!previous.empty() && indented) {
            std::string value = trimmed(line.substr(0, stop_of(line, 0, "")));
            if (!handler(user, section.c_str(), previous.c_str(), value.c_str())) return;
        } else if (line[0] == '[') {
            size_t close = stop_of(line, 1, "]");
            // A section that is not closed changes nothing: the settings after it still go to the
            // section before.
            if (close < line.size() && line[close] == ']') {
                section = line.substr(1, close - 1);
                // Without this, an indented setting right under the header would continue one of
                // the previous section.
                previous.clear();
            }
        } else {
            size_t divide = stop_of(line, 0, "=:");
            // The stop may be a comment's ';' instead of a divider, as in "name ; a=b", which is
            // passed over.
            if (divide == line.size() || (line[divide] != '=' && line[divide] != ':')) continue;
            std::string name = trimmed(line.substr(0, divide));
            // Later dividers belong to the value: "a=b=c" gives "b=c".
            std::string value = trimmed(line.substr(divide + 1, stop_of(line, divide + 1, "") - divide - 1));
            previous = name;
            if (!handler(user, section.c_str(), name.c_str(), value.c_str())) return;
        }
    }
}

bool read_ini_file(const std::string& path, IniHandler handler, void* user) {
    int fd = os_open(path.c_str(), OS_READ);
    if (fd < 0) return false;
    std::string text;
    char block[8192];
    size_t got;
    while ((got = read_whole(fd, block, sizeof block, at_position)) > 0) {
        text.append(block, got);
        // A block that is not full is taken as the end of the file, which saves another read.
        if (got < sizeof block) break;
    }
    os_close(fd);
    read_ini_text(text, handler, user);
    return true;
}

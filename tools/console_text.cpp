// The console programs' printing for a person (see console_text.h).

#include "console_text.h"

#include <cstdarg>
#include <vector>

#include "toolkit/platform.h"

namespace {

// Whether the stream is standard output or error on a console, asked once per stream: a
// listing prints a line per record and should not ask the system each time. Any other
// stream is taken for a file.
bool is_console(std::FILE* stream, int* fd) {
    static int known[3] = {-1, -1, -1};
    *fd = stream == stdout ? 1 : stream == stderr ? 2 : -1;
    if (*fd < 0) return false;
    if (known[*fd] < 0) known[*fd] = os_is_terminal(*fd) != 0;
    return known[*fd] != 0;
}

}  // namespace

bool print_text(std::FILE* stream, const std::string& text) {
    int fd = -1;
    if (!is_console(stream, &fd)) return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    std::fflush(stream);
    return os_write_text(fd, text.data(), text.size()) == 0;
}

bool print_format(std::FILE* stream, const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return false;
    }
    std::string text;
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        text.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return print_text(stream, text);
}

// The console programs' progress bar (see console_bar.h).

#include "console_bar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

bool ConsoleBar::probe_terminal() { return isatty(STDERR_FILENO) != 0; }

void ConsoleBar::draw(int position) {
    if (!tty_ || position == drawn_) return;
    drawn_ = position;
    const int cells = 40;
    int filled = position * cells / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(cells - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), position);
    std::fflush(stderr);
    on_line_ = true;
}

void ConsoleBar::end_line() {
    if (!on_line_) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    on_line_ = false;
}

void ConsoleBar::clear() {
    if (!on_line_) return;
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    on_line_ = false;
}

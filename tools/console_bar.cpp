// The console programs' progress bar (see console_bar.h).

#include "console_bar.h"

#include <cstdio>
#include <string>

#include "toolkit/platform.h"
#include "tools/console_text.h"

// Draws one line on standard error and later ends or wipes it. on_line_ tells whether there is a
// line to finish; drawn_ outlives it, so the same position stays undrawn until forget().
bool ConsoleBar::probe_terminal() { return os_is_terminal(2) != 0; }

void ConsoleBar::draw(int position) {
    if (!tty_ || position == drawn_) return;
    drawn_ = position;
    const int cells = 40;
    // Rounds down: 99 gives 39 cells, so only 100 fills the row.
    int filled = position * cells / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(cells - filled), '.');
    print_format(stderr, "\r[%s] %3d%%", bar.c_str(), position);
    std::fflush(stderr);
    on_line_ = true;
}

void ConsoleBar::end_line() {
    if (!on_line_) return;
    print_text(stderr, "\n");
    std::fflush(stderr);
    on_line_ = false;
}

void ConsoleBar::clear() {
    if (!on_line_) return;
    print_format(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    on_line_ = false;
}

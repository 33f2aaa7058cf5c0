// The progress bar of the console programs: forty cells and a percentage on one line of
// standard error, drawn only on a terminal and only when its position moves, so that a
// redirected run's output holds no bar and a long copy does not flood the terminal.
#pragma once

class ConsoleBar {
public:
    // Draws the bar at position (0 to 100) unless the line already shows that position.
    void draw(int position);
    // Ends the bar's line, so the terminal keeps it; nothing when no bar is on the line.
    void end_line();
    // Wipes the bar's line, so another line can take its place; nothing when none is on it.
    void clear();
    // Makes the next draw draw even an unchanged position (after the line was written over).
    void forget() { drawn_ = -1; }
    // Whether a bar stands on the line now, and the position it was last drawn at (-1: none).
    bool on_line() const { return on_line_; }
    int drawn() const { return drawn_; }
    // Whether the bar is drawn at all: standard error is a terminal.
    bool shown() const { return tty_; }

private:
    bool tty_ = probe_terminal();
    bool on_line_ = false;
    int drawn_ = -1;
    static bool probe_terminal();
};

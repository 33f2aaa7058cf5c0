// Text the console programs print for a person, on standard output or standard error.
//
// What it keeps true: every line a program prints goes through here, so that a Windows
// console shows its UTF-8 as the characters they are whatever the console's code page
// (the platform layer's os_write_text writes them as UTF-16), while a file or a pipe gets
// the UTF-8 bytes themselves, through the stream's buffer so that a long listing costs one
// write per buffer and not per line. Text printed here and through the stream directly
// keeps its order: the stream is flushed before a console write.
#pragma once

#include <cstdio>
#include <string>

// Prints text (UTF-8) on stream (stdout or stderr). False when it could not be written.
bool print_text(std::FILE* stream, const std::string& text);
// printf's format and arguments, printed as print_text prints them.
bool print_format(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

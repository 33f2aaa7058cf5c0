// The reading of an INI file: [sections] and NAME = VALUE lines, handed one by one to a
// handler, in the order of the file.
//
// What the reader keeps true (the rules trevik.ini has always been read by):
//   (1) A UTF-8 byte-order mark at the start is skipped; lines end at '\n' (a '\r' before it
//       is a trailing blank); blanks around names and values are dropped.
//   (2) A line whose first non-blank character is ';' or '#' is a comment, and so is the
//       rest of a line from a ';' that follows a blank.
//   (3) "[text]" starts the section "text", as written between the brackets.
//   (4) NAME = VALUE or NAME : VALUE (the first '=' or ':' divides) is a setting of the
//       current section ("" before any).
//   (5) An indented line that follows a setting of the same section continues it: the
//       handler gets the setting's name again with the line as its value.
//   (6) Lines of any other form are passed over; so is a section not closed by ']'.
#pragma once

#include <string>

// Called for every setting; returns non-zero to go on (0 stops the reading). The texts are
// the file's bytes (UTF-8 for trevik.ini), valid only during the call.
using IniHandler = int (*)(void* user, const char* section, const char* name, const char* value);

// Reads the file at path (UTF-8) through handler. False when the file cannot be read,
// having called nothing.
bool read_ini_file(const std::string& path, IniHandler handler, void* user);

// read_ini_file over the text of a file already read.
void read_ini_text(const std::string& text, IniHandler handler, void* user);

// The commands of trevik-dbf: one function and one usage text per command, each defined in
// the file named after the command and listed in the command table of main.cpp.
#pragma once

int create_command(int argc, char** argv);
int info_command(int argc, char** argv);
int list_command(int argc, char** argv);
int append_command(int argc, char** argv);
int seek_command(int argc, char** argv);
int reindex_command(int argc, char** argv);
int ntx_command(int argc, char** argv);
int verify_command(int argc, char** argv);

extern const char create_usage[];
extern const char info_usage[];
extern const char list_usage[];
extern const char append_usage[];
extern const char seek_usage[];
extern const char reindex_usage[];
extern const char ntx_usage[];
extern const char verify_usage[];

// The place of an export's table file: resolving --output, the DOS name note, and the paths of
// the files in the output folder (see output_place.h).

#include "app/output_place.h"

#include <sys/stat.h>

#include "dbf/dbf.h"
#include "toolkit/toolkit.h"

namespace {

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name the engine makes of a file name: up to its first '.'.
std::string engine_name(const std::string& file) {
    char* cut = dbf_file_name(file.c_str(), "");
    std::string name = cut ? cut : "";
    STRFREE(&cut);
    return name;
}

}  // namespace

std::string OutputPlace::path(const char* extension) const { return in(name + extension); }

std::string OutputPlace::in(const std::string& file) const {
    if (folder.empty()) return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

bool resolve_output(const std::string& output, const std::string& table_name, OutputPlace* out, std::string* why) {
    *out = OutputPlace{};
    std::string file;
    if (output.empty()) {
        file = table_name;
    } else if (output.back() == '/' || is_folder(output)) {
        out->folder = output;
        file = table_name;
    } else {
        size_t slash = output.rfind('/');
        if (slash != std::string::npos) out->folder = slash == 0 ? "/" : output.substr(0, slash);
        file = slash == std::string::npos ? output : output.substr(slash + 1);
    }
    out->name = engine_name(file);
    if (!out->folder.empty() && !is_folder(out->folder)) {
        *why = "no folder " + out->folder;
        return false;
    }
    if (out->name.empty()) {
        *why = "no file name left in " + (output.empty() ? table_name : output) +
               " (a name is cut at its first '.', then .dbf follows)";
        return false;
    }
    return true;
}

std::string dos_name_note(const std::string& name, const char* extension) {
    bool ascii = true;
    size_t characters = 0;
    for (unsigned char c : name) {
        ascii = ascii && c < 0x80;
        characters += (c & 0xC0) != 0x80;  // UTF-8: count characters, not bytes
    }
    if (ascii && characters <= 8) return "";
    return name + extension + ": DOS programs open only names of up to 8 ASCII characters before the " +
           extension + " (the file is written all the same)";
}

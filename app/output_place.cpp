// The place of an export's table file: resolving --output, the DOS name note, and the paths of
// the files in the output folder (see output_place.h).

#include "app/output_place.h"

#include "dbf/dbf.h"
#include "toolkit/platform.h"
#include "toolkit/toolkit.h"

namespace {

bool is_folder(const std::string& path) { return os_path_kind(path.c_str(), 0) == OS_FOLDER; }

// Whether the path ends in a separator (on Windows also a drive's ':'): it names a folder.
bool ends_in_separator(const std::string& path) { return !path.empty() && *os_last_name(path.c_str()) == '\0'; }

// The name the engine makes of a file name: up to its first '.'.
std::string engine_name(const std::string& file) {
    char* cut = dbf_file_name(file.c_str(), "");
    std::string name = cut ? cut : "";
    STRFREE(&cut);
    return name;
}

}  // namespace

std::string folder_of_path(const std::string& path) {
    size_t last = static_cast<size_t>(os_last_name(path.c_str()) - path.c_str());
    if (last == 0) return "";
    std::string folder = path.substr(0, last);
    bool root = last == 1 || (folder.back() != '/' && folder.back() != '\\') || (last == 3 && folder[1] == ':');
    return root ? folder : folder.substr(0, last - 1);
}

std::string joined_path(const std::string& folder, const std::string& file) {
    if (folder.empty()) return file;
    return ends_in_separator(folder) ? folder + file : folder + "/" + file;
}

std::string OutputPlace::path(const char* extension) const { return in(name + extension); }

std::string OutputPlace::in(const std::string& file) const { return joined_path(folder, file); }

bool resolve_output(const std::string& output, const std::string& table_name, OutputPlace* out, std::string* why) {
    *out = OutputPlace{};
    std::string file;
    if (output.empty()) {
        file = table_name;
    } else if (ends_in_separator(output) || is_folder(output)) {
        out->folder = output;
        file = table_name;
    } else {
        out->folder = folder_of_path(output);
        file = os_last_name(output.c_str());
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

// Programs run by the tests on Windows (under Wine in this build's tests): the command line
// written for the POSIX shell is split into its words as the shell would split them, and
// the program is started with CreateProcessW on a command line quoted by Windows' rules, so
// that it receives the very arguments it gets on Linux (see test_support.h).

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The words of a shell command line: blanks part them; '...' keeps everything, "..." all
// but \" and \\, and \ outside quotes the next character. False, with why, when the line
// needs what only the shell does: several commands, redirection, expansion.
bool shell_words(const std::string& line, std::vector<std::string>* words, std::string* why) {
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words->push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) return *why = "an unclosed '", false;
            word += line.substr(i + 1, end - i - 1);
            i = end;
            in_word = true;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '$' || line[j] == '`') return *why = "an expansion in \"...\"", false;
                if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) ++j;
                word += line[j];
            }
            if (j >= line.size()) return *why = "an unclosed \"", false;
            i = j;
            in_word = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            in_word = true;
        } else if (std::string(";&|<>()$`*?").find(c) != std::string::npos) {
            *why = "the shell's ";
            *why += c;
            return false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words->push_back(word);
    if (words->empty()) return *why = "no program", false;
    return true;
}

// One argument quoted as CommandLineToArgvW and the C runtime read it back: in quotes,
// with a quote escaped by a backslash and the backslashes before a quote doubled.
std::string windows_quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out(1, '"');
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring out((size_t)n, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), out.data(), n);
    return out;
}

// A file the child inherits as one of its standard handles.
HANDLE inherited_file(const wchar_t* name, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program of words[0] with words as its arguments, quoted by Windows' rules, its
// standard input, output and error the three handles, in folder (ours when empty). The
// process's handle, or nullptr when it cannot be started (GetLastError says why).
HANDLE start_with(const std::vector<std::string>& words, HANDLE in, HANDLE out, HANDLE err,
                  const std::string& folder) {
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty()) line += ' ';
        line += windows_quoted(w);
    }
    std::wstring wline = wide(line);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    // No application name: the system finds the program from the first word, adding .exe.
    const std::wstring in_folder = wide(folder);
    if (!CreateProcessW(nullptr, wline.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.empty() ? nullptr : in_folder.c_str(), &start, &child))
        return nullptr;
    CloseHandle(child.hThread);
    return child.hProcess;
}

}  // namespace

Outcome run_program(const std::string& command, const std::string& folder) {
    std::vector<std::string> words;
    std::string why;
    if (!shell_words(command, &words, &why)) {
        ADD_FAILURE() << "a command line for the POSIX shell (" << why << "), which Windows has not: " << command;
        return {-1, "", ""};
    }
    HANDLE in = inherited_file(L"NUL", false);
    HANDLE out = inherited_file(L"run-out.txt", true);
    HANDLE err = inherited_file(L"run-err.txt", true);
    HANDLE process = start_with(words, in, out, err, folder);
    if (process == nullptr) {
        const DWORD error = GetLastError();
        ADD_FAILURE() << "cannot start " << words[0] << " (error " << error << ")";
    }
    const int status = wait_for({process == nullptr ? -1 : (intptr_t)process});
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    Outcome r{status, read_file("run-out.txt"), read_file("run-err.txt")};
    std::filesystem::remove("run-out.txt");
    std::filesystem::remove("run-err.txt");
    return r;
}

std::string program_path(const std::string& name) { return binary_dir() + "/tools/" + name + "/" + name + ".exe"; }

std::string test_program_path(const std::string& name) { return binary_dir() + "/tests/" + name + ".exe"; }

Started start_at_once(const std::vector<std::string>& args) {
    HANDLE null = inherited_file(L"NUL", true);
    HANDLE process = start_with(args, null, null, null, "");
    CloseHandle(null);
    return {process == nullptr ? -1 : (intptr_t)process};
}

int wait_for(Started program) {
    if (program.id == -1) return -1;
    HANDLE process = (HANDLE)program.id;
    DWORD status = (DWORD)-1;
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return (int)status;
}

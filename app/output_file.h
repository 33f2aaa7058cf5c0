// The export's output file, which replaces the file of its name only when it is complete.
//
// The table is built under a temporary name beside the final one, created exclusively, so
// the run never writes through an existing file, a link or another run's file. When the
// table is closed with its header, Commit makes it durable, renames it over the final name
// (a link of that name is replaced, not followed) and makes the folder's entry durable.
// A file that was not committed is removed when the object goes: a run that fails, however
// it fails, leaves the old file as it was. Failures are reported through SysError with the
// system's reason.
#pragma once

#include <string>

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of the run in progress before
// they end the program as they would have; a front end calls it once at start. (SIGKILL
// cannot be caught: a file it leaves holds whole records and may be deleted.)
void RemoveOutputOnInterrupt();

// Makes the interrupt handler of RemoveOutputOnInterrupt remove the file `name` too (a
// member of the run's set beside its table), until ForgetOnInterrupt(name). A name that
// does not fit the handler's fixed room is left to the next run's sweep (output_set.h).
void RemoveOnInterrupt(const std::string& name);
void ForgetOnInterrupt(const std::string& name);

// The report of a file of the run that could not be made, as the person who asked for
// `shown` (the table file as found from where the run started) understands it: that
// file's name and its folder made absolute, never the name of a temporary or lock file.
std::string CreateFailureText(const std::string& shown);

class OutputFile {
public:
    // final_name: the file to make, "FOLDER/NAME.dbf" from the current folder (or
    // "NAME.dbf" here); NAME holds no '.', as the engine's names.
    // shown: the file as a person finds it from where the run started, for the reports.
    OutputFile(std::string final_name, std::string shown);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file, empty, with the old file's permissions when there is one,
    // and locks it for this process until the object goes (a run's sweep leaves a locked
    // temporary file alone). False after a report that names the final file and its folder.
    bool Create();
    // The temporary file's path as the engine takes it (without ".dbf").
    const std::string& engine_name() const { return engine_name_; }
    // The six characters after the '~' of the temporary name, which the run's other
    // temporary files share.
    std::string suffix() const;
    // The temporary file, open for reading and writing; -1 before Create.
    int fd() const { return fd_; }
    // Makes the closed table's data durable, once. False after a report.
    bool Flush();
    // Makes the closed table durable and puts it in place. False after a report; the
    // temporary file is then removed, and the old file is left as it was unless the
    // rename was done.
    bool Commit();

private:
    std::string final_name_;
    std::string shown_;
    std::string temporary_name_;
    std::string engine_name_;
    int fd_ = -1;  // the temporary file, held open and locked until it is committed or removed
    bool committed_ = false;
    bool flushed_ = false;  // Flush was done; nothing is written after it
};

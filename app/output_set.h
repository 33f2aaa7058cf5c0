// The set a run replaces: the table file and the files beside it (its indexes and its
// code-page file), put in place together or not at all.
//
// What the set keeps true, in the output folder:
//   (1) A run holds the set's lock, NAME.lck beside the table, from before it looks at the
//       old files until its last move. A second run over the same set waits for it as
//       the engine waits for a busy file (5 seconds), then is refused with a report; it
//       never reads the old files or moves a file while the first holds the lock. The
//       holder removes the lock file before it lets it go, and a run counts a lock only
//       on the file the name still leads to, so no two runs ever hold two files of it.
//   (2) Every member is built under a temporary name beside its final one, NAME~XXXXXX
//       with the extension, the six characters the same for every member of one run, and
//       is complete, closed and flushed before any member is moved.
//   (3) The members beside the table are moved first, the table last. Between two moves
//       a reader finds the old table with some new indexes: each carries the new table's
//       stamp and record count, not the old table's, so the engine takes it as stale and
//       rebuilds it from the old table when it is opened; once the table is moved, the
//       set is the new one entire. A crash between moves leaves the same.
//   (4) A member that was not moved is removed when the run ends, however it ends. The
//       temporary files of a killed run, whose locks went with it, are removed by the
//       next run over the set (RemoveLeftovers); a temporary file someone holds locked is
//       left alone.
#pragma once

#include <string>
#include <vector>

// The set's lock (1): held from Take until the object goes.
class SetLock {
public:
    SetLock() = default;
    ~SetLock();
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;

    // Locks NAME.lck beside the table (name: the table's path without extension, UTF-8, as
    // the engine takes it), waiting for another run as the engine waits. False after a
    // report naming `shown`, the table as a person finds it.
    bool Take(const std::string& name, const std::string& shown);

private:
    std::string name_;  // NAME.lck
    int fd_ = -1;
};

// Removes from `folder` (UTF-8; empty for the current one) the temporary files of the
// members named `names` (their own names without folder or extension, UTF-8: the table's
// and its indexes') that no process holds locked: the leftovers of runs that were killed
// (4). Runs under the set's lock.
void RemoveLeftovers(const std::string& folder, const std::vector<std::string>& names);

// A member beside the table, made under its temporary name (2) and moved over its final
// name (3); its temporary file is removed when the object goes unless it was moved.
class SetMember {
public:
    // Both names are paths from the current folder into the output folder, UTF-8; shown:
    // the final file as a person finds it.
    SetMember(std::string final_name, std::string temporary_name, std::string shown);
    ~SetMember();
    SetMember(const SetMember&) = delete;
    SetMember& operator=(const SetMember&) = delete;

    const std::string& temporary_name() const { return temporary_name_; }
    // Opens and locks the temporary file someone else built (the index engine). False
    // after a report.
    bool Hold();
    // Makes the temporary file, exclusively, holding `bytes`, and keeps it locked. False
    // after a report.
    bool Write(const std::string& bytes);
    // Makes the held file's data durable. False after a report.
    bool Flush();
    // False, after a report, when the final name cannot be replaced by a file (a folder
    // stands there): checked for every member before the first moves.
    bool Replaceable() const;
    // Renames the temporary file over the final name. False after a report; nothing moved.
    bool Move();

private:
    std::string final_name_, temporary_name_, shown_;
    int fd_ = -1;
    bool moved_ = false;
};

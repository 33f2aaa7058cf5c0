// Advisory locks on the engines' files: a table and each index opened with it are locked
// for as long as a work area holds them, so that a second process that wants the same
// file for writing waits, and is then refused, instead of writing over it.
#pragma once

// Locks the whole file open at fd, shared (readers) or exclusive (a writer), for this
// process. A file this process holds already (another work area, another index entry) is
// taken again without waiting, exclusive when either wants it so. Another process's lock
// is waited for up to the lock wait; after it the failure is reported as "<who> - Файл
// занят другой программой: <path>" and -1 returned, with nothing held. 0 when locked.
int file_lock(int fd, const char* path, int exclusive, const char* who);

// Releases one hold of the file open at fd (the handle stays the caller's to close); the
// lock goes when the last hold does. Nothing when the file is not held.
void file_unlock(int fd);

// How long file_lock waits for another process, in milliseconds (5 seconds unless set);
// returns the old value. Tests shorten it.
long file_lock_wait(long milliseconds);

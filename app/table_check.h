// The check a finished table passes before it is moved into place: the file must be what
// the run wrote into it, whatever another program did to it meanwhile.
//
// What was written is known twice: the header Dbf_creat made (the fields and the lengths,
// read back at once), and the number of rows the copy appended. A closed table that is
// what was written has that header with the count and a stamp in it, exactly
// header + count x record length bytes of records and one end mark; a file cut or grown
// under the run is not, and the run then fails with the old set left in place.
#pragma once

#include <string>

// Reads the header of the just-created table open at fd (its full length, descriptors
// included) into *header. False, after a report naming `shown`, when it cannot be read.
bool ReadCreatedHeader(int fd, const std::string& shown, std::string* header);

// Checks the closed table open at fd against the created header and the rows appended.
// True when it is what was written; false after a report naming `shown` and what differs.
bool TableIsAsWritten(int fd, const std::string& created, long rows, const std::string& shown);

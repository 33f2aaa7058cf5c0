# Prints a .dbf file as another reader sees it, with the CP866 code page: a line of field
# names, then one line per record; values are separated by tabs, numbers printed as the
# reader parses them, a null (blank or unreadable number) as \N. Output is UTF-8.
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding="cp866", char_decode_errors="strict")
out = [ "\t".join(table.field_names) ]
for record in table:
    out.append("\t".join("\\N" if v is None else str(v) for v in record.values()))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))

# Prints a .dbf file as a reader outside trevik sees it: a line of fields
# (NAME,TYPE,LENGTH,DECIMALS;...), then one line per record with the field texts, trimmed,
# joined by '|'. Text is decoded as CP866 and written in Windows-1251, the tests' own page.
#   /usr/bin/python3 dbf_rows.py FILE.dbf
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding="cp866", raw=True)
lines = [";".join(f"{f.name},{f.type},{f.length},{f.decimal_count}" for f in table.fields)]
for record in table:
    lines.append("|".join(v.decode("cp866").strip() for v in record.values()))
sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("cp1251"))

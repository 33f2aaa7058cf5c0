#!/usr/bin/python3
"""Writes a dBASE III table with Debian's python-dbf (a writer we did not write), CP866:
    NAME C(20), QTY N(6,0), PRICE N(9,2), BORN D
three records, the second marked deleted. The engine's test opens it and reads it back."""
import datetime
import sys

import dbf


def main(path):
    table = dbf.Table(path, "NAME C(20); QTY N(6,0); PRICE N(9,2); BORN D", codepage="cp866", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in [
        ("Иванов Пётр", 3, 12.5, datetime.date(1980, 1, 2)),
        ("Smith", -7, 0.25, datetime.date(2001, 12, 31)),
        ("Ёлкина-ЩЪЫЭЮЯ", 0, 1000.0, None),
    ]:
        table.append(row)
    with table[1] as record:
        dbf.delete(record)
    table.close()


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/python3
"""Reads a table with Debian's dbfread (a reader we did not write) and prints what it sees,
one tab-separated line per item, UTF-8:
    COUNT  <records by the header>
    DATE   <last update date, ISO>
    FIELD  <name> <type> <length> <decimals>
    REC    <* or blank> <value>...    every record, deleted ones included, in file order
Character values are decoded as CP866; numbers print as Python reads them; dates as ISO;
an empty value prints as <None>."""
import datetime
import sys

import dbfread


def text(value):
    if value is None:
        return "<None>"
    if isinstance(value, datetime.date):
        return value.isoformat()
    return str(value)


def main(path):
    table = dbfread.DBF(path, encoding="cp866", load=True)
    out = sys.stdout
    out.write("COUNT\t%d\n" % table.header.numrecords)
    out.write("DATE\t%s\n" % table.date.isoformat())
    for f in table.fields:
        out.write("FIELD\t%s\t%s\t%d\t%d\n" % (f.name, f.type, f.length, f.decimal_count))
    # dbfread keeps live and deleted records apart; the mark decides the order in the
    # file, so read both and merge them back by position.
    live = list(table.records)
    deleted = list(table.deleted)
    with open(path, "rb") as raw:
        data = raw.read()
    header_len = table.header.headerlen
    record_len = table.header.recordlen
    for i in range(table.header.numrecords):
        mark = data[header_len + i * record_len : header_len + i * record_len + 1]
        record = deleted.pop(0) if mark == b"*" else live.pop(0)
        out.write("REC\t%s\t%s\n" % ("*" if mark == b"*" else " ", "\t".join(text(v) for v in record.values())))


if __name__ == "__main__":
    main(sys.argv[1])

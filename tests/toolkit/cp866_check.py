# Checks the Windows-1251 to CP866 table against Python's own codecs. Reads two lines of
# 128 two-digit hexadecimal numbers from standard input: the CP866 byte the table gives
# each Windows-1251 byte from 0x80 to 0xFF, and 1 where the table counts it as a stand-in.
# Prints one line for each byte that breaks a rule; prints nothing when all 128 keep them:
#   - a character CP866 has lands on that character, and is not counted;
#   - a character CP866 lacks is counted, and its stand-in is one byte that is
#       a letter of the same case for a letter (the letter itself without its accent where
#       CP866 has that), and for any other sign an ASCII sign, not a letter or digit (a
#       few signs that are letters drawn in a frame excepted: € © ® ™);
#       '"' for a double quotation mark, "'" for a single one, '-' for a dash;
#   - the byte the page leaves undefined becomes '?', counted.
#   /usr/bin/python3 cp866_check.py < table
import sys
import unicodedata

LETTER_SIGNS = {"€": "E", "©": "C", "®": "R", "™": "T"}

mapped, counted = ([int(h, 16) for h in line.split()] for line in sys.stdin.read().splitlines()[:2])
for b in range(0x80, 0x100):
    ours, stand_in = mapped[b - 0x80], counted[b - 0x80]
    got = bytes([ours]).decode("cp866")
    where = f"0x{b:02X} -> 0x{ours:02X} ({got!r})"
    try:
        ch = bytes([b]).decode("cp1251")
    except UnicodeDecodeError:
        if got != "?" or not stand_in:
            print(f"{where}: an undefined byte must become a counted '?'")
        continue
    try:
        same = ch.encode("cp866")[0]
    except UnicodeEncodeError:
        same = None
    if same is not None:
        if ours != same or stand_in:
            print(f"{where}: {ch!r} is in CP866 as 0x{same:02X}, not a stand-in")
        continue
    if not stand_in:
        print(f"{where}: {ch!r} has no CP866 form and must be counted")
    name = unicodedata.name(ch)
    if ch.isalpha():
        base = unicodedata.normalize("NFD", ch)[0]
        if not got.isalpha() or got.isupper() != ch.isupper():
            print(f"{where}: the letter {ch!r} must become a letter of its case")
        if base != ch and base.encode("cp866", errors="ignore") and got != base:
            print(f"{where}: {ch!r} is {base!r} with a mark and must become {base!r}")
    elif ch in LETTER_SIGNS:
        if got != LETTER_SIGNS[ch]:
            print(f"{where}: {ch!r} must become {LETTER_SIGNS[ch]!r}")
    elif ord(got) > 0x7F or got.isalnum():
        print(f"{where}: the sign {ch!r} must become an ASCII sign")
    elif "QUOTATION MARK" in name and not ("SINGLE" in name and "ANGLE" in name):  # ‹ › are any sign
        want = '"' if "DOUBLE" in name else "'"
        if got != want:
            print(f"{where}: the quotation mark {ch!r} must become {want!r}")
    elif "DASH" in name and got != "-":
        print(f"{where}: the dash {ch!r} must become '-'")

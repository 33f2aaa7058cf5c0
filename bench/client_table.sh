#!/usr/bin/env bash
# Makes an SQLite database FILE with one table `client` of ROWS rows shaped like the demo
# client table (5 columns, Cyrillic text, numbers, dates), the same rows for the same ROWS.
#   bash bench/client_table.sh FILE ROWS
set -euo pipefail
file=$1 rows=$2
rm -f "$file"
sqlite3 "$file" <<SQL
CREATE TABLE client (kod NUMBER(7), fio VARCHAR2(40), summa NUMBER(12,2), data DATE, k NUMBER);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO client
SELECT i,
       CASE i % 6 WHEN 0 THEN 'Иванов' WHEN 1 THEN 'Шевченко' WHEN 2 THEN 'Ёлкина'
                  WHEN 3 THEN 'Іваненко' WHEN 4 THEN 'Коваль' ELSE 'Ющенко' END || ' ' ||
       CASE i % 5 WHEN 0 THEN 'Пётр' WHEN 1 THEN 'Олеся' WHEN 2 THEN 'Євгенія'
                  WHEN 3 THEN 'Ївга' ELSE 'Семён' END || ' №' || (i % 977),
       round((i % 100000) * 1.37, 2),
       date('2000-01-01', '+' || (i % 9000) || ' days'),
       i % 1000
FROM n;
SQL

-- The drivers' common table (see pg_schema.sql) in an SQLite file that SQLite's ODBC driver
-- serves (tests/db/sqlite_odbc_fixture.sh), declared in the types both the built-in path and
-- the driver report as declared, so that the two paths' files can be compared byte for byte.
CREATE TABLE goods (id NUMBER(10), name VARCHAR2(30), price NUMBER(12, 2), rate NUMBER(6, 4), qty NUMBER(5),
                    amount NUMBER, born DATE, code CHAR(4));
INSERT INTO goods VALUES
  (1, 'Петр Иванов', 1234.5, 0.0725, 12, 1e-07, '1980-02-29', 'АБ1'),
  (2, 'Ёлка ж', -17.05, 1.5, 0, -2.5, '1999-12-31', NULL),
  (3, NULL, 0, NULL, -42, 1000000, NULL, 'x'),
  (4, 'О''Нил', 99999.99, 9.9999, 99999, 3.75, '2024-07-04', 'Я');
CREATE TABLE "склад" (id NUMBER(10), name VARCHAR2(10));
INSERT INTO "склад" VALUES (7, 'ящик');

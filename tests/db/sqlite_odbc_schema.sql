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

-- Rows enough for several blocks of a block fetch (the same in every driver's schema).
CREATE TABLE series (id NUMBER(10), name VARCHAR2(20), amount NUMBER(10, 2), made DATE);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)
  INSERT INTO series SELECT i, 'row ' || i, i * 1.25, date('2000-01-01', '+' || i || ' days') FROM n;

-- SQLite keeps no value to its declared size: these are longer than a block's array for
-- them, and are read whole all the same.
CREATE TABLE loose (id NUMBER(10), name VARCHAR2(5), amount NUMBER(4, 1));
INSERT INTO loose VALUES (1, 'longer than five', 123456.75), (2, 'ok', 1.5), (3, 'Жёлтый дом', 7);

-- Test schema of the throwaway server (tests/db/pg_fixture.sh), loaded by the superuser.
--
-- The login "trevik" owns database "trevik". Its tables are made with unquoted, hence
-- lower-case, names; the two catalogue views list them the way the export run expects of
-- its database's user catalogue: TAB with the table names, COL with one row per column,
-- upper-case column names and the type names NUMBER, VARCHAR2, CHAR, DATE and
-- TIMESTAMP(f) [WITH TIME ZONE], with Oracle's widths. The export
-- looks a table up by its upper-case name and then names it in double quotes as the
-- catalogue holds it; so TNAME is each table's own name under a collation that ignores
-- case, which matches the upper-case name and, quoted, still reaches the lower-case table.
CREATE ROLE trevik LOGIN PASSWORD 'Pa;ss{w}rd=1';
CREATE DATABASE trevik OWNER trevik ENCODING 'UTF8' TEMPLATE template0;
\connect trevik
SET ROLE trevik;

CREATE TABLE persons (
  id      integer,
  name    varchar(30),
  city    varchar(20),
  salary  numeric(12, 2),
  rate    numeric(6, 4),
  qty     numeric(5),
  amount  numeric,
  born    date,
  seen    timestamp(0),
  code    char(4)
);
INSERT INTO persons VALUES
  (1, 'Петр Иванов',       'Москва',          1234.5,   0.0725,  12,    3.25,    '1980-02-29', '2024-01-15 08:30:00', 'АБ1'),
  (2, 'Иван Жук',          'Киев',            -17.05,   1.5,     0,     NULL,    '1999-12-31', '2000-01-01 00:00:00', NULL),
  (3, 'Smile 😀 100',      NULL,              0,        NULL,   -42,    1000000, NULL,         NULL,                  'x'),
  (4, 'Анна-Мария О''Нил', 'Санкт-Петербург', 99999.99, 12.3456, 99999, -7.5,    '2024-07-04', '2024-07-04 23:59:59', 'Я');

-- A table whose name holds a quote, reached only through a quoted identifier.
CREATE TABLE "o'hara" (id integer);

-- Floating-point values, which the server writes with an exponent when they are very large
-- or very small.
CREATE TABLE measures (id integer, d double precision, n numeric(30, 10));
INSERT INTO measures VALUES
  (1, 1e-07, 1e-07), (2, 1.5e20, 1.5e19), (3, 9.99e307, NULL), (4, 'Infinity', NULL),
  (5, '-Infinity', NULL), (6, 'NaN', NULL), (7, -2.5e-3, -0.0025), (8, NULL, 12.5);

-- Characters neither Windows-1251 nor CP866 has, of every kind: letters with marks, letters
-- of other Cyrillic alphabets, the rouble sign, an emoji; and two signs only CP866 has.
CREATE TABLE letters (id integer, t varchar(20));
INSERT INTO letters VALUES
  (1, 'Crème brûlée'), (2, 'ӘҚҢҒҮҰҺӨ'), (3, '100 ₽'), (4, 'Smile 😀'), (5, '√ ░');

CREATE COLLATION any_case (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

CREATE VIEW tab AS
  SELECT table_name::varchar COLLATE any_case AS tname
  FROM information_schema.tables
  WHERE table_schema = current_schema() AND table_type = 'BASE TABLE';

CREATE VIEW col AS
  SELECT table_name::varchar COLLATE any_case AS tname,
         ordinal_position::integer AS colno,
         upper(column_name)::varchar AS cname,
         (CASE
            WHEN data_type IN ('smallint', 'integer', 'bigint', 'numeric', 'real', 'double precision') THEN 'NUMBER'
            WHEN data_type = 'character' THEN 'CHAR'
            WHEN data_type = 'date' THEN 'DATE'
            WHEN data_type = 'timestamp without time zone' THEN 'TIMESTAMP(' || datetime_precision || ')'
            WHEN data_type = 'timestamp with time zone' THEN 'TIMESTAMP(' || datetime_precision || ') WITH TIME ZONE'
            ELSE 'VARCHAR2'
          END)::varchar AS coltype,
         (CASE
            WHEN data_type IN ('smallint', 'integer', 'bigint', 'numeric', 'real', 'double precision') THEN 22
            WHEN data_type = 'date' THEN 10
            WHEN data_type LIKE 'timestamp%' THEN 11
            WHEN data_type LIKE 'time%' THEN 21
            ELSE coalesce(character_maximum_length, 254)
          END)::integer AS width,
         (CASE
            WHEN data_type IN ('smallint', 'integer', 'bigint') THEN 0
            WHEN data_type = 'numeric' THEN numeric_scale
          END)::integer AS scale,
         (CASE
            WHEN data_type = 'smallint' THEN 5
            WHEN data_type = 'integer' THEN 10
            WHEN data_type = 'bigint' THEN 19
            WHEN data_type = 'numeric' THEN numeric_precision
          END)::integer AS precision
  FROM information_schema.columns
  WHERE table_schema = current_schema();

-- The table every ODBC driver of the tests serves alike (maria_schema.sql and
-- sqlite_odbc_schema.sql hold it in their types): what it becomes must not depend on the
-- driver, nor, for SQLite's, on the path.
CREATE TABLE goods (id integer, name varchar(30), price numeric(12, 2), rate numeric(6, 4), qty numeric(5),
                    amount double precision, born date, code char(4));
INSERT INTO goods VALUES
  (1, 'Петр Иванов', 1234.5, 0.0725, 12, 1e-07, '1980-02-29', 'АБ1'),
  (2, 'Ёлка ж', -17.05, 1.5, 0, -2.5, '1999-12-31', NULL),
  (3, NULL, 0, NULL, -42, 1000000, NULL, 'x'),
  (4, 'О''Нил', 99999.99, 9.9999, 99999, 3.75, '2024-07-04', 'Я');
CREATE TABLE "склад" (id integer, name varchar(10));
INSERT INTO "склад" VALUES (7, 'ящик');

-- Rows enough for several blocks of a block fetch (the same in every driver's schema).
CREATE TABLE series AS
  SELECT n AS id, ('row ' || n)::varchar(20) AS name, (n * 1.25)::numeric(10, 2) AS amount,
         date '2000-01-01' + n AS made
  FROM generate_series(1, 1500) AS n;

-- Dates and times with what their text must keep: a fraction, an era, a time of day's
-- fraction, and the offset of a zoned value, which the server writes in the session's zone
-- (UTC here, +00; the driver's own reading drops it, and a date's era with it).
CREATE TABLE moments (id integer, ts timestamp(6), tz timestamptz, d date, t time(3));
INSERT INTO moments VALUES
  (1, '2024-01-15 08:30:00.123456', '2024-01-15 08:30:00.5+03', '2024-01-15', '10:11:12.345'),
  (2, '0044-03-15 10:00:00.25 BC', '0044-03-15 10:00:00.25+00 BC', '0044-03-15 BC', '23:59:59'),
  (3, '2024-01-15 08:30:00', '2024-07-04 23:59:59+00', '0044-03-15', NULL),
  (4, '294276-12-31 23:59:59.999999', NULL, NULL, NULL);

-- Test schema of the throwaway MariaDB server (tests/db/maria_fixture.sh), loaded by the
-- server's owner over its socket. There are no catalogue views here: the export finds
-- tables and columns through the driver's own catalogue functions. The login's password
-- is the PostgreSQL fixture's, with its ';', braces and '='.
CREATE DATABASE trevik CHARACTER SET utf8mb4;
CREATE USER 'trevik'@'127.0.0.1' IDENTIFIED BY 'Pa;ss{w}rd=1';
GRANT ALL ON trevik.* TO 'trevik'@'127.0.0.1';
USE trevik;

-- The drivers' common table (see pg_schema.sql), in MariaDB's types.
CREATE TABLE goods (id integer, name varchar(30), price decimal(12, 2), rate decimal(6, 4), qty decimal(5),
                    amount double, born date, code char(4));
INSERT INTO goods VALUES
  (1, 'Петр Иванов', 1234.5, 0.0725, 12, 1e-07, '1980-02-29', 'АБ1'),
  (2, 'Ёлка ж', -17.05, 1.5, 0, -2.5, '1999-12-31', NULL),
  (3, NULL, 0, NULL, -42, 1000000, NULL, 'x'),
  (4, 'О''Нил', 99999.99, 9.9999, 99999, 3.75, '2024-07-04', 'Я');
CREATE TABLE `склад` (id integer, name varchar(10));
INSERT INTO `склад` VALUES (7, 'ящик');

-- Names the export must quote in the driver's own way: a reserved word, and one that the
-- SQL standard's double quotes would make a string literal under MariaDB's default mode.
CREATE TABLE `order` (`precision` integer, `select` varchar(5));
INSERT INTO `order` VALUES (1, 'a"b');

-- Rows enough for several blocks of a block fetch (the same in every driver's schema).
CREATE TABLE series (id integer, name varchar(20), amount decimal(10, 2), made date);
SET SESSION max_recursive_iterations = 2000;
INSERT INTO series WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)
  SELECT i, CONCAT('row ', i), i * 1.25, DATE_ADD('2000-01-01', INTERVAL i DAY) FROM n;

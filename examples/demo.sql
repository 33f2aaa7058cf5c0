-- The demo database: a few tables with Oracle-style declared types, Russian and Ukrainian
-- text, nulls, an empty table and a table whose column names are longer than a .dbf field
-- name. Make it with:  sqlite3 demo.db < examples/demo.sql

-- Clients: a whole number, a name, an amount with kopecks, a date and a number without
-- precision (the column kinds the export maps one by one).
CREATE TABLE client (
    kod   NUMBER(5),
    fio   VARCHAR2(40),
    summa NUMBER(12,2),
    data  DATE,
    k     NUMBER
);
INSERT INTO client VALUES (1, 'Иванов Пётр Семёнович', 1250.75, '2024-01-15', 3);
INSERT INTO client VALUES (2, 'Ёлкина Алёна', 99.5, '2024-02-29 10:30:00', NULL);
INSERT INTO client VALUES (3, 'Шевченко Тарас Григорович', 0, '2023-12-31', 17);
INSERT INTO client VALUES (4, 'Іваненко Олеся', NULL, NULL, 0);
INSERT INTO client VALUES (5, 'Коваль Євгенія', -340.1, '2024-03-08', 5);
INSERT INTO client VALUES (6, 'Ющенко Ївга', 1000000.004, '2022-06-01', 2);
INSERT INTO client VALUES (7, NULL, 12.3, '2024-05-09', NULL);
INSERT INTO client VALUES (8, 'ООО "Ромашка" № 2', 7777.77, '2021-11-11', 1);

-- Goods, with Ukrainian names and a price column without scale.
CREATE TABLE goods (
    id       NUMBER(6),
    name     VARCHAR2(30),
    unit     CHAR(5),
    price    NUMBER(10,2),
    in_stock NUMBER(1)
);
INSERT INTO goods VALUES (101, 'Хліб житній', 'шт.', 32.50, 1);
INSERT INTO goods VALUES (102, 'Молоко 2,5%', 'л', 41.90, 1);
INSERT INTO goods VALUES (103, 'Яйця курячі', 'дес.', 58.00, 0);
INSERT INTO goods VALUES (104, 'Сир "Карпатський"', 'кг', 289.99, NULL);
INSERT INTO goods VALUES (105, 'Їжа для котів №1', 'уп.', 120, 1);

-- An empty table: the export makes the file with its fields and no records.
CREATE TABLE archive (
    kod  NUMBER(5),
    note VARCHAR2(60)
);

-- Column names longer than the 10 characters a field name holds.
CREATE TABLE address_book (
    contact_person_name VARCHAR2(40),
    address_line_1      VARCHAR2(50),
    address_line_2      VARCHAR2(50),
    postal_code_number  NUMBER(6)
);
INSERT INTO address_book VALUES ('Сидоренко Ірина', 'вул. Хрещатик, 1', 'кв. 12', 1001);
INSERT INTO address_book VALUES ('Петров Фёдор', 'пр. Мира, 5', NULL, 129090);

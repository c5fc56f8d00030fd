-- The demo database: a small coffee roastery's customers, products and orders.
-- Built into demo.sqlite by the build; opened read-only when no database is chosen.
-- It shows every kind of field: text with quotes, backslashes, line breaks and
-- non-Latin letters, negative and 64-bit integers, reals, decimals, booleans,
-- dates, times, timestamps, a blob, and NULLs.

PRAGMA journal_mode = DELETE;
BEGIN;

CREATE TABLE customers (
    id          INTEGER PRIMARY KEY,
    name        VARCHAR(80) NOT NULL,
    city        TEXT,
    country     CHAR(2),
    since       DATE,
    active      BOOLEAN NOT NULL,
    credit      DECIMAL(10,2),
    notes       CLOB
);

INSERT INTO customers VALUES
 (1, 'Café "Le Petit" Zinc', 'Paris', 'FR', '2019-03-14', 1, 1500.00, 'Pays on the 1st.' || char(13) || char(10) || 'Ask for Jeanne.'),
 (2, 'Müller & Söhne GmbH', 'München', 'DE', '2020-11-02', 1, 2500.50, NULL),
 (3, 'Back\slash Bakery', 'Leeds', 'GB', '2021-06-30', 0, 0.00, 'Path: C:\orders\2021\'),
 (4, '東京コーヒー', '東京', 'JP', '2018-01-09', 1, 99999999.99, 'Tab	separated'),
 (5, 'Ελληνικό Καφενείο', 'Αθήνα', 'GR', '2022-08-19', 1, -250.75, 'Owes us 250,75 €'),
 (6, 'Кофейня «Север»', 'Мурманск', 'RU', NULL, 0, NULL, NULL),
 (7, 'O''Brien''s Corner', 'Dublin', 'IE', '2023-02-28', 1, 12.50, 'Line one' || char(10) || 'Line two' || char(10) || 'Line three'),
 (8, 'قهوة الصباح', 'الرباط', 'MA', '2024-02-29', 1, 100.00, 'Right-to-left name'),
 (9, 'Bean There 🫘', 'Austin', 'US', '2017-12-31', 1, 7.05, 'Emoji in the name'),
 (10, 'Null & Void Ltd', NULL, NULL, NULL, 0, NULL, NULL);

-- Ninety more ordinary customers, so the grid has something to scroll.
INSERT INTO customers (id, name, city, country, since, active, credit, notes)
WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT i + 1 FROM n WHERE i < 100)
SELECT i,
       'Customer ' || i,
       CASE i % 5 WHEN 0 THEN 'Lyon' WHEN 1 THEN 'Graz' WHEN 2 THEN 'Porto' WHEN 3 THEN 'Turku' ELSE 'Gent' END,
       CASE i % 5 WHEN 0 THEN 'FR' WHEN 1 THEN 'AT' WHEN 2 THEN 'PT' WHEN 3 THEN 'FI' ELSE 'BE' END,
       date('2015-01-01', '+' || (i * 37) || ' days'),
       i % 3 <> 0,
       round((i * 73.25) % 5000, 2),
       CASE WHEN i % 7 = 0 THEN NULL ELSE 'Regular since ' || (2015 + i % 9) END
FROM n;

CREATE TABLE products (
    sku         INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,
    roast_level SMALLINT,
    weight_kg   REAL,
    price       NUMERIC(8,2),
    list_price  MONEY,
    stock       BIGINT,
    barcode     BLOB,
    released    DATE
);

INSERT INTO products VALUES
 (1001, 'Ethiopia Yirgacheffe', 1, 0.25, 9.90, 11.5, 1200, x'00FF10E2A8805C22', '2023-05-01'),
 (1002, 'Colombia Supremo', 2, 0.5, 14.50, 16.25, 800, x'4142430D0A', '2022-09-15'),
 (1003, 'Sumatra Mandheling', 3, 1.0, 24.00, 27.99, 0, NULL, '2021-01-20'),
 (1004, 'House Espresso', 3, 1e-5, 0.01, 0.000123, 9223372036854775807, x'', '2020-02-02'),
 (1005, 'Decaf "Swiss Water"', 2, 2.5e20, 1234567.891, -1.5, -9223372036854775808, x'7F80', NULL),
 (1006, 'Sample sachet', NULL, 0.1, 0.10, 0.1, -42, x'30', '1999-12-31');

CREATE TABLE orders (
    id          INTEGER PRIMARY KEY,
    customer_id INTEGER REFERENCES customers(id),
    placed_at   TIMESTAMP,
    ship_time   TIME,
    paid        BOOLEAN,
    total       DECIMAL(12,2),
    discount    DOUBLE
);

INSERT INTO orders
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
SELECT i,
       1 + (i * 7) % 100,
       CASE WHEN i % 10 = 0 THEN datetime('2024-01-01', '+' || i || ' days')
            ELSE datetime('2024-01-01 08:15:30', '+' || i || ' days', '+' || ((i * 131) % 600) || ' minutes') END,
       CASE WHEN i % 9 = 0 THEN NULL ELSE time('06:00:00', '+' || ((i * 17) % 720) || ' minutes') END,
       i % 4 <> 0,
       round(i * 12.35 + 0.05, 2),
       CASE WHEN i % 6 = 0 THEN NULL ELSE (i % 5) / 3.0 END
FROM n;

CREATE TABLE order_items (
    order_id    INTEGER REFERENCES orders(id),
    sku         INTEGER REFERENCES products(sku),
    quantity    INTEGER NOT NULL,
    PRIMARY KEY (order_id, sku)
);

INSERT INTO order_items
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
SELECT i, 1001 + i % 6, 1 + i % 4 FROM n
UNION ALL
SELECT i, 1001 + (i + 2) % 6, 2 FROM n WHERE i % 3 = 0;

COMMIT;

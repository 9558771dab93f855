-- The sample map database of the sample import module: the small town of
-- Przykładowo in two territories, CENTRUM and OSIEDLE. The first part creates
-- the schema (the tables a site fills from its own data); the second part
-- fills it, generating the town's objects from a street grid.
--
-- Texts are UTF-8; the module converts them to the native code page.
-- Columns named textN, numberN, valueN, flagN feed the Nth argument of the Java
-- constructor of their record (see the README).

PRAGMA foreign_keys = ON;
BEGIN;

-- ---- Schema -----------------------------------------------------------------

CREATE TABLE meta (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

-- Users accepted in a login text "user=...;password=...".
CREATE TABLE operator (
    name     TEXT PRIMARY KEY,
    password TEXT NOT NULL
);

-- Command 1.
CREATE TABLE configuration (
    seq     INTEGER PRIMARY KEY,
    text1   TEXT NOT NULL,              -- 31 bytes
    text2   TEXT NOT NULL DEFAULT '',   -- 63 bytes
    number3 INTEGER NOT NULL DEFAULT 0
);

-- Commands 3 and 8: the code catalogue.
CREATE TABLE code (
    seq     INTEGER PRIMARY KEY,
    code    TEXT NOT NULL UNIQUE,       -- 31 bytes
    number2 INTEGER NOT NULL DEFAULT 0,
    text3   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    number4 INTEGER NOT NULL DEFAULT 0,
    text5   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    text6   TEXT NOT NULL DEFAULT '',   -- 63 bytes
    number7 INTEGER NOT NULL DEFAULT 0,
    number8 INTEGER NOT NULL DEFAULT 0
);

-- Command 4: the definition of a code.
CREATE TABLE attribute_definition (
    code    TEXT NOT NULL REFERENCES code (code),
    seq     INTEGER NOT NULL,
    text1   TEXT NOT NULL,              -- 31 bytes
    text2   TEXT NOT NULL DEFAULT '',   -- 63 bytes
    number3 INTEGER NOT NULL DEFAULT 0,
    text4   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    number5 INTEGER NOT NULL DEFAULT 0,
    text6   TEXT NOT NULL DEFAULT '',   -- 15 bytes
    flag7   INTEGER NOT NULL DEFAULT 0,
    number8 INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (code, seq)
);

CREATE TABLE relation_definition (
    code  TEXT NOT NULL REFERENCES code (code),
    seq   INTEGER NOT NULL,
    text1 TEXT NOT NULL,                -- 31 bytes
    text2 TEXT NOT NULL DEFAULT '',     -- 63 bytes
    PRIMARY KEY (code, seq)
);

CREATE TABLE code_configuration (
    code    TEXT NOT NULL REFERENCES code (code),
    seq     INTEGER NOT NULL,
    text1   TEXT NOT NULL,              -- 31 bytes
    number2 INTEGER NOT NULL DEFAULT 0,
    number3 INTEGER NOT NULL DEFAULT 0,
    text4   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    value5  REAL NOT NULL DEFAULT 0,
    flag6   INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (code, seq)
);

CREATE TABLE territory (
    name        TEXT PRIMARY KEY,       -- 15 bytes
    description TEXT NOT NULL DEFAULT ''
);

-- Every map object. status 1: an object with content; any other status: an
-- object that the import stream passes on without content. fail_text set:
-- fetching the object fails with this text. The extent (x_min ... y_max)
-- is what map queries compare with their boundaries; an object without one
-- is found only by queries without boundaries.
CREATE TABLE object (
    id         INTEGER PRIMARY KEY,
    code       TEXT NOT NULL REFERENCES code (code),
    identifier TEXT NOT NULL UNIQUE,    -- 47 bytes
    territory  TEXT NOT NULL REFERENCES territory (name),
    status     INTEGER NOT NULL DEFAULT 1,
    fail_text  TEXT,
    x_min REAL, y_min REAL, x_max REAL, y_max REAL
);
CREATE INDEX object_by_code ON object (code, territory);
CREATE INDEX object_by_extent ON object (x_min, y_min);

-- The parts of an object, each in the order of seq.
CREATE TABLE attribute (
    object_id INTEGER NOT NULL REFERENCES object (id),
    seq       INTEGER NOT NULL,
    name      TEXT NOT NULL,            -- 31 bytes
    value     TEXT NOT NULL DEFAULT '', -- 127 bytes
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

CREATE TABLE relation (
    object_id  INTEGER NOT NULL REFERENCES object (id),
    seq        INTEGER NOT NULL,
    text1      TEXT NOT NULL,           -- 31 bytes: the kind of relation
    code       TEXT NOT NULL,           -- 31 bytes: the related object's code
    identifier TEXT NOT NULL,           -- 47 bytes: and its identifier
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

CREATE TABLE document (
    object_id INTEGER NOT NULL REFERENCES object (id),
    seq       INTEGER NOT NULL,
    text1 TEXT NOT NULL DEFAULT '',     -- 31 bytes
    text2 TEXT NOT NULL DEFAULT '',     -- 127 bytes
    text3 TEXT NOT NULL DEFAULT '',     -- 127 bytes
    text4 TEXT NOT NULL DEFAULT '',     -- 127 bytes
    text5 TEXT NOT NULL DEFAULT '',     -- 32 bytes
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

CREATE TABLE edge (
    object_id INTEGER NOT NULL REFERENCES object (id),
    seq       INTEGER NOT NULL,
    text1   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    number2 INTEGER NOT NULL DEFAULT 0,
    number3 INTEGER NOT NULL DEFAULT 0,
    text4   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    number5 INTEGER NOT NULL DEFAULT 0,
    value6  REAL NOT NULL DEFAULT 0,
    value7  REAL NOT NULL DEFAULT 0,
    flag8   INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

CREATE TABLE hatch (
    object_id INTEGER NOT NULL REFERENCES object (id),
    seq       INTEGER NOT NULL,
    text1   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    number2 INTEGER NOT NULL DEFAULT 0,
    number3 INTEGER NOT NULL DEFAULT 0,
    text4   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    value5  REAL NOT NULL DEFAULT 0,
    value6  REAL NOT NULL DEFAULT 0,
    value7  REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

-- value5, value6: the symbol's position (x, y); value8, value9: a second
-- pair (here the scale in x and y); value7: the rotation.
CREATE TABLE symbol (
    object_id INTEGER NOT NULL REFERENCES object (id),
    seq       INTEGER NOT NULL,
    text1   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    number2 INTEGER NOT NULL DEFAULT 0,
    number3 INTEGER NOT NULL DEFAULT 0,
    text4   TEXT NOT NULL DEFAULT '',   -- 31 bytes
    value5  REAL NOT NULL DEFAULT 0,
    value6  REAL NOT NULL DEFAULT 0,
    value7  REAL NOT NULL DEFAULT 0,
    value8  REAL NOT NULL DEFAULT 0,
    value9  REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

-- A text is curved when it has points (part 'text' in the point table),
-- referenced when reference_x and reference_y are both set, and padded when
-- padding is set: eight kinds in all.
CREATE TABLE text (
    object_id INTEGER NOT NULL REFERENCES object (id),
    seq       INTEGER NOT NULL,
    text1        TEXT NOT NULL DEFAULT '',  -- 31 bytes
    number2      INTEGER NOT NULL DEFAULT 0,
    number3      INTEGER NOT NULL DEFAULT 0,
    text4        TEXT NOT NULL DEFAULT '',  -- 31 bytes
    displayed    TEXT NOT NULL DEFAULT '',  -- 127 bytes
    number6      INTEGER NOT NULL DEFAULT 0,
    value7       REAL NOT NULL DEFAULT 0,
    anchor_x     REAL NOT NULL DEFAULT 0,
    anchor_y     REAL NOT NULL DEFAULT 0,
    after_anchor REAL NOT NULL DEFAULT 0,
    reference_x  REAL,
    reference_y  REAL,
    padding      INTEGER,
    PRIMARY KEY (object_id, seq)
) WITHOUT ROWID;

-- Every point list: the object's own points (part 'object', part_seq 0) and
-- those of its edges, hatches and curved texts (part_seq: the part's seq).
CREATE TABLE point (
    object_id INTEGER NOT NULL REFERENCES object (id),
    part      TEXT NOT NULL CHECK (part IN ('object', 'edge', 'hatch', 'text')),
    part_seq  INTEGER NOT NULL DEFAULT 0,
    seq       INTEGER NOT NULL,
    x    REAL NOT NULL,
    y    REAL NOT NULL,
    z    REAL NOT NULL DEFAULT 0,
    kind INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (object_id, part, part_seq, seq)
) WITHOUT ROWID;

-- Command 11: objects to delete, by selector (15 bytes).
CREATE TABLE deletion (
    selector   TEXT NOT NULL,
    seq        INTEGER NOT NULL,
    code       TEXT NOT NULL,
    identifier TEXT NOT NULL,
    status     INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (selector, seq)
);

-- Command 9 registers an export resource, command 13 removes it.
CREATE TABLE export_resource (
    resource   TEXT PRIMARY KEY,
    text2      TEXT NOT NULL DEFAULT '',
    text3      TEXT NOT NULL DEFAULT '',
    registered TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- Command 12 notes the end of each import.
CREATE TABLE import_end (
    id    INTEGER PRIMARY KEY,
    text1 TEXT NOT NULL DEFAULT '',
    text2 TEXT NOT NULL DEFAULT '',
    text3 TEXT NOT NULL DEFAULT '',
    ended TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

-- ---- Catalogue ----------------------------------------------------------------

INSERT INTO meta (key, value) VALUES
    ('schema', '1'),
    ('name', 'Przykładowo — miasteczko przykładowe'),
    ('require_login', '0');

INSERT INTO operator (name, password) VALUES ('operator', 'przyklad');

INSERT INTO configuration (seq, text1, text2, number3) VALUES
    (1, 'PODSTAWOWA', 'Konfiguracja podstawowa: działki, budynki, ulice', 1),
    (2, 'PELNA', 'Konfiguracja pełna: wszystkie kody obiektów', 2),
    (3, 'UZBROJENIE', 'Uzbrojenie terenu: sieć wodociągowa i oświetlenie', 3);

INSERT INTO territory (name, description) VALUES
    ('CENTRUM', 'Przykładowo — śródmieście'),
    ('OSIEDLE', 'Przykładowo — osiedle Zielone Wzgórze');

-- number2: kind of geometry (1 point, 2 line, 3 area, 4 label); number4: layer;
-- number7: scale of the map it belongs to; number8: order of drawing.
INSERT INTO code (seq, code, number2, text3, number4, text5, text6, number7, number8) VALUES
    (1, 'DZIALKA',  3, 'EWIDENCJA',   10, 'Działka',   'Działka ewidencyjna', 500, 1),
    (2, 'BUDYNEK',  3, 'EWIDENCJA',   20, 'Budynek',   'Budynek z numerem porządkowym', 500, 2),
    (3, 'ULICA',    2, 'KOMUNIKACJA', 30, 'Ulica',     'Ulica: krawężniki i nazwa', 500, 3),
    (4, 'DRZEWO',   1, 'ZIELEN',      40, 'Drzewo',    'Drzewo przyuliczne', 500, 4),
    (5, 'LATARNIA', 1, 'UZBROJENIE',  50, 'Latarnia',  'Latarnia oświetlenia ulicznego', 500, 5),
    (6, 'SIEC_WOD', 2, 'UZBROJENIE',  60, 'Wodociąg',  'Odcinek sieci wodociągowej', 500, 6),
    (7, 'OPIS',     4, 'OPISY',       70, 'Opis',      'Opis kwartału (osiem rodzajów tekstu)', 500, 7),
    (8, 'ADRES',    0, 'REJESTRY',     0, 'Adres',     'Punkt rejestru adresów (bez geometrii)', 0, 8);

-- number3: type (1 text, 2 whole number, 3 number); text4: default;
-- number5: greatest length; text6: unit; flag7: required; number8: order.
INSERT INTO attribute_definition (code, seq, text1, text2, number3, text4, number5, text6, flag7, number8) VALUES
    ('DZIALKA', 1, 'numer', 'Numer działki ewidencyjnej', 1, '', 16, '', 1, 1),
    ('DZIALKA', 2, 'powierzchnia', 'Powierzchnia działki', 3, '0', 12, 'm2', 1, 2),
    ('DZIALKA', 3, 'obreb', 'Obręb ewidencyjny', 1, '', 15, '', 0, 3),
    ('BUDYNEK', 1, 'adres', 'Adres budynku', 1, '', 64, '', 1, 1),
    ('BUDYNEK', 2, 'kondygnacje', 'Liczba kondygnacji nadziemnych', 2, '1', 3, 'szt.', 1, 2),
    ('BUDYNEK', 3, 'funkcja', 'Funkcja budynku', 1, 'mieszkalny', 32, '', 0, 3),
    ('BUDYNEK', 4, 'rok_budowy', 'Rok zakończenia budowy', 2, '', 4, 'r.', 0, 4),
    ('ULICA', 1, 'nazwa', 'Nazwa ulicy', 1, '', 64, '', 1, 1),
    ('ULICA', 2, 'klasa', 'Klasa techniczna drogi', 1, 'L', 2, '', 1, 2),
    ('ULICA', 3, 'nawierzchnia', 'Rodzaj nawierzchni', 1, 'asfalt', 32, '', 0, 3),
    ('DRZEWO', 1, 'gatunek', 'Gatunek drzewa', 1, '', 64, '', 1, 1),
    ('DRZEWO', 2, 'wysokosc', 'Wysokość drzewa', 3, '', 6, 'm', 0, 2),
    ('LATARNIA', 1, 'typ', 'Typ oprawy', 1, 'LED', 16, '', 1, 1),
    ('LATARNIA', 2, 'moc', 'Moc oprawy', 2, '60', 5, 'W', 0, 2),
    ('SIEC_WOD', 1, 'srednica', 'Średnica nominalna', 1, 'DN150', 8, '', 1, 1),
    ('SIEC_WOD', 2, 'material', 'Materiał rury', 1, 'PE', 16, '', 0, 2),
    ('OPIS', 1, 'tresc', 'Treść opisu', 1, '', 127, '', 1, 1),
    ('ADRES', 1, 'ulica', 'Nazwa ulicy', 1, '', 64, '', 1, 1),
    ('ADRES', 2, 'numer', 'Numer porządkowy', 1, '', 8, '', 1, 2),
    ('ADRES', 3, 'kod_pocztowy', 'Kod pocztowy', 1, '00-000', 6, '', 0, 3);

INSERT INTO relation_definition (code, seq, text1, text2) VALUES
    ('BUDYNEK', 1, 'LEZY_NA', 'Budynek leży na działce'),
    ('LATARNIA', 1, 'OSWIETLA', 'Latarnia oświetla ulicę'),
    ('SIEC_WOD', 1, 'WZDLUZ', 'Sieć biegnie wzdłuż ulicy');

-- text1: the configuration; number2: layer; number3: colour; text4: style;
-- value5: scale of the symbols; flag6: shown.
INSERT INTO code_configuration (code, seq, text1, number2, number3, text4, value5, flag6) VALUES
    ('DZIALKA', 1, 'PODSTAWOWA', 10, 3, 'linia ciągła', 1.0, 1),
    ('DZIALKA', 2, 'PELNA', 10, 3, 'linia ciągła', 1.0, 1),
    ('BUDYNEK', 1, 'PODSTAWOWA', 20, 1, 'wypełnienie', 1.0, 1),
    ('BUDYNEK', 2, 'PELNA', 20, 1, 'wypełnienie', 1.0, 1),
    ('ULICA', 1, 'PODSTAWOWA', 30, 0, 'krawężnik', 1.0, 1),
    ('ULICA', 2, 'PELNA', 30, 0, 'krawężnik', 1.0, 1),
    ('DRZEWO', 1, 'PELNA', 40, 2, 'symbol drzewa', 0.8, 1),
    ('LATARNIA', 1, 'PELNA', 50, 4, 'symbol latarni', 0.5, 1),
    ('LATARNIA', 2, 'UZBROJENIE', 50, 4, 'symbol latarni', 1.0, 1),
    ('SIEC_WOD', 1, 'UZBROJENIE', 60, 5, 'linia przerywana', 1.0, 1),
    ('SIEC_WOD', 2, 'PELNA', 60, 5, 'linia przerywana', 1.0, 0),
    ('OPIS', 1, 'PELNA', 70, 0, 'opis', 1.0, 1);

-- ---- The town ------------------------------------------------------------------
-- Each territory is a grid of 9 x 9 blocks of 100 m, with streets 20 m wide
-- between them: ten east-west streets (k 0-9) and ten north-south ones
-- (k 10-19). Every block holds four parcels with a building each.

CREATE TEMP TABLE num (i INTEGER PRIMARY KEY);
WITH RECURSIVE n (i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)
INSERT INTO num SELECT i FROM n;

CREATE TEMP TABLE area (name TEXT PRIMARY KEY, abbrev TEXT, x0 REAL, y0 REAL);
INSERT INTO area VALUES ('CENTRUM', 'CEN', 5000, 3000), ('OSIEDLE', 'OSI', 7000, 3000);

CREATE TEMP TABLE street_name (territory TEXT, k INTEGER, name TEXT, PRIMARY KEY (territory, k));
INSERT INTO street_name VALUES
    ('CENTRUM', 0, 'Długa'), ('CENTRUM', 1, 'Krótka'), ('CENTRUM', 2, 'Łąkowa'),
    ('CENTRUM', 3, 'Żeromskiego'), ('CENTRUM', 4, 'Świętokrzyska'), ('CENTRUM', 5, 'Źródlana'),
    ('CENTRUM', 6, 'Ogrodowa'), ('CENTRUM', 7, 'Polna'), ('CENTRUM', 8, 'Leśna'),
    ('CENTRUM', 9, 'Kościuszki'), ('CENTRUM', 10, 'Mickiewicza'), ('CENTRUM', 11, 'Słoneczna'),
    ('CENTRUM', 12, 'Wąska'), ('CENTRUM', 13, 'Różana'), ('CENTRUM', 14, 'Cicha'),
    ('CENTRUM', 15, 'Szkolna'), ('CENTRUM', 16, 'Kolejowa'), ('CENTRUM', 17, 'Młyńska'),
    ('CENTRUM', 18, 'Piękna'), ('CENTRUM', 19, 'Zielona'),
    ('OSIEDLE', 0, 'Akacjowa'), ('OSIEDLE', 1, 'Brzozowa'), ('OSIEDLE', 2, 'Cisowa'),
    ('OSIEDLE', 3, 'Dębowa'), ('OSIEDLE', 4, 'Grabowa'), ('OSIEDLE', 5, 'Jaworowa'),
    ('OSIEDLE', 6, 'Jodłowa'), ('OSIEDLE', 7, 'Kasztanowa'), ('OSIEDLE', 8, 'Klonowa'),
    ('OSIEDLE', 9, 'Lipowa'), ('OSIEDLE', 10, 'Modrzewiowa'), ('OSIEDLE', 11, 'Olchowa'),
    ('OSIEDLE', 12, 'Orzechowa'), ('OSIEDLE', 13, 'Sosnowa'), ('OSIEDLE', 14, 'Świerkowa'),
    ('OSIEDLE', 15, 'Topolowa'), ('OSIEDLE', 16, 'Wiązowa'), ('OSIEDLE', 17, 'Wierzbowa'),
    ('OSIEDLE', 18, 'Jesionowa'), ('OSIEDLE', 19, 'Bukowa');

-- Streets: the centre line of each, from one edge of the town to the other.
CREATE TEMP TABLE s_street AS
SELECT a.name AS territory, n.i AS k, s.name AS street,
       printf('%s-ULICA-%02d', a.abbrev, n.i + 1) AS ident,
       n.i < 10 AS east_west,
       CASE WHEN n.i < 10 THEN a.x0 ELSE a.x0 + (n.i - 10) * 120 + 10 END AS xa,
       CASE WHEN n.i < 10 THEN a.y0 + n.i * 120 + 10 ELSE a.y0 END AS ya,
       CASE WHEN n.i < 10 THEN a.x0 + 1100 ELSE a.x0 + (n.i - 10) * 120 + 10 END AS xb,
       CASE WHEN n.i < 10 THEN a.y0 + n.i * 120 + 10 ELSE a.y0 + 1100 END AS yb
FROM area a JOIN num n ON n.i < 20 JOIN street_name s ON s.territory = a.name AND s.k = n.i;

-- Parcels: four of 50 x 50 m in each block.
CREATE TEMP TABLE s_parcel AS
SELECT a.name AS territory, a.abbrev AS abbrev,
       b.i / 9 AS bi, b.i % 9 AS bj, q.i AS q, b.i * 4 + q.i + 1 AS n,
       a.x0 + 20 + (b.i / 9) * 120 + (q.i % 2) * 50 AS px,
       a.y0 + 20 + (b.i % 9) * 120 + (q.i / 2) * 50 AS py
FROM area a JOIN num b ON b.i < 81 JOIN num q ON q.i < 4;

-- Trees: every 40 m along each street, 8 m beside its centre line.
CREATE TEMP TABLE s_tree AS
SELECT s.territory, s.k, t.i AS t, s.ident AS street_ident,
       CASE WHEN s.east_west THEN s.xa + 30 + t.i * 40 ELSE s.xa + 8 END AS x,
       CASE WHEN s.east_west THEN s.ya + 8 ELSE s.ya + 30 + t.i * 40 END AS y
FROM s_street s JOIN num t ON t.i < 27;

INSERT INTO object (code, identifier, territory, status, fail_text)
SELECT 'ULICA', ident, territory, 1, NULL FROM s_street ORDER BY territory, k;

INSERT INTO object (code, identifier, territory, status, fail_text)
SELECT 'DZIALKA', printf('%s-DZIALKA-%04d', abbrev, n), territory, 1, NULL FROM s_parcel ORDER BY territory, n;

-- Four buildings of CENTRUM are withdrawn (status 2) and three fail on purpose.
INSERT INTO object (code, identifier, territory, status, fail_text)
SELECT 'BUDYNEK', printf('%s-BUDYNEK-%04d', abbrev, n), territory,
       CASE WHEN territory = 'CENTRUM' AND n IN (17, 101, 202, 303) THEN 2 ELSE 1 END,
       CASE WHEN territory = 'CENTRUM' AND n IN (50, 150, 250)
            THEN printf('Błąd zamierzony w bazie przykładowej: budynek %d ma uszkodzoną geometrię.', n) END
FROM s_parcel ORDER BY territory, n;

-- One tree of OSIEDLE fails on purpose.
INSERT INTO object (code, identifier, territory, status, fail_text)
SELECT 'DRZEWO', printf('%s-DRZEWO-%04d', substr(street_ident, 1, 3), k * 27 + t + 1), territory, 1,
       CASE WHEN territory = 'OSIEDLE' AND k = 3 AND t = 5
            THEN 'Błąd zamierzony w bazie przykładowej: drzewo bez gatunku.' END
FROM s_tree ORDER BY territory, k, t;

-- Lamps: one at each crossing.
CREATE TEMP TABLE s_lamp AS
SELECT a.name AS territory, a.abbrev, c.i AS n, c.i / 10 AS kx, c.i % 10 AS ky,
       a.x0 + (c.i / 10) * 120 + 22 AS x, a.y0 + (c.i % 10) * 120 + 22 AS y,
       printf('%s-ULICA-%02d', a.abbrev, c.i % 10 + 1) AS street_ident
FROM area a JOIN num c ON c.i < 100;

INSERT INTO object (code, identifier, territory)
SELECT 'LATARNIA', printf('%s-LATARNIA-%03d', abbrev, n + 1), territory FROM s_lamp ORDER BY territory, n;

-- Water mains: each east-west street in nine sections between the crossings.
CREATE TEMP TABLE s_pipe AS
SELECT s.territory, substr(s.ident, 1, 3) AS abbrev, s.k * 9 + j.i + 1 AS n, s.ident AS street_ident,
       s.xa + 10 + j.i * 120 AS xa, s.ya - 5 AS y
FROM s_street s JOIN num j ON j.i < 9 WHERE s.east_west;

INSERT INTO object (code, identifier, territory)
SELECT 'SIEC_WOD', printf('%s-SIEC_WOD-%03d', abbrev, n), territory FROM s_pipe ORDER BY territory, n;

-- Labels: one in the middle of each block, with one text of each of the eight kinds.
CREATE TEMP TABLE s_label AS
SELECT a.name AS territory, a.abbrev, b.i + 1 AS n,
       a.x0 + 70 + (b.i / 9) * 120 AS x, a.y0 + 70 + (b.i % 9) * 120 AS y
FROM area a JOIN num b ON b.i < 81;

INSERT INTO object (code, identifier, territory)
SELECT 'OPIS', printf('%s-OPIS-%03d', abbrev, n), territory FROM s_label ORDER BY territory, n;

-- ---- Parts ---------------------------------------------------------------------

-- Streets: name, class, surface; two kerb lines; one curved name along the
-- centre line. The first street of each territory also has an edge without
-- points.
INSERT INTO attribute (object_id, seq, name, value)
SELECT o.id, 1, 'nazwa', 'ul. ' || s.street FROM s_street s JOIN object o ON o.identifier = s.ident
UNION ALL
SELECT o.id, 2, 'klasa', CASE WHEN s.k % 5 = 0 THEN 'Z' ELSE 'L' END FROM s_street s JOIN object o ON o.identifier = s.ident
UNION ALL
SELECT o.id, 3, 'nawierzchnia', CASE WHEN s.k % 3 = 0 THEN 'kostka granitowa' ELSE 'asfalt' END
FROM s_street s JOIN object o ON o.identifier = s.ident;

INSERT INTO edge (object_id, seq, text1, number2, number3, text4, number5, value6, value7, flag8)
SELECT o.id, e.i + 1, 'KRAWEZNIK', 1, 2, 'czarny', s.k, 0.3, 0.0, e.i = 0
FROM s_street s JOIN object o ON o.identifier = s.ident JOIN num e ON e.i < 2
UNION ALL
SELECT o.id, 3, 'OS_ULICY', 4, 1, 'szary', s.k, 0.1, 0.0, 0
FROM s_street s JOIN object o ON o.identifier = s.ident WHERE s.k = 0;

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT o.id, 'edge', e.i + 1, p.i,
       CASE WHEN s.east_west THEN s.xa + p.i * 50 ELSE s.xa - 10 + e.i * 20 END,
       CASE WHEN s.east_west THEN s.ya - 10 + e.i * 20 ELSE s.ya + p.i * 50 END,
       0, CASE WHEN p.i = 0 THEN 1 ELSE 2 END
FROM s_street s JOIN object o ON o.identifier = s.ident JOIN num e ON e.i < 2 JOIN num p ON p.i <= 22;

INSERT INTO text (object_id, seq, text1, number2, number3, text4, displayed, number6, value7,
                  anchor_x, anchor_y, after_anchor, reference_x, reference_y, padding)
SELECT o.id, 1, 'NAZWA_ULICY', 1, 0, 'Arial', 'ul. ' || s.street, 10, 3.0,
       (s.xa + s.xb) / 2, (s.ya + s.yb) / 2, 0.0,
       CASE WHEN s.k % 2 = 1 THEN (s.xa + s.xb) / 2 END,
       CASE WHEN s.k % 2 = 1 THEN (s.ya + s.yb) / 2 END,
       CASE WHEN s.k % 4 >= 2 THEN 1 END
FROM s_street s JOIN object o ON o.identifier = s.ident;

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT o.id, 'text', 1, p.i,
       CASE WHEN s.east_west THEN s.xa + 450 + p.i * 50 ELSE s.xa END,
       CASE WHEN s.east_west THEN s.ya ELSE s.ya + 450 + p.i * 50 END,
       0, 0
FROM s_street s JOIN object o ON o.identifier = s.ident JOIN num p ON p.i < 5;

-- Parcels: number, area, precinct; the outline; a deed for every fourth.
INSERT INTO attribute (object_id, seq, name, value)
SELECT o.id, 1, 'numer', printf('%d/%d', p.bi * 9 + p.bj + 1, p.q + 1)
FROM s_parcel p JOIN object o ON o.identifier = printf('%s-DZIALKA-%04d', p.abbrev, p.n)
UNION ALL
SELECT o.id, 2, 'powierzchnia', '2500' FROM s_parcel p JOIN object o ON o.identifier = printf('%s-DZIALKA-%04d', p.abbrev, p.n)
UNION ALL
SELECT o.id, 3, 'obreb', p.territory FROM s_parcel p JOIN object o ON o.identifier = printf('%s-DZIALKA-%04d', p.abbrev, p.n);

INSERT INTO hatch (object_id, seq, text1, number2, number3, text4, value5, value6, value7)
SELECT o.id, 1, 'GRANICA_DZIALKI', 3, 0, 'zielony', 1.0, 45.0, 2.0
FROM s_parcel p JOIN object o ON o.identifier = printf('%s-DZIALKA-%04d', p.abbrev, p.n);

INSERT INTO document (object_id, seq, text1, text2, text3, text4, text5)
SELECT o.id, 1, 'AKT_NOTARIALNY', printf('Akt notarialny Rep. A nr %d/2019', p.n),
       printf('archiwum/akty/%s-%04d.pdf', p.abbrev, p.n), 'Kancelaria notarialna w Przykładowie',
       printf('2019-%02d-%02d', p.n % 12 + 1, p.n % 28 + 1)
FROM s_parcel p JOIN object o ON o.identifier = printf('%s-DZIALKA-%04d', p.abbrev, p.n) WHERE p.q = 0;

-- Buildings: 30 x 20 m in the middle of their parcel.
CREATE TEMP TABLE s_building AS
SELECT o.id AS id, p.*, printf('%s-DZIALKA-%04d', p.abbrev, p.n) AS parcel_ident,
       p.px + 10 AS bx, p.py + 15 AS by
FROM s_parcel p JOIN object o ON o.identifier = printf('%s-BUDYNEK-%04d', p.abbrev, p.n);

INSERT INTO attribute (object_id, seq, name, value)
SELECT b.id, 1, 'adres', printf('ul. %s %d', s.name, b.bi * 2 + b.q % 2 + 1)
FROM s_building b JOIN street_name s ON s.territory = b.territory AND s.k = b.bj
UNION ALL
SELECT b.id, 2, 'kondygnacje', printf('%d', 1 + b.n % 4) FROM s_building b
UNION ALL
SELECT b.id, 3, 'funkcja', CASE b.n % 3 WHEN 0 THEN 'mieszkalny' WHEN 1 THEN 'usługowy' ELSE 'gospodarczy' END
FROM s_building b
UNION ALL
SELECT b.id, 4, 'rok_budowy', printf('%d', 1950 + b.n % 70) FROM s_building b;

INSERT INTO relation (object_id, seq, text1, code, identifier)
SELECT id, 1, 'LEZY_NA', 'DZIALKA', parcel_ident FROM s_building;

INSERT INTO document (object_id, seq, text1, text2, text3, text4, text5)
SELECT id, 1, 'POZWOLENIE', printf('Pozwolenie na budowę nr %d/%d', n, 1950 + n % 70),
       printf('archiwum/pozwolenia/%s-%04d.pdf', abbrev, n), 'Starostwo Powiatowe w Przykładowie',
       printf('%d-06-30', 1949 + n % 70)
FROM s_building;

INSERT INTO hatch (object_id, seq, text1, number2, number3, text4, value5, value6, value7)
SELECT id, 1, 'OBRYS_BUDYNKU', 1, 1, 'czerwony', 0.5, 0.0, 1.0 FROM s_building;

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT id, 'object', 0, 0, bx + 15, by + 10, 0, 1 FROM s_building
UNION ALL
SELECT b.id, 'hatch', 1, c.i,
       b.bx + CASE c.i % 4 WHEN 1 THEN 30 WHEN 2 THEN 30 ELSE 0 END,
       b.by + CASE c.i % 4 WHEN 2 THEN 20 WHEN 3 THEN 20 ELSE 0 END, 0, 2
FROM s_building b JOIN num c ON c.i < 5
UNION ALL
SELECT o.id, 'hatch', 1, c.i,
       p.px + CASE c.i % 4 WHEN 1 THEN 50 WHEN 2 THEN 50 ELSE 0 END,
       p.py + CASE c.i % 4 WHEN 2 THEN 50 WHEN 3 THEN 50 ELSE 0 END, 0, 2
FROM s_parcel p JOIN object o ON o.identifier = printf('%s-DZIALKA-%04d', p.abbrev, p.n) JOIN num c ON c.i < 5;

INSERT INTO text (object_id, seq, text1, number2, number3, text4, displayed, number6, value7,
                  anchor_x, anchor_y, after_anchor, reference_x, reference_y, padding)
SELECT id, 1, 'NUMER_BUDYNKU', 2, 0, 'Arial', printf('%d', bi * 2 + q % 2 + 1), 8, 2.0,
       bx + 15, by + 10, 0.0, NULL, NULL, 2
FROM s_building;

-- Trees: species and height, a point and a symbol.
CREATE TEMP TABLE s_tree_object AS
SELECT o.id AS id, t.* FROM s_tree t
JOIN object o ON o.identifier = printf('%s-DRZEWO-%04d', substr(t.street_ident, 1, 3), t.k * 27 + t.t + 1);

INSERT INTO attribute (object_id, seq, name, value)
SELECT id, 1, 'gatunek',
       CASE (k + t) % 5 WHEN 0 THEN 'lipa drobnolistna' WHEN 1 THEN 'dąb szypułkowy' WHEN 2 THEN 'klon zwyczajny'
                        WHEN 3 THEN 'brzoza brodawkowata' ELSE 'jarząb pospolity' END
FROM s_tree_object
UNION ALL
SELECT id, 2, 'wysokosc', printf('%d', 6 + (k * 7 + t) % 15) FROM s_tree_object;

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT id, 'object', 0, 0, x, y, 0, 1 FROM s_tree_object;

INSERT INTO symbol (object_id, seq, text1, number2, number3, text4, value5, value6, value7, value8, value9)
SELECT id, 1, 'DRZEWO_LISCIASTE', 5, 0, 'zielony', x, y, 0.0, 1.0, 1.0 FROM s_tree_object;

-- Lamps: type and power, a point, a symbol, and the street they light.
INSERT INTO attribute (object_id, seq, name, value)
SELECT o.id, 1, 'typ', CASE WHEN l.n % 4 = 0 THEN 'sodowa' ELSE 'LED' END
FROM s_lamp l JOIN object o ON o.identifier = printf('%s-LATARNIA-%03d', l.abbrev, l.n + 1)
UNION ALL
SELECT o.id, 2, 'moc', CASE WHEN l.n % 4 = 0 THEN '150' ELSE '60' END
FROM s_lamp l JOIN object o ON o.identifier = printf('%s-LATARNIA-%03d', l.abbrev, l.n + 1);

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT o.id, 'object', 0, 0, l.x, l.y, 6.0, 1
FROM s_lamp l JOIN object o ON o.identifier = printf('%s-LATARNIA-%03d', l.abbrev, l.n + 1);

INSERT INTO symbol (object_id, seq, text1, number2, number3, text4, value5, value6, value7, value8, value9)
SELECT o.id, 1, 'LATARNIA', 7, 0, 'żółty', l.x, l.y, 45.0, 0.5, 0.5
FROM s_lamp l JOIN object o ON o.identifier = printf('%s-LATARNIA-%03d', l.abbrev, l.n + 1);

INSERT INTO relation (object_id, seq, text1, code, identifier)
SELECT o.id, 1, 'OSWIETLA', 'ULICA', l.street_ident
FROM s_lamp l JOIN object o ON o.identifier = printf('%s-LATARNIA-%03d', l.abbrev, l.n + 1);

-- Water mains: diameter and material, a line of seven points, the street.
INSERT INTO attribute (object_id, seq, name, value)
SELECT o.id, 1, 'srednica', CASE WHEN p.n % 9 = 0 THEN 'DN300' ELSE 'DN150' END
FROM s_pipe p JOIN object o ON o.identifier = printf('%s-SIEC_WOD-%03d', p.abbrev, p.n)
UNION ALL
SELECT o.id, 2, 'material', CASE WHEN p.n % 2 = 0 THEN 'żeliwo sferoidalne' ELSE 'PE' END
FROM s_pipe p JOIN object o ON o.identifier = printf('%s-SIEC_WOD-%03d', p.abbrev, p.n);

INSERT INTO edge (object_id, seq, text1, number2, number3, text4, number5, value6, value7, flag8)
SELECT o.id, 1, 'WODOCIAG', 2, 3, 'niebieski', p.n, 0.5, 1.5, 1
FROM s_pipe p JOIN object o ON o.identifier = printf('%s-SIEC_WOD-%03d', p.abbrev, p.n);

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT o.id, 'edge', 1, k.i, p.xa + k.i * 20, p.y, -1.8, CASE WHEN k.i IN (0, 6) THEN 3 ELSE 2 END
FROM s_pipe p JOIN object o ON o.identifier = printf('%s-SIEC_WOD-%03d', p.abbrev, p.n) JOIN num k ON k.i < 7;

INSERT INTO relation (object_id, seq, text1, code, identifier)
SELECT o.id, 1, 'WZDLUZ', 'ULICA', p.street_ident
FROM s_pipe p JOIN object o ON o.identifier = printf('%s-SIEC_WOD-%03d', p.abbrev, p.n);

INSERT INTO document (object_id, seq, text1, text2, text3, text4, text5)
SELECT o.id, 1, 'INWENTARYZACJA', printf('Inwentaryzacja powykonawcza odcinka %d', p.n),
       printf('archiwum/sieci/%s-%03d.dwg', p.abbrev, p.n), 'Wodociągi Przykładowskie sp. z o.o.', '2021-11-05'
FROM s_pipe p JOIN object o ON o.identifier = printf('%s-SIEC_WOD-%03d', p.abbrev, p.n) WHERE p.n % 3 = 0;

-- Labels: texts of all eight kinds (m: 4 curved, 2 referenced, 1 padded).
INSERT INTO attribute (object_id, seq, name, value)
SELECT o.id, 1, 'tresc', printf('Kwartał %d', l.n)
FROM s_label l JOIN object o ON o.identifier = printf('%s-OPIS-%03d', l.abbrev, l.n);

INSERT INTO text (object_id, seq, text1, number2, number3, text4, displayed, number6, value7,
                  anchor_x, anchor_y, after_anchor, reference_x, reference_y, padding)
SELECT o.id, m.i + 1, 'OPIS_KWARTALU', m.i, 0, 'Times New Roman',
       printf('Kwartał %d — %s', l.n,
              CASE m.i WHEN 0 THEN 'prosty' WHEN 1 THEN 'prosty z odstępem' WHEN 2 THEN 'prosty z odnośnikiem'
                       WHEN 3 THEN 'prosty z odnośnikiem i odstępem' WHEN 4 THEN 'łukowy'
                       WHEN 5 THEN 'łukowy z odstępem' WHEN 6 THEN 'łukowy z odnośnikiem'
                       ELSE 'łukowy z odnośnikiem i odstępem' END),
       12, 1.5 + m.i * 0.25, l.x - 40, l.y + 35 - m.i * 10, 0.5,
       CASE WHEN m.i & 2 THEN l.x + 30 END, CASE WHEN m.i & 2 THEN l.y - 30 END,
       CASE WHEN m.i & 1 THEN m.i END
FROM s_label l JOIN object o ON o.identifier = printf('%s-OPIS-%03d', l.abbrev, l.n) JOIN num m ON m.i < 8;

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT o.id, 'text', m.i + 1, c.i, l.x - 40 + c.i * 25, l.y + 35 - m.i * 10 + (c.i % 2) * 3, 0, 0
FROM s_label l JOIN object o ON o.identifier = printf('%s-OPIS-%03d', l.abbrev, l.n)
JOIN num m ON m.i BETWEEN 4 AND 7 JOIN num c ON c.i < 4;

INSERT INTO point (object_id, part, part_seq, seq, x, y, z, kind)
SELECT o.id, 'object', 0, 0, l.x, l.y, 0, 1
FROM s_label l JOIN object o ON o.identifier = printf('%s-OPIS-%03d', l.abbrev, l.n);

-- The address register: 5000 addresses in each territory, three attributes
-- each and no geometry (so no map query with a boundary finds them).
INSERT INTO object (code, identifier, territory)
SELECT 'ADRES', printf('%s-ADRES-%05d', a.abbrev, m.i * 1000 + n.i + 1), a.name
FROM area a JOIN num m ON m.i < 5 JOIN num n ON n.i < 1000 ORDER BY a.name, m.i, n.i;

INSERT INTO attribute (object_id, seq, name, value)
SELECT o.id, 1, 'ulica', 'ul. ' || s.name
FROM object o JOIN street_name s ON s.territory = o.territory AND s.k = o.id % 20 WHERE o.code = 'ADRES'
UNION ALL
SELECT o.id, 2, 'numer', printf('%d%s', o.id % 120 + 1, CASE WHEN o.id % 7 = 0 THEN 'a' ELSE '' END)
FROM object o WHERE o.code = 'ADRES'
UNION ALL
SELECT o.id, 3, 'kod_pocztowy', printf('99-%03d', 100 + o.id % 40) FROM object o WHERE o.code = 'ADRES';

-- ---- Extents, deletions ----------------------------------------------------------

UPDATE object SET
    x_min = (SELECT min(x) FROM point WHERE point.object_id = object.id),
    y_min = (SELECT min(y) FROM point WHERE point.object_id = object.id),
    x_max = (SELECT max(x) FROM point WHERE point.object_id = object.id),
    y_max = (SELECT max(y) FROM point WHERE point.object_id = object.id);

INSERT INTO deletion (selector, seq, code, identifier, status) VALUES
    ('CENTRUM', 1, 'BUDYNEK', 'CEN-BUDYNEK-0017', 2),
    ('CENTRUM', 2, 'BUDYNEK', 'CEN-BUDYNEK-0101', 2),
    ('CENTRUM', 3, 'DRZEWO', 'CEN-DRZEWO-0004', 1),
    ('OSIEDLE', 1, 'LATARNIA', 'OSI-LATARNIA-042', 1);

DROP TABLE temp.s_tree_object;
DROP TABLE temp.s_building;
DROP TABLE temp.s_label;
DROP TABLE temp.s_pipe;
DROP TABLE temp.s_lamp;
DROP TABLE temp.s_tree;
DROP TABLE temp.s_parcel;
DROP TABLE temp.s_street;
DROP TABLE temp.street_name;
DROP TABLE temp.area;
DROP TABLE temp.num;

COMMIT;
ANALYZE;

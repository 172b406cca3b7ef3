-- The catalogue's tables. Create the database first, for example:
--   CREATE DATABASE zodidivivuzo CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci;
-- then run this file in it. Lookup IDs are chosen by the program, never by
-- the server; no foreign keys are enforced (a deleted lookup row leaves its
-- records listed with an empty text).

CREATE TABLE IF NOT EXISTS zaznamy (
  id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  znacka SMALLINT NOT NULL,
  velikost SMALLINT NOT NULL,
  varianta SMALLINT NOT NULL,
  jazyk SMALLINT NOT NULL,
  energy SMALLINT NOT NULL,
  potisk SMALLINT NOT NULL,
  vyroba SMALLINT NOT NULL,
  kod SMALLINT NULL,
  sarze VARCHAR(20) NOT NULL,
  poznamka VARCHAR(200) NOT NULL,
  datvyr DATE NULL,
  datspo DATE NULL,
  reklama SMALLINT NOT NULL,
  osobniID VARCHAR(5) NOT NULL,
  poskozeni SMALLINT NOT NULL,
  barvatopu VARCHAR(15) NOT NULL,
  topbotopen SMALLINT NOT NULL,
  otevreny SMALLINT NOT NULL,
  datvzn DATE NULL,
  lokace SMALLINT NOT NULL,
  regal VARCHAR(10) NOT NULL,
  radek VARCHAR(10) NOT NULL,
  sloupec VARCHAR(10) NOT NULL,
  boxID VARCHAR(10) NOT NULL,
  boxPozice VARCHAR(10) NOT NULL,
  KEY kind (znacka, velikost, varianta, jazyk, energy, vyroba, kod, potisk, osobniID),
  KEY datvzn (datvzn)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS znacky (
  ID SMALLINT NOT NULL PRIMARY KEY,
  znacka VARCHAR(50) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS velikosti (
  ID SMALLINT NOT NULL PRIMARY KEY,
  velikost VARCHAR(10) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS varianty (
  ID SMALLINT NOT NULL PRIMARY KEY,
  varianta VARCHAR(60) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS jazyky (
  ID SMALLINT NOT NULL PRIMARY KEY,
  jazyk VARCHAR(10) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS potisky (
  ID SMALLINT NOT NULL PRIMARY KEY,
  potisk VARCHAR(20) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS vyroba (
  ID SMALLINT NOT NULL PRIMARY KEY,
  nazev VARCHAR(50) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE IF NOT EXISTS kody (
  ID SMALLINT NOT NULL PRIMARY KEY,
  kod VARCHAR(20) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- A restore from a backup notes itself here in the transaction that
-- replaces the tables, and removes the note once it has finished: after a
-- crash, a note (beside the same one in the restore's staging folder in the
-- catalogue folder) tells that the tables were replaced.
CREATE TABLE IF NOT EXISTS obnovy (
  token CHAR(36) NOT NULL PRIMARY KEY,
  slozka VARCHAR(255) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- One row per thing ever stored (a scan name, a lookup value): its key, the
-- SHA-256 of the thing in hex. Every store writes the row of its key in the
-- same transaction as the thing, so two stores of one thing at the same
-- moment, on one server or on two nodes of a cluster, cannot both add it
-- (catalogue/connection/reservation.h). Not part of a backup.
CREATE TABLE IF NOT EXISTS vyhrazene (
  klic CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL PRIMARY KEY,
  pocet BIGINT NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

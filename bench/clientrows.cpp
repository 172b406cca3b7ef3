/*
 * Runs statements through the MariaDB C client and turns each row into a Record or a vector of
 * texts. The handle from connect() comes first; read() then streams a result, lets
 * isRecordStatement() choose the row form once, and passes every row to appendRow(). Database
 * failures end the process with status 1, so callers get no error to check.
 */
#include "bench/clientrows.h"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace ClientRows {

namespace {
// Without a handle there is no mysql_error() to ask, so a null `db` is reported as out of memory.
[[noreturn]] void fail(MYSQL *db, const char *what)
{
    std::fprintf(stderr, "C client: %s: %s\n", what, db ? mysql_error(db) : "out of memory");
    std::exit(1);
}

// NULL becomes 0, so a Record cannot tell it from a stored 0.
int16_t small(const char *s)
{
    return s ? int16_t(std::atoi(s)) : 0;
}

int32_t day(const char *s)
{
    // "YYYY-MM-DD"
    if (!s || std::strlen(s) < 10)
        return 0;
    // atoi stops at the dash, so "2024-01-15" gives 20240000 + 100 + 15 = 20240115, and these
    // numbers sort by date.
    return std::atoi(s) * 10000 + std::atoi(s + 5) * 100 + std::atoi(s + 8);
}

std::string text(const char *s, unsigned long length)
{
    return s ? std::string(s, length) : std::string();
}

}

MYSQL *connect(const char *socket, const char *database)
{
    MYSQL *db = mysql_init(nullptr);
    if (!db)
        fail(nullptr, "init");
    if (!mysql_real_connect(db, nullptr, "root", nullptr, database, 0, socket, 0))
        fail(db, "connect");
    if (mysql_set_character_set(db, "utf8mb4") != 0)
        fail(db, "character set");
    // the grouped listings need what the program's session allows
    run(db, "SET SESSION sql_mode=(SELECT REPLACE(@@sql_mode,'ONLY_FULL_GROUP_BY',''))");
    return db;
}

void run(MYSQL *db, const std::string &sql)
{
    if (mysql_real_query(db, sql.data(), sql.size()) != 0)
        fail(db, sql.c_str());
    // A result left unread would block the next statement on this connection; an INSERT or SET
    // yields null here.
    if (MYSQL_RES *res = mysql_store_result(db))
        mysql_free_result(res);
}

void read(MYSQL *db, const std::string &sql, Rows &rows)
{
    if (mysql_real_query(db, sql.data(), sql.size()) != 0)
        fail(db, sql.c_str());
    // Rows arrive one by one instead of being buffered whole, so all must be fetched before the
    // connection is used again.
    MYSQL_RES *res = mysql_use_result(db);
    if (!res)
        fail(db, "result");
    const unsigned n = mysql_num_fields(res);
    const bool records = isRecordStatement(res);
    while (MYSQL_ROW r = mysql_fetch_row(res))
        appendRow(rows, records, r, mysql_fetch_lengths(res), n);
    // mysql_fetch_row() returns null both at the end and on an error; only the error number tells
    // them apart.
    if (mysql_errno(db) != 0)
        fail(db, "reading rows");
    mysql_free_result(res);
}

bool isRecordStatement(MYSQL_RES *res)
{
    if (mysql_num_fields(res) < 26)
        return false;
    const MYSQL_FIELD *f = mysql_fetch_fields(res);
    // The original names are compared, so aliases do not matter. Columns after the first are not
    // checked: their order must be the one appendRow() reads.
    return std::strcmp(f[0].org_name, "id") == 0 && std::strcmp(f[0].org_table, "zaznamy") == 0;
}

void appendRow(Rows &rows, bool records, char **r, const unsigned long *len, unsigned n)
{
    {
        if (records) {
            Record z;
            z.id = r[0] ? std::atoi(r[0]) : 0;
            z.znacka = small(r[1]);
            z.velikost = small(r[2]);
            z.varianta = small(r[3]);
            z.jazyk = small(r[4]);
            z.energy = small(r[5]);
            z.potisk = small(r[6]);
            z.vyroba = small(r[7]);
            z.kod = small(r[8]);
            z.sarze = text(r[9], len[9]);
            z.poznamka = text(r[10], len[10]);
            z.datvyr = day(r[11]);
            z.datspo = day(r[12]);
            z.reklama = small(r[13]);
            z.osobniID = text(r[14], len[14]);
            z.poskozeni = small(r[15]);
            z.barvatopu = text(r[16], len[16]);
            z.topbotopen = small(r[17]);
            z.otevreny = small(r[18]);
            z.datvzn = day(r[19]);
            z.lokace = small(r[20]);
            z.regal = text(r[21], len[21]);
            z.radek = text(r[22], len[22]);
            z.sloupec = text(r[23], len[23]);
            z.boxID = text(r[24], len[24]);
            z.boxPozice = text(r[25], len[25]);
            // With 28 columns, r[26] and r[27] land in `more`.
            for (unsigned c = 26; c < n; ++c)
                z.more.push_back(text(r[c], len[c]));
            rows.records.push_back(std::move(z));
        } else {
            std::vector<std::string> row;
            row.reserve(n);
            for (unsigned c = 0; c < n; ++c)
                row.push_back(text(r[c], len[c]));
            rows.other.push_back(std::move(row));
        }
    }
}

std::vector<std::string> statements(const char *path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "C client: cannot read %s\n", path);
        std::exit(1);
    }
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

double residentMegabytes()
{
    std::ifstream in("/proc/self/status");
    // The kernel gives the figure in kB: 204800 becomes 200.0. Without such a line the result is
    // -1.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

}

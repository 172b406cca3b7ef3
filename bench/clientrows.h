#pragma once
// The raw work of reading a listing, for the floors: the MariaDB C client
// runs a statement and reads every row into plain structs, with nothing of
// Qt in between. A row of a record statement (the 26 record columns first)
// becomes a Record; any other row a vector of texts.

#include <cstdint>
#include <string>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace ClientRows {

struct Record {
    int32_t id = 0;
    int16_t znacka = 0, velikost = 0, varianta = 0, jazyk = 0, energy = 0, potisk = 0, vyroba = 0, kod = 0;
    int16_t reklama = 0, poskozeni = 0, topbotopen = 0, otevreny = 0, lokace = 0;
    int32_t datvyr = 0, datspo = 0, datvzn = 0;   // yyyymmdd, 0 for none
    std::string sarze, poznamka, osobniID, barvatopu, regal, radek, sloupec, boxID, boxPozice;
    std::vector<std::string> more;   // columns after the record columns
};

struct Rows {
    std::vector<Record> records;
    std::vector<std::vector<std::string>> other;
    size_t count() const { return records.size() + other.size(); }
};

// Connects over a unix socket as root (no password) to `database`; exits
// with a message on failure.
st_mysql *connect(const char *socket, const char *database);
// Runs one statement and appends every row it returns to `rows`
// (mysql_real_query + mysql_use_result); exits with a message on failure.
void read(st_mysql *db, const std::string &sql, Rows &rows);
// Whether a result's first columns are the 26 record columns.
bool isRecordStatement(st_mysql_res *result);
// Appends one row (values as text, nullptr for NULL) to `rows`: a Record
// when `record`, otherwise a row of texts.
void appendRow(Rows &rows, bool record, char **values, const unsigned long *lengths, unsigned count);
// Runs a statement that returns no rows; exits with a message on failure.
void run(st_mysql *db, const std::string &sql);
// The lines of a file (one statement a line; empty lines passed over).
std::vector<std::string> statements(const char *path);
// The resident size of this process in megabytes.
double residentMegabytes();

}

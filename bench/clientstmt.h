#pragma once
// The raw work of a listing whose statement carries bound values, for the
// floors: the MariaDB C client prepares the statement on the server, binds
// the values, executes it and reads every row (as text) into the same plain
// structs as ClientRows::read.

#include "bench/clientrows.h"

#include <string>
#include <vector>

namespace ClientRows {

// Runs `sql` as a prepared statement with `binds` (texts, one for each
// placeholder) and appends every row to `rows`; exits with a message on failure.
void readPrepared(st_mysql *db, const std::string &sql, const std::vector<std::string> &binds, Rows &rows);

}

/*
 * Runs one statement through the server's prepared protocol: prepare, bind the values, execute,
 * bind a text buffer per column, then fetch row by row. Rows go through the same
 * isRecordStatement() and appendRow() as unprepared ones, so both paths fill Rows alike.
 */
#include "bench/clientstmt.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ClientRows {

namespace {
// Errors of the mysql_stmt_ calls are kept on the statement handle, so the message is read from
// there.
[[noreturn]] void fail(MYSQL_STMT *st, const char *what)
{
    std::fprintf(stderr, "C client: %s: %s\n", what, mysql_stmt_error(st));
    std::exit(1);
}
}

void readPrepared(MYSQL *db, const std::string &sql, const std::vector<std::string> &binds, Rows &rows)
{
    MYSQL_STMT *st = mysql_stmt_init(db);
    if (!st) {
        std::fprintf(stderr, "C client: out of memory\n");
        std::exit(1);
    }
    if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0)
        fail(st, sql.c_str());
    const unsigned long params = mysql_stmt_param_count(st);
    // The client reads one binding per placeholder, so the counts must match exactly.
    if (params != binds.size()) {
        std::fprintf(stderr, "C client: %lu placeholders, %zu values\n", params, binds.size());
        std::exit(1);
    }
    std::vector<MYSQL_BIND> in(params);
    std::vector<unsigned long> inLengths(params);
    for (unsigned long i = 0; i < params; ++i) {
        std::memset(&in[i], 0, sizeof(MYSQL_BIND));
        inLengths[i] = binds[i].size();
        in[i].buffer_type = MYSQL_TYPE_STRING;
        // The binding points at the caller's text without copying it, so `binds` must stay
        // unchanged until the statement has executed.
        in[i].buffer = const_cast<char *>(binds[i].data());
        in[i].buffer_length = inLengths[i];
        in[i].length = &inLengths[i];
    }
    if (params && mysql_stmt_bind_param(st, in.data()) != 0)
        fail(st, "binding values");
    if (mysql_stmt_execute(st) != 0)
        fail(st, "executing");

    MYSQL_RES *meta = mysql_stmt_result_metadata(st);
    // No metadata means the statement returns no columns, so there is nothing to read.
    if (!meta) {
        mysql_stmt_close(st);
        return;
    }
    const unsigned n = mysql_num_fields(meta);
    const bool record = isRecordStatement(meta);
    const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    // Every column read as text into a buffer of its declared size (a long
    // text is fetched again whole).
    std::vector<MYSQL_BIND> out(n);
    std::vector<std::vector<char>> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), truncated(n);
    for (unsigned c = 0; c < n; ++c) {
        // A declared length of 10 gives 33 bytes, and a huge text column starts at 65537 instead
        // of its full declared size.
        buffers[c].resize(std::min<unsigned long>(std::max<unsigned long>(fields[c].length, 32), 65536) + 1);
        std::memset(&out[c], 0, sizeof(MYSQL_BIND));
        out[c].buffer_type = MYSQL_TYPE_STRING;
        out[c].buffer = buffers[c].data();
        out[c].buffer_length = buffers[c].size();
        out[c].length = &lengths[c];
        out[c].is_null = &nulls[c];
        out[c].error = &truncated[c];
    }
    if (mysql_stmt_bind_result(st, out.data()) != 0)
        fail(st, "binding columns");
    std::vector<char *> values(n);
    for (;;) {
        const int status = mysql_stmt_fetch(st);
        if (status == MYSQL_NO_DATA)
            break;
        if (status == 1)
            fail(st, "reading rows");
        for (unsigned c = 0; c < n; ++c) {
            // The status covers the whole row; the column's own flag shows which value was cut,
            // and lengths[c] then holds its full length.
            if (status == MYSQL_DATA_TRUNCATED && truncated[c]) {
                buffers[c].resize(lengths[c] + 1);
                MYSQL_BIND whole = out[c];
                whole.buffer = buffers[c].data();
                whole.buffer_length = buffers[c].size();
                if (mysql_stmt_fetch_column(st, &whole, c, 0) != 0)
                    fail(st, "reading a long value");
                // Growing the vector may move its memory, so the columns are bound again;
                // otherwise the next fetch would write to the old address.
                out[c].buffer = buffers[c].data();
                out[c].buffer_length = buffers[c].size();
                mysql_stmt_bind_result(st, out.data());
            }
            // For a null pointer appendRow() stores 0 or an empty text and ignores the length.
            values[c] = nulls[c] ? nullptr : buffers[c].data();
        }
        appendRow(rows, record, values.data(), lengths.data(), n);
    }
    mysql_free_result(meta);
    mysql_stmt_close(st);
}

}

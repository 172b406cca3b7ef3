// The fast paths of Database (database.h) straight through the MariaDB client
// library: the library's functions looked up at run time in the copy Qt's
// driver loaded (Client::api), the connection's handle, streamRows (with and
// without bound values), hasClientLibrary, appendQuoted and execText. Where
// the library is missing each of them says so and runs nothing; the caller
// then goes through the driver. Opening the connection, exec, the retries
// and the kept prepared statements are database.cpp.
#include "connection/database.h"
#include "connection/errors.h"

#include <QSqlDriver>
#include <QSqlError>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

// The client library's own declarations, for the layout of its structs
// (a bound value, a result column); its functions are looked up at run time.
#include <mysql.h>

namespace {
// The MariaDB client library, as far as the fast listing reader needs it.
// The program does not link the library: Qt's MySQL driver loads it when the
// connection opens, and its functions are looked up in that very copy at run
// time. Without it (another client library behind the driver, or none at
// all) listings are read row by row through the driver, and the program
// still starts and reports a missing library in its own words.
namespace Client {
using Mysql = MYSQL;
using Result = MYSQL_RES;
using Row = char **;

struct Api {
    int (*real_query)(Mysql *, const char *, unsigned long);
    Result *(*use_result)(Mysql *);
    void (*free_result)(Result *);
    unsigned (*field_count)(Mysql *);
    unsigned (*num_fields)(Result *);
    Row (*fetch_row)(Result *);
    unsigned long *(*fetch_lengths)(Result *);
    unsigned (*error_number)(Mysql *);
    const char *(*error_text)(Mysql *);
    // prepared statements
    MYSQL_STMT *(*stmt_init)(Mysql *);
    int (*stmt_prepare)(MYSQL_STMT *, const char *, unsigned long);
    unsigned long (*stmt_param_count)(MYSQL_STMT *);
    my_bool (*stmt_bind_param)(MYSQL_STMT *, MYSQL_BIND *);
    int (*stmt_execute)(MYSQL_STMT *);
    Result *(*stmt_result_metadata)(MYSQL_STMT *);
    MYSQL_FIELD *(*fetch_fields)(Result *);
    my_bool (*stmt_bind_result)(MYSQL_STMT *, MYSQL_BIND *);
    int (*stmt_fetch)(MYSQL_STMT *);
    int (*stmt_fetch_column)(MYSQL_STMT *, MYSQL_BIND *, unsigned, unsigned long);
    my_bool (*stmt_close)(MYSQL_STMT *);
    unsigned (*stmt_errno)(MYSQL_STMT *);
    const char *(*stmt_error)(MYSQL_STMT *);
    unsigned long (*real_escape_string)(Mysql *, char *, const char *, unsigned long);
};

template <typename F>
bool lookUp(void *library, const char *name, F &f)
{
    f = reinterpret_cast<F>(::dlsym(library, name));
    return f != nullptr;
}

// The library's functions, or nullptr while no client library is loaded.
const Api *api()
{
    static Api loaded;
    static bool found = false;
    if (found)
        return &loaded;
    // Only the copy the driver already uses: its connection handles belong to it.
    void *library = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    Api a;
    found =
        lookUp(library, "mysql_real_query", a.real_query) && lookUp(library, "mysql_use_result", a.use_result)
        && lookUp(library, "mysql_free_result", a.free_result) && lookUp(library, "mysql_field_count", a.field_count)
        && lookUp(library, "mysql_num_fields", a.num_fields) && lookUp(library, "mysql_fetch_row", a.fetch_row)
        && lookUp(library, "mysql_fetch_lengths", a.fetch_lengths) && lookUp(library, "mysql_errno", a.error_number)
        && lookUp(library, "mysql_error", a.error_text) && lookUp(library, "mysql_stmt_init", a.stmt_init)
        && lookUp(library, "mysql_stmt_prepare", a.stmt_prepare) && lookUp(library, "mysql_stmt_param_count", a.stmt_param_count)
        && lookUp(library, "mysql_stmt_bind_param", a.stmt_bind_param) && lookUp(library, "mysql_stmt_execute", a.stmt_execute)
        && lookUp(library, "mysql_stmt_result_metadata", a.stmt_result_metadata)
        && lookUp(library, "mysql_fetch_fields", a.fetch_fields) && lookUp(library, "mysql_stmt_bind_result", a.stmt_bind_result)
        && lookUp(library, "mysql_stmt_fetch", a.stmt_fetch) && lookUp(library, "mysql_stmt_fetch_column", a.stmt_fetch_column)
        && lookUp(library, "mysql_stmt_close", a.stmt_close) && lookUp(library, "mysql_stmt_errno", a.stmt_errno)
        && lookUp(library, "mysql_stmt_error", a.stmt_error) && lookUp(library, "mysql_real_escape_string", a.real_escape_string);
    // The handle stays open: the driver keeps the library loaded anyway.
    if (!found)
        return nullptr;
    loaded = a;
    return &loaded;
}
}
}   // namespace

// The client library's handle of the open connection, or nullptr when the
// connection does not go through the MariaDB client library.
static Client::Mysql *clientHandle(const QString &connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // the driver names the type after the client library's own struct
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<Client::Mysql *const *>(handle.constData());
}

void Database::noteStreamed(const QString &sql)
{
    noteStatement(sql);
    ++m_streamed;
}

bool Database::streamRows(const QString &sql, const std::function<void(const RawRow &)> &row)
{
    if (!hasClientLibrary())
        return false;
    Client::Mysql *mysql = clientHandle(m_name);
    const Client::Api *c = Client::api();
    noteStreamed(sql);
    auto failed = [&] { fail(QString::fromUtf8(c->error_text(mysql)), int(c->error_number(mysql))); };
    const QByteArray text = sql.toUtf8();
    if (c->real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        failed();
    // Rows are taken one by one as the server sends them (mysql_use_result);
    // the result is freed, and any rows left unread are drained, on every way out.
    struct Result {
        const Client::Api *c;
        Client::Result *res;
        ~Result()
        {
            if (res)
                c->free_result(res);
        }
    } result{c, c->use_result(mysql)};
    if (!result.res) {
        if (c->field_count(mysql) != 0)
            failed();
        return true;   // a statement without rows
    }
    const unsigned fields = c->num_fields(result.res);
    while (Client::Row r = c->fetch_row(result.res))
        row(RawRow{r, c->fetch_lengths(result.res), fields});
    if (c->error_number(mysql) != 0)
        failed();
    return true;
}

bool Database::closedForOversizedPacket()
{
    // The library marks its connection's network state: 1 after a packet
    // over max_allowed_packet, 2 after a failed read or write; it then
    // closes the connection and reports CR_SERVER_LOST either way.
    const Client::Mysql *mysql = m_name.isEmpty() ? nullptr : clientHandle(m_name);
    return mysql && mysql->net.error == 1 && mysql->net.pvio == nullptr;
}

bool Database::hasClientLibrary()
{
    if (!m_clientRows)
        return false;
    ensureConnected();
    return clientHandle(m_name) && Client::api();
}

bool Database::appendQuoted(QByteArray &sql, const char *value, qsizetype length)
{
    Client::Mysql *mysql = m_clientRows ? clientHandle(m_name) : nullptr;
    const Client::Api *c = Client::api();
    if (!mysql || !c)
        return false;
    // The library writes at most two bytes for each one, and a terminating zero.
    const qsizetype at = sql.size();
    sql.resize(at + 2 * length + 3);
    char *out = sql.data() + at;
    *out++ = '\'';
    const unsigned long n = c->real_escape_string(mysql, out, value, static_cast<unsigned long>(length));
    if (n == static_cast<unsigned long>(-1))
        fail(QStringLiteral("The client library cannot escape a value."), 0);
    out[n] = '\'';
    sql.resize(at + 1 + qsizetype(n) + 1);
    return true;
}

bool Database::execText(const QByteArray &sql)
{
    if (!hasClientLibrary())
        return false;
    Client::Mysql *mysql = clientHandle(m_name);
    const Client::Api *c = Client::api();
    ++m_statements;
    if (m_recording)
        m_log << QString::fromUtf8(sql.left(200));
    if (c->real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        fail(QString::fromUtf8(c->error_text(mysql)), int(c->error_number(mysql)));
    // A statement with rows has them read and thrown away.
    if (Client::Result *res = c->use_result(mysql)) {
        while (c->fetch_row(res)) {}
        c->free_result(res);
    }
    return true;
}

bool Database::streamRows(const QString &sql, const QVariantList &binds, const std::function<void(const RawRow &)> &row)
{
    if (binds.isEmpty())
        return streamRows(sql, row);
    // Texts and whole numbers are bound here; anything else goes through the driver.
    std::vector<QByteArray> values;
    values.reserve(size_t(binds.size()));
    for (const QVariant &v : binds) {
        switch (v.typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            values.push_back(v.toString().toUtf8());   // a null text binds as the empty one, as exec() binds it
            break;
        default: return false;
        }
    }
    if (!hasClientLibrary())
        return false;
    Client::Mysql *mysql = clientHandle(m_name);
    const Client::Api *c = Client::api();
    noteStreamed(sql);
    // The statement is prepared on the server and the values travel apart
    // from it, as the driver sends them; it is closed on every way out.
    struct Statement {
        const Client::Api *c;
        MYSQL_STMT *st;
        Client::Result *meta = nullptr;
        ~Statement()
        {
            if (meta)
                c->free_result(meta);
            if (st)
                c->stmt_close(st);
        }
    } s{c, c->stmt_init(mysql)};
    if (!s.st)
        fail(QString::fromUtf8(c->error_text(mysql)), int(c->error_number(mysql)));
    auto failed = [&] { fail(QString::fromUtf8(c->stmt_error(s.st)), int(c->stmt_errno(s.st))); };
    const QByteArray text = sql.toUtf8();
    if (c->stmt_prepare(s.st, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        failed();
    if (c->stmt_param_count(s.st) != values.size())
        fail(QStringLiteral("The statement has %1 placeholders, not %2.").arg(c->stmt_param_count(s.st)).arg(values.size()), 0);
    std::vector<MYSQL_BIND> in(values.size());
    std::vector<unsigned long> inLengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        std::memset(&in[i], 0, sizeof(MYSQL_BIND));
        inLengths[i] = static_cast<unsigned long>(values[i].size());
        in[i].buffer_type = MYSQL_TYPE_STRING;
        in[i].buffer = values[i].data();
        in[i].buffer_length = inLengths[i];
        in[i].length = &inLengths[i];
    }
    if (c->stmt_bind_param(s.st, in.data()) || c->stmt_execute(s.st) != 0)
        failed();
    s.meta = c->stmt_result_metadata(s.st);
    if (!s.meta)
        return true;   // a statement without rows

    // Every column as text, as the text protocol hands it over: into a
    // buffer of the column's size; a longer value is fetched again whole.
    const unsigned n = c->num_fields(s.meta);
    const MYSQL_FIELD *fields = c->fetch_fields(s.meta);
    std::vector<MYSQL_BIND> out(n);
    std::vector<QByteArray> buffers(n);
    std::vector<unsigned long> lengths(n);
    std::vector<my_bool> nulls(n), truncated(n);
    for (unsigned k = 0; k < n; ++k) {
        buffers[k].resize(qsizetype(std::clamp<unsigned long>(fields[k].length, 32, 4096) + 1));
        std::memset(&out[k], 0, sizeof(MYSQL_BIND));
        out[k].buffer_type = MYSQL_TYPE_STRING;
        out[k].buffer = buffers[k].data();
        out[k].buffer_length = static_cast<unsigned long>(buffers[k].size());
        out[k].length = &lengths[k];
        out[k].is_null = &nulls[k];
        out[k].error = &truncated[k];
    }
    if (c->stmt_bind_result(s.st, out.data()))
        failed();
    std::vector<const char *> cells(n);
    for (;;) {
        const int status = c->stmt_fetch(s.st);
        if (status == MYSQL_NO_DATA)
            break;
        if (status == 1)
            failed();
        for (unsigned k = 0; k < n; ++k) {
            if (status == MYSQL_DATA_TRUNCATED && truncated[k] && !nulls[k]) {
                // The whole value into a buffer of its size, kept for the next rows.
                buffers[k].resize(qsizetype(lengths[k]) + 1);
                out[k].buffer = buffers[k].data();
                out[k].buffer_length = static_cast<unsigned long>(buffers[k].size());
                if (c->stmt_fetch_column(s.st, &out[k], k, 0) != 0)
                    failed();
                truncated[k] = 0;
            }
            cells[k] = nulls[k] ? nullptr : buffers[k].constData();
        }
        row(RawRow{const_cast<const char *const *>(cells.data()), lengths.data(), n});
        if (status == MYSQL_DATA_TRUNCATED && c->stmt_bind_result(s.st, out.data()))
            failed();
    }
    return true;
}

// vz_floor_client: the floors of the listing actions, with the MariaDB C
// client alone (no Qt).
//
//   vz_floor_client query  --socket S --database D --file F --op OP --side SIDE [--runs N]
//       Runs the statements of F (one a line) once each per run, reading
//       every row into plain structs, after one pass that is not timed.
//       Prints "RESULT OP SIDE <ms>" per run. When a file F.binds lies
//       beside F.sql (values one a line), every statement with placeholders
//       runs as a prepared statement with those values bound.
//   vz_floor_client memory --socket S --database D --file F
//       Reads the statements of F once, keeps the rows, prints
//       "RESULT memory floor <MB>" (the resident size holding them).
#include "bench/clientrows.h"
#include "bench/clientstmt.h"

#include <mysql.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {
const char *option(int argc, char **argv, const char *name, const char *fallback = nullptr)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    if (!fallback) {
        std::fprintf(stderr, "vz_floor_client: %s is missing\n", name);
        std::exit(2);
    }
    return fallback;
}
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vz_floor_client query|memory ... (see the source)\n");
        return 2;
    }
    const std::string mode = argv[1];
    MYSQL *db = ClientRows::connect(option(argc, argv, "--socket"), option(argc, argv, "--database"));
    const std::string file = option(argc, argv, "--file");
    const std::vector<std::string> sql = ClientRows::statements(file.c_str());
    const std::string bindsFile = file.size() > 4 ? file.substr(0, file.size() - 4) + ".binds" : std::string();
    const std::vector<std::string> binds =
        std::ifstream(bindsFile).good() ? ClientRows::statements(bindsFile.c_str()) : std::vector<std::string>();
    auto read = [&](const std::string &s, ClientRows::Rows &rows) {
        if (!binds.empty() && s.find('?') != std::string::npos)
            ClientRows::readPrepared(db, s, binds, rows);
        else
            ClientRows::read(db, s, rows);
    };

    if (mode == "query") {
        const char *op = option(argc, argv, "--op");
        const char *side = option(argc, argv, "--side");
        const int runs = std::max(1, std::atoi(option(argc, argv, "--runs", "5")));
        for (int r = -1; r < runs; ++r) {
            const auto start = std::chrono::steady_clock::now();
            {
                ClientRows::Rows rows;
                for (const std::string &s : sql)
                    read(s, rows);
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (r >= 0)
                std::printf("RESULT %s %s %.3f\n", op, side, ms);
        }
    } else if (mode == "memory") {
        ClientRows::Rows rows;
        for (const std::string &s : sql)
            ClientRows::read(db, s, rows);
        rows.records.shrink_to_fit();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        std::printf("RESULT memory floor %.3f\n", ClientRows::residentMegabytes());
        std::printf("INFO memory rows=%zu\n", rows.count());
    } else {
        std::fprintf(stderr, "vz_floor_client: unknown mode %s\n", mode.c_str());
        return 2;
    }
    mysql_close(db);
    return 0;
}

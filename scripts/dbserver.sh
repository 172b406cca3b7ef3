# Shared by scripts/test and scripts/bench: a private MariaDB server for the
# tests and benchmarks that listens on a unix socket only (networking off), in
# a folder that only the current user can enter. (The program runs the user's
# own private server itself: catalogue/privateserver.*.)

vz_db_init() {  # DATADIR
  local data=$1
  [ -d "$data/mysql" ] && return 0
  mkdir -p "$data"
  chmod 700 "$data"
  mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" \
    --auth-root-authentication-method=normal --skip-test-db >"$data/../install-db.log" 2>&1 || {
      cat "$data/../install-db.log" >&2; return 1; }
}

vz_db_start() {  # DATADIR RUNDIR [extra mariadbd options...]
  local data=$1 run=$2; shift 2
  mkdir -p "$run"
  chmod 700 "$run"
  if [ -S "$run/mysqld.sock" ] && mariadb-admin --no-defaults --socket="$run/mysqld.sock" -uroot ping >/dev/null 2>&1; then
    VZ_DB_REUSED=1
    return 0
  fi
  VZ_DB_REUSED=0
  # Temporary tables in a folder of the server's own (a later --tmpdir in
  # the options wins): a server starting up removes every "#sql" file in its
  # temporary folder, which with the default /tmp pulled the temporary tables
  # away from under another server's running queries.
  mkdir -p "$run/sqltmp"
  mariadbd --no-defaults --datadir="$data" --socket="$run/mysqld.sock" --pid-file="$run/mysqld.pid" \
    --skip-networking --user="$(id -un)" --log-error="$run/error.log" --tmpdir="$run/sqltmp" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_czech_ci "$@" >/dev/null 2>&1 &
  local i
  for i in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$run/mysqld.sock" -uroot ping >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "The private database server did not start; see $run/error.log" >&2
  tail -n 20 "$run/error.log" >&2 || true
  return 1
}

vz_db_stop() {  # RUNDIR
  local run=$1
  [ "${VZ_DB_REUSED:-0}" = 1 ] && return 0
  if [ -S "$run/mysqld.sock" ]; then
    mariadb-admin --no-defaults --socket="$run/mysqld.sock" -uroot shutdown >/dev/null 2>&1 || true
  fi
  if [ -f "$run/mysqld.pid" ]; then
    local pid; pid=$(cat "$run/mysqld.pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
}

# Sourced by scripts/bench: the rounds of import, backup and restore, each
# beside its floor in the same round, program and floor in turn first.
#   import:  the program's import engine on 1,000 named small JPEGs, against
#            copying them, encoding their thumbnails and inserting 1,000 rows
#            with the C client (vz_floor_io); each run removes what it imported
#   backup:  the program's backup (an uncompressed POSIX tar, synced) against
#            mariadb-dump of the eight tables plus tar of `scan` (uncompressed,
#            both synced)
#   restore: the program's restore of that backup into an empty catalogue
#            against loading the dump with the mariadb client plus extracting
#            the tar, the extracted files synced (the program gets the
#            restored pictures to the disk before it commits the tables that
#            name them, as the backup floor syncs what it wrote)
# Needs: bin, socket, db, cat, work, log (set by scripts/bench).

vz_io_tables="zaznamy znacky velikosti varianty jazyky potisky vyroba kody"

vz_io_ms() {  # START END
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) * 1000 }'
}

vz_io_sql() {  # STATEMENT
  mariadb --no-defaults --socket="$socket" -uroot -e "$1"
}

# Puts a folder of restored pictures out of the way: removing 200,000 files
# takes minutes on a busy disk, so they wait for the removal of the whole
# benchmark folder at the end.
vz_io_aside() {  # DIR
  [ -e "$1" ] || return 0
  mkdir -p "$work/io-aside"
  mv "$1" "$(mktemp -d "$work/io-aside/XXXXXX")/"
}

# Each pair runs program first, or floor first when FLOOR_FIRST is 1 (the
# rounds alternate: the second of two runs finds the first one's files in
# the page cache, or waits for its writes to reach the disk).
vz_io_round() {  # FLOOR_FIRST; prints RESULT lines
  local floor_first=${1:-0}
  local conn=(--socket "$socket" --database "$db" --catalogue "$cat" --config "$tmp/none.ini")
  local io=$work/io
  mkdir -p "$io"
  if [ ! -d "$io/import" ]; then
    "$bin/vz_bench_io" prepare-import "${conn[@]}" --source "$io/import" --count 1000 2>>"$log" >/dev/null
  fi
  # Runs the program's side and the floor's side in this round's order.
  # Before each side what the other one left in the page cache goes to the
  # disk (sync, outside the timed span), so that neither waits for the
  # other's writes.
  pair() {  # PROGRAM-FUNCTION FLOOR-FUNCTION
    if [ "$floor_first" = 1 ]; then sync; "$2"; sync; "$1"; else sync; "$1"; sync; "$2"; fi
  }

  import_program() { "$bin/vz_bench_io" import "${conn[@]}" --source "$io/import" 2>>"$log"; }
  import_floor() { "$bin/vz_floor_io" import --source "$io/import" --dir "$io" --socket "$socket" --database "$db" 2>>"$log"; }
  pair import_program import_floor

  # Each side writes new files: the archive of the last round is removed
  # first, outside the timed span, as the floor removes its dump and tar
  # (replacing it would time the release of its 600 MB as well).
  backup_program() {
    rm -f "$io/backup.tar"
    "$bin/vz_bench_io" backup "${conn[@]}" --archive "$io/backup.tar" 2>>"$log"
  }
  backup_floor() {
    rm -f "$io/dump.sql" "$io/scan.tar"
    local t0 t1
    t0=$EPOCHREALTIME
    # shellcheck disable=SC2086
    mariadb-dump --no-defaults --socket="$socket" -uroot --single-transaction "$db" $vz_io_tables >"$io/dump.sql"
    tar -cf "$io/scan.tar" -C "$cat" scan
    sync "$io/dump.sql" "$io/scan.tar"
    t1=$EPOCHREALTIME
    echo "RESULT backup floor $(vz_io_ms "$t0" "$t1")"
  }
  pair backup_program backup_floor

  vz_io_sql "CREATE DATABASE IF NOT EXISTS \`${db}_restore\`; CREATE DATABASE IF NOT EXISTS \`${db}_restore_floor\`"
  vz_io_aside "$io/restore_program"
  vz_io_aside "$io/restore_floor"
  restore_program() {
    "$bin/vz_bench_io" restore --socket "$socket" --database "${db}_restore" --catalogue "$io/restore_program" \
      --config "$tmp/none.ini" --archive "$io/backup.tar" 2>>"$log"
  }
  restore_floor() {
    mkdir -p "$io/restore_floor"
    local t0 t1
    t0=$EPOCHREALTIME
    mariadb --no-defaults --socket="$socket" -uroot "${db}_restore_floor" <"$io/dump.sql"
    tar -xf "$io/scan.tar" -C "$io/restore_floor"
    sync -f "$io/restore_floor"
    t1=$EPOCHREALTIME
    echo "RESULT restore floor $(vz_io_ms "$t0" "$t1")"
  }
  pair restore_program restore_floor
  vz_io_aside "$io/restore_program"
  vz_io_aside "$io/restore_floor"
  vz_io_sql "DROP DATABASE \`${db}_restore\`; DROP DATABASE \`${db}_restore_floor\`"
}

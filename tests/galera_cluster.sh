#!/usr/bin/env bash
# Starts a three-node MariaDB Galera cluster on 127.0.0.1 only (own data
# folders in a temporary folder, own ports for clients, replication,
# incremental and full state transfer), runs the cluster tests against it and
# stops exactly the servers it started, whatever the outcome.
#
# Usage: galera_cluster.sh CLUSTER_TEST [WINDOW_TEST...]
#   The window tests run first, against node 1 (VZ_TEST_HOST); then the
#   cluster test, which gets the three nodes in VZ_GALERA_NODES and their
#   process ids in VZ_GALERA_NODE1_PID to VZ_GALERA_NODE3_PID (it freezes
#   and resumes node 3; its last case kills node 1).
#   A test named test_campaign (the random fault campaign) runs before the
#   cluster test against all three nodes (VZ_TEST_HOST holds the list), for
#   VZ_CLUSTER_CAMPAIGN_SECONDS (default 120), while this script kills and
#   restarts, or freezes and resumes, node 2 or node 3 at random moments,
#   one at a time, so that two nodes always form the cluster.
# Exit code 77 (CTest's SKIP_RETURN_CODE) when the machine cannot run a
# cluster: Galera, mariadb-backup or socat missing, or loopback TCP refused.
set -uo pipefail

skip() { echo "SKIP: $*" >&2; exit 77; }

provider=/usr/lib/galera/libgalera_smm.so
[ -r "$provider" ] || skip "the Galera library is missing ($provider; Debian package galera-4)"
command -v mariadb-backup >/dev/null 2>&1 || skip "mariadb-backup is missing (Debian package mariadb-backup)"
command -v socat >/dev/null 2>&1 || skip "socat is missing (the state transfer streams through it)"
command -v mariadbd >/dev/null 2>&1 || skip "mariadbd is missing"
[ $# -ge 1 ] || { echo "usage: $0 CLUSTER_TEST [WINDOW_TEST...]" >&2; exit 2; }
cluster_test=$1; shift

tmp=$(mktemp -d /tmp/vz-galera.XXXXXX)
chmod 700 "$tmp"
pgids=()    # each server runs in a process group of its own (with its state-transfer helpers)

stop_all() {
  local g i
  # Nodes restarted by the campaign's chaos (a subshell) are listed in a file.
  [ -f "$tmp/restarted" ] && while read -r g; do pgids+=("$g"); done <"$tmp/restarted"
  for g in "${pgids[@]}"; do kill -CONT -- "-$g" 2>/dev/null || true; done
  for g in "${pgids[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
  for g in "${pgids[@]}"; do
    for i in $(seq 1 150); do kill -0 -- "-$g" 2>/dev/null || break; sleep 0.2; done
    kill -KILL -- "-$g" 2>/dev/null || true
  done
  pgids=()
}
cleanup() {
  local rc=$?
  stop_all
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ]; then
    for n in 1 2 3; do
      [ -f "$tmp/n$n/error.log" ] && { echo "---- node $n error log (end)" >&2; tail -n 25 "$tmp/n$n/error.log" >&2; }
    done
  fi
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Twelve free TCP ports on 127.0.0.1: client, replication (gmcast),
# incremental (IST) and full (SST) state transfer for each node.
taken=" $(ss -Htan 2>/dev/null | awk '{print $4}' | sed 's/.*://' | tr '\n' ' ') "
ports=()
while [ ${#ports[@]} -lt 12 ]; do
  p=$((20000 + RANDOM % 40000))
  case "$taken" in *" $p "*) continue ;; esac
  taken="$taken$p "
  ports+=("$p")
done
client=("" "${ports[0]}" "${ports[1]}" "${ports[2]}")
gmcast=("" "${ports[3]}" "${ports[4]}" "${ports[5]}")
ist=("" "${ports[6]}" "${ports[7]}" "${ports[8]}")
sst=("" "${ports[9]}" "${ports[10]}" "${ports[11]}")
members="127.0.0.1:${gmcast[1]},127.0.0.1:${gmcast[2]},127.0.0.1:${gmcast[3]}"

# One --defaults-file per node, so that neither the server nor the state
# transfer scripts read the system's /etc/mysql.
for n in 1 2 3; do
  d="$tmp/n$n"
  mkdir -p "$d/data" "$d/tmp"
  chmod 700 "$d"
  cat >"$d/my.cnf" <<EOF
[client-server]
socket=$d/mysqld.sock
port=${client[$n]}

[mysqld]
user=$(id -un)
datadir=$d/data
tmpdir=$d/tmp
pid-file=$d/mysqld.pid
log-error=$d/error.log
bind-address=127.0.0.1
character-set-server=utf8mb4
collation-server=utf8mb4_czech_ci
innodb_buffer_pool_size=64M
innodb_log_file_size=16M
innodb_flush_log_at_trx_commit=2
innodb_autoinc_lock_mode=2
binlog_format=ROW
default_storage_engine=InnoDB
wsrep_on=ON
wsrep_provider=$provider
wsrep_cluster_name=vz_test_cluster
wsrep_cluster_address=gcomm://$members
wsrep_node_name=node$n
wsrep_node_address=127.0.0.1:${gmcast[$n]}
wsrep_node_incoming_address=127.0.0.1:${client[$n]}
wsrep_provider_options="base_host=127.0.0.1;base_port=${gmcast[$n]};gmcast.listen_addr=tcp://127.0.0.1:${gmcast[$n]};ist.recv_addr=127.0.0.1:${ist[$n]};gcache.size=32M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT10S"
wsrep_sst_method=mariabackup
wsrep_sst_receive_address=127.0.0.1:${sst[$n]}
wsrep_sst_auth=root:
wsrep_slave_threads=2
EOF
done

status() {  # NODE VARIABLE
  mariadb --defaults-file="$tmp/n$1/my.cnf" -uroot -N -B \
    -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | awk '{print $2}'
}

start_node() {  # NODE [extra options]
  local n=$1; shift
  setsid mariadbd --defaults-file="$tmp/n$n/my.cnf" "$@" >/dev/null 2>&1 &
  local pid=$!
  pgids+=("$pid")
  local i
  for i in $(seq 1 600); do
    [ "$(status "$n" wsrep_local_state_comment)" = Synced ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "node $n stopped while starting" >&2; return 1; }
    sleep 0.2
  done
  echo "node $n did not join the cluster in time" >&2
  return 1
}

mariadb-install-db --no-defaults --datadir="$tmp/n1/data" --user="$(id -un)" \
  --auth-root-authentication-method=normal --skip-test-db >"$tmp/install-db.log" 2>&1 \
  || { cat "$tmp/install-db.log" >&2; exit 1; }

started=$(date +%s)
if ! start_node 1 --wsrep-new-cluster; then
  # A sandbox that refuses loopback TCP or the replication sockets.
  if grep -qiE "Permission denied|Operation not permitted|Can't create IP socket|Can't start server: Bind on TCP" "$tmp/n1/error.log" 2>/dev/null; then
    tail -n 5 "$tmp/n1/error.log" >&2
    skip "this machine does not let the cluster listen on 127.0.0.1"
  fi
  exit 1
fi
start_node 2 || exit 1     # full state transfer from node 1 by mariadb-backup
start_node 3 || exit 1
echo "cluster of $(status 1 wsrep_cluster_size) nodes ready in $(( $(date +%s) - started )) s" >&2

# The campaign's third actor: every few seconds node 2 or node 3 is killed
# and started again (it rejoins by a state transfer), or frozen (SIGSTOP)
# for up to eight seconds and resumed. Seeded from the campaign's seed when
# one is given, and says what it does.
chaos() {
  RANDOM=${VZ_CAMPAIGN_SEED:-$$}
  local n pid
  while [ -e "$tmp/chaos.on" ]; do
    sleep $((2 + RANDOM % 5))
    # Only one node out at a time: the next fault waits until all three are
    # synced again in one cluster (a node frozen for seconds may have been
    # dropped and be rejoining).
    for _ in $(seq 1 300); do
      [ "$(status 1 wsrep_cluster_size)" = 3 ] && [ "$(status 2 wsrep_local_state_comment)" = Synced ] \
        && [ "$(status 3 wsrep_local_state_comment)" = Synced ] && break
      sleep 0.2
    done
    [ -e "$tmp/chaos.on" ] || break
    n=$((2 + RANDOM % 2))
    pid=$(cat "$tmp/n$n/mysqld.pid" 2>/dev/null) || continue
    if [ $((RANDOM % 2)) -eq 0 ]; then
      echo "chaos: node $n killed" >&2
      kill -KILL -- "-$(ps -o pgid= -p "$pid" | tr -d ' ')" 2>/dev/null
      sleep $((RANDOM % 4))
      setsid mariadbd --defaults-file="$tmp/n$n/my.cnf" >/dev/null 2>&1 &
      echo $! >>"$tmp/restarted"
      for _ in $(seq 1 600); do
        [ "$(status "$n" wsrep_local_state_comment)" = Synced ] && break
        sleep 0.2
      done
      echo "chaos: node $n back ($(status "$n" wsrep_local_state_comment))" >&2
    else
      local s=$((1 + RANDOM % 8))
      echo "chaos: node $n frozen for $s s" >&2
      kill -STOP "$pid"; sleep "$s"; kill -CONT "$pid"
    fi
  done
}

export QT_QPA_PLATFORM=offscreen
rc=0
for t in "$@"; do
  if [ "$(basename "$t")" = test_campaign ]; then
    echo "==== test_campaign on three nodes, nodes killed and frozen meanwhile" >&2
    touch "$tmp/chaos.on"
    chaos & chaos_pid=$!
    VZ_TEST_HOST="127.0.0.1:${client[1]},127.0.0.1:${client[2]},127.0.0.1:${client[3]}" \
    VZ_CAMPAIGN_SECONDS="${VZ_CLUSTER_CAMPAIGN_SECONDS:-120}" "$t" || rc=1
    rm -f "$tmp/chaos.on"
    wait "$chaos_pid"
    # Every node back in the cluster before the next test.
    for n in 2 3; do
      if [ "$(status "$n" wsrep_local_state_comment)" != Synced ]; then
        start_node "$n" || rc=1
      fi
    done
    continue
  fi
  echo "==== $(basename "$t") against node 1" >&2
  VZ_TEST_HOST="127.0.0.1:${client[1]}" "$t" || rc=1
done
echo "==== $(basename "$cluster_test")" >&2
VZ_GALERA_NODES="127.0.0.1:${client[1]},127.0.0.1:${client[2]},127.0.0.1:${client[3]}" \
VZ_GALERA_NODE1_PID="$(cat "$tmp/n1/mysqld.pid" 2>/dev/null)" \
VZ_GALERA_NODE2_PID="$(cat "$tmp/n2/mysqld.pid" 2>/dev/null)" \
VZ_GALERA_NODE3_PID="$(cat "$tmp/n3/mysqld.pid" 2>/dev/null)" \
  "$cluster_test" || rc=1
exit "$rc"

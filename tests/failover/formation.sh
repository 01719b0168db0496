#!/usr/bin/env bash
# A pg_auto_failover formation on this machine, for the fail-over test and the soak run: a monitor, a
# primary and a secondary, each a PostgreSQL of its own in a data folder under one folder, listening
# on 127.0.0.1 only, with synchronous replication (a commit is answered once the standby has it). No
# service of the system is used: the processes are started here and stopped here. Run as root, they
# run as the postgres user (as the test server of ./rentavo test does); otherwise as the caller.
#
#   formation.sh start          make and start the formation; prints the Data Source list
#   formation.sh stop           stop it and remove its folder
#   formation.sh data-source    the hosts of `pg_autoctl show uri`, as csSql's Data Source takes them
#   formation.sh uri            pg_autoctl show uri
#   formation.sh state | settings   pg_autoctl show state / settings
#   formation.sh primary-port   the port of the node that takes writes now
#   formation.sh failover       a planned fail-over (pg_autoctl perform failover), waited for
#   formation.sh kill-primary   kill -9 the primary's pg_autoctl and PostgreSQL, as if its machine died
#   formation.sh revive         once a node takes writes, start again the nodes that are not running
#                               (they rejoin as standby)
#   formation.sh wait-healthy [SECONDS]   wait until one node is primary and the other secondary
#
# The folder is $RENTAVO_FORMATION (default /tmp/rentavo-formation); start takes the first three free
# ports from $RENTAVO_FORMATION_PORT on (default 55440) and keeps them in the folder.
set -euo pipefail

dir=${RENTAVO_FORMATION:-/tmp/rentavo-formation}
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
nodes=(node1 node2)

# pg_autoctl keeps its settings, state and pid files under the XDG folders: all of them in ours.
as_owner() {
  local env=(env "XDG_CONFIG_HOME=$dir/config" "XDG_DATA_HOME=$dir/share" "XDG_RUNTIME_DIR=$dir/run"
             "PATH=$pg_bin:/usr/bin:/bin" "PGHOST=$dir/sock")
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "${env[@]}" "$@"; else "${env[@]}" "$@"; fi
}
autoctl() { as_owner pg_autoctl "$@"; }

port_of() { sed -n "s/^$1=//p" "$dir/ports"; }
monitor_uri() { echo "postgres://autoctl_node@127.0.0.1:$(port_of monitor)/pg_auto_failover?sslmode=disable"; }
sql_on() { as_owner psql -X -qAt -h 127.0.0.1 -p "$1" -U postgres -d "$2" -c "$3"; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
choose_ports() {
  local p=${RENTAVO_FORMATION_PORT:-55440}
  while port_in_use "$p" || port_in_use $((p + 1)) || port_in_use $((p + 2)); do p=$((p + 3)); done
  printf 'monitor=%s\nnode1=%s\nnode2=%s\n' "$p" $((p + 1)) $((p + 2)) > "$dir/ports"
}

# A cluster made here rather than by pg_autoctl, so that its socket lies in our folder, not in the
# system's /run/postgresql (which only the postgres user may write to).
init_cluster() {
  as_owner "$pg_bin/initdb" -D "$dir/$1" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  echo "unix_socket_directories = '$dir/sock'" | as_owner tee -a "$dir/$1/postgresql.conf" >/dev/null
}

# Runs a node's keeper (or the monitor) in the background, in a session of its own.
run_node() {
  as_owner setsid pg_autoctl run --pgdata "$dir/$1" >>"$dir/$1.log" 2>&1 </dev/null &
}

keeper_pid() { head -1 "$dir/run/pg_autoctl$dir/$1/pg_autoctl.pid" 2>/dev/null; }
is_running() { local pid; pid=$(keeper_pid "$1") && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

wait_healthy() {
  local seconds=${1:-120} states
  for _ in $(seq "$seconds"); do
    states=$(sql_on "$(port_of monitor)" pg_auto_failover \
      "select count(*) filter (where reportedstate = 'primary' and goalstate = 'primary') || ' ' ||
              count(*) filter (where reportedstate = 'secondary' and goalstate = 'secondary')
         from pgautofailover.node" 2>/dev/null || true)
    [ "$states" = "1 1" ] && return 0
    sleep 1
  done
  echo "the formation did not become healthy in $seconds s" >&2
  autoctl show state --pgdata "$dir/monitor" >&2 || true
  return 1
}

primary_port() {
  local node
  for node in "${nodes[@]}"; do
    if [ "$(sql_on "$(port_of "$node")" postgres 'select pg_is_in_recovery()' 2>/dev/null)" = f ]; then
      port_of "$node"
      return 0
    fi
  done
  echo "no node takes writes" >&2
  return 1
}

data_source() {
  # postgres://host1:port1,host2:port2/dbname?target_session_attrs=read-write → host1:port1,host2:port2
  autoctl show uri --pgdata "$dir/monitor" --formation default | sed -e 's|^[a-z]*://||' -e 's|^[^@/]*@||' -e 's|/.*$||'
}

start() {
  if [ -f "$dir/ports" ] && is_running monitor; then
    echo "a formation runs in $dir already" >&2
    exit 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir/sock" "$dir/run"
  [ "$(id -u)" = 0 ] && chown -R postgres "$dir"
  choose_ports
  init_cluster monitor
  autoctl create monitor --pgdata "$dir/monitor" --pgport "$(port_of monitor)" --hostname 127.0.0.1 \
    --auth trust --no-ssl >>"$dir/monitor.log" 2>&1
  autoctl config set --pgdata "$dir/monitor" postgresql.listen_addresses 127.0.0.1 >/dev/null
  run_node monitor
  # The first node becomes the primary; the second is copied from it and follows as its standby.
  init_cluster node1
  local node
  for node in "${nodes[@]}"; do
    autoctl create postgres --pgdata "$dir/$node" --pgport "$(port_of "$node")" --listen 127.0.0.1 \
      --hostname 127.0.0.1 --name "$node" --dbname rentavo --auth trust --no-ssl \
      --monitor "$(monitor_uri)" >>"$dir/$node.log" 2>&1
    run_node "$node"
    wait_for_node_state "$node"
  done
  wait_healthy 120
  # Synchronous replication: with one standby in the quorum, the primary waits for it at each commit.
  local standbys
  standbys=$(sql_on "$(primary_port)" postgres 'show synchronous_standby_names')
  if [ -z "$standbys" ]; then
    echo "the primary does not replicate synchronously" >&2
    exit 1
  fi
  data_source
}

# Waits until the monitor knows the node and its keeper reports a state: the next node may join.
wait_for_node_state() {
  for _ in $(seq 120); do
    [ -n "$(sql_on "$(port_of monitor)" pg_auto_failover \
      "select 1 from pgautofailover.node where nodename = '$1' and reportedstate in ('single', 'primary', 'wait_primary', 'secondary')" \
      2>/dev/null)" ] && return 0
    sleep 1
  done
  echo "$1 did not join the formation" >&2
  return 1
}

stop() {
  [ -d "$dir" ] || return 0
  local node pid
  for node in "${nodes[@]}" monitor; do
    if is_running "$node"; then
      pid=$(keeper_pid "$node")
      autoctl stop --pgdata "$dir/$node" >/dev/null 2>&1 || true
      for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
    fi
  done
  rm -rf "$dir"
}

# Everything of the node at once: its keeper's process group, its PostgreSQL and that server's
# processes (each of which runs in a session of its own).
kill_primary() {
  local port node group postmaster pids
  port=$(primary_port)
  for node in "${nodes[@]}"; do
    [ "$(port_of "$node")" = "$port" ] || continue
    group=$(keeper_pid "$node")
    postmaster=$(head -1 "$dir/$node/postmaster.pid")
    pids="$(pgrep -g "$group" || true) $postmaster $(pgrep -P "$postmaster" || true)"
    # shellcheck disable=SC2086
    kill -9 $pids
    echo "$node"
  done
}

revive() {
  local node
  # After a kill the standby is promoted first; the old primary then comes back as its standby.
  for _ in $(seq 300); do primary_port >/dev/null 2>&1 && break; sleep 1; done
  for node in "${nodes[@]}"; do
    is_running "$node" || run_node "$node"
  done
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  data-source) data_source ;;
  uri) autoctl show uri --pgdata "$dir/monitor" ;;
  state) autoctl show state --pgdata "$dir/monitor" ;;
  settings) autoctl show settings --pgdata "$dir/monitor" ;;
  primary-port) primary_port ;;
  failover) autoctl perform failover --pgdata "$dir/monitor" --wait 120 >/dev/null 2>&1 ;;
  kill-primary) kill_primary ;;
  revive) revive ;;
  wait-healthy) wait_healthy "${2:-120}" ;;
  *)
    sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# A Firebird 3 server on loopback for the tests (Debian's firebird3.0-server, without systemd).
#
#   firebird-server.sh start        start the server (or join one this script started); its
#                                   settings for the tests are written to $state/env
#   firebird-server.sh stop         leave it; the last one out stops it
#   firebird-server.sh down | up    stop / start the server processes only (the tests of a lost
#                                   connection), keeping the password
#   firebird-server.sh run-tests BUILD_DIR
#                                   start, run the database-facing test programs against
#                                   "localhost:<path>", stop; fails when the server cannot start
#
# The SYSDBA password is generated at the first start (or taken from TOLVARO_FB_PASSWORD) and kept in
# $state (root only); the tests get it through their environment. The server keeps its lock files in
# $state/lock, apart from the embedded engine's.
set -euo pipefail

me="$(basename "$0")"
here="$(cd "$(dirname "$0")" && pwd)"
state="${TOLVARO_FB_STATE:-/tmp/tolvaro-firebird-server}"
fbguard=/usr/sbin/fbguard
fbserver=/usr/sbin/firebird
security=/var/lib/firebird/3.0/system/security3.fdb
port=3050
runas=firebird

die() {
  echo "$me: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "must run as root (the server runs as user $runas)"
[ -x "$fbguard" ] && [ -x "$fbserver" ] || die "$fbguard not found: install firebird3.0-server"
id "$runas" >/dev/null 2>&1 || die "user $runas does not exist"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

server_pid() {
  local pid
  pid="$(cat "$state/run/firebird.pid" 2>/dev/null || true)"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  return 0
}

guard_pid() {
  local pid
  pid="$(cat "$state/guard.pid" 2>/dev/null || true)"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$fbguard" ] && echo "$pid"
  return 0
}

prepare_state() {
  install -d -m 0755 "$state"
  [ "$(stat -c %u "$state")" = 0 ] || die "$state does not belong to root"
  install -d -m 0770 -o "$runas" -g "$runas" "$state/lock" "$state/run"
  if [ ! -s "$state/password" ]; then
    (umask 077 && printf '%s' "${TOLVARO_FB_PASSWORD:-$(head -c 12 /dev/urandom | base64 | tr -d '/+=')}" \
      >"$state/password")
  fi
  chmod 0600 "$state/password"
}

# The password goes into the security database while no server has it open.
set_password() {
  local p
  p="$(sed "s/'/''/g" "$state/password")"
  printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$p" |
    FIREBIRD_LOCK="$state/lock" isql-fb -q -bail -user SYSDBA "$security" >"$state/isql.log" 2>&1 ||
    { cat "$state/isql.log" >&2; die "cannot set the SYSDBA password in $security"; }
  chown -R "$runas:$runas" "$state/lock"
  chown "$runas:$runas" "$security"
}

up() {
  [ -z "$(guard_pid)" ] || return 0
  port_open && die "port $port is taken by another program"
  prepare_state
  set_password
  rm -f "$state/run/firebird.pid"
  # fbguard forks into the background; its pid is the parent of the server process.
  runuser -u "$runas" -- env FIREBIRD_LOCK="$state/lock" "$fbguard" -daemon -forever \
    -pidfile "$state/run/firebird.pid" >"$state/guard.log" 2>&1 9>&- ||
    { cat "$state/guard.log" >&2; die "fbguard did not start"; }
  local i
  for ((i = 0; i < 300; i++)); do
    if port_open && [ -n "$(server_pid)" ]; then
      ps -o ppid= -p "$(server_pid)" | tr -d ' ' >"$state/guard.pid"
      [ -n "$(guard_pid)" ] || die "fbguard is not the parent of the server process"
      return 0
    fi
    sleep 0.1
  done
  cat "$state/guard.log" >&2 || true
  tail -n 20 /var/log/firebird/firebird3.0.log >&2 2>/dev/null || true
  die "the server did not listen on 127.0.0.1:$port within 30 s"
}

down() {
  local guard server i
  guard="$(guard_pid)"
  server="$(server_pid)"
  [ -n "$guard" ] && kill -TERM "$guard"
  for ((i = 0; i < 300; i++)); do
    if [ -z "$(guard_pid)" ] && { [ -z "$server" ] || ! kill -0 "$server" 2>/dev/null; }; then
      rm -f "$state/guard.pid" "$state/run/firebird.pid"
      return 0
    fi
    sleep 0.1
  done
  die "the server did not stop within 30 s"
}

# Callers are counted under a lock so that parallel runs share one server.
with_users() {
  install -d -m 0755 "$state"
  exec 9>"$state/users.lock"
  flock 9
  local users
  users="$(cat "$state/users" 2>/dev/null || echo 0)"
  [ -n "$(guard_pid)" ] || users=0
  case "$1" in
    start)
      up
      echo $((users + 1)) >"$state/users"
      ;;
    stop)
      users=$((users > 0 ? users - 1 : 0))
      echo "$users" >"$state/users"
      [ "$users" -gt 0 ] || down
      ;;
  esac
  flock -u 9
}

write_env() {
  {
    echo "TOLVARO_TEST_FB_HOST=localhost"
    echo "ISC_USER=SYSDBA"
    echo "ISC_PASSWORD=$(cat "$state/password")"
    echo "TOLVARO_TEST_FB_CONTROL=$here/$me"
  } >"$state/env"
  chmod 0600 "$state/env"
}

run_tests() {
  local build="$1" rc=0 name pid
  [ -d "$build" ] || die "no build folder $build"
  with_users start
  write_env
  trap 'with_users stop' EXIT
  set -a
  . "$state/env"
  set +a
  export QT_QPA_PLATFORM=offscreen TOLVARO_SOURCE_DIR="$(dirname "$here")"
  local logs
  logs="$(mktemp -d)"
  local -A pids=()
  cd "$build"
  # The programs run side by side; the tests that stop the server run alone afterwards.
  for name in ib_tests database_tests dbmodule_tests orders_tests; do
    [ -x "./$name" ] || die "$build/$name is not built"
    timeout 900 "./$name" --gtest_filter='-*ServerStop*' >"$logs/$name.log" 2>&1 &
    pids[$name]=$!
  done
  for name in "${!pids[@]}"; do
    if ! wait "${pids[$name]}"; then
      rc=1
      echo "---- $name on the server failed:" >&2
      grep -E '^\[  FAILED|Failure|error' "$logs/$name.log" | head -n 60 >&2 || tail -n 60 "$logs/$name.log" >&2
    fi
  done
  if ! timeout 900 ./orders_tests --gtest_filter='*ServerStop*' >"$logs/stop.log" 2>&1; then
    rc=1
    echo "---- orders_tests (server stopped) failed:" >&2
    tail -n 60 "$logs/stop.log" >&2
  fi
  grep -h -E '^\[  PASSED  \]' "$logs"/*.log | sed 's/^/server: /'
  rm -rf "$logs"
  [ "$rc" -eq 0 ] && echo "server: every database test passed against localhost" || echo "server: FAILED" >&2
  return "$rc"
}

case "${1:-}" in
  start) with_users start && write_env ;;
  stop) with_users stop ;;
  up) prepare_state && up ;;
  down) down ;;
  run-tests) [ $# -eq 2 ] || die "usage: $me run-tests BUILD_DIR"; run_tests "$2" ;;
  *)
    echo "usage: $me start|stop|up|down|run-tests BUILD_DIR" >&2
    exit 2
    ;;
esac

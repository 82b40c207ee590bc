#!/usr/bin/env bash
# Creates a new Tolvaro database from the scripts of this folder (dialect 3, default character
# set WIN1251): a file PATH through the embedded engine, or HOST:PATH through a Firebird server
# (SYSDBA's password for the server from ISC_PASSWORD, or ISC_USER and ISC_PASSWORD).
# Usage: create-db.sh PATH | HOST:PATH
set -euo pipefail

me="$(basename "$0")"
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $me PATH" >&2
  exit 2
fi
target="$1"
# "host:path", "host/port:path" and "inet://host/path" name a database on a server.
remote=0
if [[ "$target" =~ ^[A-Za-z0-9._-]+(/[A-Za-z0-9_-]+)?: || "$target" == *://* ]]; then
  remote=1
  export ISC_USER="${ISC_USER:-SYSDBA}"
elif [ -e "$target" ]; then
  echo "$me: $target exists already" >&2
  exit 1
else
  case "$target" in
    /*) ;;
    *) target="$PWD/$target" ;;
  esac
fi
here="$(cd "$(dirname "$0")" && pwd)"
isql="$(command -v isql-fb || true)"
gfix="$(command -v gfix || true)"
if [ -z "$isql" ] || [ -z "$gfix" ]; then
  echo "$me: isql-fb and gfix are needed (package firebird3.0-utils)" >&2
  exit 1
fi

work="$(mktemp -d)"
created=0
cleanup() {
  if [ "$created" = 1 ]; then
    if [ "$remote" = 1 ]; then
      echo "DROP DATABASE;" | "$isql" -q "$target" >/dev/null 2>&1 || true
    else
      rm -f "$target"
    fi
  fi
  rm -rf "$work"
}
trap cleanup EXIT

sqlquote() { printf "'%s'" "${1//\'/\'\'}"; }

fail() {
  cat "$work/log" >&2 2>/dev/null || true
  echo "$me: creating $target failed" >&2
  exit 1
}

# isql -bail stops at the first failing statement and exits non-zero.
run_isql() {
  "$isql" -q -bail -ch UTF8 "$@" >"$work/log" 2>&1 || fail
  if grep -q -E '^(Statement failed|Dynamic SQL Error|SQL error code)' "$work/log"; then fail; fi
}

{
  echo "SET SQL DIALECT 3;"
  echo "CREATE DATABASE $(sqlquote "$target") PAGE_SIZE 16384 DEFAULT CHARACTER SET WIN1251;"
} > "$work/create.sql"

# The scripts are UTF-8; the connection character set UTF8 makes the engine convert
# their texts into the WIN1251 columns.
for f in "$here"/[0-9][0-9]-*.sql; do
  echo "INPUT $(sqlquote "$f");"
done > "$work/schema.sql"

# A server refuses an existing database itself; it is never dropped here.
[ "$remote" = 1 ] || created=1
run_isql -i "$work/create.sql"
created=1
# Building the schema commits after every statement: write asynchronously meanwhile,
# then switch the database to forced writes for its life.
"$gfix" -write async "$target" >"$work/log" 2>&1 || fail
run_isql "$target" -i "$work/schema.sql"
"$gfix" -write sync "$target" >"$work/log" 2>&1 || fail
# A page cache that holds the search table's indexes while a price list of 50,000 rows is loaded
# beside a dozen others (the engine's default is 2,048 pages); opened through a server, the program
# raises it at its start.
"$gfix" -buffers 16384 "$target" >"$work/log" 2>&1 || fail
created=0

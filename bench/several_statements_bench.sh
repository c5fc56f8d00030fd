#!/usr/bin/env bash
# Times zarno-export on a text of several statements that ends in a costly
# query against the same query alone, on SQLite and on a private MariaDB
# server (tests/mariadbserver.sh): the statements before it cost nothing, so
# the ratio is what running the last statement once, inside the text's
# transaction, costs over running it alone (1.0 when it runs once).
#
#   bench/several_statements_bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/abcompare.sh" "$@"
trap '"$here/../tests/mariadbserver.sh" stop "$work/server" >/dev/null 2>&1; rm -rf "$work"' EXIT

# An aggregate over three million generated rows: all engine work, one row out.
sqlite_query="WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000)
SELECT count(*) AS c, sum(i % 7) AS s, max(i * 3 % 1000003) AS m FROM n"
db="$work/several.db"
sqlite3 "$db" "CREATE TABLE w (x INTEGER)"
cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$db" -s "INSERT INTO w VALUES (1); $sqlite_query" -o -)
cmd_b=(env LC_ALL=C.UTF-8 "$exporter" -d "$db" -s "$sqlite_query" -o -)
ab_compare "SQLite" "the query alone"

"$here/../tests/mariadbserver.sh" start "$work/server" >/dev/null
# shellcheck disable=SC1091
source "$work/server/conninfo"
umask 077
printf '[client]\nuser=%s\npassword=%s\n' "$user" "$password" >"$work/.my.cnf"
export HOME=$work MYSQL_HOME=$work
database="mariadb://$host:$port/$dbname"
mariadb --defaults-file="$work/.my.cnf" -h "$host" -P "$port" -D "$dbname" \
    -e "CREATE TABLE w (x INT) ENGINE=InnoDB"
maria_query="SELECT COUNT(*) AS c, SUM(a.seq % 7) AS s FROM seq_1_to_3000 a, seq_1_to_1000 b
WHERE (a.seq * b.seq) % 11 <> 3"
cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$database" -s "INSERT INTO w VALUES (1); $maria_query" -o -)
cmd_b=(env LC_ALL=C.UTF-8 "$exporter" -d "$database" -s "$maria_query" -o -)
ab_compare "MariaDB" "the query alone"

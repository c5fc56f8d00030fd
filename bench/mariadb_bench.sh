#!/usr/bin/env bash
# Times zarno-export against the mariadb command-line client (--batch --raw
# --skip-column-names --quick, which streams the rows) on the same query over
# a table of mixed kinds on a private MariaDB server (tests/mariadbserver.sh),
# alternating A B A B, and reports the median wall-time ratio and each one's
# peak resident memory.
#
#   bench/mariadb_bench.sh [BUILD_DIR] [ROWS...]     (default: build 1000000 4000000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/abcompare.sh" "$@"
trap '"$here/../tests/mariadbserver.sh" stop "$work/server" >/dev/null; rm -rf "$work"' EXIT

"$here/../tests/mariadbserver.sh" start "$work/server" >/dev/null
# shellcheck disable=SC1091
source "$work/server/conninfo"
# Both clients read the password from an option file, never an argument.
umask 077
printf '[client]\nuser=%s\npassword=%s\n' "$user" "$password" >"$work/client.cnf"
export HOME=$work MYSQL_HOME=$work
cp "$work/client.cnf" "$work/.my.cnf"
database="mariadb://$host:$port/$dbname"
client=(mariadb --defaults-file="$work/client.cnf" -h "$host" -P "$port" -D "$dbname")

for rows in "${rows_list[@]}"; do
    "${client[@]}" >/dev/null <<SQL
DROP TABLE IF EXISTS items;
CREATE TABLE items (id BIGINT PRIMARY KEY, name VARCHAR(100), price DECIMAL(10,2),
                    weight DOUBLE, created DATETIME, active BOOLEAN);
INSERT INTO items
SELECT seq, CONCAT('Item "', seq, '" ', CHAR(19968 + seq % 500 USING ucs2)),
       ROUND((seq * 37 % 1000000) / 100.0, 2), seq / 7e0,
       TIMESTAMP '2020-09-13 12:26:40' + INTERVAL seq * 61 SECOND, seq % 3 = 0
FROM seq_1_to_$rows;
ANALYZE TABLE items;
SQL
    cmd_a=(env LC_ALL=C.UTF-8 "$exporter" -d "$database" -s "$query" -o -)
    cmd_b=("${client[@]}" --batch --raw --skip-column-names --quick -e "$query")
    ab_compare "rows=$rows" "mariadb --batch --quick"
done

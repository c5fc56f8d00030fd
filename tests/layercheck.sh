#!/usr/bin/env bash
# Each folder may include only from itself and the layers beneath it, and
# nothing below the window includes Qt's widgets. The libraries' link order
# catches most upward calls; this catches the ones a header alone makes.
#   layercheck.sh SOURCE_DIR
set -euo pipefail
cd "$1"
declare -A allowed=(
    [base]="base"
    [query]="base query"
    [settings]="base query settings"
    [export]="base query export"
    [control]="base query export control"
    [cli]="base query export cli"
    [app]="base query settings export control app"
)
status=0
for layer in "${!allowed[@]}"; do
    while IFS=: read -r file _ line; do
        used=${line#*\"}
        used=${used%%/*}
        if [[ " ${allowed[$layer]} " != *" $used "* ]]; then
            echo "$file: the $layer layer must not include from $used/: $line"
            status=1
        fi
    done < <(grep -rnE '^#include "[a-z]+/' "$layer" --include='*.h' --include='*.cpp' || true)
    if [[ $layer != app ]] && grep -rnE '^#include <(QtWidgets/)?Q(Widget|Application|Dialog|MainWindow|Abstract(Item|Scroll)|Action|Menu|Label|TableView|PlainTextEdit)' "$layer"; then
        echo "$layer: only app/ may use Qt's widgets"
        status=1
    fi
done
if grep -nE '^#include <(libpq-fe|libpq/|mysql|mariadb/|errmsg|mysqld_error|sqlite3)' query/*.h query/*.cpp; then
    echo "query/: only the engines' folders may include an engine's library"
    status=1
fi
# The engines are rows of one table: only the table names them, and an
# engine never calls back up into the code that reads the table.
if grep -nE '^#include "query/(sqlite|postgres|mariadb|odbc)/' query/*.h query/*.cpp |
    grep -v '^query/enginetable.cpp:'; then
    echo "query/: only query/enginetable.cpp may include an engine's header"
    status=1
fi
if grep -rnE '^#include "query/(databasestring|enginetable)\.h"' \
    query/sqlite query/postgres query/mariadb query/odbc --include='*.cpp' --include='*.h'; then
    echo "query/: an engine is handed what it needs (query/engine.h), it never asks the table"
    status=1
fi
exit $status

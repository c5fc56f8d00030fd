// What the one argument of `zarno` names: a database to open or a statement
// file to load. A file manager hands over whatever file the user chose, so
// the argument alone decides, before anything is opened.
#pragma once

#include <string>

struct StartArgument
{
    enum Kind
    {
        Database,     // a database string, as typed in the Database box
        StatementFile // an SQL file for the editor
    };
    Kind kind = Database;
    // The argument, with an existing file named by its absolute path, so the
    // name the window remembers still works when started from another folder.
    std::string value;
};

// A file that begins with SQLite's header is a database, whatever its name.
// Otherwise a name ending in ".sql" (any case) is a statement file, and
// everything else (.sqlite and .db files, file: URIs, server addresses,
// missing files) is a database string, so that a wrong one fails with the
// database's own message.
StartArgument classifyStartArgument(const std::string &argument);

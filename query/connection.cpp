// Opening a database through its row of the engine table.
#include "query/connection.h"

#include "base/programfiles.h"
#include "query/databasestring.h"
#include "query/enginetable.h"
#include "query/queryerror.h"

std::string demoDatabasePath()
{
    return programFiles().demoDatabase.string();
}

std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt,
                                           const ConnectionSettings &settings)
{
    const Engine &engine = engineFor(database);
    OpenRequest request{engine.engineForm(database), shownDatabase(database), prompt, settings};
    if (request.settings.connectTimeout <= 0)
        request.settings.connectTimeout = engine.connectTimeout;
    // Whatever fails before there is a connection (the address, the file,
    // the server, the login, a client library that cannot be loaded) is a
    // failure to connect, whoever noticed it; and whatever the client library
    // echoed of the string's password is hidden, whichever engine it was.
    try {
        return engine.open(request);
    } catch (const QueryError &error) {
        throw QueryError(QueryFailure::Connection, engine.scrub(error.what(), database));
    }
}

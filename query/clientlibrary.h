// A server's client library (libpq, MariaDB Connector/C), loaded the first
// time an address needs it rather than when the program starts: an export of
// an SQLite file, or the window on one, never pays for loading a client and
// what it pulls in (Kerberos, LDAP, TLS).
//
// query/postgres/pglibrary.cpp and query/mariadb/marialibrary.cpp define the
// functions the engines call, each with the library header's own
// declaration; each one looks its namesake up in the loaded library on its
// first call.
#pragma once

#include <mutex>

class ClientLibrary
{
public:
    // `soname` is the library's file name as the system's loader finds it
    // ("libpq.so.5"); `engine` names whose client it is, for the message.
    ClientLibrary(const char *soname, const char *engine) : m_soname(soname), m_engine(engine) {}

    // The address of the library's function `name`, loading the library
    // first. Throws QueryError (a failure to connect) that names the library
    // and the loader's reason when it cannot be loaded or lacks `name`; a
    // later call tries again.
    void *symbol(const char *name);

private:
    const char *m_soname;
    const char *m_engine;
    std::mutex m_mutex;
    void *m_handle = nullptr;
};

// Defines `name` (declared by the library's header with `parameters`) to
// call the library's own function with `arguments`.
#define ZARNO_CLIENT_FUNCTION(library, result, name, parameters, arguments)                        \
    extern "C" result name parameters                                                              \
    {                                                                                              \
        static const auto real = reinterpret_cast<decltype(&name)>((library).symbol(#name));       \
        return real arguments;                                                                     \
    }

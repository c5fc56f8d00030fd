// Loading a client library on first use.
#include "query/clientlibrary.h"

#include "query/queryerror.h"

#include <dlfcn.h>
#include <string>

void *ClientLibrary::symbol(const char *name)
{
    const std::lock_guard lock(m_mutex);
    if (!m_handle) {
        // RTLD_LOCAL: its symbols stay its own, and the functions defined in
        // pglibrary.cpp and marialibrary.cpp stay ours.
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char *why = ::dlerror();
            throw QueryError(QueryFailure::Connection,
                             std::string(m_engine) + " databases need the client library " +
                                 m_soname +
                                 ", which cannot be loaded: " + (why ? why : "no reason given"));
        }
    }
    ::dlerror();
    void *found = ::dlsym(m_handle, name);
    if (!found)
        throw QueryError(QueryFailure::Connection, std::string("The client library ") + m_soname +
                                                       " has no function " + name +
                                                       "; it is older than Zarno needs");
    return found;
}

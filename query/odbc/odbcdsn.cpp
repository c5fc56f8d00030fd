// Reading a DSN from odbc.ini with unixODBC's own reader (libodbcinst,
// loaded on first use as the driver manager is: query/clientlibrary.h), so
// that the files, the sections and the keys are the ones the driver manager
// and the drivers find, whatever ODBCINI and ODBCSYSINI say. The driver
// manager exports no reader of its own.
#include "query/odbc/odbcdsn.h"

#include "query/addresstext.h"
#include "query/clientlibrary.h"

#include <odbcinst.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

ClientLibrary odbcInstaller(ZARNO_ODBCINST_SONAME, "ODBC (unixODBC)");

} // namespace

ZARNO_CLIENT_FUNCTION(odbcInstaller, int, SQLGetPrivateProfileString,
                      (LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault,
                       LPSTR lpszRetBuffer, int cbRetBuffer, LPCSTR lpszFilename),
                      (lpszSection, lpszEntry, lpszDefault, lpszRetBuffer, cbRetBuffer,
                       lpszFilename))

namespace {

// One value of the DSN's section, or all its keys ('\0' after each) when
// `key` is null.
std::string profileString(const std::string &dsn, const char *key)
{
    std::vector<char> text(key ? 4096 : 65536);
    const int length =
        SQLGetPrivateProfileString(dsn.c_str(), key, "", text.data(), int(text.size()), "odbc.ini");
    if (length <= 0)
        return {};
    return std::string(text.data(), std::min<std::size_t>(std::size_t(length), text.size()));
}

// True when one of the first `count` attributes has `key`, in any case.
bool hasKey(const std::vector<OdbcAttribute> &attributes, std::string_view key,
            std::size_t count = SIZE_MAX)
{
    const auto end = attributes.begin() + std::ptrdiff_t(std::min(count, attributes.size()));
    return std::any_of(attributes.begin(), end, [&](const OdbcAttribute &attribute) {
        return equalsIgnoringCase(attribute.key, key);
    });
}

} // namespace

std::optional<std::string> odbcDataSourceName(std::string_view connectionString)
{
    const std::vector<OdbcAttribute> attributes = odbcAttributes(connectionString);
    if (std::optional<std::string> dsn = odbcAttribute(attributes, "DSN"))
        return dsn;
    if (hasKey(attributes, "DRIVER") || hasKey(attributes, "FILEDSN"))
        return std::nullopt;
    return std::string("DEFAULT");
}

std::vector<OdbcAttribute> odbcEffectiveAttributes(std::string_view connectionString)
{
    std::vector<OdbcAttribute> attributes = odbcAttributes(connectionString);
    const std::optional<std::string> dsn = odbcDataSourceName(connectionString);
    if (!dsn || dsn->empty())
        return attributes;
    const std::string keys = profileString(*dsn, nullptr);
    const std::size_t written = attributes.size();
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = std::min(keys.find('\0', start), keys.size());
        const std::string key = keys.substr(start, end - start);
        start = end + 1;
        if (key.empty())
            break;
        if (hasKey(attributes, key, written))
            continue;
        attributes.push_back({key, profileString(*dsn, key.c_str())});
    }
    return attributes;
}

std::optional<std::string> odbcAttribute(const std::vector<OdbcAttribute> &attributes,
                                         std::string_view key)
{
    for (const OdbcAttribute &attribute : attributes)
        if (equalsIgnoringCase(attribute.key, key))
            return attribute.value;
    return std::nullopt;
}

// Reading database strings the way any URI or connection-string reader
// would, for every engine: schemes, the password forms a reader of some kind
// would take for one, and quoted pieces of a string in a message. Nothing
// here knows an engine; the engines' rows (query/engine.h) build on it.
#pragma once

#include "base/asciitext.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The scheme of an address, as written and with its "://" ("mysqlx://",
// "jdbc:postgresql://"); empty for a string that is no such address.
std::string_view addressScheme(std::string_view database);

// `database` with its scheme in lower case, as libpq and the other readers
// know their schemes; the rest as written.
std::string withLowerCaseScheme(std::string_view database);

// True for a "file:" URI, in any case.
bool isFileUri(std::string_view database);

// True when `database` starts as libpq's keyword form does: blanks, a
// keyword of ASCII letters and '_', blanks, '='.
bool startsWithKeyword(std::string_view database);

// An address of any scheme, or a file: URI, without the password of its user
// part ("scheme://user:password@") and without password parameters
// ("?password=", "&pwd="), the rest as written.
std::string withoutAddressSecrets(std::string_view address);

// An engine's redaction of a string (nothing: its reader could not read
// it), made to hold for any URI reader too: a URI loses its user part's
// password and its password parameters as withoutAddressSecrets() cuts them,
// and the cut is kept only where the engine's `reread` (its redaction again)
// reads it unchanged, finding no password in it. Nothing where the two
// readings disagree; a string in keyword form comes back as it is.
std::optional<std::string>
agreedWithUriReaders(const std::optional<std::string> &redacted,
                     const std::function<std::optional<std::string>(const std::string &)> &reread);

// True when `text` still holds something a reader of some engine would take
// for a password: a "password=" or "pwd=" value (any case, braced or not,
// also inside another value such as psqlODBC's pqopt), a "user:password@"
// or a "user/password@" part. An engine's redaction that leaves one of these
// has not read the string the way some reader does.
bool holdsPasswordForm(std::string_view text);

// `message` with each quoted piece ("...") that comes from `database` but not
// from `redacted` (the string without its password) read "(hidden)": a
// client library quotes the values it cannot use, a misplaced password among
// them.
std::string quotedSecretsHidden(std::string_view message, std::string_view database,
                                std::string_view redacted);

// `shown` cut to a length a one-line message can hold, with "…" where it was
// cut (never inside a UTF-8 sequence).
std::string shortenedForMessage(std::string_view shown);

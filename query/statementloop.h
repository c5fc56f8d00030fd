// How a server engine runs a statement text of several statements: the
// order of its steps, what a failure undoes and how it is named. Each engine
// gives its own steps (StatementSteps); the loop is the same for all.
//
// The text runs in one transaction of the engine's, so that a failure
// anywhere undoes the statements before it: all but the last run for their
// effect, then the last gives the result. From the first statement that
// manages transactions itself (BEGIN, COMMIT...) on, what ran so far is
// committed and the rest runs as written. A last statement that the engine
// can tell gives no rows is refused before it runs when the result is to be
// read once (an export), and the statements before it are undone.
//
// SQLite does not use this loop: it has no splitter apart from preparing a
// statement, and a statement can be prepared only after the ones before it
// ran (an INSERT into the table the statement before creates), so neither
// the statements nor which of them is last are known before they run.
#pragma once

#include "query/connection.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One engine's part in running a text. A step that fails throws QueryError;
// the loop then calls undo() and names the statement that failed.
class StatementSteps
{
public:
    virtual ~StatementSteps() = default;

    // Opens the transaction the text runs in, when the engine wants one for
    // a text of `count` statements; true when one is open.
    virtual bool begin(std::size_t count) = 0;
    // True when `statement`, before the last, manages transactions itself.
    virtual bool leavesTransactions(std::string_view statement) = 0;
    // Commits what ran so far; the rest of the text runs as written.
    virtual void commitSoFar() = 0;
    virtual void runForEffect(std::string_view statement) = 0;
    // Gets ready for the last statement, after the `ranBefore` statements
    // before it ran. `inTransaction` tells whether the text's transaction is
    // still open; returns whether it is open now.
    virtual bool readyLast(std::string_view last, std::size_t ranBefore, bool inTransaction) = 0;
    // True when the engine can tell, without running it, that `statement`
    // gives no rows.
    virtual bool givesNoResult(const std::string &statement) = 0;
    virtual std::unique_ptr<Cursor> runLast(const std::string &statement, bool inTransaction) = 0;
    // Undoes what the text did, as far as the engine can; never throws.
    // `inTransaction` tells whether the text's transaction is still open.
    virtual void undo(bool inTransaction) = 0;
    // The statement's first line, shortened, for naming it in a message.
    virtual std::string summary(std::string_view statement) = 0;
};

// Runs `statements`, the engine's split of `text` (views into it), and
// returns the last statement's result. Throws QueryError "The statement is
// empty" when there are none, kNoResultMessage when `reading` is OnePass and
// the last gives no rows, and any step's failure; a failure within a text of
// several statements names the statement ("... (statement 2: INSERT INTO
// t ...)"), and an error's offset is moved to its place in the whole text.
std::unique_ptr<Cursor> runStatements(std::string_view text,
                                      const std::vector<std::string_view> &statements,
                                      ResultReading reading, StatementSteps &steps);

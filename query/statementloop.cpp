// The statement loop of the server engines; see statementloop.h.
#include "query/statementloop.h"

#include "query/queryerror.h"

std::unique_ptr<Cursor> runStatements(std::string_view text,
                                      const std::vector<std::string_view> &statements,
                                      ResultReading reading, StatementSteps &steps)
{
    if (statements.empty())
        throw QueryError("The statement is empty");
    std::size_t index = 0;
    bool inTransaction = false;
    try {
        inTransaction = steps.begin(statements.size());
        for (; index + 1 < statements.size(); ++index) {
            // What ran so far stays, as it would have without the transaction.
            if (inTransaction && steps.leavesTransactions(statements[index])) {
                steps.commitSoFar();
                inTransaction = false;
            }
            steps.runForEffect(statements[index]);
        }
        inTransaction = steps.readyLast(statements[index], index, inTransaction);
        const std::string last(statements[index]);
        if (reading != ResultReading::OnePass || !steps.givesNoResult(last))
            return steps.runLast(last, inTransaction);
    } catch (const QueryError &error) {
        steps.undo(inTransaction);
        // The statements are views into the whole text: an error's place in
        // one is its place in the whole plus where that statement starts.
        const int start = int(statements[index].data() - text.data());
        const int offset = error.offset() < 0 ? -1 : start + error.offset();
        if (statements.size() == 1)
            throw QueryError(error.what(), offset);
        throw QueryError(std::string(error.what()) + " (statement " + std::to_string(index + 1) +
                             ": " + steps.summary(statements[index]) + ")",
                         offset);
    }
    // Refused before it ran: the statements before it are undone.
    steps.undo(inTransaction);
    throw QueryError(kNoResultMessage);
}

// Splitting PostgreSQL statement text: no server needed.
#include "query/postgres/pgstatements.h"

#include <QtTest>

// Runs the PostgreSQL statement splitter over rows of text and checks the pieces it returns, with
// no server or GUI.
class TestPgStatements : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

// Each row pairs input text with the statements expected from it: trimmed of surrounding blanks,
// without their closing semicolon, and with empty pieces left out.
void TestPgStatements::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one statement") << "SELECT 1" << QStringList{"SELECT 1"};
    QTest::newRow("trailing semicolon and blanks") << " SELECT 1 ;  \n" << QStringList{"SELECT 1"};
    // Runs of semicolons and blanks give no empty statements, so three of the four separators here
    // yield nothing.
    QTest::newRow("empty pieces") << ";;SELECT 1;;\n;" << QStringList{"SELECT 1"};
    QTest::newRow("semicolon in string")
        << "SELECT 'a;b'; SELECT 2" << QStringList{"SELECT 'a;b'", "SELECT 2"};
    QTest::newRow("doubled quote")
        << "SELECT 'it''s;'; SELECT 2" << QStringList{"SELECT 'it''s;'", "SELECT 2"};
    QTest::newRow("E string with escaped quote")
        << "SELECT E'a\\';b'; SELECT 2" << QStringList{"SELECT E'a\\';b'", "SELECT 2"};
    // Only an E'' string treats a backslash as an escape; in a plain string the quote after the
    // backslash closes it, so the semicolon that follows splits.
    QTest::newRow("backslash in plain string ends nothing")
        << "SELECT 'a\\'; SELECT 2" << QStringList{"SELECT 'a\\'", "SELECT 2"};
    QTest::newRow("quoted identifier") << "SELECT 1 AS \"a;\"\"b\"; SELECT 2"
                                       << QStringList{"SELECT 1 AS \"a;\"\"b\"", "SELECT 2"};
    QTest::newRow("dollar quote") << "SELECT $$a;b$$; SELECT 2"
                                  << QStringList{"SELECT $$a;b$$", "SELECT 2"};
    // Only the matching tag closes a dollar quote, so the $$;$$ inside $fn$ is plain text and its
    // semicolons stay put.
    QTest::newRow("tagged dollar quote holding $$")
        << "DO $fn$ BEGIN PERFORM $$;$$; END $fn$; SELECT 2"
        << QStringList{"DO $fn$ BEGIN PERFORM $$;$$; END $fn$", "SELECT 2"};
    // A $ that follows an identifier character opens no dollar quote, so the semicolon right after
    // a$x$ still splits.
    QTest::newRow("dollar inside identifier")
        << "SELECT 1 AS a$x$; SELECT 2" << QStringList{"SELECT 1 AS a$x$", "SELECT 2"};
    // The line comment stays in the piece but ends at the newline, so the semicolon on the next
    // line splits; the trailing newline is trimmed away.
    QTest::newRow("line comment") << "SELECT 1 -- no; split\n; SELECT 2"
                                  << QStringList{"SELECT 1 -- no; split", "SELECT 2"};
    QTest::newRow("nested block comment")
        << "SELECT /* a /* b; */ c; */ 1; SELECT 2"
        << QStringList{"SELECT /* a /* b; */ c; */ 1", "SELECT 2"};
    // A last piece that holds nothing but comments is dropped, not returned as a statement.
    QTest::newRow("comment-only tail dropped")
        << "SELECT 1; -- done\n/* really */" << QStringList{"SELECT 1"};
    // An unclosed quote runs to the end of the text and becomes one statement rather than an
    // error.
    QTest::newRow("unterminated string runs to the end")
        << "SELECT 'a;b" << QStringList{"SELECT 'a;b"};

    // Fault: a BEGIN ATOMIC body was cut at its first semicolon, so the
    // function of the bug report failed with "syntax error at end of input".
    QTest::newRow("BEGIN ATOMIC body keeps its semicolons")
        << "CREATE FUNCTION two() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END; "
           "SELECT two()"
        << QStringList{"CREATE FUNCTION two() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; "
                       "SELECT 2; END",
                       "SELECT two()"};
    QTest::newRow("CREATE OR REPLACE PROCEDURE, lower case")
        << "create or replace procedure p() language sql\nbegin atomic\n  insert into t values "
           "(1);\n  insert into t values (2);\nend;\ncall p();"
        << QStringList{
               "create or replace procedure p() language sql\nbegin atomic\n  insert into t "
               "values (1);\n  insert into t values (2);\nend",
               "call p()"};
    // The END of a CASE must pair with its CASE, or it would close the BEGIN ATOMIC body early and
    // cut off "SELECT 2".
    QTest::newRow("CASE ... END nested in a body")
        << "CREATE FUNCTION s(x int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT CASE WHEN x > 0 "
           "THEN 1 ELSE 0 END; SELECT 2; END; SELECT s(1)"
        << QStringList{"CREATE FUNCTION s(x int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT CASE "
                       "WHEN x > 0 THEN 1 ELSE 0 END; SELECT 2; END",
                       "SELECT s(1)"};
    QTest::newRow("END in quotes and comments closes nothing")
        << "CREATE FUNCTION f() RETURNS text LANGUAGE sql BEGIN ATOMIC SELECT 'end;'; "
           "/* end; */ -- end;\n SELECT \"end\"; END; SELECT 3"
        << QStringList{"CREATE FUNCTION f() RETURNS text LANGUAGE sql BEGIN ATOMIC SELECT 'end;'; "
                       "/* end; */ -- end;\n SELECT \"end\"; END",
                       "SELECT 3"};
    // BEGIN and END count only as whole words, so "beginning" and "endless" neither open nor close
    // a body.
    QTest::newRow("words that only start with BEGIN and END")
        << "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1 AS beginning; "
           "SELECT 2 AS endless; END; SELECT 3"
        << QStringList{"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1 AS "
                       "beginning; SELECT 2 AS endless; END",
                       "SELECT 3"};
    // A RETURN routine has no BEGIN ATOMIC body, so its CASE ... END changes nothing and the
    // statement ends at its first semicolon.
    QTest::newRow("routine with RETURN, no body")
        << "CREATE FUNCTION f() RETURNS int LANGUAGE sql RETURN CASE WHEN true THEN 1 END; SELECT "
           "f()"
        << QStringList{
               "CREATE FUNCTION f() RETURNS int LANGUAGE sql RETURN CASE WHEN true THEN 1 END",
               "SELECT f()"};
    QTest::newRow("dollar-quoted body, as before")
        << "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$; SELECT "
           "f()"
        << QStringList{
               "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$",
               "SELECT f()"};
    QTest::newRow("transaction BEGIN still ends at its semicolon")
        << "BEGIN; SELECT 1; COMMIT;" << QStringList{"BEGIN", "SELECT 1", "COMMIT"};
    // The column named begin opens no body, and the later BEGIN starts a statement that is no
    // routine, so it ends at its semicolon like "END".
    QTest::newRow("BEGIN after a statement that is no routine")
        << "CREATE TABLE t (begin int); BEGIN; SELECT 1; END"
        << QStringList{"CREATE TABLE t (begin int)", "BEGIN", "SELECT 1", "END"};
    // A semicolon inside parentheses splits nothing, so the rule's two INSERTs stay with it.
    QTest::newRow("semicolons inside parentheses, as psql")
        << "CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b "
           "VALUES (2)); SELECT 1"
        << QStringList{"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); "
                       "INSERT INTO b VALUES (2))",
                       "SELECT 1"};
}

void TestPgStatements::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The views the splitter returns point into this string, so it must outlive the loop.
    std::string utf8 = text.toStdString();
    QStringList actual;
    // Each view is converted with its explicit size, since it is not null-terminated where the
    // statement ends.
    for (std::string_view statement : splitPgStatements(utf8))
        actual << QString::fromUtf8(statement.data(), qsizetype(statement.size()));
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestPgStatements)
#include "tst_pgstatements.moc"

// Reading MariaDB statement text: no server needed.
#include "query/mariadb/mariaplainscan.h"
#include "query/mariadb/mariastatements.h"

#include <QtTest>

// Exercises three functions that read statement text: splitMariaStatements,
// mariaPreparedFieldsTell and plainMariaScanTable. Each function has a data slot whose rows give
// the input and the expected answer.
class TestMariaStatements : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void preparedFieldsTell_data();
    void preparedFieldsTell();
    void plainScan_data();
    void plainScan();
};

// Each row gives the input text and the pieces expected from it. A piece carries no trailing
// semicolon or delimiter and no surrounding blanks.
void TestMariaStatements::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one statement") << "SELECT 1" << QStringList{"SELECT 1"};
    // Pieces that are empty or only whitespace, between or after semicolons, give nothing, so
    // ";;SELECT 1;;\n;" yields one piece.
    QTest::newRow("empty pieces") << ";;SELECT 1;;\n;" << QStringList{"SELECT 1"};
    // Inside single quotes a backslash escapes the quote, so 'a\';b' is one string and its
    // semicolon does not split.
    QTest::newRow("backslash-escaped quote")
        << "SELECT 'a\\';b'; SELECT 2" << QStringList{"SELECT 'a\\';b'", "SELECT 2"};
    QTest::newRow("doubled quote")
        << "SELECT 'it''s;'; SELECT 2" << QStringList{"SELECT 'it''s;'", "SELECT 2"};
    QTest::newRow("double-quoted string")
        << "SELECT \"a;\\\"b\"; SELECT 2" << QStringList{"SELECT \"a;\\\"b\"", "SELECT 2"};
    // Backtick identifiers take no backslash escape: `a\` closes at the second backtick.
    QTest::newRow("backtick identifier keeps backslash")
        << "SELECT 1 AS `a\\`; SELECT 2" << QStringList{"SELECT 1 AS `a\\`", "SELECT 2"};
    QTest::newRow("hash comment") << "SELECT 1 # no; split\n; SELECT 2"
                                  << QStringList{"SELECT 1 # no; split", "SELECT 2"};
    // "--" opens a comment only when a blank follows it. "-- a; b" runs to the newline, while
    // "2--1" is an expression, so the semicolon after it splits.
    QTest::newRow("dash comment needs a blank")
        << "SELECT 1 -- a; b\n; SELECT 2--1; SELECT 3"
        << QStringList{"SELECT 1 -- a; b", "SELECT 2--1", "SELECT 3"};
    QTest::newRow("block comments do not nest")
        << "SELECT /* a /* b; */ 1; SELECT 2" << QStringList{"SELECT /* a /* b; */ 1", "SELECT 2"};
    QTest::newRow("executable comment is a statement")
        << "/*!40101 SET NAMES utf8mb4 */; SELECT 2"
        << QStringList{"/*!40101 SET NAMES utf8mb4 */", "SELECT 2"};
    // A tail made only of comments after the last semicolon yields no piece.
    QTest::newRow("comment-only tail dropped")
        << "SELECT 1; -- done\n/* really */ # yes" << QStringList{"SELECT 1"};
    // An unclosed quote swallows the rest of the text, semicolons included, into one piece.
    QTest::newRow("unterminated string runs to the end")
        << "SELECT 'a;b" << QStringList{"SELECT 'a;b"};

    // Fault: a compound statement was cut at its first semicolon, so the
    // procedure of the bug report failed with a syntax error.
    QTest::newRow("procedure body keeps its semicolons")
        << "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END; CALL p()"
        << QStringList{"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"};
    // BEGIN NOT ATOMIC opens a block, so the semicolons inside it do not split until its END.
    QTest::newRow("BEGIN NOT ATOMIC block")
        << "BEGIN NOT ATOMIC SELECT 1; SELECT 2; END; SELECT 3"
        << QStringList{"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END", "SELECT 3"};
    // A bare BEGIN, or BEGIN WORK in any case, starts a transaction and ends at its own semicolon.
    QTest::newRow("transaction BEGIN still ends at its semicolon")
        << "BEGIN; SELECT 1; COMMIT" << QStringList{"BEGIN", "SELECT 1", "COMMIT"};
    QTest::newRow("BEGIN WORK") << "begin work; SELECT 1; COMMIT"
                                << QStringList{"begin work", "SELECT 1", "COMMIT"};
    // LOOP, IF, WHILE, REPEAT, CASE and a labelled BEGIN are each closed by their own END before
    // the procedure's END. The whole procedure, labels included, stays one piece.
    QTest::newRow("nested blocks, loops and a label")
        << "CREATE PROCEDURE p(n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  lbl: LOOP\n"
           "    SET i = i + 1;\n    IF i > n THEN LEAVE lbl; END IF;\n  END LOOP lbl;\n"
           "  WHILE i > 0 DO SET i = i - 1; END WHILE;\n"
           "  REPEAT SET i = i + 1; UNTIL i >= n END REPEAT;\n"
           "  CASE i WHEN 1 THEN SELECT 'one'; ELSE SELECT 'many'; END CASE;\n"
           "  inner: BEGIN SELECT i; END inner;\nEND;\nCALL p(3)"
        << QStringList{"CREATE PROCEDURE p(n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  lbl: LOOP\n"
                       "    SET i = i + 1;\n    IF i > n THEN LEAVE lbl; END IF;\n  END LOOP lbl;\n"
                       "  WHILE i > 0 DO SET i = i - 1; END WHILE;\n"
                       "  REPEAT SET i = i + 1; UNTIL i >= n END REPEAT;\n"
                       "  CASE i WHEN 1 THEN SELECT 'one'; ELSE SELECT 'many'; END CASE;\n"
                       "  inner: BEGIN SELECT i; END inner;\nEND",
                       "CALL p(3)"};
    // IF and REPEAT written right before "(" are function calls and open no block. The IF ... THEN
    // ... END IF inside the body still has to close before the final END ends the piece.
    QTest::newRow("IF( and REPEAT( are functions, IF ( a statement")
        << "BEGIN NOT ATOMIC SELECT IF(1, 'a', 'b'); SELECT REPEAT('x', 2); SET @a = IF (1, 2, 3); "
           "IF (@a > 1) THEN SELECT @a; END IF; END; SELECT 2"
        << QStringList{"BEGIN NOT ATOMIC SELECT IF(1, 'a', 'b'); SELECT REPEAT('x', 2); SET @a = "
                       "IF (1, 2, 3); IF (@a > 1) THEN SELECT @a; END IF; END",
                       "SELECT 2"};
    // Inside a body, the END of a CASE expression closes only the CASE, so the body runs on to the
    // second END.
    QTest::newRow("CASE expression ends with END inside a body")
        << "CREATE FUNCTION f(x INT) RETURNS INT BEGIN RETURN CASE WHEN x > 0 THEN 1 ELSE 0 END; "
           "END; SELECT f(1)"
        << QStringList{"CREATE FUNCTION f(x INT) RETURNS INT BEGIN RETURN CASE WHEN x > 0 THEN 1 "
                       "ELSE 0 END; END",
                       "SELECT f(1)"};
    // Outside any body, CASE ... END is just an expression, and the semicolon after it splits.
    QTest::newRow("CASE expression outside a body")
        << "SELECT CASE WHEN 1 THEN 2 END; SELECT 3"
        << QStringList{"SELECT CASE WHEN 1 THEN 2 END", "SELECT 3"};
    // A DEFINER clause with backticks and @ between CREATE and TRIGGER still lets the body be seen
    // as a block.
    QTest::newRow("trigger with a definer")
        << "CREATE OR REPLACE DEFINER=`root`@`localhost` TRIGGER t BEFORE INSERT ON x FOR EACH ROW "
           "BEGIN SET NEW.a = 1; SET NEW.b = 2; END; INSERT INTO x VALUES (1)"
        << QStringList{"CREATE OR REPLACE DEFINER=`root`@`localhost` TRIGGER t BEFORE INSERT ON x "
                       "FOR EACH ROW BEGIN SET NEW.a = 1; SET NEW.b = 2; END",
                       "INSERT INTO x VALUES (1)"};
    QTest::newRow("definer without quotes")
        << "CREATE DEFINER = admin@localhost PROCEDURE p() BEGIN SELECT 1; END; CALL p()"
        << QStringList{"CREATE DEFINER = admin@localhost PROCEDURE p() BEGIN SELECT 1; END",
                       "CALL p()"};
    // A trigger body can be a single IF with no BEGIN; the semicolon before END IF does not split.
    QTest::newRow("trigger body of one IF")
        << "CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW IF NEW.a < 0 THEN SET NEW.a = 0; "
           "END IF; SELECT 1"
        << QStringList{"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW IF NEW.a < 0 THEN SET "
                       "NEW.a = 0; END IF",
                       "SELECT 1"};
    // An event body after DO is a block like a routine's.
    QTest::newRow("event body")
        << "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM a; DELETE FROM b; END; "
           "SELECT 1"
        << QStringList{"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM a; DELETE FROM "
                       "b; END",
                       "SELECT 1"};
    // Compound statements written outside any routine are each one piece, closed by their own END
    // keyword.
    QTest::newRow("IF, WHILE and FOR outside a routine")
        << "IF 1 = 1 THEN SELECT 1; ELSE SELECT 2; END IF; WHILE 0 DO SELECT 3; END WHILE; "
           "FOR i IN 1..2 DO SELECT i; END FOR; SELECT 4"
        << QStringList{"IF 1 = 1 THEN SELECT 1; ELSE SELECT 2; END IF",
                       "WHILE 0 DO SELECT 3; END WHILE", "FOR i IN 1..2 DO SELECT i; END FOR",
                       "SELECT 4"};
    // The word event used as a table name and begin used as a column name open nothing; the later
    // bare BEGIN is a transaction start.
    QTest::newRow("a table named event is no routine")
        << "CREATE TABLE event (begin INT); BEGIN; SELECT 1"
        << QStringList{"CREATE TABLE event (begin INT)", "BEGIN", "SELECT 1"};
    // END inside a string, a hash comment, a backtick identifier or a block comment closes
    // nothing.
    QTest::newRow("END in quotes and comments closes nothing")
        << "BEGIN NOT ATOMIC SELECT 'END;'; # END;\n SELECT `end`; /* END; */ END; SELECT 2"
        << QStringList{"BEGIN NOT ATOMIC SELECT 'END;'; # END;\n SELECT `end`; /* END; */ END",
                       "SELECT 2"};

    // The mariadb client's DELIMITER lines.
    QTest::newRow("DELIMITER lines are not sent")
        << "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//\nDELIMITER ;\nCALL p();"
        << QStringList{"CREATE PROCEDURE p() BEGIN SELECT 1; END", "CALL p()"};
    // After DELIMITER //, a semicolon is ordinary text and only // ends a statement. The text left
    // at the end forms a last piece without any delimiter.
    QTest::newRow("semicolons under another delimiter are text")
        << "DELIMITER //\nSELECT 1; SELECT 2//\nSELECT 3"
        << QStringList{"SELECT 1; SELECT 2", "SELECT 3"};
    // "$$" ends a statement even with no blank before it, as in "SELECT 1$$SELECT 2". DELIMITER is
    // matched in any case, and \r\n line ends work.
    QTest::newRow("$$ ends a statement inside a word, any case of DELIMITER")
        << "delimiter $$\nSELECT 1$$SELECT 2 $$\r\nDelimiter ;\r\nSELECT 3"
        << QStringList{"SELECT 1", "SELECT 2", "SELECT 3"};
    // A quoted delimiter is taken without its quotes, and the words after it on that line are
    // ignored.
    QTest::newRow("quoted delimiter, rest of the line ignored")
        << "DELIMITER '//' the rest\nSELECT 1//SELECT 2" << QStringList{"SELECT 1", "SELECT 2"};
    // Comments and blanks before DELIMITER still let it count. A "//" in quotes or after "--" ends
    // nothing, so everything up to the final // is one piece.
    QTest::newRow("delimiter in strings and comments")
        << "-- first\n  DELIMITER //\nSELECT '//'; -- //\nSELECT 2//"
        << QStringList{"SELECT '//'; -- //\nSELECT 2"};
    // A stretch of only comments between two delimiters yields no piece.
    QTest::newRow("only comments between delimiters dropped")
        << "DELIMITER //\nSELECT 1// -- x\n//SELECT 2" << QStringList{"SELECT 1", "SELECT 2"};
    // DELIMITER counts only where a statement starts; in the middle of one it stays text.
    QTest::newRow("DELIMITER inside a statement is text")
        << "SELECT 1 AS\nDELIMITER //\nSELECT 2"
        << QStringList{"SELECT 1 AS\nDELIMITER //\nSELECT 2"};
    // DELIMITER after a block comment on its line is text, so ";" stays the delimiter and the
    // trailing // belongs to the piece.
    QTest::newRow("DELIMITER after text on its line is text")
        << "SELECT 1; /* c */ DELIMITER //\nSELECT 2//"
        << QStringList{"SELECT 1", "/* c */ DELIMITER //\nSELECT 2//"};
    // DELIMITER with nothing after it changes nothing and is kept as the start of the statement's
    // text.
    QTest::newRow("DELIMITER without a delimiter is text")
        << "DELIMITER \nSELECT 1" << QStringList{"DELIMITER \nSELECT 1"};
}

void TestMariaStatements::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The pieces are string_views into utf8, so the string is kept in a named variable that
    // outlives the loop.
    std::string utf8 = text.toStdString();
    QStringList actual;
    for (std::string_view statement : splitMariaStatements(utf8))
        actual << QString::fromUtf8(statement.data(), qsizetype(statement.size()));
    QVERIFY2(actual == expected, qPrintable(actual.join(QStringLiteral(" | "))));
}

// The true rows are statements whose prepared field count can be believed. The false rows can give
// rows even though, prepared, they announce no fields.
void TestMariaStatements::preparedFieldsTell_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("tells");
    QTest::newRow("CREATE TABLE") << "CREATE TABLE t (a int)" << true;
    // Leading comments are skipped and keywords are matched in any case.
    QTest::newRow("lower case, after a comment") << "/* x */ insert into t values (1)" << true;
    QTest::newRow("SELECT INTO") << "SELECT 1 INTO @a" << true;
    // Prepared, these announce no fields and give rows all the same.
    QTest::newRow("CALL") << "CALL p()" << false;
    QTest::newRow("SHOW WARNINGS") << "SHOW WARNINGS" << false;
    // A RETURNING clause turns an INSERT or DELETE into a statement with rows, so the answer is
    // false.
    QTest::newRow("INSERT RETURNING") << "INSERT INTO t VALUES (1) RETURNING a" << false;
    QTest::newRow("DELETE returning, lower case") << "delete from t returning a" << false;
    // Inside an executable comment, CALL still counts as a statement whose field count cannot be
    // believed.
    QTest::newRow("executable comment") << "/*!50000 CALL p() */" << false;
    QTest::newRow("EXECUTE") << "EXECUTE s" << false;
}

// The statements whose prepared field count is trusted to say "no result".
void TestMariaStatements::preparedFieldsTell()
{
    QFETCH(QString, statement);
    QFETCH(bool, tells);
    QCOMPARE(mariaPreparedFieldsTell(statement.toStdString()), tells);
}

void TestMariaStatements::plainScan_data()
{
    QTest::addColumn<QString>("statement");
    // An empty expected table means no plain scan: value_or("") in plainScan turns a missing
    // result into an empty string.
    QTest::addColumn<QString>("table"); // empty: not plain
    QTest::newRow("columns") << "SELECT id, name FROM items" << "items";
    QTest::newRow("star, lower case, semicolon") << "select * from items;" << "items";
    // The table is returned as written, with its schema and backticks.
    QTest::newRow("qualified and quoted") << "SELECT `my id`, t.x FROM `shop`.`my t`"
                                          << "`shop`.`my t`";
    // Any select list beyond bare or qualified column names yields no table, whether it holds a
    // function call, an expression, an alias or DISTINCT.
    QTest::newRow("a function call") << "SELECT RAND() FROM items" << "";
    QTest::newRow("a sequence's next value") << "SELECT NEXTVAL(s) FROM items" << "";
    QTest::newRow("an expression") << "SELECT a + 1 FROM items" << "";
    QTest::newRow("an alias") << "SELECT a AS b FROM items" << "";
    QTest::newRow("DISTINCT") << "SELECT DISTINCT a FROM items" << "";
    // A WHERE clause, a second table, an ORDER BY, a trailing comment or a second statement also
    // yields no table.
    QTest::newRow("a filter") << "SELECT a FROM items WHERE a > 1" << "";
    QTest::newRow("a join") << "SELECT a FROM items, other" << "";
    QTest::newRow("a sort") << "SELECT a FROM items ORDER BY a" << "";
    QTest::newRow("a comment") << "SELECT a FROM items -- all" << "";
    // A backtick name that contains a quote character yields no table.
    QTest::newRow("a string in backquotes") << "SELECT a FROM `it'ems`" << "";
    QTest::newRow("a second statement") << "SELECT a FROM items; DELETE FROM items" << "";
}

// Only what a count of the table gives the same rows as may be counted ahead.
void TestMariaStatements::plainScan()
{
    QFETCH(QString, statement);
    QFETCH(QString, table);
    QCOMPARE(QString::fromStdString(plainMariaScanTable(statement.toStdString()).value_or("")),
             table);
}

QTEST_GUILESS_MAIN(TestMariaStatements)
#include "tst_mariastatements.moc"

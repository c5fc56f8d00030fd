// Names from the schema as a statement writes them.
#include "query/schema.h"

#include <QTest>

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void quoted_data();
    void quoted();
};

void TestSchema::quoted_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("needsSchema");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain word") << "main"
                                << "customers" << false << "customers";
    QTest::newRow("digits and underscore") << "main"
                                           << "order_2024" << false << "order_2024";
    QTest::newRow("capital letter") << "public"
                                    << "Orders" << false << "\"Orders\"";
    QTest::newRow("blank") << "main"
                           << "Order Lines" << false << "\"Order Lines\"";
    QTest::newRow("keyword") << "main"
                             << "order" << false << "\"order\"";
    QTest::newRow("leading digit") << "main"
                                   << "2024" << false << "\"2024\"";
    QTest::newRow("double quote doubled") << "main"
                                          << "say \"hi\"" << false << "\"say \"\"hi\"\"\"";
    QTest::newRow("non-ASCII letter")
        << "main" << QString::fromUtf8("caf\u00e9") << false << QString::fromUtf8("\"caf\u00e9\"");
    QTest::newRow("attached schema") << "sales"
                                     << "orders" << true << "sales.orders";
    QTest::newRow("schema that needs quotes") << "Sales 2024"
                                              << "select" << true << "\"Sales 2024\".\"select\"";
}

void TestSchema::quoted()
{
    QFETCH(QString, schema);
    QFETCH(QString, name);
    QFETCH(bool, needsSchema);
    QFETCH(QString, written);
    SchemaTable table;
    table.schema = schema.toStdString();
    table.name = name.toStdString();
    table.needsSchema = needsSchema;
    const QString result = QString::fromStdString(qualifiedName(table));
    QVERIFY2(result == written, qPrintable(result));
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"

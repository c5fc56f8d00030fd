// The schema panel's layout at the narrow width it has beside the editor.
#include "app/schemapanel.h"

#include <QHeaderView>
#include <QTest>

class TestSchemaPanel : public QObject
{
    Q_OBJECT

private slots:
    void typesNotCut_data();
    void typesNotCut();
};

void TestSchemaPanel::typesNotCut_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("type");
    QTest::newRow("short names") << "t"
                                 << "INTEGER";
    // A long name once took the whole width and pushed the types out of view.
    QTest::newRow("long name") << "customer_addresses_history"
                               << "TIMESTAMP";
    QTest::newRow("server type") << "orders"
                                 << "character varying(40)";
}

void TestSchemaPanel::typesNotCut()
{
    QFETCH(QString, table);
    QFETCH(QString, type);
    SchemaPanel panel;
    SchemaTable t;
    t.schema = "main";
    t.name = table.toStdString();
    t.columns = {{"id_of_the_" + table.toStdString(), type.toStdString()}, {"x", "TEXT"}};
    panel.setTables({t});
    panel.expandAll();
    // About a third of the window's designed width of 544.
    panel.resize(180, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QHeaderView *header = panel.header();
    const int typeRight = header->sectionViewportPosition(1) + header->sectionSize(1);
    QVERIFY2(typeRight <= panel.viewport()->width(),
             qPrintable(QStringLiteral("the type column ends at %1 of %2")
                            .arg(typeRight)
                            .arg(panel.viewport()->width())));
    QVERIFY2(
        header->sectionSize(1) >= panel.fontMetrics().horizontalAdvance(type),
        qPrintable(QStringLiteral("%1 is cut to %2 pixels").arg(type).arg(header->sectionSize(1))));
}

QTEST_MAIN(TestSchemaPanel)
#include "tst_schemapanel.moc"

// Readable colours: the contrast ratio itself, and the colours the statement
// editor and its failure strip actually use, under Fusion's light palette and
// under a dark one, each at least WCAG AA (4.5:1) against its background.
#include "app/contrast.h"
#include "app/sqlhighlighter.h"
#include "app/sqlpage.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

#include <memory>

namespace {

// Builds the Fusion style only to read its standard palette. The unique_ptr deletes the style on
// return, after the palette has been copied out, so the palette this returns does not depend on
// the style.
QPalette lightPalette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// A dark theme as users set one on Fusion.
QPalette darkPalette()
{
    // Starts from a default QPalette and overwrites the roles these tests read: Base for the
    // editor, Button for the browse dots, and the window and text roles a page inherits. Any role
    // not set here keeps the default palette's colour.
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(35, 35, 35));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    return p;
}

} // namespace

// Each check is data-driven. The rows run once per palette, so every colour is checked under both
// the light and the dark theme.
class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    void ratio_data();
    void ratio();
    void highlighterColours_data();
    void highlighterColours();
    void failureStrip_data();
    void failureStrip();
    void browseDots_data();
    void browseDots();
};

// Expected ratios are given to two decimals, and ratio() accepts them within 0.01. The 4.54 and
// 4.48 rows sit on either side of the 4.5 AA line, so a small error in the formula flips one of
// them. The last row puts the lighter colour first, so both argument orders are covered.
void TestContrast::ratio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor("#9f9f9f") << QColor("#9f9f9f") << 1.0;
    QTest::newRow("grey that just passes") << QColor("#767676") << QColor(Qt::white) << 4.54;
    QTest::newRow("grey that just fails") << QColor("#777777") << QColor(Qt::white) << 4.48;
    QTest::newRow("light comment grey") << QColor("#bebebe") << QColor(Qt::white) << 1.86;
    QTest::newRow("old failure strip") << QColor("#fbfbfb") << QColor("#9f9f9f") << 2.55;
    QTest::newRow("order does not matter") << QColor(Qt::white) << QColor("#0000ff") << 8.59;
}

void TestContrast::ratio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, expected);
    const double found = contrastRatio(a, b);
    // The tolerance matches the two decimals of the table; on failure the computed ratio is
    // printed.
    QVERIFY2(qAbs(found - expected) < 0.01, qPrintable(QString::number(found)));
}

void TestContrast::highlighterColours_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("Fusion light") << lightPalette();
    QTest::newRow("Fusion dark") << darkPalette();
}

// The sample text holds a keyword, a number, a string, a quoted name, a line comment and a block
// comment, spread over two blocks. Every format range the highlighter sets must reach 4.5:1
// against the palette's Base colour.
void TestContrast::highlighterColours()
{
    QFETCH(QPalette, palette);
    QTextDocument document;
    document.setPlainText("SELECT 42, 'text', \"name\" -- comment\n/* block */");
    // The palette is handed to the highlighter directly, so no widget or application palette is
    // needed to pick the colours.
    SqlHighlighter highlighter(&document, palette);
    const QColor base = palette.color(QPalette::Base);
    int spans = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The highlighter's formats live on each block's layout, which is where this reads them
        // back.
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            const QColor colour = range.format.foreground().color();
            const QString what = block.text().mid(range.start, range.length);
            QVERIFY2(contrastRatio(colour, base) >= 4.5,
                     qPrintable(QStringLiteral("%1 in %2 on %3: %4:1")
                                    .arg(what, colour.name(), base.name())
                                    .arg(contrastRatio(colour, base))));
            ++spans;
        }
    }
    // If nothing were coloured, the loop would check no range and pass. Requiring at least six
    // ranges makes that case fail.
    QVERIFY2(spans >= 6, "not every construct was coloured");
}

void TestContrast::failureStrip_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Fusion light") << lightPalette() << false;
    QTest::newRow("Fusion dark") << darkPalette() << true;
}

void TestContrast::failureStrip()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    // The page must be shown before it can report the strip as visible.
    SqlPage page;
    page.setPalette(palette);
    page.show();
    const QString message = QStringLiteral("no such table: custmers");
    page.showFailure(message, -1);
    QLabel *strip = nullptr;
    // The strip is found by its text, since the message is the only thing that identifies it.
    for (QLabel *label : page.findChildren<QLabel *>())
        if (label->text() == message)
            strip = label;
    // QVERIFY2 returns on failure, so the lines below never reach a null strip.
    QVERIFY2(strip && strip->isVisible(), "the failure is not shown");
    QVERIFY2(strip->autoFillBackground(), "the strip does not paint its background");
    // Both colours are read through the label's own palette and roles, the same ones it paints
    // with.
    const QColor text = strip->palette().color(strip->foregroundRole());
    const QColor background = strip->palette().color(strip->backgroundRole());
    QVERIFY2(contrastRatio(text, background) >= 4.5,
             qPrintable(QStringLiteral("%1 on %2: %3:1")
                            .arg(text.name(), background.name())
                            .arg(contrastRatio(text, background))));
    // An error reads as one: red text on a reddish ground that keeps the
    // theme's lightness, not a disabled grey.
    QVERIFY2(text.hslHue() <= 10 || text.hslHue() >= 350, qPrintable(text.name()));
    QVERIFY2(background.red() > background.green() && background.red() > background.blue(),
             qPrintable(background.name()));
    // The ground follows the theme: it is dark exactly when the palette is dark.
    QCOMPARE(background.lightness() < 128, dark);
}

void TestContrast::browseDots_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("Fusion light") << lightPalette();
    QTest::newRow("Fusion dark") << darkPalette();
}

// Regression: the "…" of the database box's Browse button was dark ink on a
// dark theme's button (1.1:1). An image that is the control's only sign needs
// 3:1 (WCAG 1.4.11).
void TestContrast::browseDots()
{
    // Runs under both palettes: the dots must stand out on each theme's Button colour.
    QFETCH(QPalette, palette);
    SqlPage page;
    page.setPalette(palette);
    page.show();
    QToolButton *browse = nullptr;
    // The button is matched by its full text, mnemonic ampersand and ellipsis included.
    for (QToolButton *button : page.findChildren<QToolButton *>())
        if (button->text() == "&Browse…")
            browse = button;
    QVERIFY(browse);
    // The dots' most solid pixel, as it shows on the button.
    const QImage image = browse->icon().pixmap(16, 16).toImage();
    QColor ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!ink.isValid() || image.pixelColor(x, y).alpha() > ink.alpha())
                ink = image.pixelColor(x, y);
    // A blank or faint icon has no pixel above half alpha, so it fails here.
    QVERIFY2(ink.alphaF() > 0.5, "the dots are not drawn");
    const QColor button = palette.color(QPalette::Button);
    // The pixel's opaque colour is mixed with the button colour by the pixel's alpha, giving the
    // colour that actually shows on screen.
    ink = mixedColour(button, QColor(ink.rgb()), ink.alphaF());
    QVERIFY2(contrastRatio(ink, button) >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                               .arg(ink.name(), button.name())
                                                               .arg(contrastRatio(ink, button))));
}

// A full QApplication is needed here because the tests build and show widgets.
QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"

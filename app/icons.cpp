// Small button images painted with QPainter (a folder, a disk, a run arrow,
// a stop square, a script page) and the program's icon from its rendered images.
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(40, 40, 60);

void drawPage(QPainter &p, const QColor &fill)
{
    QPainterPath page;
    page.moveTo(3, 1);
    page.lineTo(10, 1);
    page.lineTo(13, 4);
    page.lineTo(13, 15);
    page.lineTo(3, 15);
    page.closeSubpath();
    p.setPen(kInk);
    p.setBrush(fill);
    p.drawPath(page);
}

void drawIcon(QPainter &p, IconKind kind, const QPalette &palette)
{
    p.setPen(kInk);
    switch (kind) {
    case IconKind::OpenSql:
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 4, 13, 10);
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(QPolygon({{1, 14}, {4, 7}, {15, 7}, {13, 14}}));
        break;
    case IconKind::SaveSql:
        p.setBrush(QColor(70, 100, 170));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(4, 9, 7, 5);
        break;
    case IconKind::RunSql:
        p.setPen(QColor(20, 90, 30));
        p.setBrush(QColor(60, 170, 70));
        p.drawPolygon(QPolygon({{3, 1}, {14, 8}, {3, 15}}));
        break;
    case IconKind::StopSql:
        p.setPen(QColor(130, 20, 20));
        p.setBrush(QColor(210, 50, 50));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        break;
    case IconKind::Export:
        drawPage(p, QColor(255, 240, 120));
        p.setFont(QFont(QStringLiteral("Sans"), 5, QFont::Bold));
        p.drawText(QRect(3, 6, 10, 8), Qt::AlignCenter, QStringLiteral("JS"));
        break;
    case IconKind::Browse:
        p.setPen(palette.color(QPalette::ButtonText));
        p.setBrush(palette.color(QPalette::ButtonText));
        for (int x : {2, 7, 12})
            p.drawEllipse(x, 10, 2, 2);
        break;
    }
}

} // namespace

QIcon buttonIcon(IconKind kind, const QPalette &palette)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawIcon(painter, kind, palette);
    painter.end();
    return QIcon(pixmap);
}

QIcon programIcon()
{
    // Rendered from icons/zarno.svg at each size a desktop asks for, so the
    // icon stays crisp at any scale factor without the Qt SVG module.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zarno-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The Info page's fixed layout: a group box with two captioned counts.
#include "app/infopage.h"

#include "app/pagehelpers.h"

#include <QGroupBox>
#include <QLabel>

InfoPage::InfoPage(QWidget *parent) : QWidget(parent)
{
    auto *group = new QGroupBox(QStringLiteral(" Number of "), this);
    group->setGeometry(8, 16, 185, 81);
    placedLabel(group, QStringLiteral("Fields:"), 8, 24);
    m_fields = placedLabel(group, QStringLiteral("0"), 48, 24);
    placedLabel(group, QStringLiteral("Rows:"), 8, 40);
    m_rows = placedLabel(group, QStringLiteral("0"), 48, 40);
    // The counts can grow past the label's first size.
    for (QLabel *value : {m_fields, m_rows})
        value->setMinimumWidth(120);
}

void InfoPage::setCounts(std::int64_t fields, std::int64_t rows)
{
    m_fields->setText(QString::number(fields));
    m_rows->setText(QString::number(rows));
}

QString InfoPage::fieldsText() const
{
    return m_fields->text();
}

QString InfoPage::rowsText() const
{
    return m_rows->text();
}

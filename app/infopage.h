// The "Info" page: the field and row counts of the last export.
#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;

class InfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit InfoPage(QWidget *parent = nullptr);

    void setCounts(std::int64_t fields, std::int64_t rows);
    // The counts as shown; "0" until the first export.
    QString fieldsText() const;
    QString rowsText() const;

private:
    QLabel *m_fields;
    QLabel *m_rows;
};

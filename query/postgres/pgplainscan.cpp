// Reading the server's plan: only the node type, its children, its filter and
// its output list matter.
#include "query/postgres/pgplainscan.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// "sales.id", "s.\"Note\"": a column of the scanned table, nothing computed.
bool isStoredColumn(const QString &output)
{
    if (output.isEmpty())
        return false;
    for (QChar c : output) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'"' || c == u'$'))
            return false;
    }
    return true;
}

} // namespace

bool isPlainPgScan(std::string_view explainJson)
{
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(explainJson.data(), static_cast<qsizetype>(explainJson.size())));
    QJsonObject plan = document.array().at(0).toObject().value(QStringLiteral("Plan")).toObject();
    const QString node = plan.value(QStringLiteral("Node Type")).toString();
    if (node != u"Seq Scan" && node != u"Index Scan" && node != u"Index Only Scan")
        return false;
    // Children are init plans or subplans; a filter may call a volatile function.
    if (plan.contains(QStringLiteral("Plans")) || plan.contains(QStringLiteral("Filter")))
        return false;
    const QJsonArray outputs = plan.value(QStringLiteral("Output")).toArray();
    for (const QJsonValue &output : outputs)
        if (!isStoredColumn(output.toString()))
            return false;
    return !outputs.isEmpty();
}

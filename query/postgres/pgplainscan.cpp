// Reading the server's plan: only the node type, its children, its filter and
// its output list matter (for a foreign scan also what it is a scan of).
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

// One table read whole: stored columns out, nothing filtered on this
// server. A foreign table counts when postgres_fdw reads it ("Remote SQL"
// in the plan): its reads of the remote server belong to one remote
// transaction in REPEATABLE READ for as long as this server's transaction
// lasts, so a second pass gives the same rows, and it sends the remote
// server only what gives the same rows again (never a volatile function).
// A foreign scan without one table's name is a join or an aggregate done
// remotely.
bool isPlainScanNode(const QJsonObject &plan)
{
    const QString node = plan.value(QStringLiteral("Node Type")).toString();
    const bool local = node == u"Seq Scan" || node == u"Index Scan" || node == u"Index Only Scan";
    const bool foreign = node == u"Foreign Scan" &&
                         plan.contains(QStringLiteral("Relation Name")) &&
                         plan.contains(QStringLiteral("Remote SQL"));
    if (!local && !foreign)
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

QJsonObject topPlan(std::string_view explainJson)
{
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(explainJson.data(), static_cast<qsizetype>(explainJson.size())));
    return document.array().at(0).toObject().value(QStringLiteral("Plan")).toObject();
}

QString quotedName(QString name)
{
    return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

bool isPlainPgScan(std::string_view explainJson)
{
    const QJsonObject plan = topPlan(explainJson);
    if (plan.value(QStringLiteral("Node Type")).toString() != u"Append")
        return isPlainScanNode(plan);
    // A partitioned table read whole: its partitions one after the other,
    // each plain (foreign tables on shard servers among them).
    if (plan.contains(QStringLiteral("Filter")))
        return false;
    const QJsonArray members = plan.value(QStringLiteral("Plans")).toArray();
    for (const QJsonValue &member : members) {
        const QJsonObject child = member.toObject();
        if (child.value(QStringLiteral("Parent Relationship")).toString() != u"Member" ||
            !isPlainScanNode(child))
            return false;
    }
    return !members.isEmpty();
}

std::string pgShardedCount(std::string_view explainJson)
{
    if (!isPlainPgScan(explainJson))
        return {};
    const QJsonObject plan = topPlan(explainJson);
    if (plan.value(QStringLiteral("Node Type")).toString() != u"Append")
        return {};
    QStringList counts;
    for (const QJsonValue &member : plan.value(QStringLiteral("Plans")).toArray()) {
        const QJsonObject scan = member.toObject();
        // A partition read whole: postgres_fdw sends a condition as WHERE,
        // and a name that holds the word is quoted in the remote statement
        // (which then only costs the short way).
        const QString remote = scan.value(QStringLiteral("Remote SQL")).toString();
        if (remote.isEmpty() || remote.contains(QStringLiteral(" WHERE ")))
            return {};
        counts << QStringLiteral("(SELECT count(*) FROM %1.%2)")
                      .arg(quotedName(scan.value(QStringLiteral("Schema")).toString()),
                           quotedName(scan.value(QStringLiteral("Relation Name")).toString()));
    }
    return "SELECT " + counts.join(QStringLiteral(" + ")).toStdString();
}

// The export dialog's file types and the formats they stand for.
#include "control/exportchoice.h"

#include <array>

namespace {

// One row per dialog entry; the dialog's filter text is the key that every lookup below matches
// exactly.
struct FileType
{
    const char *filter;
    const char *name;   // in settings.ini
    const char *suffix; // given to a name without one
    bool byName;        // the format follows the name's extension
    ExportFormat format;
};

// Order matters: exportFileTypes() lists the rows in this order, and the first row is the fallback
// for an unknown filter or name.
constexpr std::array<FileType, 5> kFileTypes = {{
    {"JavaScript File (*.js)", "js", "js", false, ExportFormat::JavaScript},
    {"*.all (*)", "all", "js", true, ExportFormat::JavaScript},
    {"JSON (*.json)", "json", "json", false, ExportFormat::Json},
    {"ES module (*.mjs)", "mjs", "mjs", false, ExportFormat::Module},
    {"CSV (*.csv)", "csv", "csv", false, ExportFormat::Csv},
}};

// Null for a filter text not in the table; callers then use the first row, or leave the format to
// the file name.
const FileType *fileTypeOf(const QString &filter)
{
    for (const FileType &type : kFileTypes)
        if (filter == QLatin1String(type.filter))
            return &type;
    return nullptr;
}

} // namespace

QStringList exportFileTypes()
{
    QStringList filters;
    for (const FileType &type : kFileTypes)
        filters << QString::fromLatin1(type.filter);
    return filters;
}

ExportFormat exportFormatChosen(const QString &fileType, const QString &path)
{
    const FileType *type = fileTypeOf(fileType);
    // A byName row or an unknown filter falls through, so "*.all (*)" with "out.csv" gets whatever
    // formatForPath picks for that name.
    if (type && !type->byName)
        return type->format;
    return formatForPath(path.toStdString());
}

QString exportFileTypeName(const QString &fileType)
{
    const FileType *type = fileTypeOf(fileType);
    return QString::fromLatin1(type ? type->name : kFileTypes.front().name);
}

QString exportFileTypeNamed(const QString &name)
{
    // Case-insensitive, so "JSON" read from settings.ini finds the "json" row.
    for (const FileType &type : kFileTypes)
        if (name.compare(QLatin1String(type.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(type.filter);
    return QString::fromLatin1(kFileTypes.front().filter);
}

QString exportSuffix(const QString &fileType)
{
    const FileType *type = fileTypeOf(fileType);
    // For "*.all (*)" this is "js", that row's own suffix field.
    return QString::fromLatin1(type ? type->suffix : kFileTypes.front().suffix);
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// SQL text with its ":NAME" parameters replaced by "?" for the server.
struct ParsedSql
{
    QString text;
    QStringList names;  // one per distinct name (case-insensitive), in order of first use
    QList<int> markers; // for each "?" in text, its index in names
};

// Names start with a letter or "_" and go on with letters, digits, "_" and "$".
// String literals ('...', q'{...}'), quoted identifiers and comments are copied
// untouched; "::" stands for a literal ":" (a PSQL variable in an EXECUTE BLOCK).
ParsedSql ParseParams(const QString &sql);

} // namespace db

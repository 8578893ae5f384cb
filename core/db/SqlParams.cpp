/*
 * Rewrites SQL that has ":NAME" parameters into the server's "?" form in one left-to-right pass.
 * At each position ParseParams first asks skipUntouched whether a literal, quoted identifier or
 * comment starts there and copies that whole stretch, so a colon inside it is never read as a
 * parameter. Otherwise it handles "::", a parameter name, or copies one character. Names are
 * matched case-insensitively against those already seen, so repeated uses share one entry in names
 * while each still gets its own marker.
 */
#include "SqlParams.h"

namespace db {
namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The closing delimiter of a q'<...>' literal.
QChar closingQuote(QChar open)
{
    switch (open.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '[':
        return QLatin1Char(']');
    case '{':
        return QLatin1Char('}');
    case '<':
        return QLatin1Char('>');
    default:
        return open;
    }
}

// End (exclusive) of the literal, identifier or comment starting at i, or i when none starts there.
qsizetype skipUntouched(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(i);
    // At the end of the text next is a null QChar, which matches none of the tests below.
    const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // A doubled quote inside is part of the text; the scan simply restarts after it.
        const qsizetype end = sql.indexOf(c, i + 1);
        return end < 0 ? n : end + 1;
    }
    // The check on the previous character keeps a name ending in q, such as freq, from opening a
    // q-literal; i + 2 < n ensures a delimiter exists.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'') && i + 2 < n &&
        (i == 0 || !isNameChar(sql.at(i - 1)))) {
        // For q'{a:b}' the end searched for is "}'"; any other delimiter, such as "!", closes with
        // itself, "!'".
        const QString close = QString(closingQuote(sql.at(i + 2))) + QLatin1Char('\'');
        const qsizetype end = sql.indexOf(close, i + 3);
        return end < 0 ? n : end + 2;
    }
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
        // The comment stops before the newline, which is then copied as an ordinary character. An
        // unterminated literal or comment runs to the end of the text.
        return end < 0 ? n : end;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

} // namespace

ParsedSql ParseParams(const QString &sql)
{
    ParsedSql result;
    result.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipUntouched(sql, i);
        if (skipped > i) {
            result.text += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            result.text += QLatin1Char(':');
            i += 2;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql.at(i + 1))) {
            // The character at i + 1 was already checked as a name start.
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            qsizetype index = 0;
            // compare returns 0 on a match. For ":Id = :ID", names becomes ["Id"] and markers [0,
            // 0], keeping the first spelling.
            while (index < result.names.size() && result.names.at(index).compare(name, Qt::CaseInsensitive))
                ++index;
            if (index == result.names.size()) {
                index = result.names.size();
                result.names.append(name);
            }
            result.markers.append(int(index));
            result.text += QLatin1Char('?');
            i = end;
            continue;
        }
        // A colon before anything else, such as a digit, is copied as it stands.
        result.text += c;
        ++i;
    }
    return result;
}

} // namespace db

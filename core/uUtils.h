#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Date-time values are days since 30 December 1899; fractions are times of day.
using TDateTime = double;

// Field delimiter stack shared by the tokenizer; "@" when empty.
void PushDelimiter(const QString &delimiter);
void PopDelimiter();
QString CurrentDelimiter();

// Pushes a delimiter for the lifetime of the guard, so an exception cannot leave it behind.
class DelimiterGuard
{
public:
    explicit DelimiterGuard(const QString &delimiter) { PushDelimiter(delimiter); }
    ~DelimiterGuard() { PopDelimiter(); }
    Q_DISABLE_COPY_MOVE(DelimiterGuard)
};

QString GetToken(int index, const QString &text);
int TokenCount(const QString &text);

QString PadLeft(const QString &text, int length, QChar fill, bool truncate);

// amount is in ten-thousandths (value * 10000).
QString FormatAmount(int decimals, bool thousands, bool brackets, qint64 amount);
double ReadNumber(const QString &text, double defaultValue);
QString IntToText(qint64 value);
qint64 TextToInt(const QString &text, qint64 defaultValue);

QString DateToText(TDateTime date);
// The system's short date form made numeric ("dd/MM/yyyy" in the system's order and with
// its separator), so that a date text always reads back; how the database layer shows dates.
QString ShortDateFormat();
QString ShortDateText(const QDate &date);
TDateTime TextToDate(const QString &text);
// Reads a date in the system's short date form only; 0 when the text is not one.
TDateTime ShortDateTextToDate(const QString &text);
TDateTime QDateTimeToTDateTime(const QDateTime &value);
QDateTime TDateTimeToQDateTime(TDateTime value);

// Text of a settings file: UTF-8 (with or without BOM) or UTF-16 with BOM; bytes that are
// not valid UTF-8 are read as Windows-1252, as older Windows tools wrote them.
QString DecodeText(const QByteArray &bytes);

// The path with a trailing delimiter; created with its parents when create is set.
QString MakeFolder(const QString &path, bool create);
QString ModuleFileName();

// The product's program folder, found once at start-up; always ends in a delimiter.
QString GetProgramFolder();
void SetProgramFolder(const QString &folder);

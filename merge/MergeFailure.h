#pragma once

#include <QString>
#include <exception>

// The table of a department's default settings: one row per department, so an original and
// its target that both have one cannot simply be merged.
inline constexpr const char *DefaultsTable = "TBL_DEPT_DEFAULTS";
// What the user can do about such a clash.
inline const QString DefaultsClashAdvice = QStringLiteral(
    "each department keeps one set of defaults. Merge it into another hierarchy department, or "
    "tick \"Keep the target's defaults\" in the preview of \"Apply Changes\"");

// Why a department's merge failed, in words a store's engineer can act on. Read from the
// Firebird error code of the failure, so that the same failure reads the same on every
// server version and language.
struct MergeFailure
{
    enum class Kind
    {
        None,           // merged
        UniqueKey,      // a row would duplicate a unique or primary key
        ForeignKey,     // a row is still referred to, or refers to what is missing
        Constraint,     // a check or not-null rule of the table
        LockConflict,   // another user holds a row
        LostConnection, // the database went away
        Refused,        // the tool would not start it (no target, the department itself)
        Other,
    };

    Kind kind = Kind::None;
    QString constraint; // as the server names it, where it does
    QString table;      // the table the server names, where it does
    QString reason;     // plain words, one sentence without the department's name
    QString serverText; // the server's own message; empty for the tool's own refusals

    bool failed() const { return kind != Kind::None; }

    // table: the table the failing statement worked on, named when the server names none.
    static MergeFailure fromException(const std::exception &error, const QString &table = QString());
    // A table's caption in the merge's table lists, or the table name itself.
    static QString tableCaption(const QString &table);
};

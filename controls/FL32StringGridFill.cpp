// Loading grid rows from a dataset by a field list.
#include "controls/FL32StringGrid.h"

#include "core/db/Query.h"
#include "gui/AdvDialogs.h"
#include "gui/uProgress1.h"

#include <QApplication>

#include <limits>
#include <new>
#include <vector>

namespace {

QString flipSign(const QString &text)
{
    // Toggles a leading minus: "-5" gives "5", "5" gives "-5", and empty text gives "-".
    return text.startsWith(u'-') ? text.mid(1) : QLatin1Char('-') + text;
}

} // namespace

// The field list parsed once, with the field positions of one dataset, so that
// filling a row costs no text splitting and no field look-up by name.
class TFL32StringGrid::FieldList
{
public:
    // Splits at the current delimiter.
    FieldList(const QStringList &fNames, bool withCalculation, const db::Query &ds)
    {
        fEntries.reserve(fNames.size());
        // One entry per name, in the same order as the grid columns.
        for (const QString &name : fNames)
            fEntries.push_back(parse(name, withCalculation, ds));
    }

    int size() const { return int(fEntries.size()); }

    QString cellText(int i, db::Query &ds, const TCbfCalculatedData &calculate) const
    {
        const Entry &entry = fEntries[i];
        switch (entry.kind) {
        case Kind::Field:
            return fieldText(entry, ds);
        case Kind::Calculated: {
            // The callback gets the descriptor without its '-'; a '-' entry then flips the sign of
            // whatever text comes back.
            const QString text = calculate(ds, entry.text);
            return entry.negate ? flipSign(text) : text;
        }
        case Kind::FieldText:
            // A missing field raises the dataset's own error.
            return entry.field >= 0 ? ds.Fields(entry.field).AsString()
                                    : ds.FieldByName(entry.text).AsString();
        case Kind::Literal:
            break;
        }
        return entry.text;
    }

private:
    enum class Kind
    {
        Field,
        Calculated,
        FieldText,
        Literal
    };
    struct Entry
    {
        Kind kind = Kind::Literal;
        bool negate = false;
        QString text; // field name, descriptor or literal text
        QString fallback;
        int field = -1;
        int fallbackField = -1;
    };

    // Tokens are split by GetToken at whatever delimiter is active. FillFromDS builds the list
    // under an "@" guard, so "-AMOUNT@0" becomes a negated AMOUNT field with the fall-back "0".
    static Entry parse(const QString &name, bool withCalculation, const db::Query &ds)
    {
        Entry entry;
        if (!name.startsWith(u'#')) {
            entry.kind = Kind::Field;
            entry.negate = name.startsWith(u'-');
            const QString rest = entry.negate ? name.mid(1) : name;
            entry.text = GetToken(0, rest);
            entry.fallback = GetToken(1, rest);
            entry.field = ds.FindField(entry.text);
            // A fall-back equal to the field itself counts as none, so NULL then gives the null
            // marker.
            if (!entry.fallback.isEmpty() && entry.fallback != entry.text)
                entry.fallbackField = ds.FindField(entry.fallback);
            return entry;
        }
        const QString body = name.mid(1);
        const QString kind = GetToken(0, body);
        const QString argument = GetToken(1, body);
        // #C is calculated only when a callback was given. Without one, "#C@X" falls through to
        // the literal branch and shows "C@X".
        if (kind == QLatin1String("C") && withCalculation) {
            entry.kind = Kind::Calculated;
            entry.negate = argument.startsWith(u'-');
            entry.text = entry.negate ? argument.mid(1) : argument;
        } else if (kind == QLatin1String("B")) {
            entry.kind = Kind::FieldText;
            entry.text = argument;
            entry.field = ds.FindField(argument);
        } else {
            // Any other '#' entry keeps everything after the '#', delimiter included.
            entry.text = body;
        }
        return entry;
    }

    static QString fieldText(const Entry &entry, db::Query &ds)
    {
        // A field the dataset does not have (position -1) is treated like NULL.
        if (entry.field >= 0) {
            const db::Field field = ds.Fields(entry.field);
            if (!field.IsNull()) {
                const QString text = field.AsString();
                // Zero is never negated, so "0" stays "0" rather than becoming "-0".
                return entry.negate && ReadNumber(text, 0) != 0 ? flipSign(text) : text;
            }
        }
        if (entry.fallback.isEmpty() || entry.fallback == entry.text)
            return NullMarker;
        // A fall-back that names a field gives that field's text; otherwise the fall-back text
        // itself is used, so "NAME@unknown" shows "unknown".
        return entry.fallbackField >= 0 ? ds.Fields(entry.fallbackField).AsString() : entry.fallback;
    }

    std::vector<Entry> fEntries;
};

void TFL32StringGrid::fillRow(const FieldList &fields, db::Query &ds,
                              const TCbfCalculatedData &cbfCalculateData, int aRow)
{
    for (int i = 0; i < fields.size(); ++i) {
        const TAdvColumn &column = fColumns->Items(i); // a surplus entry raises here
        setCells(i, aRow, fields.cellText(i, ds, cbfCalculateData));
        if (column.ColumnType() != ctDate)
            continue;
        // The date is read from the text the dataset gave, in the system's own order (as
        // datasets write dates), else as the display reads it (ISO and other texts); the
        // display text alone would swap or lose dates wherever the system does not put the
        // day first. A cell that yields no date from 1980 on and shows nothing keeps its text.
        const QString date = GridCells(i, aRow).trimmed().section(u' ', 0, 0);
        // Takes only the part before the first space, so a time part is dropped before the date is
        // read.
        const TDateTime inSystemForm = ShortDateTextToDate(date);
        const QString normalised = DateToText(inSystemForm != 0 ? inSystemForm : TextToDate(date));
        if (!normalised.isEmpty() || !Cells(i, aRow).isEmpty())
            setCells(i, aRow, normalised);
    }
}

bool TFL32StringGrid::FillSingleRow(db::Query &ds, const QStringList &fNames,
                                    const TCbfCalculatedData &cbfCalculateData, bool locateInDS,
                                    const QString &idName, qint64 id, bool stayCurrentRow)
{
    int row = 0;
    // The dataset is reopened and positioned at the record whose idName equals id. An id below 0
    // takes the current row's idName cell, or -1 when that cell does not read as an integer. The
    // record fills the current row.
    if (locateInDS) {
        ds.Close();
        ds.Open();
        if (id < 0)
            id = CellAsInt(idName, -1, -1, false);
        if (!ds.Locate(idName, QVariant(id)))
            return false;
        row = Row();
    } else {
        // Without locating, the target is the current row or the last row above the footers.
        row = stayCurrentRow ? Row() : RowCount() - FixedFooters() - 1;
    }
    // The field list is parsed again on each call, at whatever delimiter is active then.
    fillRow(FieldList(fNames, bool(cbfCalculateData), ds), ds, cbfCalculateData, row);
    if (locateInDS)
        ds.Close();
    return true;
}

bool TFL32StringGrid::FillSingleRow(db::Query &q, const QStringList &fNames,
                                    const TCbfCalculatedData &cbfCalculateData, bool stayCurrentRow)
{
    return FillSingleRow(q, fNames, cbfCalculateData, false, QString(), -1, stayCurrentRow);
}

qint64 TFL32StringGrid::FillFromDS(db::Query &ds, const QStringList &fNames,
                                   const TCbfCalculatedData &cbfCalculateData, bool showProgress,
                                   bool closeDS, const TCbfProgress &cbfProgress, const TCbfAccept &cbfAccept)
{
    qint64 count = 0;
    bool outOfMemory = false;
    {
        BeginUpdate();
        ClearNormalCells();
        ClearRowSelect();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Cursor and update mode end however the load ends.
        struct LoadEnd
        {
            BaseGrid &grid;
            // Runs when the block exits by any path, including the bad_alloc catch, so the error
            // box below appears only after the cursor is restored and updating has ended.
            ~LoadEnd()
            {
                QApplication::restoreOverrideCursor();
                grid.EndUpdate();
            }
        } loadEnd{*this};

        try {
            // The progress object always exists, so the status and progress calls need no check;
            // it is shown only with showProgress.
            auto progress = std::make_unique<CProgress>();
            if (showProgress)
                progress->Show(parentWidget(), QString(), 0);
            if (!ds.Active())
                ds.Open();
            const bool forwardOnly = ds.IsUniDirectional();
            // A forward-only dataset is not counted. Otherwise moving to Last lets RecordCount
            // report every record before the return to First.
            if (forwardOnly) {
                count = 1;
            } else {
                ds.Last();
                count = ds.RecordCount();
            }
            progress->SetStatus(QStringLiteral("Loading %1 records").arg(count));
            if (!forwardOnly)
                ds.First();

            // One spare row sits above the footers. Each accepted record is filled into it and a
            // fresh spare is inserted below, so N accepted records leave N+1 data rows.
            setRowCount(FixedRows() + FixedFooters() + 1); // the spare row
            // The reservation is capped at half of int's maximum so the sum cannot overflow.
            ReserveRows(RowCount() + int(qMin<qint64>(count, std::numeric_limits<int>::max() / 2)));
            {
                const DelimiterGuard at(QStringLiteral("@"));
                const FieldList fields(fNames, bool(cbfCalculateData), ds);
                qint64 n = 0;
                while (!ds.Eof()) {
                    ++n;
                    // Record 50 of 200 gives 25.
                    const int percentage = int(n * 100 / qMax<qint64>(count, 1));
                    progress->SetProgress(percentage, -1);
                    if (cbfProgress)
                        cbfProgress(percentage);
                    progress->SetProgress(percentage, -1);
                    // A rejected record leaves the spare row empty for the next record.
                    if (!cbfAccept || cbfAccept(ds)) {
                        fillRow(fields, ds, cbfCalculateData, RowCount() - FixedFooters() - 1);
                        InsertRows(RowCount() - FixedFooters(), 1);
                    }
                    ds.Next();
                }
            }
            if (closeDS)
                ds.Close();
            // Removes the unused spare unless it is the only data row; that row then stays empty,
            // so the grid keeps one row.
            if (RowCount() - FixedRows() - FixedFooters() > 1)
                RemoveRows(RowCount() - FixedFooters() - 1, 1);
            progress.reset();

            Adjust();
            // Sorts only when a sort column was set; the constructor leaves it at -1.
            if (SortSettings().Column >= 0)
                QSort();
            setRow(FixedRows());
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        ShowErrorBox(
            QStringLiteral("The computer ran out of usable memory.\n"
                           "Reduce the amount of records by setting appropriate filter selections and try "
                           "again."));

    // Makes current the first column that is shown and is not an image column.
    selectFirstColumn(
        [](const TAdvColumn &column) { return column.Width() > 0 && column.ColumnType() != ctImage; });
    // A final 0 tells the callback that loading has ended, including after running out of memory.
    if (cbfProgress)
        cbfProgress(0);
    // Returns the count measured before loading, not the number of rows filled.
    return count;
}

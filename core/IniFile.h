#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// An INI file held in memory, with the Windows rules: section and key names match without
// regard to case, the first "=" splits key from value, and a write changes only the line it
// concerns, so comments, order and other sections stay as they were.
class IniFile
{
public:
    // Loads the whole file; a missing or unreadable file, or one that is no regular file (a
    // FIFO would block), reads as empty. Each line is read as UTF-8, or as Windows-1252 when
    // it is not UTF-8, so that one old line does not spoil the others.
    explicit IniFile(const QString &fileName);

    QString fileName() const { return fFileName; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The default also for a value that is no whole number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool sectionExists(const QString &section) const;
    QStringList readSection(const QString &section) const; // key names in file order
    QStringList sections() const;                          // in file order

    // Raise std::invalid_argument for names or values that a line could not hold.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    // Replaces the file as a whole, in UTF-8, except that a line whose bytes no encoding
    // reads and that was not changed is written back as it was. Raises std::runtime_error when it cannot be
    // written, leaving the old file in place.
    void save() const;

private:
    // A line as it stands in the file; for a key line (key not null) also its parts. raw
    // holds the bytes of a line that could not be read, to be written back unchanged.
    struct Entry
    {
        QString key;
        QString value;
        QString line;
        QByteArray raw;
    };
    struct Section
    {
        QString name;
        QString header;
        QList<Entry> entries;
        QByteArray rawHeader;
    };

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    const Entry *findEntry(const QString &section, const QString &key) const;

    QString fFileName;
    QList<Entry> fPreamble; // lines before the first section
    QList<Section> fSections;
};

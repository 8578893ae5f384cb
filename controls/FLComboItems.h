#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The combobox's string list: each string carries an integer object (the item's tag),
// and OnChange runs after every change, one add or insert at a time.
class TFLComboItems
{
public:
    int Count() const { return static_cast<int>(fItems.size()); }
    QString Strings(int index) const { return fItems.at(index).text; }
    int Objects(int index) const { return fItems.at(index).object; }
    QStringList toStringList() const;

    int Add(const QString &text, int object = 0);
    void Insert(int index, const QString &text, int object = 0);
    // Like the platform's string list, clearing an empty list is no change.
    void Clear();

    std::function<void()> OnChange;

private:
    struct Item
    {
        QString text;
        int object = 0;
    };

    void changed();

    QList<Item> fItems;
};

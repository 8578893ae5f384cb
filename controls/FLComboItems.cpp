/*
 * Keeps the combobox's items as text paired with an integer object, and calls OnChange after every
 * Add and Insert and after a Clear that removed something; Add returns the new item's index.
 */
#include "controls/FLComboItems.h"

QStringList TFLComboItems::toStringList() const
{
    QStringList list;
    list.reserve(fItems.size());
    for (const Item &item : fItems)
        list << item.text;
    return list;
}

int TFLComboItems::Add(const QString &text, int object)
{
    fItems.append({text, object});
    changed();
    return Count() - 1;
}

void TFLComboItems::Insert(int index, const QString &text, int object)
{
    fItems.insert(index, {text, object});
    changed();
}

void TFLComboItems::Clear()
{
    if (fItems.isEmpty())
        return;
    fItems.clear();
    changed();
}

void TFLComboItems::changed()
{
    if (OnChange)
        OnChange();
}

#pragma once

#include "controls/BaseGrid.h"
#include "controls/FLCustomCombobox.h"
#include "controls/fm_FLComboDropOut.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

// A shown window with a lookup combobox (198 x 20, as the assignment window has it) and
// a second text box to take the focus away.
class ComboForm : public QWidget
{
public:
    explicit ComboForm(const QStringList &items = {})
    {
        resize(400, 300);
        combo = new TFLCustomCombobox(this);
        combo->setGeometry(99, 8, 198, 20);
        other = new QLineEdit(this);
        other->setGeometry(99, 60, 198, 20);
        for (const QString &item : items)
            combo->Items().Add(item);
    }

    // Shown and active, so that focus changes are real.
    bool showActive()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        // A text box tidies its selection just after its window comes to the front.
        QCoreApplication::processEvents();
        return true;
    }

    QLineEdit *edit() const { return combo->edit(); }
    TfmFLComboDropOut *dropOut() const { return combo->dropOut(); }
    BaseGrid *grid() const { return child<BaseGrid>(*combo->dropOut(), "sgData"); }

    TFLCustomCombobox *combo = nullptr;
    QLineEdit *other = nullptr;
};

// Counts OnChanged and OnEnterPressed calls; two distinct handler methods.
class EventLog : public QObject
{
public:
    void changed(QObject *sender)
    {
        ++changes;
        lastSender = sender;
    }
    void enterPressed(QObject *sender)
    {
        ++enters;
        lastSender = sender;
    }

    int changes = 0;
    int enters = 0;
    QObject *lastSender = nullptr;
};

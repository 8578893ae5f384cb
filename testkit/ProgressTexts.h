#pragma once

#include "gui/fm_progress.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <functional>

// Notes each new status line of the progress window, as it is shown, with what `state`
// says at that moment.
class ProgressTexts : public QObject
{
public:
    explicit ProgressTexts(std::function<QString()> state = {}) : fState(std::move(state))
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~ProgressTexts() override { QApplication::instance()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(ProgressTexts)

    QStringList seen;

protected:
    // Setting the text sends the window its repaint while the caller processes events.
    bool eventFilter(QObject *watched, QEvent *) override
    {
        auto *form = watched->isWidgetType()
                         ? qobject_cast<TfmProgress *>(static_cast<QWidget *>(watched)->window())
                         : nullptr;
        // The label is looked at once the window has made it.
        const QLabel *label = form ? form->findChild<QLabel *>(QStringLiteral("pLabel")) : nullptr;
        if (label && !label->text().isEmpty() && label->text() != fLast) {
            fLast = label->text();
            seen.append(fState ? fLast + QStringLiteral(": ") + fState() : fLast);
        }
        return false;
    }

private:
    std::function<QString()> fState;
    QString fLast;
};

#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler is logged and shown,
// and the program goes on, instead of ending it.
class TarvikApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override;
};

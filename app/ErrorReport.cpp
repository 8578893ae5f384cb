/*
 * Turns a caught exception into text, taking a database error's own message first, then any
 * std::exception's text, else a fixed phrase; ReportError logs that text and then shows it in the
 * error box.
 */
#include "ErrorReport.h"

#include "AdvDialogs.h"
#include "db/FbError.h"
#include "db/uLog.h"

QString ExceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::FbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ReportError(const std::exception_ptr &error)
{
    const QString message = ExceptionText(error);
    LogDebug(message, 0);
    ShowErrorBox(message);
}

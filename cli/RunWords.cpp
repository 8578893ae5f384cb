#include "cli/RunWords.h"

const RunWords &RunWords::of(CliOptions::Command command)
{
    static const RunWords apply{QStringLiteral("apply"),           QStringLiteral("merged"),
                                QStringLiteral("Merged"),          QStringLiteral("Rows re-pointed"),
                                QStringLiteral("Into"),            QStringLiteral("merge"),
                                QStringLiteral("Chain report"),    QStringLiteral("chain-report-")};
    static const RunWords undo{QStringLiteral("undo"),                 QStringLiteral("put back"),
                               QStringLiteral("Put back"),             QStringLiteral("Rows moved back"),
                               QStringLiteral("From"),                 QStringLiteral("undo"),
                               QStringLiteral("Chain undo report"),    QStringLiteral("chain-undo-report-")};
    return command == CliOptions::Command::Undo || command == CliOptions::Command::UndoChain ? undo : apply;
}

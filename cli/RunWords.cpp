/*
 * Gives a run its wording. Two fixed RunWords sets, one for apply and one for undo, are built once
 * on the first call as function statics and returned by reference.
 */
#include "cli/RunWords.h"

const RunWords &RunWords::of(CliOptions::Command command)
{
    // The values follow the field order of RunWords. Here storeReport is "merge" and chainFileName
    // is "chain-report-".
    static const RunWords apply{
        QStringLiteral("apply"),
        QStringLiteral("merged"),
        QStringLiteral("Merged"),
        QStringLiteral("Rows re-pointed"),
        QStringLiteral("Into"),
        QStringLiteral("merge"),
        QStringLiteral("Chain report"),
        QStringLiteral("chain-report-"),
        QStringLiteral("The same department failing for the same reason in several stores points at the "
                       "mapping, not at the stores.")};
    static const RunWords undo{
        QStringLiteral("undo"),
        QStringLiteral("put back"),
        QStringLiteral("Put back"),
        QStringLiteral("Rows moved back"),
        QStringLiteral("From"),
        QStringLiteral("undo"),
        QStringLiteral("Chain undo report"),
        QStringLiteral("chain-undo-report-"),
        QStringLiteral("The same department failing for the same reason in several stores points at what "
                       "the stores share: the mapping's run, or the back-office's own changes since.")};
    // Undo and UndoChain get undo's words. Every other command, Help and Preview included, gets
    // apply's.
    return command == CliOptions::Command::Undo || command == CliOptions::Command::UndoChain ? undo : apply;
}

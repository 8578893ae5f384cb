#pragma once

#include "db/dm_main.h"
#include "merge/HierarchyTree.h"
#include "merge/fm_mergePreview.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Answers the preview of "Apply Changes" through its buttons, "Apply" unless told to go
// back, and keeps what each preview showed.
class PreviewAnswer
{
public:
    PreviewAnswer()
    {
        fPrevious = SetMergePreviewHook([this](TfmMergePreview &form) {
            previews.append(form.preview());
            captions.append(form.cmApply->text());
            QTest::mouseClick(apply ? form.cmApply : form.cmBack, Qt::LeftButton);
            if (answered)
                answered();
            return form.result();
        });
    }
    ~PreviewAnswer() { SetMergePreviewHook(std::move(fPrevious)); }
    Q_DISABLE_COPY_MOVE(PreviewAnswer)

    bool apply = true;
    std::function<void()> answered; // runs once the preview is answered
    QList<MergePreviewResult> previews;
    QStringList captions;

private:
    MergePreviewHook fPrevious;
};

// Another attachment in the middle of its own change to a trigger, which holds the
// trigger's system row until it commits or rolls back.
inline void beginTriggerChange(TestDatabase &db, const QString &trigger)
{
    db.connection().StartTransaction();
    db.exec(QStringLiteral("alter trigger %1 inactive").arg(trigger));
}

// The tool's data module on a fresh copy of the demo database, a connection of the test's
// own on the same file for setting up and checking, every message dialog answered and
// recorded, and a folder for the merge state file.
struct MergeFixture
{
    MergeFixture()
    {
        tool.conx.setDatabase(check.path());
        tool.conx.Open();
        dm = &tool;
    }
    ~MergeFixture() { dm = nullptr; }
    Q_DISABLE_COPY_MOVE(MergeFixture)

    QString stateFileName() const { return folder.filePath(QStringLiteral("TarvikHierarchy.ini")); }

    TestDatabase check;
    Tdm tool; // after check, so that it is closed first
    MessageDialogRecorder messages;
    PreviewAnswer preview;
    QTemporaryDir folder;
};

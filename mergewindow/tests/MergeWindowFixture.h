#pragma once

#include "merge/tests/MergeFixture.h"
#include "mergewindow/fm_mergePreview.h"
#include "mergewindow/fm_mergeSummary.h"
#include "testkit/MessageRecorder.h"
#include "testkit/WidgetLookup.h"

#include <QPushButton>
#include <QTest>

// Answers the preview of "Apply Changes" through its buttons, "Apply" unless told to go
// back, and keeps what each preview showed.
class PreviewAnswer
{
public:
    PreviewAnswer()
    {
        fPrevious = SetMergePreviewHook([this](TfmMergePreview &form) {
            previews.append(form.preview());
            if (before)
                before(form);
            captions.append(child<QPushButton>(form, "cmApply")->text());
            QTest::mouseClick(apply ? child<QPushButton>(form, "cmApply")
                                    : child<QPushButton>(form, "cmBack"),
                              Qt::LeftButton);
            if (answered)
                answered();
            return form.result();
        });
    }
    ~PreviewAnswer() { SetMergePreviewHook(std::move(fPrevious)); }
    Q_DISABLE_COPY_MOVE(PreviewAnswer)

    bool apply = true;
    std::function<void(TfmMergePreview &)> before; // runs before the preview is answered
    std::function<void()> answered;                // runs once the preview is answered
    QList<MergePreviewResult> previews;
    QStringList captions;

private:
    MergePreviewHook fPrevious;
};

// Closes the summary after "Apply Changes" with its "OK", after `seen` has looked at it.
class SummaryAnswer
{
public:
    SummaryAnswer()
    {
        fPrevious = SetMergeSummaryHook([this](TfmMergeSummary &form) {
            ++shown;
            if (seen)
                seen(form);
            QTest::mouseClick(child<QPushButton>(form, "cmOK"), Qt::LeftButton);
        });
    }
    ~SummaryAnswer() { SetMergeSummaryHook(std::move(fPrevious)); }
    Q_DISABLE_COPY_MOVE(SummaryAnswer)

    std::function<void(TfmMergeSummary &)> seen;
    int shown = 0;

private:
    MergeSummaryHook fPrevious;
};

// The merge fixture for the window: every message dialog answered and recorded, and the
// preview answered.
struct MergeWindowFixture : MergeFixture
{
    MessageDialogRecorder messages;
    PreviewAnswer preview;
    SummaryAnswer summary;
};

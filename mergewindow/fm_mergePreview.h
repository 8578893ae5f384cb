#pragma once

#include "merge/MergePreview.h"

#include <QDialog>
#include <QSet>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Preview of the Pending Merges": what "Apply Changes" will do, department by department,
// with the failures it will run into, before anything is changed. Ends with OK (1) for
// "Apply", Cancel (2) for going back to the board.
class TfmMergePreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfmMergePreview(const MergePreviewResult &preview, QWidget *parent = nullptr);

    const MergePreviewResult &preview() const { return fPreview; }
    // The departments (by key) whose defaults clash the user chose to settle by keeping the
    // target's defaults; none unless ticked.
    QSet<qint32> keepTargetDefaults() const;

private:
    void fillTree();

    QLabel *Panel1 = nullptr;
    QLabel *lbSummary = nullptr;
    QTreeWidget *tvPreview = nullptr; // a top-level item per department, its details below it
    QPushButton *cmApply = nullptr;
    QPushButton *cmBack = nullptr;

    MergePreviewResult fPreview;
};

// Shows the preview modally; true when the user chose to apply. keepTargetDefaults, where
// given, gets the departments whose target keeps its defaults.
bool ShowMergePreview(const MergePreviewResult &preview, QWidget *parent,
                      QSet<qint32> *keepTargetDefaults = nullptr);

// Test hook, as for the message dialog: when set, the built dialog goes to the hook instead
// of being shown modally, and the hook's return value is the dialog's result. Returns the
// previous hook.
using MergePreviewHook = std::function<int(TfmMergePreview &)>;
MergePreviewHook SetMergePreviewHook(MergePreviewHook hook);

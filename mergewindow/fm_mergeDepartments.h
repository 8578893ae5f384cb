#pragma once

#include "controls/BaseGrid.h"
#include "gui/DialogReporter.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeBoard.h"
#include "merge/MergeStateFile.h"
#include "merge/NodeData.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <exception>
#include <memory>

class QAction;
class QDropEvent;
class QLabel;
class QMenu;
class QMimeData;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class RunRecord;
class TControlDragObject;
class TFL32StringGrid;

// "Merge Departments": the hierarchy tree on the left, one button per original
// department on the right, and below them the pending merges, which "Apply Changes"
// carries out. Creating the window forces the wholesaler hierarchy into the department
// tables and loads everything it shows. Ends with OK (1) when "Close" is pressed after
// a run of "Apply Changes" that left no pending merge, otherwise with Cancel (2).
class TfmMergeDepartments : public QDialog
{
    Q_OBJECT
public:
    explicit TfmMergeDepartments(QWidget *parent = nullptr,
                                 const QString &stateFileName = MergeStateFile::defaultFileName());
    ~TfmMergeDepartments() override;
    Q_DISABLE_COPY_MOVE(TfmMergeDepartments)

    // What the drag of a department button carries: the department's key, for drops
    // inside this process.
    static QMimeData *departmentMimeData(qint32 key);
    // The key a drag carries; 0 when it is no department drag of this process.
    static qint32 draggedDepartment(const QMimeData *mimeData);

    // The record a tree node carries, and its depth (its department level minus one).
    static TNodeData NodeData(const QTreeWidgetItem *node);
    static int NodeDepth(const QTreeWidgetItem *node);

    // The node at aDepth whose ID is aKey, searched from aHint to the end of the tree,
    // then from its start up to aHint.
    QTreeWidgetItem *FindParentNode(qint32 aKey, int aDepth, QTreeWidgetItem *aHint) const;
    // One button per original department that has no pending merge, in list order.
    void ReloadButtons();

    const MergeBoard &board() const { return fBoard; }
    const QStringList &originalDepartments() const { return fOList; }
    // True while "Apply Changes" runs; the window then takes no input.
    bool applying() const { return fApplying; }

    // Cancel (2) at once, without showing the window, when the database failed the check
    // made before anything is forced: the step has not started.
    int exec() override;
    bool preflightFailed() const { return fPreflightFailed; }
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class InputBlock;
    QLabel *Panel5 = nullptr;
    QLabel *lbForcing = nullptr; // what opening the window changed; hidden when nothing
    QWidget *Panel6 = nullptr;
    QWidget *pnH = nullptr;
    QLabel *Panel2 = nullptr;
    QTreeWidget *tv = nullptr;
    QWidget *pnO = nullptr;
    QLabel *Panel4 = nullptr;
    QScrollArea *sbO = nullptr;
    QWidget *Panel7 = nullptr;
    QLabel *lbDrag = nullptr;
    TFL32StringGrid *sg = nullptr;
    // Records the same pending merge as a drop: the department button last focused onto
    // the selected tree node. Enter on a focused department button does the same.
    QPushButton *cmMergeSelected = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *cmAddSuggestions = nullptr;
    QPushButton *cmSuggestByName = nullptr;
    QPushButton *cmConfirm = nullptr;
    QPushButton *cmClose = nullptr;
    // What a button did that shows nowhere else, such as "Add Suggestions" finding nothing.
    QLabel *lbStatus = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *cmExpandTree = nullptr;
    QAction *cmCollapseTree = nullptr;

    // The department key on each department button.
    static constexpr const char *DepartmentKeyProperty = "DEPT_ID";
    static constexpr QSize DesignedSize{700, 741};
    static constexpr int BottomPanelHeight = 237;
    static constexpr int GridRightGap = 31;

    void createComponents();
    void createGrid();
    void placeBottomPanel();
    // Width of the buttons at the grid's right, at least as wide as their captions.
    int sideButtonWidth() const;
    // The department column as wide as the widest department, and the window as wide as the
    // longest target beside it needs, as far as the screen allows.
    void widenToContent();
    void FormCreate();
    void loadHierarchy();
    // The forcing step, with a safety copy before it when it will change anything.
    void forceHierarchy();
    void showForcingLine(const QString &line, const QString &details);
    void fillTree();
    void orderTabs();

    void btnMouseDown(QPushButton *sender, const QPoint &position);
    void btnStartDrag(QPushButton *sender, const QPoint &hotSpot);
    void btnEndDrag();
    void tvDragOver(QDropEvent *event);
    void tvDragDrop(QDropEvent *event);
    void cmMergeSelectedClick();
    // Above the pending merges, what Enter in the tree or "Merge into Selected" would merge
    // where: the picked department into the tree's selected node.
    void showKeyboardPick();
    // Merges the department of a button into the tree's selected node, as a drop would,
    // and moves the focus on to the next department button.
    void mergeIntoSelected(QPushButton *departmentButton);
    void Button1Click();
    void cmAddSuggestionsClick();
    void cmSuggestByNameClick();
    void cmConfirmClick();
    void cmCloseClick();
    void cmExpandTreeClick();
    void cmCollapseTreeClick();
    void sgGetCellColor(const BaseGrid &sender, int aRow, int aCol, BaseGrid::GridDrawState aState,
                        QBrush &aBrush, QFont &aFont, QColor &aFontColor) const;
    void sgGridHint(const BaseGrid &sender, int aCol, int aRow, QString &hintStr) const;
    // The confidence of the pending merge shown in that grid row; -1 when none.
    int confidenceAt(const BaseGrid &sender, int aRow) const;
    // The reason a row's last merge failed; empty when it did not.
    QString failureOfRow(int aRow) const;
    QString failureOfRow(int aRow, const QHash<qint32, QString> &failures) const;
    // A new target: the reasons found for the old one may no longer hold.
    void forgetFailures(qint32 key);
    // Looks at the pending merges as the preview does and marks those that will fail;
    // returns how many of the given departments will.
    int markPredictedFailures(const QList<qint32> &keys);
    // keepTargetDefaults: originals whose defaults clash is settled by dropping theirs, as
    // chosen in the preview. safetyCopy: the copy made before the run, for its summary; empty
    // when none was made.
    void applyPendingMerges(const QList<PendingMerge> &rows, const QSet<qint32> &keepTargetDefaults,
                            const QString &safetyCopy, RunRecord &run);
    // Asks before pending merges are lost; true when there are none or the user agrees.
    bool mayThrowAwayPendingMerges();

    // The grid shows the board's rows; selectRow is a board row, -1 keeps the selection.
    void showPendingMerges(int selectRow = -1);
    // The status line's account of a merge just put on the board.
    static QString pendingText(const PendingMerge &row);
    static void reportError(const std::exception &error);
    QTreeWidgetItem *nodeAt(const QDropEvent *event) const;

    QStringList fOList;
    QStringList fHList;
    HierarchyTree fTree;
    MergeBoard fBoard{fOList, fTree};
    MergeStateFile fStateFile;
    DialogReporter fReporter;
    std::unique_ptr<TControlDragObject> fDragObject;
    QVBoxLayout *fButtonLayout = nullptr;
    bool fReloadAfterDrag = false;
    QPointer<QPushButton> fKeyboardDepartment;
    bool fApplying = false;
    bool fApplied = false;
    bool fPreflightFailed = false;
    QHash<qint32, QString> fFailures;          // by DID: why the last run did not merge it
    QHash<qint32, QString> fPredictedFailures; // by DID: why a suggested merge will fail
};

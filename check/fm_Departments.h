#pragma once

#include "controls/BaseGrid.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TFL32StringGrid;
struct DepartmentPath;

// The department check: every level-1 department with its sub-departments and their
// level-3 departments, one path per grid row, read-only; a header click sorts. Ends with 1 ("Confirm
// Changes") or 2 ("Close", the title bar, Esc). Reads through the shared data module dm.
class TfmCheckDepartments : public QDialog
{
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TfmCheckDepartments(QWidget *parent = nullptr);

    void reject() override;

private:
    QLabel *Panel5 = nullptr;
    QWidget *Panel6 = nullptr;
    QWidget *Panel7 = nullptr;
    TFL32StringGrid *sg = nullptr;
    QPushButton *cmConfirm = nullptr;
    QPushButton *cmClose = nullptr;

    void FormCreate();
    void sgGetCellColor(const BaseGrid &sender, int aRow, int aCol, BaseGrid::GridDrawState aState,
                        QBrush &aBrush, QFont &aFont, QColor &aFontColor);
    void cmConfirmClick();
    void sgHeaderClick(int aCol);
    void cmCloseClick();

    void buildGrid();
    void writeRow(int row, const DepartmentPath &path);
};

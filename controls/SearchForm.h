#pragma once

#include <QPointer>
#include <QWidget>

class BaseGrid;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TFL32StringGrid;

// The small borderless find window of one grid. It searches the display texts of
// the text and number columns (or of the columns ticked in its list), cell by
// cell and row by row from the grid's current cell, and moves itself beside the
// row it found. It can be dragged by any bare part of its surface and frees
// itself when closed.
class TSearchForm : public QWidget
{
    Q_OBJECT
public:
    // AOwner: the form that holds the grid, or none.
    TSearchForm(QWidget *AOwner, TFL32StringGrid *grid);
    ~TSearchForm() override;
    Q_DISABLE_COPY_MOVE(TSearchForm)

    // findNext: continue after the current cell and report when nothing more is
    // found; otherwise search from the first data row, silently.
    void Find(bool findNext);

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void FormShow();
    void cmFindNextClick(QObject *sender);
    void cmOptionsClick();
    void cbSelectedColsClick();
    QStringList searchColumns() const;
    bool matches(const QString &cellText, const QString &findText) const;
    void placeBeside(int col, int row);

    QFrame *LMDSimplePanel1 = nullptr;
    QLabel *LMDSimpleLabel1 = nullptr;
    QPushButton *cmClose = nullptr;
    QFrame *LMDSimplePanel2 = nullptr;
    QLabel *LMDSimpleLabel2 = nullptr;
    QLineEdit *ebFindText = nullptr;
    QPushButton *cmFindNext = nullptr;
    QPushButton *cmOptions = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *pnOptions = nullptr;
    QCheckBox *cbMatchCase = nullptr;
    QCheckBox *cbFullExpression = nullptr;
    QCheckBox *cbSelectedCols = nullptr;
    BaseGrid *sgCols = nullptr;

    QPointer<TFL32StringGrid> fGrid;
    QPoint fDragOffset;
    bool fDragging = false;
};

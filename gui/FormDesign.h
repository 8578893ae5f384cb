#pragma once

#include <QFont>
#include <QString>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QObject;
class QTreeView;
class QTreeWidget;
class QWidget;

// Small pieces of the windows' designs that every form shares.
QFont SegoeUi(int pixelHeight);
// Centres a window in its screen's available area at its present (designed) size, scaled
// down where the screen is too small; call it once the window's layout is built.
void CenterOnScreen(QWidget *window);
// The work windows end through their buttons or the title bar only, as the product's forms
// do: Esc, pressed to leave a list or an edit, must not throw away the window's work.
void KeepOpenOnEscape(QDialog *dialog);
// Enter on a focused push button presses it, as Space does, in every window: the buttons
// of the window's design that exist now (buttons that handle Enter themselves come later).
void PressButtonsOnEnter(QWidget *window);
// A title panel: a centred caption in Segoe UI 13 px of the given height.
QLabel *CaptionPanel(const char *name, const QString &caption, int height, QWidget *parent);

// The hierarchy tree "tv" both work windows drop onto: one column, no header or frame. Its
// viewport's drag and drop events go to dropFilter.
QTreeWidget *CreateHierarchyTree(QWidget *parent, QObject *dropFilter);

// The hierarchy trees' context menu, "Expand All" and "Collapse All", popped up where the
// tree is right-clicked; the window connects the two actions to its handlers.
struct TreeMenu
{
    QMenu *menu = nullptr;
    QAction *expandAll = nullptr;
    QAction *collapseAll = nullptr;
};
TreeMenu CreateTreeMenu(QTreeView *tree, QWidget *owner);

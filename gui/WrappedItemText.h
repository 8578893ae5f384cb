#pragma once

class QTreeView;

// Makes a tree's items wrap their text at the width of their column and grow to the lines
// they need, also after a column or the window is resized: a long reason reads whole,
// not cut off at "…" with the rest in a tooltip.
void WrapItemText(QTreeView *tree);

#pragma once

#include "cli/MergePlan.h"
#include "merge/MergePreview.h"

#include <QJsonObject>
#include <QString>

// What the command line prints about a store before merging: the plan of a mapping (the
// merges, the departments left alone, the entries that fit nothing), and the preview of
// the merges as a readable table or as JSON.

QString PlanText(const QString &database, const MergePlan &plan);
QString PreviewText(const QString &database, const MergePlan &plan, const MergePreviewResult &preview);
QJsonObject PreviewJson(const QString &database, const MergePlan &plan, const MergePreviewResult &preview);

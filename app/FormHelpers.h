#pragma once

#include <QString>
#include <QTimer>
#include <QTreeWidget>

// Small pieces shared by the window's handlers in every folder.
namespace FormHelpers {

// The selected row of a list view, or null when none is selected.
inline QTreeWidgetItem *SelectedRow(QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> rows = list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

// Enables a timer; enabling a running timer leaves its rhythm alone.
inline void EnableTimer(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

// The status line of one fetch result.
inline QString FetchResultLine(const QString &url, bool fetched)
{
    return QStringLiteral("提示：") + url
        + (fetched ? QStringLiteral("访问成功...") : QStringLiteral("访问失败..."));
}

}

#pragma once
// The recordings a library screen shows, as a list model for its grid.

#include "RecordingEntry.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSet>

#include <vector>

namespace brivel {

class RecordingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum class Role {
        url = Qt::UserRole + 1,
        path,
        title,
        subtitle,
        durationText,   // empty when the duration is unknown
        recoveryBadge,  // empty for a normal take
        isSelected,
        thumbnailSource,  // an image provider address; loads off the GUI thread
        isDamaged,        // the package cannot be opened as a recording, or parts of it are missing
        damageText,       // why, or which parts, in the interface language; empty when whole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<RecordingEntry>& entries() const { return shown; }
    // Replaces the rows; rows whose entry is unchanged keep their delegates.
    void setEntries(std::vector<RecordingEntry> entries, const QSet<QUrl>& selection);
    void setSelection(const QSet<QUrl>& selection);

    // The picture's address for the image provider. An unfinished take has no picture yet and an
    // address of its own, so that once the start-up recovery has rebuilt it the card asks again.
    static QString thumbnailSource(const RecordingEntry& entry);

private:
    std::vector<RecordingEntry> shown;
    QSet<QUrl> selected;
};

}  // namespace brivel

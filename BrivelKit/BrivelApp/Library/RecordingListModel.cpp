/*
 * Holds the shown entries and the selected ids. data derives each role from the entry when it is
 * asked for, so durations, subtitles and thumbnail addresses are formatted again on each read.
 * setEntries chooses between a full reset and an in-place update. setSelection refreshes only the
 * isSelected role.
 */
#include "RecordingListModel.h"

#include "RecordingsLibrary.h"

namespace brivel {

int RecordingListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown.size());
}

QVariant RecordingListModel::data(const QModelIndex& index, int role) const {
    // An invalid index, or one from another model, gets an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const RecordingEntry& entry = shown[size_t(index.row())];
    switch (Role(role)) {
    case Role::url: return entry.url;
    case Role::path: return entry.path();
    case Role::title: return entry.title;
    case Role::subtitle: return entry.subtitle();
    case Role::durationText: return entry.duration ? RecordingsLibrary::formattedDuration(*entry.duration) : QString();
    case Role::recoveryBadge: return entry.recoveryBadge().value_or(QString());
    case Role::isSelected: return selected.contains(entry.id);
    case Role::thumbnailSource: return thumbnailSource(entry);
    case Role::isDamaged: return entry.isDamaged();
    // The sentence saying why the package cannot be opened wins over the missing-parts sentence,
    // so an entry with both shows only the first.
    case Role::damageText: return entry.damageText().value_or(entry.missingText().value_or(QString()));
    }
    return {};
}

QHash<int, QByteArray> RecordingListModel::roleNames() const {
    return {
        {int(Role::url), "url"},
        {int(Role::path), "path"},
        {int(Role::title), "title"},
        {int(Role::subtitle), "subtitle"},
        {int(Role::durationText), "durationText"},
        {int(Role::recoveryBadge), "recoveryBadge"},
        {int(Role::isSelected), "isSelected"},
        {int(Role::thumbnailSource), "thumbnailSource"},
        {int(Role::isDamaged), "isDamaged"},
        {int(Role::damageText), "damageText"},
    };
}

void RecordingListModel::setEntries(std::vector<RecordingEntry> entries, const QSet<QUrl>& selection) {
    // Rows are compared by id alone: the same ids in the same order with a changed title or size
    // still take the in-place path.
    const bool sameRows = entries.size() == shown.size() &&
                          std::equal(entries.begin(), entries.end(), shown.begin(),
                                     [](const RecordingEntry& a, const RecordingEntry& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        shown = std::move(entries);
        selected = selection;
        endResetModel();
        return;
    }
    // Same recordings in the same order (a reload, a search that kept everything): update in place
    // so that cards keep their state and pictures.
    shown = std::move(entries);
    selected = selection;
    // No role list is given, so every role of every row is refreshed; an empty list emits nothing.
    if (!shown.empty()) emit dataChanged(index(0), index(int(shown.size()) - 1));
}

void RecordingListModel::setSelection(const QSet<QUrl>& selection) {
    // An equal selection emits nothing.
    if (selection == selected) return;
    selected = selection;
    if (!shown.empty()) emit dataChanged(index(0), index(int(shown.size()) - 1), {int(Role::isSelected)});
}

QString RecordingListModel::thumbnailSource(const RecordingEntry& entry) {
    // The whole path is percent-encoded, slashes included, so the provider receives it as one id;
    // it decodes the part before "?".
    QString source = QStringLiteral("image://recordingthumbnail/") + QString::fromLatin1(QUrl::toPercentEncoding(entry.path()));
    // When the recovery turns an interrupted take into a recovered one, this suffix disappears;
    // the address changes and the view asks for the picture again.
    if (entry.recoveryState == RecordingRecoveryState::interrupted) source += QStringLiteral("?unfinished");
    return source;
}

}  // namespace brivel

#pragma once
// The recorder as the main window model prepares it for a new clip or a new take: the one
// recorder view model of the application, with project packages named by file URLs. Holds the
// recorder weakly; once it is gone, nothing is prepared.

#include "RecorderPreparing.h"

#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include <QPointer>

namespace brivel {

class RecorderPreparingLive : public RecorderPreparing {
public:
    explicit RecorderPreparingLive(RecorderViewModel& recorder) : recorder(&recorder) {}

    void prepareToAppendClip(const QUrl& project) override;
    std::optional<QUrl> appendTargetProjectURL() const override;
    void prepareToReplaceTake(const QUrl& project, TimeRange sourceRange, bool videoOnly, double editedStart) override;
    std::optional<ReplaceTakePreparation> replaceTakePreparation() const override;

private:
    QPointer<RecorderViewModel> recorder;
};

}  // namespace brivel

#pragma once
// What the main window model asks of the recorder when the editor wants a new clip or a new take
// for part of its project. The recorder view model implements it; tests use a fake.

#include "EditModel/TimeRange.h"

#include <QUrl>

#include <optional>

namespace brivel {

struct ReplaceTakePreparation {
    QUrl project;
    TimeRange sourceRange;  // seconds of source time
    bool videoOnly = false;
    double editedStart = 0;  // where the part plays in the edit, in seconds

    bool operator==(const ReplaceTakePreparation&) const = default;
};

class RecorderPreparing {
public:
    virtual ~RecorderPreparing() = default;
    // Accepted only while the recorder is idle; drops a pending take replacement.
    virtual void prepareToAppendClip(const QUrl& project) = 0;
    virtual std::optional<QUrl> appendTargetProjectURL() const = 0;
    // Accepted only while the recorder is idle; drops a pending append target.
    virtual void prepareToReplaceTake(const QUrl& project, TimeRange sourceRange, bool videoOnly, double editedStart) = 0;
    virtual std::optional<ReplaceTakePreparation> replaceTakePreparation() const = 0;
};

}  // namespace brivel

#pragma once
// What the upload loop does after one chunk's reply.

#include <QString>
#include <QtGlobal>

namespace brivel {

struct ChunkOutcome {
    enum class Kind {
        continueFrom = 1,  // the service holds every byte before `offset`
        done,              // complete; `text` is the new file's id
        failed,            // cannot go on; `text` says why, for the user
        needsAuthRefresh,  // the access token was refused: refresh, send the same chunk again
        retrySameChunk,    // a server-side fault: send the same chunk again
    };
    Kind kind = Kind::failed;
    qint64 offset = 0;
    QString text;

    static ChunkOutcome continueFrom(qint64 offset) { return {Kind::continueFrom, offset, {}}; }
    static ChunkOutcome done(QString fileID) { return {Kind::done, 0, std::move(fileID)}; }
    static ChunkOutcome failed(QString message) { return {Kind::failed, 0, std::move(message)}; }
    static ChunkOutcome needsAuthRefresh() { return {Kind::needsAuthRefresh, 0, {}}; }
    static ChunkOutcome retrySameChunk() { return {Kind::retrySameChunk, 0, {}}; }

    bool operator==(const ChunkOutcome&) const = default;
};

}  // namespace brivel

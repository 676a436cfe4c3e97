#pragma once
// "image://recordingthumbnail/<percent-encoded package path>": a recording's thumbnail for QML
// images. Always loads on QML's image loader threads, never on the GUI thread.
//     engine.addImageProvider(RecordingThumbnailProvider::id, new RecordingThumbnailProvider);

#include <QQuickImageProvider>

namespace brivel {

class RecordingThumbnailProvider : public QQuickImageProvider {
public:
    static constexpr const char* id = "recordingthumbnail";

    RecordingThumbnailProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace brivel

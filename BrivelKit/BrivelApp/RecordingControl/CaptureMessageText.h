#pragma once
// The capture engine's own texts about a device that cannot be used ("камера: нет видеокадров")
// and about the tracks of a stopped take ("Экран записан целиком."), which it writes in Russian,
// in the interface language. The Russian interface shows them as they stand; the English one
// gets each known part in English, and a library's detail after it unchanged.

#include <QString>

#include <string>

namespace brivel {

struct CaptureMessageText {
    // "камера: нет видеокадров" -> "camera: no video frames arrive".
    static QString deviceFailure(const std::string& engineText);
    // The warning of a partly failed take, sentence by sentence.
    static QString stopWarning(const std::string& engineText);
};

}  // namespace brivel

#pragma once
// The project's own copies of the photos chosen as the canvas background, in the package
// folder "assets/backgrounds/" (one file per import, nothing else, no index: the edit state's
// `imageUrl` is the only reference to a copy).
//
// A copy is named after its source: the sanitized name, "-", 8 hexadecimal digits of a fresh
// token, then "." and the source's extension in lower case when it has one. The reference kept
// in the edit is "assets/backgrounds/" and that name.
//
// A photo is checked before anything is written: it must be a picture the image readers know,
// at most `maximumMegapixels` by the size in its header (read without decoding), and it must
// decode whole. Decoding takes long for a large photo: call importPhoto off the GUI thread.
//
// Copies are never deleted while the project is being edited, since undo and redo may bring a
// reference back; removeUnreferencedPhotos clears them out when the editor closes.
//
// Stateless; safe on any thread.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <string>

namespace brivel {

class BackgroundPhotoError : public std::runtime_error {
public:
    enum class Kind {
        unsupportedImage = 1,  // not a picture the readers know (or unreadable)
        tooLarge,              // more pixels than maximumMegapixels
        damaged,               // a known kind of picture that does not decode
        io,                    // creating the folder or copying failed
    };
    BackgroundPhotoError(Kind kind, std::string detail, int width = 0, int height = 0);
    // An io failure, with the system's code (a full disk, no permission, ...).
    BackgroundPhotoError(std::string detail, std::error_code code);

    Kind kind() const { return errorKind; }
    int width() const { return pixelWidth; }
    int height() const { return pixelHeight; }
    // The text the background section shows.
    QString localizedDescription() const;

private:
    Kind errorKind;
    int pixelWidth;
    int pixelHeight;
    std::error_code systemCode;
};

struct BackgroundPhotoStore {
    static constexpr const char* folder = "assets/backgrounds";
    static constexpr int maximumMegapixels = 50;

    // Returns 8 lower-case hexadecimal digits; the default takes them from a new UUID.
    using TokenSource = std::function<std::string()>;

    // Checks the photo, then copies it into the package and returns the reference. Throws
    // BackgroundPhotoError; when it throws, nothing was written (a failed copy is removed).
    // `cancelled` (optional) is asked between the steps; a cancelled import writes nothing
    // and returns none.
    static std::optional<std::string> importPhoto(const std::filesystem::path& source,
                                                  const std::filesystem::path& projectURL,
                                                  const std::function<bool()>& cancelled = {},
                                                  const TokenSource& token = {});

    // Deletes the file of a reference when it is one of the store's copies: a reference that is
    // absent, outside "assets/backgrounds/" (after resolving "..") or names no file is left alone
    // without error. Throws std::filesystem::filesystem_error when the deletion fails.
    static void removeManagedPhoto(const std::optional<std::string>& reference, const std::filesystem::path& projectURL);

    // Deletes every copy in the folder that none of `references` names and that was last
    // written no later than `writtenBefore` (a copy imported after the editor closed is kept).
    // Failures are logged and skipped. Returns how many files were deleted.
    static int removeUnreferencedPhotos(const std::filesystem::path& projectURL,
                                        const std::set<std::string>& references,
                                        std::filesystem::file_time_type writtenBefore);

    // The file-name base of a source name: letters, marks and digits of every script and
    // "-" and "_" stay, every other character becomes "-", "-" is trimmed from both ends, the
    // first 48 characters are kept; "background" when nothing is left.
    static QString sanitizedBaseName(const QString& name);
};

}  // namespace brivel

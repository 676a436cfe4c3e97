/*
 * Downloads a model file with libcurl into a randomly named temporary file beside the destination,
 * then flushes, syncs, checks it as a whisper model and renames it into place. The first failure
 * along that path fixes the message and FailureKind; afterwards the temporary file is removed and
 * ModelDownloadError is thrown. One Transfer record is shared by the body and progress callbacks
 * through curl's user pointers; it carries the open file, the stop token and the last reported
 * fraction.
 */
#include "ModelDownloader.h"

#include "WhisperModelFile.h"

#include "Foundation/CurlHandle.h"
#include "Foundation/FileHandle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <unistd.h>

namespace brivel {
namespace {

struct Transfer {
    FilePtr file;
    const std::function<void(double)>* progress = nullptr;
    std::stop_token stop;
    double lastReported = -1;
    int writeErrno = 0;  // why the file refused the body, when it did
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t written = std::fwrite(data, size, count, transfer->file.get());
    // A short write makes curl end with CURLE_WRITE_ERROR; the errno saved here is what failureOf
    // turns into a FailureKind.
    if (written < count) transfer->writeErrno = errno;
    // fwrite counts items, curl expects bytes.
    return written * size;
}

// What a failed transfer means to the user: the file refused the body, the server answered with
// a refusal, or the network did not carry the request.
FailureKind failureOf(CURLcode code, int writeErrno) {
    switch (code) {
    case CURLE_WRITE_ERROR: return FailureKinds::ofErrno(writeErrno, FailureKind::writeFailed);
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_URL_MALFORMAT: return FailureKind::serverRefused;
    default: return FailureKind::networkUnreachable;
    }
}

int onProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // Returning nonzero makes curl abort with CURLE_ABORTED_BY_CALLBACK, which download reports as
    // a cancellation.
    if (transfer->stop.stop_requested()) return 1;
    if (*transfer->progress && total > 0) {
        const double fraction = static_cast<double>(received) / static_cast<double>(total);
        // Reports at most once per 1% of progress, plus once on reaching 100%. lastReported starts
        // at −1, so the first call with a known total always reports. A total of 0 means the size
        // is unknown, and then nothing is reported.
        if (fraction - transfer->lastReported >= 0.01 || (fraction >= 1 && transfer->lastReported < 1)) {
            transfer->lastReported = fraction;
            (*transfer->progress)(fraction);
        }
    }
    return 0;
}

std::string temporaryName(const std::string& fileName) {
    std::random_device device;
    char suffix[17];
    // Two 32-bit random values as 16 hex digits; the buffer holds 16 digits plus the terminator.
    std::snprintf(suffix, sizeof suffix, "%08x%08x", device(), device());
    return fileName + ".download-" + suffix;
}

// Leftovers of a download the process did not live to finish.
void removeStaleDownloads(const std::filesystem::path& folder, const std::string& fileName) {
    std::error_code ec;
    const std::string prefix = fileName + ".download-";
    // Errors are ignored: a missing or unreadable folder just removes nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
}

}  // namespace

ModelDownloaderLive::ModelDownloaderLive(std::function<void(double)> progress, std::optional<std::string> baseAddress)
    : progress(std::move(progress)) {
    if (baseAddress) {
        base = *baseAddress;
    } else if (const char* fromEnvironment = std::getenv(baseAddressVariable); fromEnvironment && *fromEnvironment) {
        base = fromEnvironment;
    } else {
        base = defaultBaseAddress;
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
}

void ModelDownloaderLive::download(const std::string& fileName, const std::filesystem::path& destination,
                                   std::stop_token stop) {
    const std::filesystem::path folder = destination.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Runs before the new temporary name is made, so only older leftovers are removed.
    removeStaleDownloads(folder, destination.filename().string());
    // The temporary file sits in the destination's folder, so the final rename stays inside one
    // folder.
    const std::filesystem::path temporary = folder / temporaryName(destination.filename().string());

    const std::string url = base + "/" + fileName;
    Transfer transfer{FilePtr(std::fopen(temporary.c_str(), "wb")), &progress, stop};
    if (!transfer.file)
        throw ModelDownloadError("cannot write " + temporary.string(), FailureKinds::ofErrno(errno, FailureKind::writeFailed));

    std::string failure;
    FailureKind kind = FailureKind::unexpected;
    char curlError[CURL_ERROR_SIZE] = {};
    if (const CurlEasyPtr handle = makeCurlEasy()) {
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // The first request may be http or https; redirects may only go to https.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        // Makes an HTTP status of 400 or above fail as CURLE_HTTP_RETURNED_ERROR rather than
        // saving the error page.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A transfer that stalls below 1 kB/s for a minute is given up.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // Keeps curl from using signals for timeouts, as needed when it runs off the main thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        const CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_ABORTED_BY_CALLBACK) {
            failure = "download cancelled";
        } else if (rc != CURLE_OK) {
            failure = url + ": " + (curlError[0] ? std::string(curlError) : std::string(curl_easy_strerror(rc)));
            kind = failureOf(rc, transfer.writeErrno);
        }
    } else {
        failure = "cannot start a download";
    }

    // Flushing and syncing come before the close so the bytes are on disk before the rename. The
    // close happens in every case, including after a failed transfer, so the handle never stays
    // open.
    const bool flushed = std::fflush(transfer.file.get()) == 0 && ::fsync(fileno(transfer.file.get())) == 0;
    const bool closed = std::fclose(transfer.file.release()) == 0;
    if (failure.empty() && !(flushed && closed)) {
        failure = "cannot write " + temporary.string();
        kind = FailureKinds::ofErrno(errno, FailureKind::writeFailed);
    }
    if (failure.empty()) {
        // A body that arrived whole but does not check out as a model counts as the server's
        // fault.
        if (auto problem = WhisperModelFile::problem(temporary)) {
            failure = url + ": the downloaded model is damaged: " + *problem;
            kind = FailureKind::serverRefused;
        }
    }
    if (failure.empty()) {
        std::filesystem::rename(temporary, destination, ec);
        if (ec) {
            failure = "cannot place the model at " + destination.string() + ": " + ec.message();
            kind = FailureKinds::ofErrno(ec.value(), FailureKind::writeFailed);
        }
    }
    if (!failure.empty()) {
        std::filesystem::remove(temporary, ec);
        throw ModelDownloadError(failure, kind);
    }
}

}  // namespace brivel

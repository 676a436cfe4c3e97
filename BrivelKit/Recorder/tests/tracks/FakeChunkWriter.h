#pragma once
// A chunk writer that keeps what it is given: the times of every sample
// appended per file name, with switches that make it refuse or fail.

#include "Platform/MediaChunkWriter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace brivel::testing {

struct FakeChunkFiles {
    std::mutex mutex;
    std::map<std::string, std::vector<Nanoseconds>> appended;  // file name -> written times
    std::map<std::string, std::vector<Nanoseconds>> lengths;   // file name -> how long each written sample lasts
    std::map<std::string, std::vector<int>> pictures;  // file name -> the first byte of each written picture
    std::map<std::string, int> held;  // file name -> pictures appended again right after themselves
    std::set<std::string> finished;
    std::set<std::string> cancelled;
    std::set<std::string> failCreation;  // file names whose creation throws
    bool refuseAppends = false;
    bool failFinish = false;
    std::chrono::milliseconds finishDelay{0};  // how long each finish takes
    std::chrono::milliseconds appendDelay{0};  // how long each append takes
    std::map<std::string, MediaChunkFormat> formats;  // file name -> the format it was made with
    std::vector<int> appendNiceValues;  // the nice value of the thread of every append, in order

    std::vector<Nanoseconds> times(const std::string& name) {
        std::lock_guard guard(mutex);
        return appended[name];
    }
};

class FakeChunkWriter final : public MediaChunkWriter {
public:
    FakeChunkWriter(std::shared_ptr<FakeChunkFiles> files, std::string name) : files(std::move(files)), name(std::move(name)) {}
    bool isReadyForMoreMediaData() const override { return true; }
    bool append(const MediaSample& sample) override {
        std::chrono::milliseconds delay;
        {
            std::lock_guard guard(files->mutex);
            delay = files->appendDelay;
        }
        std::this_thread::sleep_for(delay);  // a slow disk or encoder, as the test asks
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        std::lock_guard guard(files->mutex);
        files->appendNiceValues.push_back(nice);
        if (files->refuseAppends) return false;
        files->appended[name].push_back(*sample.presentationTime);
        files->lengths[name].push_back(sample.duration.value_or(Nanoseconds(0)));
        if (sample.video && sample.video->data[0]) files->pictures[name].push_back(sample.video->data[0][0]);
        if (sample.video && sample.video == lastPicture) ++files->held[name];
        lastPicture = sample.video;
        return true;
    }
    bool finish() override {
        std::chrono::milliseconds delay;
        {
            std::lock_guard guard(files->mutex);
            delay = files->finishDelay;
        }
        std::this_thread::sleep_for(delay);  // a file slow to finish, as the test asks
        std::lock_guard guard(files->mutex);
        files->finished.insert(name);
        return !files->failFinish;
    }
    void cancel() override {
        std::lock_guard guard(files->mutex);
        files->cancelled.insert(name);
    }
    std::optional<std::string> error() const override { return std::nullopt; }

private:
    std::shared_ptr<FakeChunkFiles> files;
    std::string name;
    SharedVideoFrame lastPicture;
};

class FakeChunkWriterFactory final : public MediaChunkWriterFactory {
public:
    explicit FakeChunkWriterFactory(std::shared_ptr<FakeChunkFiles> files) : files(std::move(files)) {}
    std::unique_ptr<MediaChunkWriter> create(const std::filesystem::path& file, const MediaChunkFormat& format) override {
        const std::string name = file.filename().string();
        {
            std::lock_guard guard(files->mutex);
            if (files->failCreation.count(name)) {
                throw MediaChunkWriterError(MediaChunkWriterError::Stage::startWriting, "disk refused " + name);
            }
            files->appended[name];
            files->formats.insert_or_assign(name, format);
        }
        return std::make_unique<FakeChunkWriter>(files, name);
    }

private:
    std::shared_ptr<FakeChunkFiles> files;
};

}  // namespace brivel::testing

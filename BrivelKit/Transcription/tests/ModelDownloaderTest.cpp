/*
 * Tests the live model downloader against a real HTTP server on the loopback interface, and the
 * speech engine's use of it. LoopbackServer binds a free port, serves fixed answers keyed by
 * request path on its own thread, and can cut a body short to mimic a dropped connection. The
 * fixture writes one test model per suite in a per-process scratch folder and gives each test its
 * own store folder named after the test, so a listing of that folder shows whatever a download
 * left behind. The tests check the installed bytes, the progress reports, the failure kind for
 * each way a download can fail, and that failures leave no files.
 */
#include "Transcription/ModelDownloader.h"
#include "Transcription/SpeechEngineLive.h"
#include "WhisperTestModel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// A minimal HTTP/1.0 server on 127.0.0.1 serving a few fixed answers by path.
class LoopbackServer {
public:
    // What the server sends for one path. The header always gives the full body length, so a
    // sendBytes below the body size leaves the client with a body shorter than announced.
    struct Answer {
        int status = 200;
        std::string body;
        std::size_t sendBytes = std::string::npos;  // stop after this many body bytes and close
    };

    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The
    // serving thread starts last because it reads both listener and port.
    explicit LoopbackServer(std::map<std::string, Answer> answers) : answers(std::move(answers)) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    // Shutting down the listening socket makes the blocked accept in serve return an error, which
    // ends its loop. Without it, join would wait for a client that never comes.
    ~LoopbackServer() {
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        thread.join();
    }
    // Has no trailing slash; the engine test compares the downloader's baseAddress against it.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    // Handles one connection at a time. It reads until the blank line that ends the headers, or
    // until the peer stops sending. The path is the text between the first two spaces of the
    // request line, and the answer is the matching entry or a 404.
    void serve() {
        while (!stopping) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::size_t pathStart = request.find(' ') + 1;
            const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
            const auto it = answers.find(path);
            // Unknown paths get a 404 with a short body, which the failure test expects the
            // downloader to report as the server's refusal.
            const Answer answer = it == answers.end() ? Answer{404, "not found"} : it->second;
            // The reason phrase is a placeholder; the client only needs the status code and
            // Content-Length.
            const std::string head = "HTTP/1.0 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                                     std::to_string(answer.body.size()) + "\r\n\r\n";
            send(client, head.data(), head.size());
            // With the default npos, std::min sends the whole body, while a smaller sendBytes
            // truncates it. Closing right after ends the response, as HTTP/1.0 allows.
            send(client, answer.body.data(), std::min(answer.sendBytes, answer.body.size()));
            ::close(client);
        }
    }
    // Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return instead of a SIGPIPE that would end the test process.
    static void send(int socket, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    std::map<std::string, Answer> answers;
    int listener = -1;
    int port = 0;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// Opened in binary mode so model bytes compare exactly with what was served.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ModelDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps parallel test runs from sharing a folder. The model is
        // written and read back once for the whole suite.
        scratch = fs::temp_directory_path() / ("brivel-download-" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        testing::WhisperTestModel::write(scratch / "model.bin");
        model = readAll(scratch / "model.bin");
    }
    static void TearDownTestSuite() { fs::remove_all(scratch); }
    void SetUp() override {
        // Each test gets a store folder named after it, so files from one test never appear in
        // another test's entries() listing.
        store = scratch / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(store);
    }
    // Lists only top-level names. The order follows the directory iterator, so the checks compare
    // only empty or single-entry lists.
    static std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }

    static inline fs::path scratch;
    static inline std::string model;
    fs::path store;
};

TEST_F(ModelDownloaderTest, InstallsACompleteCheckedFileAndReportsProgress) {
    LoopbackServer server({{"/ggml-base.bin", {200, model}}});
    // A leftover partial download from an earlier run. Afterwards only the installed model may
    // remain, so the downloader must clear this file.
    std::ofstream(store / "ggml-base.bin.download-stale") << "left by a killed process";
    std::vector<double> progress;
    // Records every progress report so the sequence can be checked for order and its final value.
    ModelDownloaderLive downloader([&](double p) { progress.push_back(p); }, server.base());
    downloader.download("ggml-base.bin", store / "ggml-base.bin");
    EXPECT_EQ(readAll(store / "ggml-base.bin"), model);
    EXPECT_EQ(entries(store), std::vector<std::string>{"ggml-base.bin"});
    ASSERT_FALSE(progress.empty());
    // The last report is exactly 1.0, and the reports never go down.
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// Each failure leaves nothing behind and says which kind it was: the network, the server or the disk.
TEST_F(ModelDownloaderTest, FailedDownloadsLeaveNothingBehind) {
    LoopbackServer server({
        {"/ggml-cut.bin", {200, model, model.size() / 2}},        // connection dropped half-way
        {"/ggml-junk.bin", {200, std::string(100000, 'x')}},       // complete, but no model
        {"/ggml-empty.bin", {200, ""}},
    });
    struct Case {
        const char* name;
        std::string base;
        FailureKind kind;
    };
    // Each case gives the file to fetch, the server to ask and the failure kind expected. A body
    // cut short counts as a network failure; a full body that is not a model, an empty body and a
    // 404 all count as the server's refusal.
    const Case cases[] = {
        {"ggml-cut.bin", server.base(), FailureKind::networkUnreachable},
        {"ggml-junk.bin", server.base(), FailureKind::serverRefused},
        {"ggml-empty.bin", server.base(), FailureKind::serverRefused},
        {"ggml-missing.bin", server.base(), FailureKind::serverRefused},  // 404
        {"ggml-base.bin", "http://127.0.0.1:1", FailureKind::networkUnreachable},  // nothing listens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty progress callback: these cases check only the error and the folder contents.
        ModelDownloaderLive downloader({}, c.base);
        try {
            downloader.download(c.name, store / c.name);
            ADD_FAILURE() << "no error";
        } catch (const ModelDownloadError& e) {
            // Compared by name so that a mismatch prints readable kinds.
            EXPECT_EQ(FailureKinds::name(e.failure()), FailureKinds::name(c.kind)) << e.what();
        }
        // Checked after every case, so a leftover file fails under that case's trace.
        EXPECT_TRUE(entries(store).empty());
    }
    // A folder that cannot be written: the disk's refusal, not the network's.
    const fs::path readOnly = store / "read-only";
    fs::create_directories(readOnly);
    // Read and execute only: the folder can be entered, but no file can be created in it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(readOnly.c_str(), W_OK) != 0) {  // root writes anywhere
        try {
            // The empty body served here is one the server cases refuse, yet the unwritable
            // destination must be reported as the disk's failure.
            ModelDownloaderLive({}, server.base()).download("ggml-empty.bin", readOnly / "ggml-empty.bin");
            ADD_FAILURE() << "no error";
        } catch (const ModelDownloadError& e) {
            EXPECT_EQ(e.failure(), FailureKind::noPermission) << e.what();
        }
    }
    // Restores write access so that TearDownTestSuite can remove the folder.
    fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(ModelDownloaderTest, TheEngineFetchesAMissingModelFromTheConfiguredAddress) {
    LoopbackServer server({{"/ggml-base.bin", {200, model}}});
    ::setenv(ModelDownloaderLive::baseAddressVariable, (server.base() + "/").c_str(), 1);
    // The downloader reads the environment variable when it is constructed, so the variable can be
    // removed right after. The trailing slash set here is dropped, as the next check shows.
    auto downloader = std::make_shared<ModelDownloaderLive>();
    ::unsetenv(ModelDownloaderLive::baseAddressVariable);
    EXPECT_EQ(downloader->baseAddress(), server.base());

    const fs::path audio = store / "tone.wav";
    // Needs the ffmpeg tool on the PATH. It writes a four-second sine tone from the lavfi source.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i 'sine=duration=4' '" + audio.string() + "'").c_str()), 0);
    // No resources folder is given, so the model is not shipped, and the engine must fetch
    // ggml-base.bin into the Models folder through the downloader.
    SpeechEngineLive engine("base", store / "Models", std::nullopt,
                            {ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly},
                            std::make_shared<ClockLive>(), downloader);
    const Transcript t = engine.transcribe(audio, "en", {});
    EXPECT_FALSE(t.segments.empty());
    // The fetched file must match the bytes the server sent.
    EXPECT_EQ(readAll(store / "Models" / "ggml-base.bin"), model);

    // Unreachable: the download case's message.
    SpeechEngineLive offline("tiny", store / "Models", std::nullopt, {}, std::make_shared<ClockLive>(),
                             std::make_shared<ModelDownloaderLive>(std::function<void(double)>{}, "http://127.0.0.1:1"));
    // Nothing listens on port 1, so fetching the tiny model fails, and the engine reports this as
    // the download-unavailable case.
    try {
        offline.transcribe(audio, "en", {});
        ADD_FAILURE() << "no error";
    } catch (const SpeechEngineError& e) {
        EXPECT_EQ(e.errorCase(), SpeechEngineError::Case::modelUnavailableDownload);
    }
    // The failed fetch leaves no model file that a later run could take for a complete one.
    EXPECT_FALSE(fs::exists(store / "Models" / "ggml-tiny.bin"));
}

}  // namespace
}  // namespace brivel

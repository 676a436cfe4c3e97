/*
 * Tests of the usage measurement: nothing is recorded without consent, each milestone is sent
 * once, failed sends are retried on a growing schedule, and the state survives reopening.
 * FakeSender holds every send until the test answers it, and FakeTimer keeps the requested delays
 * and one waiting retry, so the test drives both delivery and time by hand. Each call to open()
 * builds a new model over the same INI file in the temporary folder, so a second call acts as a
 * restart. The last tests swap in the live sender against a local TCP server that answers with
 * scripted statuses.
 */
#include "BrivelApp/AppCore/SettingsKeys.h"
#include "BrivelApp/AppCore/UsageEventSenderLive.h"
#include "BrivelApp/AppCore/UsageMeasurement.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace brivel {
namespace {

using Milestone = UsageMeasurement::Milestone;
using namespace std::chrono_literals;

// Holds every event until the test answers it.
class FakeSender : public UsageEventSending {
public:
    // Keeps the body together with its completion callback, so the test can answer the sends later
    // and in the order they were made.
    struct Call {
        Json body;
        Done done;
    };
    void send(const Json& body, Done done) override { calls.push_back({body, std::move(done)}); }
    // Answers the oldest unanswered event.
    void answer(bool delivered) {
        ASSERT_FALSE(calls.empty()) << "nothing was sent";
        // The call leaves the queue before done runs, because done may send the next event at once
        // and push it onto calls.
        Call call = std::move(calls.front());
        calls.pop_front();
        call.done(delivered);
    }
    std::deque<Call> calls;
};

class FakeTimer : public RetryTimer {
public:
    // Records each delay in whole seconds. A new start replaces any waiting callback, so only the
    // latest retry is kept.
    void start(std::chrono::seconds delay, std::function<void()> fire) override {
        delays.push_back(int(delay.count()));
        waiting = std::move(fire);
    }
    void cancel() override { waiting = nullptr; }
    void fire() {
        ASSERT_TRUE(waiting) << "no retry is waiting";
        // The slot is cleared before the callback runs, so that a retry started from inside it
        // (after another failure) stays waiting.
        auto shot = std::move(waiting);
        waiting = nullptr;
        shot();
    }
    std::vector<int> delays;
    std::function<void()> waiting;
};

class UsageMeasurementTest : public ::testing::Test {
protected:
    // The model owns its fakes; sender and timer point at those of the latest model only. The
    // existing argument may be nullopt, true or false.
    std::unique_ptr<UsageMeasurement> open(std::optional<bool> existing = false, QString version = "2.1.0") {
        auto sender = std::make_unique<FakeSender>();
        auto timer = std::make_unique<FakeTimer>();
        this->sender = sender.get();
        this->timer = timer.get();
        return std::make_unique<UsageMeasurement>(UsageMeasurement::Options{
            .defaults = scope(), .existingInstallation = existing, .version = version, .osMajor = 12,
            .isTest = false, .sender = std::move(sender), .retryTimer = std::move(timer)});
    }
    // Returns a new QSettings on the same INI file each time, so the test reads the record through
    // a separate object from the model's.
    std::shared_ptr<QSettings> scope() {
        return std::make_shared<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    }
    QVariant stored() { return scope()->value(SettingsKeys::measurementMilestones); }
    // Gives the event names of the waiting payloads in queue order.
    static QStringList events(const UsageMeasurement& m) {
        QStringList names;
        for (const auto& payload : m.pending()) names << payload.event;
        return names;
    }

    QTemporaryDir folder;
    FakeSender* sender = nullptr;
    FakeTimer* timer = nullptr;
};

TEST_F(UsageMeasurementTest, NothingIsRecordedOrSentWithoutConsent) {
    auto m = open();
    EXPECT_EQ(m->consent(), std::nullopt);
    const QVariant before = stored();
    EXPECT_TRUE(before.isValid()) << "a fresh state is stored at once";
    m->record(Milestone::firstRecording);
    m->setConsent(false);
    m->record(Milestone::firstExport);
    EXPECT_TRUE(m->pending().empty());
    EXPECT_TRUE(m->seen().empty());
    EXPECT_TRUE(sender->calls.empty());

    // Allowing later records only the first opening; milestones reached before stay unrecorded.
    m->setConsent(true);
    // firstRecording and firstExport, reached before consent was given, do not reappear here.
    EXPECT_EQ(events(*m), QStringList{"app_first_open"});
    ASSERT_EQ(sender->calls.size(), 1u) << "the first attempt is immediate";
    EXPECT_EQ(sender->calls.front().body["event"], "app_first_open");
}

TEST_F(UsageMeasurementTest, EachMilestoneIsSentOnceAndStaysRecordedAcrossRestarts) {
    {
        auto m = open();
        m->setConsent(true);
        m->record(Milestone::firstRecording);
        m->record(Milestone::firstRecording);
        EXPECT_EQ(events(*m), (QStringList{"app_first_open", "first_recording_completed"}));
        // Only one send is in flight at a time: the second milestone is sent only after the first
        // is answered.
        sender->answer(true);  // the first opening; the next goes at once
        sender->answer(true);
        EXPECT_TRUE(m->pending().empty());
        EXPECT_FALSE(m->isFlushing());
    }
    // Passing true for an existing installation does not override the kind stored by the first
    // run.
    auto again = open(true);  // another answer for the kind does not change the stored one
    EXPECT_EQ(again->consent(), true);
    EXPECT_EQ(again->installationKind(), "new");
    again->record(Milestone::firstOpen);
    again->record(Milestone::firstRecording);
    EXPECT_TRUE(again->pending().empty());
    EXPECT_TRUE(sender->calls.empty());
    again->record(Milestone::firstExport);
    ASSERT_EQ(sender->calls.size(), 1u);
    // The identifier goes out in its upper-case form without braces.
    EXPECT_EQ(QString::fromStdString(sender->calls.front().body["installation_id"]),
              again->installationId()->toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(UsageMeasurementTest, AFailingEndpointIsRetriedOnAGrowingScheduleAndLosesNothing) {
    auto m = open();
    m->setConsent(true);
    sender->answer(false);
    for (int attempt = 0; attempt < 6; ++attempt) {
        timer->fire();
        sender->answer(false);
    }
    // There are seven failures: the first attempt and six retries. The delays double, 60 to 120 to
    // 240 to 480, and then stop at 900, since 960 would pass it.
    EXPECT_EQ(timer->delays, (std::vector<int>{60, 120, 240, 480, 900, 900, 900}));
    // A milestone reached meanwhile waits behind the first.
    m->record(Milestone::firstExport);
    // A retry is waiting on the timer, so recording does not send anything outside it.
    EXPECT_TRUE(sender->calls.empty()) << "sent outside the schedule";
    timer->fire();
    // The first answer delivers app_first_open, which lets firstExport go out, and the second
    // answer delivers that.
    sender->answer(true);
    sender->answer(true);
    EXPECT_TRUE(m->pending().empty());

    // Reads the same settings file, so the delivered milestones count as seen and nothing is
    // waiting.
    auto restarted = open();
    EXPECT_TRUE(restarted->pending().empty());
    EXPECT_EQ(restarted->seen(), (std::set<Milestone>{Milestone::firstOpen, Milestone::firstExport}));
}

TEST_F(UsageMeasurementTest, EventsLeftWaitingAreSentAtTheNextLaunch) {
    {
        auto m = open();
        m->setConsent(true);
        m->record(Milestone::firstRecording);
        // quits while the first is on its way
    }
    auto m = open();
    EXPECT_EQ(events(*m), (QStringList{"app_first_open", "first_recording_completed"}));
    // Waiting events loaded from the file are not sent until a flush is scheduled.
    m->scheduleFlush();
    sender->answer(true);
    sender->answer(true);
    EXPECT_TRUE(m->pending().empty());
}

TEST_F(UsageMeasurementTest, DecliningDropsWaitingEventsButKeepsDeliveredOnesAndTheIdentifier) {
    auto m = open();
    m->setConsent(true);
    sender->answer(true);  // the first opening is delivered
    m->record(Milestone::firstRecording);
    sender->answer(false);
    m->record(Milestone::firstExport);
    const auto id = m->installationId();
    ASSERT_EQ(m->pending().size(), 2u);

    m->setConsent(false);
    EXPECT_TRUE(m->pending().empty());
    EXPECT_EQ(m->seen(), std::set<Milestone>{Milestone::firstOpen});
    EXPECT_EQ(m->installationId(), id);
    EXPECT_EQ(timer->waiting, nullptr) << "the retry of the old epoch still waits";

    // After a new allowance the dropped milestones can be recorded again, with the same identifier.
    m->setConsent(true);
    m->record(Milestone::firstRecording);
    ASSERT_EQ(sender->calls.size(), 1u);
    EXPECT_EQ(sender->calls.front().body["event"], "first_recording_completed");
    EXPECT_EQ(QUuid::fromString(QString::fromStdString(sender->calls.front().body["installation_id"])), *id);
}

TEST_F(UsageMeasurementTest, AnAnswerFromAnEarlierConsentDoesNotCount) {
    auto m = open();
    m->setConsent(true);
    // Each allowance starts its own attempt, so two sends of the same event are now in flight.
    m->setConsent(true);  // allowing again restarts the attempt at once
    ASSERT_EQ(sender->calls.size(), 2u);
    // This answer belongs to the first allowance, so the event stays waiting until the second one
    // is answered.
    sender->answer(true);  // the earlier epoch's answer
    EXPECT_EQ(m->pending().size(), 1u);
    sender->answer(true);
    EXPECT_TRUE(m->pending().empty());

    m->record(Milestone::firstExport);
    m->setConsent(false);
    // Because consent was withdrawn, the delivered answer neither marks firstExport as seen nor
    // brings anything back.
    sender->answer(true);  // arrives after declining
    EXPECT_TRUE(m->pending().empty());
    EXPECT_FALSE(m->seen().count(Milestone::firstExport));
}

TEST_F(UsageMeasurementTest, PayloadFieldsAndTheKindOfInstallation) {
    auto m = open(true, QStringLiteral("0.0.0"));
    m->setConsent(true);
    ASSERT_EQ(sender->calls.size(), 1u);
    const Json& body = sender->calls.front().body;
    EXPECT_EQ(body["schema"], 1);
    EXPECT_EQ(body["event"], "app_first_open");
    EXPECT_EQ(body["installation_kind"], "existing");
    EXPECT_EQ(body["app_version"], "0.0.0");
    EXPECT_EQ(body["os_major"], 12);
    EXPECT_EQ(body["is_test"], false);
    const QString id = QString::fromStdString(body["installation_id"]);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    // The body has exactly the seven fields checked above.
    EXPECT_EQ(body.size(), 7u);
    EXPECT_EQ(UsageMeasurement::Payload::fromJson(body), m->pending().front());

    struct Case {
        const char* value;
        bool isTest;
    };
    // Among these values only "1" marks a test build. "true" and the empty string do not.
    for (const Case c : {Case{"1", true}, Case{"true", false}, Case{"0", false}, Case{"", false}}) {
        qputenv("BRIVEL_MEASUREMENT_TEST", c.value);
        EXPECT_EQ(UsageMeasurement::testBuild(), c.isTest) << c.value;
    }
    qunsetenv("BRIVEL_MEASUREMENT_TEST");
    EXPECT_FALSE(UsageMeasurement::testBuild());
}

TEST_F(UsageMeasurementTest, AStartWithAStoredRecordDoesNotWriteItAgain) {
    // A write at every start made the launch wait on the disk for the settings file.
    const QString text = QStringLiteral(R"({ "consent": false, "kind": "existing", "seen": [], "pending": [] })");
    // The record is written by hand, so the model must keep this exact text rather than a
    // rewritten copy.
    scope()->setValue(SettingsKeys::measurementMilestones, text);
    auto m = open(false);
    EXPECT_EQ(m->installationKind(), "existing");
    EXPECT_EQ(m->consent(), false);
    EXPECT_EQ(stored().toString(), text) << "the record was written again";
}

TEST_F(UsageMeasurementTest, AnUnreadableRecordIsReplacedByAFreshOne) {
    // The model rejects each of these records, from malformed JSON to well-formed records it will
    // not accept.
    const char* unreadable[] = {
        R"({"consent":true,"kind":"new","seen":["app_first_open","first_upload"],"pending":[]})",
        R"({"consent":true,"installationID":"not-a-uuid","kind":"new","seen":[],"pending":[]})",
        R"({"consent":true,"seen":[],"pending":[]})",
        R"({"consent":true,"kind":"new","seen":[],"pending":[{"schema":1,"event":"app_first_open"}]})",
        "{broken",
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        scope()->setValue(SettingsKeys::measurementMilestones, QString::fromLatin1(text));
        auto m = open(true);
        EXPECT_EQ(m->consent(), std::nullopt);
        EXPECT_TRUE(m->seen().empty());
        // The kind comes from the open(true) argument, since the stored record was thrown away.
        EXPECT_EQ(m->installationKind(), "existing");
        EXPECT_NE(stored().toString(), QString::fromLatin1(text)) << "the fresh state was not written back";
    }
}

// ---- the live sender against an events server on 127.0.0.1 ----

// Answers each request with the next scripted status; 0 closes the connection without an answer,
// -1 never answers.
class EventsServer : public QObject {
public:
    struct Request {
        QByteArray head;
        QByteArray body;
    };
    // Listens on the loopback address on a port chosen by the system, which origin() then reports.
    explicit EventsServer(std::vector<int> script) : script(std::move(script)) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())); }
    std::vector<Request> requests;

private:
    // Bytes are buffered per socket until the headers end and Content-Length more bytes have
    // arrived. For example, headers ending at offset 100 with a length of 50 need 154 bytes in
    // total.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            // 15 is the length of "content-length:", so the value begins right after the colon.
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length) return;
        requests.push_back({head, buffer.mid(end + 4, length)});
        buffers.remove(socket);
        // Once the script runs out, every further request gets 204.
        const int status = next < script.size() ? script[next++] : 204;
        if (status == 0) {
            socket->abort();
            return;
        }
        // A negative status leaves the socket open with no reply, so the client waits.
        if (status < 0) return;
        // The Set-Cookie header lets the test check that the sender never returns cookies on later
        // requests.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\nSet-Cookie: s=1\r\n\r\n");
        socket->flush();
        socket->disconnectFromHost();
    }
    QTcpServer server;
    std::vector<int> script;
    std::size_t next = 0;
    QHash<QTcpSocket*, QByteArray> buffers;
};

TEST_F(UsageMeasurementTest, TheLiveSenderCountsOnly204AsDeliveredAndLosesNothingOnFailures) {
    // The first three answers are 500, a closed connection and 200, none of which counts as
    // delivered. The fourth, 204, does.
    EventsServer server({500, 0, 200, 204});
    auto timer = std::make_unique<FakeTimer>();
    FakeTimer* retries = timer.get();
    UsageMeasurement m(UsageMeasurement::Options{.defaults = scope(), .existingInstallation = false, .version = "1.0",
                                                 .osMajor = 12, .isTest = true,
                                                 .sender = std::make_unique<UsageEventSenderLive>(server.origin()),
                                                 .retryTimer = std::move(timer)});
    m.setConsent(true);
    // Each failed attempt (500, a closed connection, 200) leaves the event queued for the next.
    for (int round = 0; round < 10 && !m.pending().empty(); ++round) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return retries->waiting || m.pending().empty(); }, 5000));
        if (m.pending().empty()) break;
        EXPECT_EQ(events(m), QStringList{"app_first_open"});
        retries->fire();
    }
    EXPECT_TRUE(m.pending().empty());
    ASSERT_GE(server.requests.size(), 4u);  // Qt may itself resend once over a closed connection
    const std::vector<int> schedule = {60, 120, 240};
    ASSERT_GE(retries->delays.size(), 2u);
    // Resends by Qt can change how many retries were scheduled, so the delays only have to be a
    // prefix of 60, 120, 240.
    EXPECT_EQ(retries->delays, std::vector<int>(schedule.begin(), schedule.begin() + retries->delays.size()));

    const auto& last = server.requests.back();
    EXPECT_TRUE(last.head.startsWith("POST /api/app/events HTTP/1.1\r\n")) << last.head.constData();
    EXPECT_TRUE(last.head.toLower().contains("content-type: application/json"));
    EXPECT_FALSE(last.head.toLower().contains("cookie:")) << "a cookie of an earlier answer was sent back";
    const Json body = JsonReader::parse(last.body.toStdString());
    EXPECT_EQ(body["event"], "app_first_open");
    EXPECT_EQ(body["is_test"], true);
    EXPECT_EQ(UsageMeasurement::Payload::fromJson(body).installationId, *m.installationId());
}

TEST_F(UsageMeasurementTest, AModelGoneWhileAnEventIsOnItsWayKeepsTheEventForTheNextRun) {
    EventsServer server({-1});
    {
        UsageMeasurement m(UsageMeasurement::Options{.defaults = scope(), .existingInstallation = false,
                                                     .sender = std::make_unique<UsageEventSenderLive>(server.origin()),
                                                     .retryTimer = std::make_unique<FakeTimer>()});
        m.setConsent(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 5000));
    }
    QTest::qWait(50);  // the aborted request's answer, if any, must find nobody
    // The new model reads the same file, so the unanswered event is still waiting for the next
    // run.
    auto next = open();
    EXPECT_EQ(events(*next), QStringList{"app_first_open"});
}

TEST(UsageEventSenderLive, TheOriginComesFromTheEnvironment) {
    qputenv(UsageEventSenderLive::originVariable, "http://127.0.0.1:9/");
    // The endpoint is the origin from the environment with /api/app/events as its path.
    EXPECT_EQ(UsageEventSenderLive().endpoint().toString(), "http://127.0.0.1:9/api/app/events");
    qunsetenv(UsageEventSenderLive::originVariable);
    EXPECT_EQ(UsageEventSenderLive().endpoint().path(), "/api/app/events");
    // Without the variable, the default endpoint uses https.
    EXPECT_EQ(UsageEventSenderLive().endpoint().scheme(), "https");
}

}  // namespace
}  // namespace brivel

/*
 * Checks that the shared notification center delivers every post asynchronously. A post made on a
 * worker thread and two posts made on the main thread reach their connected observers only when
 * the main thread processes events. They arrive in posting order and on the main thread, and the
 * transcript notice carries its project path after its name.
 */
#include "BrivelApp/AppCore/AppNotifications.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace brivel {
namespace {

TEST(AppNotifications, PostsFromAnyThreadArriveLaterOnTheMainThread) {
    AppNotifications* center = AppNotifications::instance();
    QThread* deliveredOn = nullptr;
    QStringList arrived;
    QObject observer;
    QObject::connect(center, &AppNotifications::recoveryDidFinish, &observer, [&] {
        deliveredOn = QThread::currentThread();
        arrived << AppNotifications::recoveryDidFinishName;
    });
    QObject::connect(center, &AppNotifications::languageDidChange, &observer,
                     [&] { arrived << AppNotifications::languageDidChangeName; });
    QObject::connect(center, &AppNotifications::transcriptDidChange, &observer,
                     [&](const QString& project) { arrived << AppNotifications::transcriptDidChangeName + (" " + project); });

    // The worker is joined before the main-thread posts, so the recovery notice is queued first
    // and the expected order below holds.
    std::thread worker([] { AppNotifications::postRecoveryDidFinish(); });
    worker.join();
    AppNotifications::postLanguageDidChange();
    AppNotifications::postTranscriptDidChange(QStringLiteral("/v/a.brivelproj"));
    EXPECT_TRUE(arrived.isEmpty()) << "delivered inside the post";

    // Only this pump runs the queued deliveries; until then the lambdas, which write to locals by
    // reference, have not run at all.
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, (QStringList{"Brivel.recoveryDidFinish", "BrivelLanguageDidChangeNotification",
                                    "BrivelTranscriptDidChange /v/a.brivelproj"}));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace brivel

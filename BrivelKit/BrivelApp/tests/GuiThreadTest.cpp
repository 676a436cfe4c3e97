#include "BrivelApp/AppCore/GuiThread.h"

#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

namespace brivel {
namespace {

// Workers hand their results over while the GUI thread destroys the model they are for,
// as an editor closed during a save or a load does. Run under the thread sanitizer, the
// rounds race the hand-over against the destruction.
TEST(GuiThread, WorkFromWorkersRunsOnTheGuiThreadInOrderAndFindsAModelThatWentAway) {
    struct Ran {
        int step;
        bool modelGone;
        bool onGuiThread;
    };
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto model = std::make_unique<QObject>();
        QPointer<QObject> self(model.get());
        auto ran = std::make_shared<std::vector<Ran>>();
        std::thread worker([self, ran] {
            for (int step = 0; step < 3; ++step)
                GuiThread::post([self, ran, step] {
                    ran->push_back({step, self.isNull(), QThread::currentThread() == qApp->thread()});
                });
        });
        if (round % 2 == 0) model.reset();  // while the worker posts
        worker.join();
        model.reset();
        ASSERT_TRUE(waitFor([&] { return ran->size() == 3; }));
        for (int step = 0; step < 3; ++step) {
            EXPECT_EQ((*ran)[step].step, step);
            EXPECT_TRUE((*ran)[step].modelGone);
            EXPECT_TRUE((*ran)[step].onGuiThread);
        }
    }
}

}  // namespace
}  // namespace brivel

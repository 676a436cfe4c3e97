// One QCoreApplication for the transport's network access and the keyring's session bus. Qt's
// start-up takes the environment's locale, as the application does.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

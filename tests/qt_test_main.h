// Runs GoogleTest inside a real QApplication. Window tests use Qt's offscreen
// platform unless a display platform is asked for, and fail on any Qt warning.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orvane_test {

inline QStringList& qtWarnings() {
    static QStringList warnings;
    return warnings;
}

inline void recordQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings() << message;
}

// Fails the test if Qt warned about anything during it.
class NoQtWarnings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { qtWarnings().clear(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        EXPECT_TRUE(qtWarnings().isEmpty()) << qtWarnings().join(QLatin1Char('\n')).toStdString();
    }
};

// `platform` and, where given, QT_SCREEN_SCALE_FACTORS apply unless the
// environment asks for a platform of its own.
inline int runQtTests(int argc, char** argv, const char* platform = "offscreen",
                      const char* screenScaleFactors = nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", platform);
        if (screenScaleFactors)
            qputenv("QT_SCREEN_SCALE_FACTORS", screenScaleFactors);
    }
    // Without a session's runtime folder, Qt would make a shared one in the
    // temporary folder and leave it there; the tests get one of their own,
    // removed when they end. It outlives the application, which uses it.
    std::unique_ptr<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir = std::make_unique<QTemporaryDir>();
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    qInstallMessageHandler(recordQtMessage);
    QApplication application(argc, argv);
    // A blinking caret would make a picture of the log depend on the moment
    // it is taken; the tests see it steady.
    QApplication::setCursorFlashTime(0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoQtWarnings);
    return RUN_ALL_TESTS();
}

}  // namespace orvane_test

#define ORVANE_QT_TEST_MAIN() \
    int main(int argc, char** argv) { return orvane_test::runQtTests(argc, argv); }

// The built program with a real screen reader: Debian's Orca in a session of
// the test's own, with an X server, a window manager, the accessibility bus
// and a speech-dispatcher whose only voice writes each utterance to a file.
// What that file holds is what a user of Orca would have heard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <optional>

#include "program_session.h"
#include "screen_reading.h"

namespace {

using orvane_test::Result;

const QString kCaption = QStringLiteral("O R V A N E");
const QString kLogName = QString::fromUtf8("Dziennik: lata wstecz i wiek radiowęglowy");
const QString kPlus100Description = QString::fromUtf8("Zegar skacze o 100 lat dalej w przeszłość");
// The dial's name, which carries its reading.
const QRegularExpression kDialReading(QString::fromUtf8(
    "Tarcza zegara, lat wstecz: (\\d+), rok kalendarzowy: (-?\\d+), wiek radiowęglowy: (\\d+)"));

std::string lines(const QStringList& said) {
    return said.isEmpty() ? std::string("(nothing)") : said.join(QLatin1Char('\n')).toStdString();
}

class ScreenReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orvane_test::buildTables(); }

    void SetUp() override {
        ASSERT_TRUE(session.startBus());
        env = session.environment();
        // Orca refuses to start beside another Orca of the same user, and its
        // --replace would end that one, which may be the user's own.
        const Result others = orvane_test::run(
            QStringLiteral("pgrep"),
            {QStringLiteral("-u"), QString::number(getuid()), QStringLiteral("-x"), QStringLiteral("orca")},
            env);
        ASSERT_TRUE(others.output.trimmed().isEmpty())
            << "another Orca of this user runs (pid " << others.output.trimmed().toStdString()
            << "), and Orca runs once per user; end it to run this test";

        // Xvfb itself, not xvfb-run, which serves one command: the window
        // manager, Orca, its speech and the program are each a process of the
        // session's, ended and reported one by one. -displayfd takes a free
        // display without xvfb-run's guess at one.
        session.launch(QStringLiteral("Xvfb"), QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-noreset"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                       env);
        const std::optional<QString> display = session.firstLine(QStringLiteral("Xvfb"));
        ASSERT_TRUE(display) << "Xvfb gave no display number (Debian package xvfb)" << session.report();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + *display);
        // Without a window manager no window becomes active, and Orca
        // announces only the active one. This one leaves a new window
        // inactive until the test activates it: Qt joins the accessibility
        // bus in the background, and the activation of a window activated
        // before it has joined goes to nobody, so Orca never announces it.
        const QString openboxConfig = session.folder() + QStringLiteral("/openbox.xml");
        ASSERT_NO_FATAL_FAILURE(writeFile(openboxConfig,
                                          "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                          "<focus><focusNew>no</focusNew></focus>"
                                          "</openbox_config>\n"));
        session.launch(QStringLiteral("openbox"), QStringLiteral("openbox"),
                       {QStringLiteral("--config-file"), openboxConfig}, env);
        // It manages the screen once it has named itself on the root window.
        const auto managing = [&] {
            return orvane_test::run(QStringLiteral("xprop"),
                                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                                    env)
                .output.contains(QStringLiteral("window id"));
        };
        ASSERT_TRUE(orvane_test::waitUntil(managing, 30000))
            << "openbox did not start (Debian package openbox)" << session.report();

        ASSERT_NO_FATAL_FAILURE(startSpeech());

        // Orca in one language whatever the user's, so that its words read
        // alike in every report. Its debug log, kept when a test fails, says
        // why it said what it said.
        QProcessEnvironment orcaEnv = env;
        orcaEnv.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        orcaEnv.remove(QStringLiteral("LANGUAGE"));
        session.launch(QStringLiteral("orca"), QStringLiteral("orca"),
                       {QStringLiteral("--debug-file=") + orcaDebugLog()}, orcaEnv);
        // Orca speaks once it listens to the accessibility bus.
        const bool started = orvane_test::waitUntil([&] { return !spoken().isEmpty(); }, 60000);
        ASSERT_TRUE(started) << "Orca said nothing on starting (Debian package orca)" << session.report();

        QProcessEnvironment programEnv = env;
        programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        session.launch(QStringLiteral("orvane"), QStringLiteral(ORVANE_BINARY), {}, programEnv);

        // The user brings the window to the front once it is on the
        // accessibility bus.
        const bool onTheBus = orvane_test::waitUntil(
            [&] { return dialYearsBack() || !session.isRunning(QStringLiteral("orvane")); }, 60000);
        ASSERT_TRUE(onTheBus && session.isRunning(QStringLiteral("orvane")))
            << "the program's window did not appear on the accessibility bus" << session.report();
        const Result activated = orvane_test::run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), kCaption, QStringLiteral("windowactivate")},
            env);
        ASSERT_TRUE(activated.ok) << "xdotool could not activate the window: "
                                  << activated.errors.toStdString();
    }

    void TearDown() override {
        const bool ranThroughout = session.isRunning(QStringLiteral("orvane"));
        EXPECT_TRUE(session.end());
        EXPECT_TRUE(ranThroughout) << "the program ended by itself";
        if (HasFailure())
            std::cerr << "Orca said, from its start to its end:\n"
                      << lines(spoken()) << "\nOrca's debug log: " << keptDebugLog()
                      << "\nWhat the processes of the test printed:" << session.report() << std::endl;
    }

    // A speech-dispatcher of the session's own, whose one module appends each
    // utterance to a file, a line each. Its generic module will not start
    // without a sound output, so it is given ALSA's null device.
    void startSpeech() {
        const QString config =
            env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/speech-dispatcher");
        ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/modules")));
        const QByteArray server =
            "AddModule \"file\" \"sd_generic\" \"file.conf\"\n"
            "DefaultModule file\n"
            "DefaultLanguage \"en\"\n"
            "AudioOutputMethod \"alsa\"\n"
            "AudioALSADevice \"null\"\n"
            // Only the server the test starts, never one Orca's client spawns.
            "DisableAutoSpawn\n";
        const QByteArray module = "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> '" +
                                  spokenFile().toUtf8() +
                                  "'\"\n"
                                  "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
                                  "AddVoice \"en\" \"MALE1\" \"file\"\n"
                                  "DefaultVoice \"file\"\n";
        ASSERT_NO_FATAL_FAILURE(writeFile(config + QStringLiteral("/speechd.conf"), server));
        ASSERT_NO_FATAL_FAILURE(writeFile(config + QStringLiteral("/modules/file.conf"), module));
        session.launch(QStringLiteral("speech-dispatcher"), QStringLiteral("speech-dispatcher"),
                       {QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0")},
                       env);
        const QString socket =
            env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/speech-dispatcher/speechd.sock");
        const bool listening = orvane_test::waitUntil(
            [&] { return QFile::exists(socket) || !session.isRunning(QStringLiteral("speech-dispatcher")); });
        ASSERT_TRUE(QFile::exists(socket))
            << "speech-dispatcher did not start (Debian package speech-dispatcher)"
            << (listening ? "" : ", nor did it end") << session.report();
    }

    static void writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) << path.toStdString();
    }

    QString spokenFile() const { return session.folder() + QStringLiteral("/spoken.txt"); }
    QString orcaDebugLog() const { return session.folder() + QStringLiteral("/orca-debug.log"); }

    // Every utterance so far, in order.
    QStringList spoken() const {
        QFile file(spokenFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Orca's first words on the window: its caption and the log, which has
    // the focus; then it is given until it has been silent for two seconds
    // to finish them. A program that keeps it talking does not hold the test
    // up: what it says then counts as said while the user does nothing.
    void hearTheWindow() {
        const bool announced = orvane_test::waitUntil(
            [&] {
                const QStringList said = spoken();
                return !said.filter(kCaption).isEmpty() &&
                       std::any_of(said.begin(), said.end(),
                                   [](const QString& s) { return s.startsWith(kLogName); });
            },
            60000);
        ASSERT_TRUE(announced) << "Orca did not announce the window and its log; it said:\n"
                               << lines(spoken());
        QElapsedTimer silent;
        silent.start();
        qsizetype count = spoken().size();
        orvane_test::waitUntil(
            [&] {
                if (const qsizetype now = spoken().size(); now != count) {
                    count = now;
                    silent.restart();
                }
                return silent.elapsed() >= 2000;
            },
            15000);
    }

    Result client(const QStringList& arguments, int milliseconds = 20000) {
        // Debian's own interpreter, which python3-pyatspi installs into.
        return orvane_test::run(QStringLiteral("/usr/bin/python3"),
                                QStringList{QStringLiteral(ATSPI_CLIENT)} + arguments, env, QString(),
                                milliseconds);
    }

    // The years back the dial's name reads now, over the accessibility bus.
    std::optional<int> dialYearsBack() {
        const QRegularExpressionMatch match = kDialReading.match(client({QStringLiteral("tree")}).output);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    }

    Result key(const QString& name) {
        return orvane_test::run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}, env);
    }

    // Orca's debug log beside the test's build folder, once Orca has ended
    // and written all of it.
    std::string keptDebugLog() const {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        QDir().mkpath(QStringLiteral(ORVANE_TEST_OUTPUT));
        const QString path = QStringLiteral(ORVANE_TEST_OUTPUT "/%1.%2-orca-debug.log")
                                 .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()));
        QFile::remove(path);
        return QFile::copy(orcaDebugLog(), path) ? path.toStdString() : std::string("none written");
    }

    orvane_test::Session session;
    QProcessEnvironment env;
};

// The clock runs for twenty seconds with the log focused and the user doing
// nothing: Orca says nothing, and the program sends assistive technology no
// caret move, focus change or value change that could make any screen reader
// speak.
TEST_F(ScreenReader, SaysNothingWhileTheClockRunsUnattended) {
    ASSERT_NO_FATAL_FAILURE(hearTheWindow());
    const std::optional<int> yearsBackBefore = dialYearsBack();
    ASSERT_TRUE(yearsBackBefore) << "no dial on the accessibility bus";

    const qsizetype before = spoken().size();
    // The twenty seconds themselves: the accessibility bus is listened to
    // throughout.
    const Result events = client({QStringLiteral("event-types"), QStringLiteral("20")}, 60000);
    const QStringList said = spoken().mid(before);
    const std::optional<int> yearsBackAfter = dialYearsBack();
    ASSERT_TRUE(events.ok) << "the accessibility bus could not be listened to: "
                           << events.errors.toStdString();
    // Else the silence would prove nothing.
    ASSERT_TRUE(yearsBackAfter && *yearsBackAfter > *yearsBackBefore)
        << "the clock did not run: the dial read " << *yearsBackBefore << " years back, then "
        << ::testing::PrintToString(yearsBackAfter);

    EXPECT_TRUE(said.isEmpty()) << "Orca said while the user did nothing:\n" << lines(said);

    std::map<QString, int> sent;
    for (const QString& line : events.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        sent[line.section(QLatin1Char('\t'), 0, 0)] = line.section(QLatin1Char('\t'), 1, 1).toInt();
    struct Kind {
        const char* what;
        QStringList types;
    };
    const Kind kinds[] = {
        {"caret moves", {QStringLiteral("object:text-caret-moved")}},
        {"focus changes", {QStringLiteral("object:state-changed:focused"), QStringLiteral("focus:")}},
        {"value changes",
         {QStringLiteral("object:property-change:accessible-value"), QStringLiteral("object:value-changed")}},
    };
    for (const Kind& kind : kinds) {
        int count = 0;
        for (const QString& type : kind.types)
            count += sent.contains(type) ? sent.at(type) : 0;
        EXPECT_EQ(count, 0) << kind.what << " sent while the user did nothing; all the program sent in "
                            << "the twenty seconds, by type:\n"
                            << events.output.toStdString();
    }
}

// Tab moves the focus from the log to "+100", and Orca says the button's name
// and what it does; the dial, which takes no focus, is read when asked: by
// Orca's flat review, line by line from the focused button.
TEST_F(ScreenReader, SaysTheButtonTabbedToAndReadsTheDialOnRequest) {
    ASSERT_NO_FATAL_FAILURE(hearTheWindow());

    qsizetype before = spoken().size();
    const Result tab = key(QStringLiteral("Tab"));
    ASSERT_TRUE(tab.ok) << "xdotool: " << tab.errors.toStdString();
    static const QRegularExpression plus100(QStringLiteral("^\\+100(\\D|$)"));
    QStringList said;
    const auto heard = [&](const QRegularExpression& what) {
        return std::any_of(said.begin(), said.end(),
                           [&](const QString& s) { return what.match(s).hasMatch(); });
    };
    const QRegularExpression description(QRegularExpression::escape(kPlus100Description));
    orvane_test::waitUntil([&] {
        said = spoken().mid(before);
        return heard(plus100) && heard(description);
    });
    EXPECT_TRUE(heard(plus100)) << "the button's name was not said; after Tab Orca said:\n" << lines(said);
    EXPECT_TRUE(heard(description)) << "the button's description was not said; after Tab Orca said:\n"
                                    << lines(said);

    // Flat review's "next line" on the keypad, until the line holding the
    // dial is read; a line a press, each awaited.
    before = spoken().size();
    QRegularExpressionMatch reading;
    for (int press = 0; press < 12 && !reading.hasMatch(); ++press) {
        const qsizetype count = spoken().size();
        const Result next = key(QStringLiteral("KP_Page_Up"));
        ASSERT_TRUE(next.ok) << "xdotool: " << next.errors.toStdString();
        if (!orvane_test::waitUntil([&] { return spoken().size() > count; }, 10000))
            break;  // the end of the window, or Orca does not review
        // From the first press on, for a line may come in more than one utterance.
        for (const QString& line : spoken().mid(before))
            if (const QRegularExpressionMatch match = kDialReading.match(line); match.hasMatch())
                reading = match;
    }
    ASSERT_TRUE(reading.hasMatch()) << "the dial's reading was not said; flat review said:\n"
                                    << lines(spoken().mid(before));
    // The year and the age said are those of the years back said, as the
    // dial shows them.
    const int yearsBack = reading.captured(1).toInt();
    ASSERT_GE(yearsBack, 0);
    ASSERT_LE(yearsBack, orvane::kCycleYears);
    EXPECT_EQ(reading.captured(2).toInt(), orvane::YearShown(yearsBack)) << reading.captured(0).toStdString();
    EXPECT_EQ(reading.captured(3).toInt(), orvane::AgeShown(yearsBack)) << reading.captured(0).toStdString();
}

}  // namespace

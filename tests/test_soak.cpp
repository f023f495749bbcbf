// A simulated day of running: 864,000 steps, ten a second for 24 hours, with
// clicks among them, through the real window.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "clock_cycle.h"
#include "form_orvane.h"
#include "qt_test_main.h"
#include "window_helpers.h"

namespace {

constexpr int kStepsPerDay = 24 * 60 * 60 * 10;
constexpr long kAllowedGrowthKiB = 2 * 1024;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

TEST(Soak, ADayOfStepsAndClicksKeepsStateMemoryAndPicture) {
    TFormOrvane form;
    const orvane_test::Controls ui(form);
    ui.Timer1->stop();  // the test drives the steps itself
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    std::mt19937 random(864000);
    QPushButton* buttons[] = {ui.Button1, ui.Button2, ui.Button3, ui.Button4, ui.Button5};
    int expectedLines = 0;
    int longestLog = 0;
    // Resident memory whenever a step has just wrapped and emptied the log,
    // from the first wrap after a whole cycle's lines on: a log that the
    // buttons let grow longer for a while must not count as a leak.
    std::vector<long> residentAtWraps;
    for (int step = 0; step < kStepsPerDay; ++step) {
        // About one click a minute of running.
        if (random() % 600 == 0) {
            const int which = random() % 5;
            const int before = form.clockState().YearsBack;
            buttons[which]->click();
            const int after = form.clockState().YearsBack;
            const bool wrapped = which < 4 && (which % 2 == 0 ? after < before : after > before);
            if (wrapped)
                expectedLines = 0;
        }
        form.Timer1Timer();
        // A step leaves 0 only when it has just wrapped and emptied the log.
        const bool wrapped = form.clockState().YearsBack == 0;
        const int linesBeforeWrap = expectedLines + 1;
        expectedLines = wrapped ? 0 : expectedLines + 1;
        if (step % 10 == 0)
            QCoreApplication::processEvents();
        ASSERT_EQ(ui.Memo1->lineCount(), expectedLines) << "step " << step;
        longestLog = std::max(longestLog, expectedLines);
        if (wrapped && (linesBeforeWrap >= orvane::kCycleYears - 1 || !residentAtWraps.empty())) {
            QCoreApplication::processEvents();
            residentAtWraps.push_back(residentKiB());
        }
    }
    QCoreApplication::processEvents();

    EXPECT_EQ(ui.Memo1->lineCount(), expectedLines);
    ASSERT_GE(residentAtWraps.size(), 2u) << "the day should wrap more than once";
    const long afterFirstCycle = residentAtWraps.front();
    const long afterDay = residentAtWraps.back();
    EXPECT_LE(afterDay - afterFirstCycle, kAllowedGrowthKiB);
    EXPECT_EQ(orvane_test::clockDiffers(orvane_test::onScreen(form), form), "");
    std::cout << "soak: " << kStepsPerDay << " steps, " << residentAtWraps.size() << " wraps, longest log "
              << longestLog << " lines, resident " << afterFirstCycle << " KiB after the first full cycle, "
              << afterDay << " KiB at the last; at each wrap:";
    for (long kib : residentAtWraps)
        std::cout << ' ' << kib;
    std::cout << '\n';
}

}  // namespace

ORVANE_QT_TEST_MAIN()

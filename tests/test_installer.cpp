// The Windows installer as users run it, under Wine in a prefix of the
// test's own, with an X server for the program it installs: what it puts
// where, what the uninstaller leaves, and a newer version over an older one.
// make check-windows builds and runs these.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "end_to_end.h"

namespace {

using orvane_test::kept;
using orvane_test::marksShown;

QByteArray digest(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// Every file below `folder`, by its path there, with its digest.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator found(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        files[QDir(folder).relativeFilePath(path)] = digest(path);
    }
    return files;
}

std::string listed(const std::map<QString, QByteArray>& files) {
    std::string text;
    for (const auto& [path, hash] : files)
        text += "\n  " + path.toStdString();
    return text.empty() ? " nothing" : text;
}

// The installer as Windows users run it, silently, in a prefix of the test's
// own with an X server for the program it installs.
class Installer : public orvane_test::ProgramOnScreen {
protected:
    static constexpr const char* kEntry =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVANE";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDisplay());
        ASSERT_NO_FATAL_FAILURE(bootWine());
        QStringList users =
            QDir(drive() + QStringLiteral("/users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        users.removeAll(QStringLiteral("Public"));
        ASSERT_EQ(users.size(), 1) << "users in the prefix: " << users.join(u' ').toStdString();
        user = users.first();
    }

    QString drive() const { return env.value(QStringLiteral("WINEPREFIX")) + QStringLiteral("/drive_c"); }
    // Where the prefix keeps a path of drive C:.
    QString onDrive(const QString& windowsPath) const {
        return drive() + QString(windowsPath).remove(0, 2).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    // The user's programs folder, where the installer goes unless told.
    QString defaultFolder() const {
        return QStringLiteral("C:\\users\\%1\\AppData\\Local\\Programs\\ORVANE").arg(user);
    }
    QString shortcut() const {
        return drive() +
               QStringLiteral("/users/%1/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/ORVANE.lnk")
                   .arg(user);
    }

    // Every file on drive C: but those in Windows' own folder, where Wine
    // keeps its state, and in the temporary folders.
    std::map<QString, QByteArray> userFiles() const {
        std::map<QString, QByteArray> files;
        for (const QString& top : QDir(drive()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (top != QLatin1String("windows"))
                for (const auto& [path, hash] : filesBelow(drive() + QLatin1Char('/') + top))
                    if (!path.contains(QStringLiteral("/Temp/")))
                        files[top + QLatin1Char('/') + path] = hash;
        return files;
    }

    // The installer run to its end with `arguments`, as it must: it does
    // its work before it ends.
    ::testing::AssertionResult install(const QString& installer, const QStringList& arguments = {}) {
        const orvane_test::Result ran =
            wine(QStringList{installer, QStringLiteral("/S")} + arguments, 180000);
        if (!ran.ok)
            return ::testing::AssertionFailure()
                   << "the installer failed: " << ran.output.toStdString() << ran.errors.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The values of the uninstall entry by name, as reg.exe reads them;
    // nothing when there is no entry.
    std::map<QString, QString> uninstallEntry() {
        const orvane_test::Result query =
            wine({QStringLiteral("reg"), QStringLiteral("query"), QLatin1String(kEntry)});
        lastQuery = query.output + query.errors;
        std::map<QString, QString> values;
        if (!query.ok)
            return values;
        // "    Name    REG_TYPE    value", the value maybe with spaces in it.
        for (const QString& line : query.output.split(QLatin1Char('\n'))) {
            const QStringList fields = line.trimmed().split(QStringLiteral("    "));
            if (fields.size() >= 3 && fields[1].startsWith(QStringLiteral("REG_")))
                values[fields[0]] = fields.mid(2).join(QStringLiteral("    "));
        }
        return values;
    }

    // The installer's own trace of the program, anywhere in the user's part
    // of the registry.
    QString registryMentions() {
        const orvane_test::Result query = wine({QStringLiteral("reg"), QStringLiteral("query"),
                                                QStringLiteral("HKCU\\Software"), QStringLiteral("/s")});
        if (!query.ok)
            return QStringLiteral("reg query failed: ") + query.errors;
        QStringList found;
        for (const QString& line : query.output.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("orvane"), Qt::CaseInsensitive))
                found << line.trimmed();
        return found.join(QLatin1Char('\n'));
    }

    // Whether every program of the prefix, and so Wine's server, has ended
    // within a minute.
    bool allProgramsEnded() {
        return orvane_test::run(QStringLiteral("wineserver"), {QStringLiteral("--wait")}, env, QString(),
                                60000)
            .ok;
    }

    QString user;
    QString lastQuery;
};

TEST_F(Installer, InstallsSilentlyStartsFromTheStartMenuAndUninstallsWithoutATrace) {
    const std::map<QString, QByteArray> before = userFiles();
    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_INSTALLER)));

    // The zip's files, byte for byte, and the uninstaller: nothing more.
    const QString folder = defaultFolder();
    std::map<QString, QByteArray> expected = filesBelow(QStringLiteral(ORVANE_WINDOWS_STAGE));
    std::map<QString, QByteArray> installed = filesBelow(onDrive(folder));
    EXPECT_TRUE(installed.erase(QStringLiteral("uninstall.exe")))
        << "no uninstall.exe in " << folder.toStdString();
    EXPECT_EQ(installed, expected) << "installed:" << listed(installed)
                                   << "\nin the zip:" << listed(expected);
    EXPECT_EQ(digest(onDrive(folder + QStringLiteral("\\orvane.exe"))),
              digest(QStringLiteral(ORVANE_WINDOWS_EXE)));
    ASSERT_TRUE(QFile::exists(shortcut())) << "no Start-menu shortcut " << shortcut().toStdString();

    const std::map<QString, QString> entry = uninstallEntry();
    const QString uninstaller = QLatin1Char('"') + folder + QStringLiteral("\\uninstall.exe\"");
    const std::pair<const char*, QString> values[] = {
        {"DisplayName", QStringLiteral("ORVANE")},
        {"DisplayVersion", QStringLiteral(ORVANE_VERSION)},
        {"Publisher", QStringLiteral("The ORVANE developers")},
        {"DisplayIcon", folder + QStringLiteral("\\orvane.exe,0")},
        {"InstallLocation", folder},
        {"UninstallString", uninstaller},
        {"QuietUninstallString", uninstaller + QStringLiteral(" /S")},
        {"NoModify", QStringLiteral("0x1")},
        {"NoRepair", QStringLiteral("0x1")},
    };
    for (const auto& [name, value] : values) {
        const auto found = entry.find(QLatin1String(name));
        EXPECT_TRUE(found != entry.end() && found->second == value)
            << name << " should be " << value.toStdString() << "; reg query said:\n"
            << lastQuery.toStdString();
    }
    // In KiB, what the files take: at least their bytes, at most a cluster more each.
    qint64 bytes = 0;
    for (const auto& [path, hash] : expected)
        bytes += QFileInfo(QStringLiteral(ORVANE_WINDOWS_STAGE "/") + path).size();
    const auto size = entry.find(QStringLiteral("EstimatedSize"));
    ASSERT_TRUE(size != entry.end()) << lastQuery.toStdString();
    const qint64 kib = size->second.toLongLong(nullptr, 16);
    EXPECT_GE(kib * 1024, bytes) << size->second.toStdString();
    EXPECT_LE(kib * 1024, bytes + qint64(expected.size()) * 4096) << size->second.toStdString();

    // Started from its Start-menu entry, as a user starts it, through Wine's
    // start, which returns at once.
    session.launch(QStringLiteral("orvane"), QStringLiteral("wine"),
                   {QStringLiteral("start"), QStringLiteral("/unix"), shortcut()}, env);
    const std::optional<QString> window = waitForWindow(true);
    ASSERT_TRUE(window) << noWindow();
    const std::optional<QPoint> origin = insideOrigin(*window);
    ASSERT_TRUE(origin) << "no position in \"" << lastGeometry.toStdString() << '"';
    QImage shown;
    EXPECT_TRUE(orvane_test::waitUntil(
        [&] {
            shown = screenshot();
            return marksShown(shown, *origin);
        },
        20000))
        << "the installed program shows no marks" << kept(shown, "installed");
    // Closed as its window's close button closes it, before it is removed.
    const orvane_test::Result closed =
        wine({QStringLiteral("taskkill"), QStringLiteral("/im"), QStringLiteral("orvane.exe")});
    EXPECT_TRUE(closed.ok) << closed.output.toStdString() << closed.errors.toStdString();
    ASSERT_TRUE(allProgramsEnded()) << "the program did not end when asked to close";

    // As Windows' list of installed apps runs it. The uninstaller copies
    // itself away and returns at once; that copy has done its work when every
    // program of the prefix has ended.
    const QString quiet = entry.count(QStringLiteral("QuietUninstallString"))
                              ? entry.at(QStringLiteral("QuietUninstallString"))
                              : uninstaller + QStringLiteral(" /S");
    const orvane_test::Result uninstalled =
        wine({quiet.section(QLatin1Char('"'), 1, 1), quiet.section(QLatin1Char('"'), 2).trimmed()});
    EXPECT_TRUE(uninstalled.ok) << uninstalled.output.toStdString() << uninstalled.errors.toStdString();
    ASSERT_TRUE(allProgramsEnded()) << "the uninstaller did not end";
    EXPECT_FALSE(QFileInfo::exists(onDrive(folder)))
        << "the folder is left: " << listed(filesBelow(onDrive(folder)));
    EXPECT_FALSE(QFile::exists(shortcut())) << "the shortcut is left";
    EXPECT_TRUE(uninstallEntry().empty()) << "the entry is left:\n" << lastQuery.toStdString();
    const std::map<QString, QByteArray> after = userFiles();
    std::map<QString, QByteArray> added, gone;
    std::ranges::set_difference(after, before, std::inserter(added, added.end()));
    std::ranges::set_difference(before, after, std::inserter(gone, gone.end()));
    EXPECT_TRUE(added.empty() && gone.empty())
        << "on drive C:, new or changed:" << listed(added) << "\ngone or changed:" << listed(gone);
    EXPECT_EQ(registryMentions().toStdString(), "");
}

// A newer version installed over an older one replaces it where the user put
// it: the older one's files go, the entry names the new version, and one
// shortcut starts it. The older installer is this one built with an earlier
// version and a file this version does not have.
TEST_F(Installer, NewerVersionReplacesAnOlderOne) {
    const QString folder = QStringLiteral("C:\\ORVANE-older");
    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_OLDER_INSTALLER), {QStringLiteral("/D=") + folder}));
    ASSERT_TRUE(QFile::exists(onDrive(folder + QStringLiteral("\\older-only.txt"))))
        << "the older version did not install into " << folder.toStdString();
    ASSERT_EQ(uninstallEntry()[QStringLiteral("DisplayVersion")].toStdString(), ORVANE_OLDER_VERSION);

    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_INSTALLER)));
    std::map<QString, QByteArray> installed = filesBelow(onDrive(folder));
    EXPECT_TRUE(installed.erase(QStringLiteral("uninstall.exe")));
    const std::map<QString, QByteArray> expected = filesBelow(QStringLiteral(ORVANE_WINDOWS_STAGE));
    EXPECT_EQ(installed, expected) << "installed:" << listed(installed)
                                   << "\nin the zip:" << listed(expected);
    const std::map<QString, QString> entry = uninstallEntry();
    EXPECT_EQ(entry.count(QStringLiteral("DisplayVersion"))
                  ? entry.at(QStringLiteral("DisplayVersion")).toStdString()
                  : "",
              ORVANE_VERSION)
        << lastQuery.toStdString();
    EXPECT_EQ(entry.count(QStringLiteral("InstallLocation")) ? entry.at(QStringLiteral("InstallLocation"))
                                                             : QString(),
              folder);
    EXPECT_FALSE(QFileInfo::exists(onDrive(defaultFolder())))
        << "a second installation in the default folder";
    QFile link(shortcut());
    ASSERT_TRUE(link.open(QIODevice::ReadOnly)) << "no Start-menu shortcut";
    EXPECT_TRUE(link.readAll().contains((folder + QStringLiteral("\\orvane.exe")).toLatin1()))
        << "the shortcut does not start " << folder.toStdString() << "\\orvane.exe";
}

// Windows keeps the file of a running program. An uninstall or an upgrade
// while the program runs from the installed folder closes it first, as its
// window's close button does, silently without asking, and then removes or
// replaces every file; a copy of the program running from elsewhere goes on.
TEST_F(Installer, ClosesTheRunningProgramBeforeItRemovesOrReplacesIt) {
    const QString elsewhere = QStringLiteral("C:\\elsewhere\\orvane.exe");
    ASSERT_TRUE(QDir().mkpath(onDrive(QStringLiteral("C:\\elsewhere"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANE_WINDOWS_EXE), onDrive(elsewhere)));
    session.launch(QStringLiteral("orvane-elsewhere"), QStringLiteral("wine"), {elsewhere}, env);
    const auto windows = [&] {
        const QString found = xdotoolOutput(
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("O R V A N E")});
        return found.isEmpty() ? 0 : int(found.count(QLatin1Char('\n')) + 1);
    };
    ASSERT_TRUE(orvane_test::waitUntil([&] { return windows() == 1; }, 60000))
        << "the copy elsewhere shows " << windows() << " windows";

    struct Case {
        const char* what;
        const char* installer;
        QString folder;
    };
    const Case cases[] = {
        {"an uninstall", ORVANE_WINDOWS_INSTALLER, defaultFolder()},
        {"an upgrade", ORVANE_WINDOWS_OLDER_INSTALLER, QStringLiteral("C:\\ORVANE-older")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(install(QLatin1String(c.installer), {QStringLiteral("/D=") + c.folder}));
        QProcess& installed =
            session.launch(QStringLiteral("orvane-") + QString::fromLatin1(c.what).section(u' ', 1),
                           QStringLiteral("wine"), {c.folder + QStringLiteral("\\orvane.exe")}, env);
        ASSERT_TRUE(orvane_test::waitUntil([&] { return windows() == 2; }, 60000))
            << "the installed program shows no window; windows: " << windows();

        if (c.installer == std::string_view(ORVANE_WINDOWS_INSTALLER)) {
            // As the list of installed apps runs it; its copy of itself in the
            // temporary folder does the work once this has returned.
            const std::map<QString, QString> entry = uninstallEntry();
            ASSERT_TRUE(entry.count(QStringLiteral("QuietUninstallString"))) << lastQuery.toStdString();
            const QString quiet = entry.at(QStringLiteral("QuietUninstallString"));
            const orvane_test::Result ran =
                wine({quiet.section(QLatin1Char('"'), 1, 1), quiet.section(QLatin1Char('"'), 2).trimmed()});
            EXPECT_TRUE(ran.ok) << ran.output.toStdString() << ran.errors.toStdString();
            EXPECT_TRUE(orvane_test::waitUntil([&] { return !QFileInfo::exists(onDrive(c.folder)); }, 60000))
                << "left in the folder: " << listed(filesBelow(onDrive(c.folder)));
        } else {
            ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_INSTALLER)));
            std::map<QString, QByteArray> files = filesBelow(onDrive(c.folder));
            EXPECT_TRUE(files.erase(QStringLiteral("uninstall.exe")));
            EXPECT_EQ(files, filesBelow(QStringLiteral(ORVANE_WINDOWS_STAGE)))
                << "in the folder:" << listed(files);
        }
        // Closed as a user closes it: it ended by itself, with exit code 0.
        EXPECT_TRUE(installed.waitForFinished(30000)) << "the installed program still runs";
        EXPECT_EQ(installed.exitCode(), 0);
        EXPECT_EQ(windows(), 1) << "the copy elsewhere should run on, alone";
    }
}

// Run by a user while the older version runs from the folder, the installer
// and the uninstaller ask before they close the program: gone through with
// Enter to the page that changes the files, each shows its question. Cancel
// there stops it, with the program still running and the older version in
// place; OK closes the program, which ends with exit code 0, and the files
// are replaced or removed. The question is kept in e2e-output.
struct Asker {
    const char* name;
    // Enter on each page before the files are changed: the installer's
    // welcome, licence and folder, the uninstaller's confirmation.
    int pages;
    bool ok;
};

void PrintTo(const Asker& asker, std::ostream* out) {
    *out << asker.name << (asker.ok ? ", OK" : ", Cancel");
}

class Asks : public Installer, public ::testing::WithParamInterface<Asker> {};

TEST_P(Asks, BeforeItClosesTheRunningProgram) {
    const QString folder = QStringLiteral("C:\\ORVANE-older");
    ASSERT_TRUE(install(QStringLiteral(ORVANE_WINDOWS_OLDER_INSTALLER), {QStringLiteral("/D=") + folder}));
    QProcess& program = session.launch(QStringLiteral("orvane"), QStringLiteral("wine"),
                                       {folder + QStringLiteral("\\orvane.exe")}, env);
    ASSERT_TRUE(waitForWindow()) << noWindow();

    const bool installer = GetParam().pages > 1;
    session.launch(
        QLatin1String(GetParam().name), QStringLiteral("wine"),
        {installer ? QStringLiteral(ORVANE_WINDOWS_INSTALLER) : folder + QStringLiteral("\\uninstall.exe")},
        env);
    const auto setupWindows = [&] {
        const QString found = xdotoolOutput(
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^ORVANE( |$)")});
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    };
    ASSERT_TRUE(orvane_test::waitUntil([&] { return setupWindows().size() == 1; }, 60000))
        << "no window of the " << GetParam().name
        << "; windows named ORVANE: " << setupWindows().join(u' ').toStdString();
    const QString setup = setupWindows().first();
    // The window once two pictures of it in a row are the same and differ
    // from `before`.
    QImage shown;
    const auto settledAfter = [&](const QImage& before, const QString& window) {
        QImage previous;
        return orvane_test::waitUntil([&] {
            shown = screenshot(window);
            const bool settled = shown == previous && shown != before;
            previous = shown;
            return settled;
        });
    };
    ASSERT_TRUE(settledAfter(QImage(), setup)) << "the first page did not settle" << kept(shown, "first");
    for (int page = 1; page <= GetParam().pages; ++page) {
        const QImage before = shown;
        ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), setup,
                             QStringLiteral("key"), QStringLiteral("Return")})
                        .ok);
        ASSERT_TRUE(settledAfter(before, setup))
            << "the page after page " << page << " did not settle" << kept(shown, "page");
    }
    ASSERT_TRUE(orvane_test::waitUntil([&] { return setupWindows().size() == 2; }, 30000))
        << "no question before the program is closed" << kept(screenshot(), "question");
    const QStringList windows = setupWindows();
    const QString question = windows.first() == setup ? windows.last() : windows.first();
    ASSERT_TRUE(settledAfter(QImage(), question)) << "the question did not settle" << kept(shown, "question");
    const QImage asked = shown;
    asked.save(QStringLiteral(ORVANE_TEST_OUTPUT "/question-%1.png").arg(QLatin1String(GetParam().name)));

    ASSERT_TRUE(
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question, QStringLiteral("key"),
                 GetParam().ok ? QStringLiteral("Return") : QStringLiteral("Escape")})
            .ok);
    EXPECT_TRUE(orvane_test::waitUntil([&] { return setupWindows().size() <= 1; }))
        << "the question stayed" << kept(screenshot(), "answered");

    if (!GetParam().ok) {
        EXPECT_TRUE(waitForWindow()) << "the program was closed although the user cancelled";
        EXPECT_TRUE(QFile::exists(onDrive(folder + QStringLiteral("\\older-only.txt"))))
            << "the older version was touched" << kept(asked, "question");
        EXPECT_TRUE(QFile::exists(onDrive(folder + QStringLiteral("\\orvane.exe"))));
        EXPECT_EQ(uninstallEntry()[QStringLiteral("DisplayVersion")].toStdString(), ORVANE_OLDER_VERSION);
        return;
    }
    EXPECT_TRUE(program.waitForFinished(30000)) << "the program still runs";
    EXPECT_EQ(program.exitCode(), 0);
    const QString exe = onDrive(folder + QStringLiteral("\\orvane.exe"));
    EXPECT_TRUE(orvane_test::waitUntil(
        [&] {
            return installer ? digest(exe) == digest(QStringLiteral(ORVANE_WINDOWS_EXE)) &&
                                   !QFile::exists(onDrive(folder + QStringLiteral("\\older-only.txt")))
                             : !QFileInfo::exists(onDrive(folder));
        },
        60000))
        << "in the folder after the " << GetParam().name << ":" << listed(filesBelow(onDrive(folder)));
}

INSTANTIATE_TEST_SUITE_P(Installer, Asks,
                         ::testing::Values(Asker{"installer", 3, false}, Asker{"installer", 3, true},
                                           Asker{"uninstaller", 1, false}, Asker{"uninstaller", 1, true}),
                         [](const ::testing::TestParamInfo<Asker>& info) {
                             return std::string(info.param.name) + (info.param.ok ? "OK" : "Cancel");
                         });

}  // namespace

// The settings file when writing it goes wrong or is shared: a folder that refuses the temporary
// file, a disk that fills up, the file's permissions, a settings file that is a symbolic link and
// two programs writing at once.

#include "common/IniFile.h"
#include "support/Capabilities.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using kavel::IniFile;
using kavel::IniWriteError;

namespace {

class IniFileFailureTest : public testing::Test {
protected:
    QString path() const { return dir_.filePath("settings.ini"); }

    static void WriteRaw(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ReadRaw(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static mode_t Mode(const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode;
    }
    QStringList Entries() const {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // Runs work in a child process and gives its exit status (-1: it did not exit, e.g. a
    // signal ended it). The child ends with _exit, so nothing of this process runs twice.
    static int InChild(const std::function<int()>& work) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(work());
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir dir_;
};

// A write that cannot be finished leaves the file as it was and no temporary file beside it, and
// says so with a reason.
TEST_F(IniFileFailureTest, AWriteThatCannotFinishLeavesTheFileAsItWas) {
    QByteArray original = "[settings]\nvolume=7\n[padding]\n";
    for (int i = 0; i < 400; ++i) original += "line" + QByteArray::number(i) + "=some text here\n";
    WriteRaw(path(), original);
    ASSERT_GT(original.size(), 8192);

    // A folder the program may not write in: the file itself is writable, its temporary is not.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0555), 0);
    {
        const kavel::test::WithoutPermissionOverride asAUser;
        IniFile ini(path());
        try {
            ini.WriteInteger("settings", "volume", 9);
            ADD_FAILURE() << "the write into a read-only folder succeeded";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(e.Path(), path());
            EXPECT_FALSE(e.Reason().isEmpty());
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
    EXPECT_EQ(ReadRaw(path()), original);
    EXPECT_EQ(Entries(), QStringList{"settings.ini"});

    // A full disk, as a file size limit shows it: the programs take the refused write as an
    // error (SIGXFSZ ignored) rather than being ended by it.
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        try {
            IniFile(path()).WriteInteger("settings", "volume", 9);
        } catch (const IniWriteError& e) {
            return e.Reason().isEmpty() ? 2 : 0;
        }
        return 1;
    });
    EXPECT_EQ(status, 0) << "1: the write succeeded, 2: no reason, 3: no limit";
    EXPECT_EQ(ReadRaw(path()).size(), original.size()) << "a cut copy took the file's place";
    EXPECT_EQ(ReadRaw(path()), original);
    EXPECT_EQ(Entries(), QStringList{"settings.ini"});
}

// A user who made the settings private (or shared them with a group) keeps that after a write.
TEST_F(IniFileFailureTest, AWriteKeepsTheFilesPermissions) {
    for (const mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        WriteRaw(path(), "[settings]\nvolume=7\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), mode), 0);
        IniFile(path()).WriteInteger("settings", "volume", 9);
        EXPECT_EQ(Mode(path()) & 07777, mode);
        EXPECT_EQ(ReadRaw(path()), "[settings]\nvolume=9\n");
    }
}

// A settings file that is a symbolic link (kept with other dotfiles elsewhere) is written
// through: the link stays a link and the file it names gets the value.
TEST_F(IniFileFailureTest, ASettingsFileThatIsALinkIsWrittenThrough) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("dotfiles"));
    const QString target = dir_.filePath("dotfiles/kavel.ini");
    struct Case {
        const char* name;
        QString link;       // what the link holds
        bool targetExists;  // a link to a file not made yet is made at the first write
    } cases[] = {
        {"relative", "dotfiles/kavel.ini", true},
        {"absolute", target, true},
        {"to a file not there yet", "dotfiles/kavel.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        QFile::remove(target);
        if (c.targetExists)
            WriteRaw(target, "; mine\n[settings]\nvolume=7\n");
        ASSERT_EQ(
            ::symlink(QFile::encodeName(c.link).constData(), QFile::encodeName(path()).constData()),
            0);
        IniFile ini(path());
        ini.WriteInteger("settings", "volume", 9);
        EXPECT_TRUE(S_ISLNK(Mode(path()))) << "the link was replaced by a plain file";
        EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target);
        EXPECT_EQ(ReadRaw(target),
                  c.targetExists ? "; mine\n[settings]\nvolume=9\n" : "[settings]\nvolume=9\n");
        EXPECT_EQ(ini.ReadInteger("settings", "volume", 0), 9);
        EXPECT_EQ(QDir(dir_.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"kavel.ini"});
    }
}

// The window application and the command line may store values at the same time (a profile's
// defaults, the volume): each write changes only its own keys, so neither loses the other's.
TEST_F(IniFileFailureTest, TwoProgramsWritingAtOnceLoseNothing) {
    WriteRaw(path(), "[settings]\nvolume=7\n");
    constexpr int kKeys = 40;
    const auto writer = [&](const QString& section) {
        return [&, section] {
            IniFile ini(path());
            try {
                for (int i = 0; i < kKeys; ++i)
                    ini.WriteInteger(section, "key" + QString::number(i), i);
            } catch (const IniWriteError&) {
                return 1;
            }
            return 0;
        };
    };
    pid_t pids[2];
    const QString sections[2] = {"window", "commandline"};
    for (int i = 0; i < 2; ++i) {
        const std::function<int()> work = writer(sections[i]);
        pids[i] = fork();
        ASSERT_GE(pids[i], 0);
        if (pids[i] == 0)
            _exit(work());
    }
    for (const pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile ini(path());
    EXPECT_EQ(ini.ReadInteger("settings", "volume", 0), 7);
    for (const QString& section : sections)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini.ReadInteger(section, "key" + QString::number(i), -1), i)
                << section.toStdString() << " key" << i << " was lost";
    EXPECT_EQ(Entries(), QStringList{"settings.ini"});
}

}  // namespace

/*
 * Checks SeedProfileDefaults, which fills a profile's section of a settings file with the keys
 * ProfileDefaults builds from the catalog. Its return value says whether it added keys: true for
 * an empty or partial section, false for a complete one. Keys a section already holds keep their
 * values, whether or not the catalog names them, and a complete section leaves the file's bytes as
 * they were.
 */
#include "profiles/ProfileSeed.h"

#include "common/IniFile.h"
#include "profiles/ProfileCatalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kavel;

namespace {

// KAVEL_SOURCE_DIR must expand to a string literal, since it is joined to the path by literal
// concatenation; every test here reads the catalog shipped under data.
const QString kCatalog = QStringLiteral(KAVEL_SOURCE_DIR "/data/kaveliphoneformat.ini");

// An unreadable file yields an empty array, so a missing file and an empty one compare equal.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open records a fatal failure but returns only from this helper; the calling test goes
// on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A fresh temporary directory holds no settings.ini, so profile 0's section starts empty and
// seeding must report true.
TEST(ProfileSeedTest, MissingSectionGetsTheCatalogDefaults) {
    QTemporaryDir dir;
    IniFile settings(dir.filePath("settings.ini"));
    const ProfileCatalog catalog(kCatalog);
    // The iPod MPEG-4 profile: its combos show MPEG-4 and AAC.
    ASSERT_TRUE(SeedProfileDefaults(settings, catalog, 0));
    const QString section = ProfileSection(0);
    EXPECT_EQ(settings.ReadString(section, profile::paraVideoEncoder, ""), "mpeg4");
    EXPECT_FALSE(settings.ReadString(section, profile::paraAudioEncoder, "").isEmpty());
    EXPECT_EQ(settings.ReadString(section, profile::paraZoom, ""),
              "lbox");  // the picture keeps its shape
    // The expected size comes from the catalog's default index, so the test follows the catalog
    // instead of a fixed text; an index outside the list gives an empty string through
    // QList::value.
    const int sizeIndex = catalog.DefaultIndex(0, ProfileParameter::VideoSize);
    EXPECT_EQ(settings.ReadString(section, profile::paraVideoSize, ""),
              catalog.Choices(0, ProfileParameter::VideoSize).Items.value(sizeIndex));
}

// A section left partial (an older program stored the defaults one key at a time and was
// killed) is completed from the catalog; what the section holds stays.
TEST(ProfileSeedTest, IncompleteSectionGetsOnlyItsMissingKeys) {
    const ProfileCatalog catalog(kCatalog);
    struct Case {
        const char* name;
        QByteArray stored;
        bool seeds;
    } cases[] = {
        {"killed after the video keys",
         "[formatInfo0]\niVideoEncoder=0\nparaVideoEncoder=mpeg4\nparaVideoSize=176x144\n", true},
        {"edited by hand", "[formatInfo0]\nparaVideoBitRate=300\nmyOwnKey=kept\n", true},
    };
    // Each case gets its own directory, so no case sees another's file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        WriteFile(path, c.stored);
        IniFile settings(path);
        EXPECT_EQ(SeedProfileDefaults(settings, catalog, 0), c.seeds);
        // Every key the catalog's defaults store is there now, the section's own values kept.
        for (const auto& [key, value] : ProfileDefaults(catalog, 0))
            EXPECT_TRUE(settings.ValueExists(ProfileSection(0), key)) << key.toStdString();
        // Only lines with a key before "=" are checked: the section header, the empty piece after
        // the last newline and a line starting with "=" are skipped. The "?" fallback makes a
        // dropped key fail instead of matching an empty value, and myOwnKey, which no catalog
        // default names, must survive too.
        for (const QByteArray& line : c.stored.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) {
                EXPECT_EQ(settings.ReadString(ProfileSection(0), line.left(eq), "?"),
                          QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        // Neither stored text has the audio encoder, so a non-empty value shows seeding wrote it.
        EXPECT_FALSE(
            settings.ReadString(ProfileSection(0), profile::paraAudioEncoder, "").isEmpty());
    }
}

TEST(ProfileSeedTest, CompleteSectionIsNotWrittenEvenWhenTheFileIsReadOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    IniFile settings(path);
    const ProfileCatalog catalog(kCatalog);
    settings.WriteStrings(ProfileSection(1), ProfileDefaults(catalog, 1));
    // A bit rate unlike the default still counts as complete: the keys present, not their values,
    // decide whether seeding adds anything.
    settings.WriteString(ProfileSection(1), profile::paraVideoBitRate, "300");
    const QByteArray before = ReadFile(path);
    // Mode 0444 makes the file read-only, and the byte comparison then checks that seeding wrote
    // nothing; encodeName gives the path in the local 8-bit encoding that chmod takes.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    EXPECT_FALSE(SeedProfileDefaults(settings, catalog, 1));
    EXPECT_EQ(ReadFile(path), before);
}

}  // namespace

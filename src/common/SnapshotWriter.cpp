/*
 * Writes snapshot pictures to disk. Save reads the snapshot keys through AppSettings and gets the
 * folder from SnapshotFolder. For each size and format that is due, it picks a free name with
 * FreeSnapshotName and writes with WriteBmpFile or WriteJpegFile. Both writers end in SaveBytes,
 * which only creates new files. Failures are gathered into one Prompter message, and the paths
 * written are kept for Written().
 */
#include "common/SnapshotWriter.h"

#include "common/GlobalObject.h"
#include "common/Prompter.h"
#include "common/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kavel {

namespace {

// Least significant byte first: value 0x12345678 with bytes 4 gives 78 56 34 12.
void PutLittleEndian(uint8_t* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * i));
}

// Creates the file; an existing entry of that name (even a dangling link) is refused, never
// replaced. A file left incomplete by a failed write is removed.
bool SaveBytes(const QString& path, const char* data, qint64 size, QString* error) {
    QFile file(path);
    // NewOnly makes the open fail if the path exists, so a file that appeared after
    // FreeSnapshotName chose the name is still not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The flush is checked so that a write the system refuses is caught before close, and the
    // partial file is then removed.
    if (file.write(data, size) != size || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    file.close();
    return true;
}

// lstat does not follow links, so a dangling symbolic link still counts as a taken name.
bool EntryTaken(const QString& path) {
    struct stat entry;
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0;
}

// Lets unique_ptr destroy the TurboJPEG handle on every return path.
struct TurboJpegFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

bool WriteBmpFile(const Bitmap& picture, const QString& path, QString* error) {
    if (picture.Empty()) {
        if (error)
            *error = QCoreApplication::translate("kavel::SnapshotWriter", "the picture is empty");
        return false;
    }
    const int width = picture.Width();
    const int height = picture.Height();
    // Each row is rounded up to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) &
    // ~3 = 16.
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * uint32_t(height);
    // A 14-byte file header followed by a 40-byte info header.
    constexpr uint32_t headerBytes = 14 + 40;
    std::vector<uint8_t> file(headerBytes + pixelBytes, 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    // Total file size, then the offset of the pixels, then the info header's size.
    PutLittleEndian(h + 2, headerBytes + pixelBytes, 4);
    PutLittleEndian(h + 10, headerBytes, 4);
    PutLittleEndian(h + 14, 40, 4);
    PutLittleEndian(h + 18, uint32_t(width), 4);
    PutLittleEndian(h + 22, uint32_t(height), 4);  // positive: rows from the bottom up
    // One plane at 24 bits per pixel; compression stays 0 (none) from the zero-filled vector.
    PutLittleEndian(h + 26, 1, 2);
    PutLittleEndian(h + 28, 24, 2);
    PutLittleEndian(h + 34, pixelBytes, 4);
    PutLittleEndian(h + 38, 2835, 4);  // 72 dots per inch
    PutLittleEndian(h + 42, 2835, 4);
    // Picture row y goes to file row height-1-y. Only width*3 bytes are copied, so the row padding
    // stays zero. The picture's bytes are taken as the BGR order that the JPEG path also declares,
    // which is BMP's own order.
    for (int y = 0; y < height; ++y)
        std::memcpy(h + headerBytes + size_t(height - 1 - y) * rowBytes, picture.Row(y),
                    size_t(width) * 3);
    return SaveBytes(path, reinterpret_cast<const char*>(file.data()), qint64(file.size()), error);
}

bool WriteJpegFile(const Bitmap& picture, const QString& path, int quality, QString* error) {
    if (picture.Empty()) {
        if (error)
            *error = QCoreApplication::translate("kavel::SnapshotWriter", "the picture is empty");
        return false;
    }
    const std::unique_ptr<void, TurboJpegFree> handle(tjInitCompress());
    if (!handle) {
        if (error)
            *error = QString::fromUtf8(tjGetErrorStr2(nullptr));
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The stride lets padded rows be read correctly. With jpeg null and size 0, TurboJPEG
    // allocates the output buffer itself. Colour is subsampled 4:2:0.
    const int result = tjCompress2(handle.get(), picture.Data(), picture.Width(), picture.Stride(),
                                   picture.Height(), TJPF_BGR, &jpeg, &size, TJSAMP_420,
                                   std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    // Owns the buffer from here, so tjFree runs on the failure path as well.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (result != 0) {
        if (error)
            *error = QString::fromUtf8(tjGetErrorStr2(handle.get()));
        return false;
    }
    return SaveBytes(path, reinterpret_cast<const char*>(jpeg), qint64(size), error);
}

QString FreeSnapshotName(const QString& folder, const QString& name) {
    // The last dot splits the name: "Snapshot_full.bmp" becomes "Snapshot_full" and ".bmp", so a
    // taken name is followed by "Snapshot_full_1.bmp", then "Snapshot_full_2.bmp". A name without
    // a dot gets its number at the end.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString path = folder + name;
    for (int number = 1; EntryTaken(path); ++number)
        path = folder + stem + QStringLiteral("_%1").arg(number) + extension;
    return path;
}

SnapshotWriter::SnapshotWriter(AppSettings& settings, Prompter& prompter)
    : settings_(settings), prompter_(prompter) {}

QString SnapshotWriter::SnapshotFolder() {
    QString folder = settings_.SnapOutPutDir();
    // An existing folder is kept. An empty setting, or a folder mkpath cannot create, switches to
    // the default folder.
    if (!QFileInfo(folder).isDir() && (folder.isEmpty() || !QDir().mkpath(folder))) {
        const QString fallback = DefaultOutputFolder();
        prompter_.ShowMessage(
            QCoreApplication::translate("kavel::SnapshotWriter", "Warning"),
            QCoreApplication::translate(
                "kavel::SnapshotWriter",
                "Cannot create output directory: %1. It will create default directory %2!")
                .arg(folder, fallback));
        QDir().mkpath(fallback);
        // The fallback is stored, so later snapshots read it from the settings.
        settings_.SetSnapOutPutDir(fallback);
        folder = fallback;
    }
    // FreeSnapshotName joins folder and name directly, so the folder must end in a slash.
    if (RightStr(folder, 1) != QLatin1String("/"))
        folder += QLatin1Char('/');
    return folder;
}

bool SnapshotWriter::Save(const Bitmap& full, const Bitmap& small) {
    // Cleared first, so Written() never lists files from an earlier call, even when this call
    // writes nothing.
    written_.clear();
    if (full.Empty())
        return false;
    // The folder is resolved, and possibly created, even when the settings leave no file due.
    folder_ = SnapshotFolder();
    const bool fullSize = settings_.SnapFullSize();
    const bool smallSize = settings_.SnapSmallSize();
    const bool bmp = settings_.SnapBmp();
    const bool jpg = settings_.SnapJpg();
    const int quality = settings_.JpgCmp();

    // The fields refer to full, small and the name constants, all of which outlive the loop.
    struct File {
        bool Due;
        const Bitmap& Picture;
        const QString& Name;
        bool Jpeg;
    };
    // Size and format flags combine. For example, snapFullSize on, snapSmallSize off and both
    // formats on gives Snapshot_full.bmp and Snapshot_full.jpg.
    const File files[] = {
        {fullSize && bmp, full, SnapshotFullBmp, false},
        {smallSize && bmp, small, SnapshotSmallBmp, false},
        {fullSize && jpg, full, SnapshotFullJpg, true},
        {smallSize && jpg, small, SnapshotSmallJpg, true},
    };
    QStringList failures;
    for (const File& file : files) {
        if (!file.Due)
            continue;
        const QString path = FreeSnapshotName(folder_, file.Name);
        QString error;
        const bool ok = file.Jpeg ? WriteJpegFile(file.Picture, path, quality, &error)
                                  : WriteBmpFile(file.Picture, path, &error);
        // A failed file does not stop the loop; the remaining files are still tried.
        if (ok)
            written_ << path;
        else
            failures << path + QStringLiteral(": ") + error;
    }
    if (!failures.isEmpty())
        prompter_.ShowMessage(QCoreApplication::translate("kavel::SnapshotWriter", "Warning"),
                              QCoreApplication::translate("kavel::SnapshotWriter",
                                                          "Cannot save the snapshot picture:\n") +
                                  failures.join(QLatin1Char('\n')));
    // Also true when no file was due.
    return failures.isEmpty();
}

}  // namespace kavel

/*
 * Turns the engine's UTF-8 file names into names the FFmpeg libraries can open, and gives those
 * libraries file I/O of its own for names the locale's code page cannot hold. A name that survives
 * a round trip through the code page is passed on converted. Any other name gets the
 * "unicode:utf8:" prefix and is opened with open() through an AVIOContext built here. Contexts
 * opened with these functions get io_open/io_close2 hooks, so files the library opens through them
 * follow the same rule. Input is limited to the "file" protocol. Each open function here is paired
 * with its own close or free function, which tells the engine's I/O from the library's by the seek
 * callback.
 */
#include "engine/base/FileNames.h"

#include "engine/base/LibraryHandles.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

namespace kavel {

namespace {

// Colon-delimited so strstr matches only whole names: "http" becomes ":http:" and matches, "ht"
// becomes ":ht:" and does not. "unicode" is listed, so an already prefixed name counts as a
// protocol URL and is never prefixed twice.
const char* const ProtocolList = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
// Length of the "unicode:utf8:" prefix, 13 characters.
constexpr size_t UnicodePrefixLength = 13;
constexpr int IoBufferSize = 32768;

bool StartsWithPrefix(const std::string& name) {
    return name.compare(0, UnicodePrefixLength, UnicodePrefix) == 0;
}

const char* CodePage() {
    const char* codeset = nl_langinfo(CODESET);
    // An empty or missing codeset falls back to the plain ASCII codeset name.
    return codeset && *codeset ? codeset : "ANSI_X3.4-1968";
}

bool IsUtf8CodePage(const char* codeset) {
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// Strict conversion: a character the target cannot hold fails the whole conversion.
bool Convert(const std::string& text, const char* to, const char* from, std::string& result) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // If the result does not fit, iconv fails and so does the conversion; no partial result is
    // returned.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    const bool ok =
        done != static_cast<size_t>(-1) && inLeft == 0 &&
        iconv(converter, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!ok) {
        return false;
    }
    // Trims the buffer to the bytes actually written.
    out.resize(out.size() - outLeft);
    result = std::move(out);
    return true;
}

bool ToCodePage(const std::string& utf8, std::string& result) {
    const char* codePage = CodePage();
    if (IsUtf8CodePage(codePage)) {
        result = utf8;
        return true;
    }
    return Convert(utf8, codePage, "UTF-8", result);
}

bool FromCodePage(const std::string& text, std::string& result) {
    const char* codePage = CodePage();
    if (IsUtf8CodePage(codePage)) {
        result = text;
        return true;
    }
    return Convert(text, "UTF-8", codePage, result);
}

bool IsProtocolUrl(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string part = ":" + name.substr(0, colon) + ":";
    return std::strstr(ProtocolList, part.c_str()) != nullptr;
}

// Our own file I/O behind the AVIOContext of a "unicode:utf8:" name.
struct UnicodeFile {
    int fd = -1;
};

int ReadFile(void* opaque, uint8_t* buffer, int size) {
    auto* file = static_cast<UnicodeFile*>(opaque);
    for (;;) {
        // Interrupted reads are retried; end of file is reported as AVERROR_EOF rather than 0.
        const ssize_t done = read(file->fd, buffer, static_cast<size_t>(size));
        if (done > 0) {
            return static_cast<int>(done);
        }
        if (done == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

int WriteFile(void* opaque, uint8_t* buffer, int size) {
    auto* file = static_cast<UnicodeFile*>(opaque);
    int written = 0;
    while (written < size) {
        // Partial writes are continued until all size bytes are written or a real error occurs.
        const ssize_t done = write(file->fd, buffer + written, static_cast<size_t>(size - written));
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        written += static_cast<int>(done);
    }
    return written;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<UnicodeFile*>(opaque);
    // AVSEEK_SIZE asks for the file size, not a move, so it is answered with fstat.
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return fstat(file->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a library hint lseek does not know, so it is masked off.
    const off_t position = lseek(file->fd, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

bool IsOwnIO(const AVIOContext* pb) {
    // The engine's contexts are recognised by their seek callback, which only OpenOwnIO installs.
    return pb != nullptr && pb->seek == &SeekFile;
}

// exclusive: a new file only; any existing directory entry (a symbolic link included, even
// one that points nowhere) makes the open fail with EEXIST.
int OpenOwnIO(AVIOContext** pb, const std::string& path, int flags, bool exclusive = false) {
    *pb = nullptr;
    int openFlags = O_RDONLY;
    if ((flags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE) {
        openFlags = O_RDWR | O_CREAT | O_TRUNC;
    } else if (flags & AVIO_FLAG_WRITE) {
        openFlags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    // Exclusive creation replaces truncation, so an existing file is never emptied.
    if (exclusive && (flags & AVIO_FLAG_WRITE)) {
        openFlags = (openFlags & ~O_TRUNC) | O_CREAT | O_EXCL;
    }
    const int fd = open(path.c_str(), openFlags | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The system's reason, so that a refused file reads "Permission denied" rather than
        // "No such file or directory".
        return AVERROR(errno);
    }
    // The UnicodeFile travels as the context's opaque pointer and is deleted in CloseOwnIO.
    auto* file = new UnicodeFile{fd};
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    const bool writing = (flags & AVIO_FLAG_WRITE) != 0;
    // Only the callbacks the flags ask for are installed; a write-only context gets no read
    // callback.
    AVIOContext* context = buffer
                               ? avio_alloc_context(buffer, IoBufferSize, writing ? 1 : 0, file,
                                                    (flags & AVIO_FLAG_READ) ? &ReadFile : nullptr,
                                                    writing ? &WriteFile : nullptr, &SeekFile)
                               : nullptr;
    if (context == nullptr) {
        av_free(buffer);
        close(fd);
        delete file;
        return AVERROR(ENOMEM);
    }
    if (writing) {
        // The muxers mark a flush point after every packet, and with no minimum each packet
        // became a system call of its own; a file on disk gains nothing from that.
        context->min_packet_size = IoBufferSize;
    }
    *pb = context;
    return 0;
}

int CloseOwnIO(AVIOContext** pb) {
    AVIOContext* context = *pb;
    *pb = nullptr;
    if (context == nullptr) {
        return 0;
    }
    if (context->write_flag) {
        avio_flush(context);
    }
    // Flushing comes first, so a failed write of the last buffer shows up in context->error; a
    // close error is reported only when nothing failed before.
    int result = context->error < 0 ? context->error : 0;
    auto* file = static_cast<UnicodeFile*>(context->opaque);
    if (close(file->fd) != 0 && result == 0) {
        result = AVERROR(errno);
    }
    delete file;
    // The context's current buffer is freed, not the one allocated in OpenOwnIO, since the library
    // may have replaced it.
    av_freep(&context->buffer);
    avio_context_free(&context);
    return result;
}

using IoOpenFunction = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);
using IoCloseFunction = int (*)(AVFormatContext*, AVIOContext*);

// The libraries' own handlers, as a fresh context carries them.
struct DefaultHandlers {
    IoOpenFunction open = nullptr;
    IoCloseFunction close = nullptr;
};

const DefaultHandlers& Defaults() {
    // A fresh context is created once just to copy the library's default hooks; the static is
    // initialised thread-safely.
    static const DefaultHandlers handlers = [] {
        DefaultHandlers result;
        if (AVFormatContext* fresh = avformat_alloc_context()) {
            result.open = fresh->io_open;
            result.close = fresh->io_close2;
            avformat_free_context(fresh);
        }
        return result;
    }();
    return handlers;
}

int NestedOpen(AVFormatContext* ctx, AVIOContext** pb, const char* url, int flags,
               AVDictionary** options) {
    const std::string name = url ? url : "";
    // A prefixed name the library opens through the context goes to the engine's I/O under its
    // UTF-8 name.
    if (StartsWithPrefix(name)) {
        return OpenOwnIO(pb, DisplayName(name), flags);
    }
    IoOpenFunction fallback = Defaults().open;
    if (fallback == nullptr) {
        // With no default hook, the library's plain open is used with the context's interrupt
        // callback.
        return avio_open2(pb, url, flags, &ctx->interrupt_callback, options);
    }
    return fallback(ctx, pb, url, flags, options);
}

int NestedClose(AVFormatContext* ctx, AVIOContext* pb) {
    if (IsOwnIO(pb)) {
        return CloseOwnIO(&pb);
    }
    IoCloseFunction fallback = Defaults().close;
    if (fallback == nullptr) {
        return avio_close(pb);
    }
    return fallback(ctx, pb);
}

}  // namespace

bool NeedsUnicode(const std::string& name) {
    if (IsProtocolUrl(name)) {
        return false;
    }
    std::string codePage;
    std::string back;
    // E.g. "é.mp4" under an ASCII locale fails ToCodePage and needs the prefix. A name that
    // converts but comes back different also needs it.
    return !ToCodePage(name, codePage) || !FromCodePage(codePage, back) || back != name;
}

std::string LibraryName(const std::string& name) {
    if (NeedsUnicode(name)) {
        return UnicodePrefix + name;
    }
    std::string codePage;
    return ToCodePage(name, codePage) ? codePage : name;
}

std::string DisplayName(const std::string& libraryName) {
    // The prefix alone, with nothing after it, is not stripped but treated as an ordinary
    // code-page name.
    if (libraryName.size() > UnicodePrefixLength && StartsWithPrefix(libraryName)) {
        return libraryName.substr(UnicodePrefixLength);
    }
    std::string utf8;
    return FromCodePage(libraryName, utf8) ? utf8 : libraryName;
}

void UseEngineFileAccess(AVFormatContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    // Hooks are installed on the context, so they cover only files opened through it.
    ctx->io_open = &NestedOpen;
    ctx->io_close2 = &NestedClose;
}

// Media names are names of local files, never addresses: a relative name that the libraries
// would read as one ("http:x.mp4", "file:y.mp4") is made a path of the current folder, and only
// the "file" protocol may be used, also for the files a container refers to.
static constexpr const char* LocalProtocols = "file";

static std::string LocalFileName(const std::string& libraryName) {
    // Absolute, empty and prefixed names pass unchanged; any other gets "./", e.g. "http:x.mp4"
    // becomes "./http:x.mp4".
    if (libraryName.empty() || libraryName[0] == '/' || StartsWithPrefix(libraryName))
        return libraryName;
    return "./" + libraryName;
}

int OpenInputFormat(AVFormatContext** ctx, const std::string& fileName, const AVInputFormat* format,
                    AVDictionary** options) {
    // A format that reads no file (a generated test picture, a device) takes its name as given.
    const bool readsNoFile = format != nullptr && (format->flags & AVFMT_NOFILE) != 0;
    const std::string name =
        readsNoFile ? LibraryName(fileName) : LocalFileName(LibraryName(fileName));
    // A context the caller preallocated is used. *ctx is cleared at once, so on failure the caller
    // is never left holding a freed context.
    AVFormatContext* context = *ctx ? *ctx : avformat_alloc_context();
    *ctx = nullptr;
    if (context == nullptr) {
        return AVERROR(ENOMEM);
    }
    UseEngineFileAccess(context);
    // The "file" whitelist replaces any list the context had, so a container cannot reach other
    // protocols.
    av_freep(&context->protocol_whitelist);
    context->protocol_whitelist = av_strdup(LocalProtocols);
    AVIOContext* own = nullptr;
    if (context->pb == nullptr && StartsWithPrefix(name)) {
        const int result = OpenOwnIO(&own, DisplayName(name), AVIO_FLAG_READ);
        if (result < 0) {
            avformat_free_context(context);
            return result;
        }
        context->pb = own;
        // AVFMT_FLAG_CUSTOM_IO keeps the library from closing the engine's I/O; CloseInputFormat
        // closes it instead.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // Frees the context on failure, but never a custom I/O context.
    const int result = avformat_open_input(&context, name.c_str(), format, options);
    if (result < 0) {
        CloseOwnIO(&own);
        return result;
    }
    *ctx = context;
    return 0;
}

void CloseInputFormat(AVFormatContext** ctx) {
    if (ctx == nullptr || *ctx == nullptr) {
        return;
    }
    // pb and the ownership test are taken before avformat_close_input clears *ctx.
    AVIOContext* pb = (*ctx)->pb;
    const bool own = ((*ctx)->flags & AVFMT_FLAG_CUSTOM_IO) && IsOwnIO(pb);
    avformat_close_input(ctx);
    if (own) {
        CloseOwnIO(&pb);
    }
}

void InputFormatCloser::operator()(AVFormatContext* ctx) const {
    // Works on a local copy of the pointer, so the clearing done by CloseInputFormat does not
    // reach the caller.
    CloseInputFormat(&ctx);
}

int OpenIO(AVIOContext** pb, const std::string& fileName, int flags,
           const AVIOInterruptCB* interrupt, AVDictionary** options) {
    const std::string name = LocalFileName(LibraryName(fileName));
    if (StartsWithPrefix(name)) {
        return OpenOwnIO(pb, DisplayName(name), flags);
    }
    DictionaryHandle local;
    // The whitelist is added to the caller's dictionary when one is given, otherwise to a local
    // one.
    AVDictionary** used = options ? options : local.address();
    av_dict_set(used, "protocol_whitelist", LocalProtocols, 0);
    return avio_open2(pb, name.c_str(), flags, interrupt, used);
}

int CloseIO(AVIOContext** pb) {
    if (pb == nullptr || *pb == nullptr) {
        return 0;
    }
    if (IsOwnIO(*pb)) {
        return CloseOwnIO(pb);
    }
    return avio_closep(pb);
}

int AllocOutputFormat(AVFormatContext** ctx, const AVOutputFormat* format, const char* formatName,
                      const std::string& fileName) {
    const std::string name = LibraryName(fileName);
    const int result = avformat_alloc_output_context2(ctx, format, formatName, name.c_str());
    // Hooks are installed only on success; on failure *ctx holds no usable context.
    if (result >= 0) {
        UseEngineFileAccess(*ctx);
    }
    return result;
}

int OpenOutputFormatIO(AVFormatContext* ctx, const std::string& fileName, AVDictionary** options) {
    (void)options;  // our own file I/O takes none
    // A format that writes no file needs no pb.
    if (ctx->oformat != nullptr && (ctx->oformat->flags & AVFMT_NOFILE)) {
        return 0;
    }
    if (IsProtocolUrl(fileName)) {
        return OpenIO(&ctx->pb, fileName, AVIO_FLAG_WRITE, &ctx->interrupt_callback, options);
    }
    // A plain file always takes our own I/O: the libraries' file protocol cannot create a file
    // exclusively.
    return OpenOwnIO(&ctx->pb, SystemFileName(fileName), AVIO_FLAG_WRITE, true);
}

std::string SystemFileName(const std::string& fileName) {
    const std::string name = LibraryName(fileName);
    // A prefixed name is opened by its UTF-8 bytes; any other by its code-page bytes.
    return StartsWithPrefix(name) ? DisplayName(name) : name;
}

std::string NumberedFileName(const std::string& fileName, int number) {
    const std::filesystem::path path(fileName);
    std::filesystem::path numbered = path.parent_path() / path.stem();
    // E.g. "dir/clip.mp4" and 2 give "dir/clip_2.mp4"; "a.tar.gz" gives "a.tar_2.gz"; a name
    // without extension just gets "_2".
    numbered += "_" + std::to_string(number) + path.extension().string();
    return numbered.string();
}

void FreeOutputFormat(AVFormatContext** ctx) {
    if (ctx == nullptr || *ctx == nullptr) {
        return;
    }
    // pb is closed only for formats that write a file, then the context is freed and *ctx cleared.
    if ((*ctx)->oformat == nullptr || !((*ctx)->oformat->flags & AVFMT_NOFILE)) {
        CloseIO(&(*ctx)->pb);
    }
    avformat_free_context(*ctx);
    *ctx = nullptr;
}

void OutputFormatCloser::operator()(AVFormatContext* ctx) const {
    FreeOutputFormat(&ctx);
}

}  // namespace kavel

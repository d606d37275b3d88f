// Linked against every library the programs link, so that the configure step can watch the
// dynamic loader bind its symbols. It calls its libraries only when given over a thousand
// arguments, which never happens: the calls are there to keep them in the list of libraries.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL.h>
#include <turbojpeg.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDomDocument>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QWidget>

#include <cmath>

int main(int argc, char** argv) {
    if (argc <= 1000)
        return 0;
    // The programs call the maths library themselves, which puts it before the C library.
    unsigned sum = static_cast<unsigned>(std::pow(argc, 0.5));
    sum += avformat_version() + avcodec_version() + avfilter_version() + avutil_version() +
           swresample_version() + swscale_version();
    SDL_version version;
    SDL_GetVersion(&version);
    tjDestroy(tjInitCompress());
    QApplication app(argc, argv);
    QWidget widget;
    QNetworkAccessManager network;
    QDomDocument document;
    sum += QDBusConnection::sessionBus().isConnected() + QGuiApplication::screens().size();
    return static_cast<int>(sum + version.major);
}

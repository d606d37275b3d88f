#include "editing/BorderDetection.h"

#include "engine/probe/FrameSampler.h"

#include <QMetaObject>

#include <algorithm>

namespace kavel {

namespace {

// Full-range luma of a blue-green-red pixel, 0..255.
int Luma(const uint8_t* pixel) {
    return (29 * pixel[0] + 150 * pixel[1] + 77 * pixel[2]) >> 8;
}

// True when no more than the allowed share of count pixels, step bytes apart from first, is
// lighter than black.
bool BlackLine(const uint8_t* first, int count, int step) {
    const int allowed = count * BorderDetection::LighterPerMille / 1000;
    int lighter = 0;
    for (int i = 0; i < count; ++i) {
        if (Luma(first + static_cast<ptrdiff_t>(i) * step) > BorderDetection::BlackLuma &&
            ++lighter > allowed)
            return false;
    }
    return true;
}

}  // namespace

CropMargins BorderDetection::Borders(const Bitmap& picture, bool* content) {
    const int width = picture.Width();
    const int height = picture.Height();
    const int pixel = Bitmap::BytesPerPixel;
    const auto blackRow = [&](int y) { return BlackLine(picture.Row(y), width, pixel); };
    const auto blackColumn = [&](int x) {
        return BlackLine(picture.Row(0) + x * pixel, height, picture.Stride());
    };
    CropMargins m;
    while (m.Up < height && blackRow(m.Up)) ++m.Up;
    if (content)
        *content = m.Up < height;
    if (m.Up == height || width <= 0)
        return {};
    while (blackRow(height - 1 - m.Down)) ++m.Down;
    while (m.Left < width && blackColumn(m.Left)) ++m.Left;
    if (m.Left == width)
        return {};
    while (blackColumn(width - 1 - m.Right)) ++m.Right;
    return m;
}

CropMargins BorderDetection::Detect(const std::vector<Bitmap>& pictures) {
    bool any = false;
    CropMargins least;
    for (const Bitmap& picture : pictures) {
        bool content = false;
        const CropMargins m = Borders(picture, &content);
        if (!content)
            continue;
        if (!any) {
            least = m;
            any = true;
            continue;
        }
        least.Up = std::min(least.Up, m.Up);
        least.Down = std::min(least.Down, m.Down);
        least.Left = std::min(least.Left, m.Left);
        least.Right = std::min(least.Right, m.Right);
    }
    if (!any)
        return {};
    return {least.Up / 2 * 2, least.Down / 2 * 2, least.Left / 2 * 2, least.Right / 2 * 2};
}

BorderSearch::BorderSearch(QObject* parent) : QObject(parent) {
    qRegisterMetaType<kavel::CropMargins>("kavel::CropMargins");
}

BorderSearch::~BorderSearch() {
    Stop();
}

void BorderSearch::Stop() {
    cancel_ = true;
    if (thread_.joinable())
        thread_.join();
    cancel_ = false;
}

void BorderSearch::Start(const QString& fileName) {
    Stop();
    done_ = false;
    const int generation = ++generation_;
    const std::string file = fileName.toStdString();
    thread_ = std::thread([this, generation, file] {
        FrameSampler sampler;
        const std::vector<Bitmap> pictures = sampler.Sample(file, Pictures, &cancel_);
        const CropMargins margins = BorderDetection::Detect(pictures);
        const QString error = QString::fromStdString(sampler.LastError());
        const bool cancelled = cancel_;
        {
            std::lock_guard lock(resultMutex_);
            result_ = {generation, margins, static_cast<int>(pictures.size()), error};
        }
        done_ = true;
        if (cancelled)
            return;
        // Posted by name, so that the result crosses to the owner's thread under our own lock
        // rather than inside a function object; an event for an object that is gone is dropped.
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
    });
}

void BorderSearch::Deliver() {
    Result result;
    {
        std::lock_guard lock(resultMutex_);
        result = result_;
        // Told once, though an earlier search's event may come after it.
        result_.Generation = 0;
    }
    // A search stopped or replaced meanwhile is not told.
    if (result.Generation == generation_)
        emit Finished(result.Margins, result.Pictures, result.Error);
}

}  // namespace kavel

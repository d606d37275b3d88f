#pragma once

#include "editing/CropModel.h"
#include "engine/picture/Bitmap.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kavel {

// Finds the black bars of a letterboxed or pillarboxed recording: the rows and columns along
// the edges that are black in every picture looked at. A picture that is black all over (a
// fade) says nothing and is passed over; a dark scene at one edge gives way to the other
// pictures, since a bar is black in all of them. Margins are in video pixels, each rounded
// down to even, so that the crop never cuts into the picture.
class BorderDetection {
public:
    // A pixel counts as black when its luma is at most this (0..255 of full-range colour); the
    // bars of a limited-range recording come out at 0, its darkest scenes above.
    static constexpr int BlackLuma = 12;
    // A row or column is part of a bar when no more than this share (in thousandths) of its
    // pixels is lighter, which lets a few noisy pixels of the coding pass.
    static constexpr int LighterPerMille = 20;

    // The bars of one picture; all four 0 with content false when the picture is black all over.
    static CropMargins Borders(const Bitmap& picture, bool* content = nullptr);
    // The bars that every picture shows (each margin the smallest over the pictures that are
    // not black all over), rounded down to even; all 0 when there is no such picture.
    static CropMargins Detect(const std::vector<Bitmap>& pictures);
};

// Looks for a file's black bars on a thread of its own, over Pictures pictures spread through
// the file, and announces what it found on the thread that made it. Main thread only.
class BorderSearch : public QObject {
    Q_OBJECT

public:
    static constexpr int Pictures = 7;

    explicit BorderSearch(QObject* parent = nullptr);
    // Stops a search still running and waits for its thread.
    ~BorderSearch() override;

    // Starts looking at fileName; a search still running is stopped first. Finished follows.
    void Start(const QString& fileName);
    bool Running() const { return thread_.joinable() && !done_; }

signals:
    // margins in video pixels; pictures is how many were looked at (0: the file gave none, with
    // error saying why).
    void Finished(const kavel::CropMargins& margins, int pictures, const QString& error);

private:
    struct Result {
        int Generation = 0;
        CropMargins Margins;
        int Pictures = 0;
        QString Error;
    };

    void Stop();
    // On the owner's thread: tells the latest search's result.
    Q_INVOKABLE void Deliver();

    std::thread thread_;
    std::mutex resultMutex_;
    Result result_;  // guarded by resultMutex_
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{true};
    int generation_ = 0;
};

}  // namespace kavel

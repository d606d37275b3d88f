#pragma once

// The conversion list's media opener for tests: a file is media when the probe opens it, and its
// length is what the probe reports.

#include <QString>

#include <cstdint>

#include "probe/MediaProbe.h"

namespace kavel::test {

inline bool OpenWithProbe(const QString& path, int64_t* durationUs) {
    MediaProbe probe;
    FileStreamInfo info;
    if (!probe.LoadFile(path.toStdString()) || !probe.GetFileStreamInfo(info))
        return false;
    *durationUs = info.Duration;
    return true;
}

}  // namespace kavel::test

/*
 * Keeps one process-wide preview window factory behind a mutex; CreatePreviewWindow copies it
 * under the lock and calls the copy outside, so a factory replaced meanwhile cannot vanish
 * mid-call.
 */
#include "engine/service/PreviewWindow.h"

#include <mutex>

namespace kavel {

namespace {

std::mutex factoryMutex;
PreviewWindowFactory factory;

}  // namespace

void SetPreviewWindowFactory(PreviewWindowFactory newFactory) {
    std::lock_guard lock(factoryMutex);
    factory = std::move(newFactory);
}

bool PreviewWindowAvailable() {
    std::lock_guard lock(factoryMutex);
    return static_cast<bool>(factory);
}

std::unique_ptr<PreviewWindow> CreatePreviewWindow() {
    PreviewWindowFactory current;
    {
        std::lock_guard lock(factoryMutex);
        current = factory;
    }
    // A nullptr here makes the calling task clear its window preview flag.
    return current ? current() : nullptr;
}

}  // namespace kavel

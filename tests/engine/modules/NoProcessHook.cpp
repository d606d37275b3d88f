// A video hook module for the engine's tests that lacks the required "Process" entry point.

extern "C" {

int Configure(void** context, int, char**) {
    *context = nullptr;
    return 0;
}
}

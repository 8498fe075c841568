#pragma once
// Shared by the fuzz targets: each target defines LLVMFuzzerTestOneInput; libFuzzer calls it
// when the targets are built with -DVQ_FUZZ=ON, and FuzzReplayMain.cpp replays the
// target's corpus with it in the ordinary test run.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

// A broken promise of the code under test: printed and turned into a crash the fuzzer
// keeps, with the input that caused it.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets assert. A broken invariant prints where and why, then aborts, so that
// libFuzzer keeps the input as a crash and the corpus replay test fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

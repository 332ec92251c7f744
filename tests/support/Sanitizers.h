#pragma once
// Whether this build runs under a sanitizer, and the skip of tests that
// measure a process's memory there.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVITANE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVITANE_UNDER_SANITIZER 1
#endif
#endif

// Memory sizes mean nothing under a sanitizer: a test that measures them
// starts with this.
#ifdef ORVITANE_UNDER_SANITIZER
#define SKIP_MEMORY_TEST_UNDER_SANITIZER() GTEST_SKIP() << "resident set sizes under a sanitizer"
#else
#define SKIP_MEMORY_TEST_UNDER_SANITIZER() static_cast<void>(0)
#endif

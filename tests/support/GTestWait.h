// QTest's waiting checks as GoogleTest assertions. QTest's own versions report a failure to a QTest
// run only: in a GoogleTest case a condition that never came true passed silently.
#pragma once
#include <QTest>
#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_COMPARE
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                  \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(expr); }, timeout)) << "still false after " << (timeout)     \
                                                                        << " ms: " #expr
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                       \
    do {                                                                                                         \
        QTest::qWaitFor([&]() { return (expr) == (expected); }, timeout);                                        \
        ASSERT_EQ(expr, expected) << "after " << (timeout) << " ms";                                             \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)

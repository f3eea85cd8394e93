#pragma once

// How a test file becomes a program. Compiled on its own, a file's main
// macro (VXL_TEST_MAIN in testsupport.h, VXL_QTEST_MAIN or
// VXL_QTEST_GUILESS_MAIN here) defines main(). The test files of a folder
// are built into one runner program instead (vxl_add_tests in
// cmake/Vxl.cmake, which defines VXL_TEST_RUNNER): there the macro registers
// the file's entry under the file's base name, and the runner's main
// (testrunner.cpp) runs the one named by its first argument:
//   <runner> <file base name> [Qt Test arguments...]
//   <runner> --vxl-child <name> [arguments...]   (a child process, see startChild)

#include <QTest>

namespace vxltest {

using TestEntry = int (*)(int argc, char** argv);
// Records the entry of the test file `file` (its __FILE__) under its base
// name. A second entry of the same name stops the program.
bool registerTest(const char* file, TestEntry entry);

} // namespace vxltest

#define VXL_TEST_ENTRY_CAT2(a, b) a##b
#define VXL_TEST_ENTRY_CAT(a, b) VXL_TEST_ENTRY_CAT2(a, b)

// The entry's own names take a number unique in the translation unit (a
// unity batch holds several files), so that TestObject may be a qualified
// name: a file compiled in a batch may keep its classes and helpers in a
// namespace of its own, named after the file, where its helpers' names
// would clash with another file's.
#ifdef VXL_TEST_RUNNER
#define VXL_TEST_ENTRY(TestObject) VXL_TEST_ENTRY_N(__COUNTER__)
#define VXL_TEST_ENTRY_N(n)                                                                \
    static int VXL_TEST_ENTRY_CAT(vxlTestEntry_, n)(int argc, char** argv);                \
    [[maybe_unused]] static const bool VXL_TEST_ENTRY_CAT(vxlTestRegistered_, n) =         \
        vxltest::registerTest(__FILE__, &VXL_TEST_ENTRY_CAT(vxlTestEntry_, n));            \
    static int VXL_TEST_ENTRY_CAT(vxlTestEntry_, n)(int argc, char** argv)
#else
#define VXL_TEST_ENTRY(TestObject) int main(int argc, char* argv[])
#endif

// Qt's QTEST_MAIN (its application object, without VXL_TEST_MAIN's private
// home), as an entry of a runner.
#define VXL_QTEST_MAIN(TestObject)                                                         \
    VXL_TEST_ENTRY(TestObject)                                                             \
    {                                                                                      \
        QTEST_MAIN_IMPL(TestObject)                                                        \
    }

// Qt's QTEST_GUILESS_MAIN, as an entry of a runner.
#define VXL_QTEST_GUILESS_MAIN(TestObject)                                                 \
    VXL_TEST_ENTRY(TestObject)                                                             \
    {                                                                                      \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                 \
        QCoreApplication app(argc, argv);                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                           \
        TestObject tc;                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                         \
        return QTest::qExec(&tc, argc, argv);                                              \
    }

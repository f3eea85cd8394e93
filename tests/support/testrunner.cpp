// The main() of a test runner program (vxl_add_tests in cmake/Vxl.cmake):
// the test files built into it register their entries (testmain.h), and
//   <runner> <file base name> [Qt Test arguments...]
// runs one of them as if it were a program of its own, named by argv[0]
// and seeing only the Qt Test arguments. A child process of any of them
// ("--vxl-child <name>", see startChild) runs as in a program of its own.

#include "testmain.h"
#include "testsupport.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vxltest {

namespace {

std::map<std::string, TestEntry>& entries()
{
    static std::map<std::string, TestEntry> all;
    return all;
}

} // namespace

bool registerTest(const char* file, TestEntry entry)
{
    const std::string name = QFileInfo(QString::fromLocal8Bit(file)).completeBaseName().toStdString();
    if (!entries().emplace(name, entry).second) {
        std::fprintf(stderr, "two test files named %s in one runner\n", name.c_str());
        std::abort();
    }
    return true;
}

} // namespace vxltest

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::strcmp(argv[1], "--vxl-child") == 0) {
        vxltest::prepareEnvironment();
        const int rc = vxltest::runChildIfAsked(argc, argv);
        if (rc >= 0)
            return rc;
        std::fprintf(stderr, "usage: %s --vxl-child <name> [arguments...]\n", argv[0]);
        return 2;
    }
    const auto& all = vxltest::entries();
    const auto found = argc >= 2 ? all.find(argv[1]) : all.end();
    if (found == all.end()) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test arguments...]\n", argv[0]);
        if (argc >= 2)
            std::fprintf(stderr, "no test %s here\n", argv[1]);
        std::fprintf(stderr, "tests:\n");
        for (const auto& entry : all)
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // The test's own arguments, behind the program's name.
    std::vector<char*> args;
    args.push_back(argv[0]);
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return found->second(argc - 1, args.data());
}

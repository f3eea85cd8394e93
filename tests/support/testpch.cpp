// The owner of the tests' precompiled headers (tests/support/CMakeLists.txt).
int main()
{
    return 0;
}

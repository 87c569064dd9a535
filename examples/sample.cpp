// Sample application: drives the SDK through its public interface.
#include <trelvo/Config.h>
#include <cstdio>

int main(int argc, char** argv)
{
    const char* data = argc > 1 ? argv[1] : "data";
    std::printf("sample data folder: %s\n", data);
    return 0;
}

// Sample application: drives the SDK through its public interface.
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/STLCompat.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const char* data = argc > 1 ? argv[1] : "data";

    trelvo::stlcompat::String version = trelvo::ITrelvoSDK::getVersion();
    std::printf("%s\n", version.c_str());
    std::printf("sample data folder: %s\n", data);

    // The library starts at ELL_WARNING.
    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_INFO);
    std::printf("log level ELL_INFO (0): errors and warnings on stderr, information lines on stdout\n");

    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_WARNING);
    std::printf("log level ELL_WARNING (1): errors and warnings on stderr, no information lines\n");

    trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(2));
    std::printf("log level 2: the library prints nothing\n");

    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_WARNING);

    // Text and lists cross the boundary as stlcompat types.
    trelvo::stlcompat::Vector<trelvo::stlcompat::String> words;
    words.push_back(trelvo::stlcompat::String("camera"));
    words.push_back(trelvo::stlcompat::String("tracking"));
    words.push_back(trelvo::stlcompat::String("rendering"));
    for (unsigned long i = 0; i < words.size(); ++i)
        std::printf("  %lu: %s\n", i, words[i].c_str());
    return 0;
}

// The DORV engine's hot path beside what an application would write instead:
// reading the parameters of a scene call (ours: dorv::parseCallParameters;
// peer: splitting at "&" and "=" and decoding each value with libcurl's
// curl_easy_unescape), on the same addobject call, giving the same map.

#include "Common/Text/StringUtils.h"
#include "World/DORV/DORVValueTexts.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace trelvo;

namespace {

const std::string& callURL()
{
    // Exercises each decoding step: "walker%2D1" reads as "walker-1", "The+Walker" as "The
    // Walker", and renderoptions as {"3":1}.
    static const std::string url =
        "dorv://scene/addobject/?id=walker%2D1&type=3d&model=models%2Fwalker.md2&texture=walker.png&"
        "title=The+Walker&transx=12.5&transy=-3&transz=400&q1=0&q2=0&q3=0.7071068&q4=0.7071068&scalex=1&"
        "scaley=1&scalez=1&coordinatesystemid=1&pickable=true&renderorderposition=2&transparency=0.25&"
        "renderoptions=%7B%223%22%3A1%7D&parameter_color=red&visibility_radar=true&callbackid=cb17";
    return url;
}

dorv::ParameterMap curlParameters(CURL* curl, const std::string& url)
{
    dorv::ParameterMap map;
    const std::size_t q = url.find('?');
    if (q == std::string::npos)
        return map;
    std::size_t at = q + 1;
    // The bound includes size() so that a URL ending in "&" gets one last, empty piece, which is
    // skipped. After the final piece, at becomes size() + 1 and the loop ends.
    while (at <= url.size()) {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos)
            end = url.size();
        const std::size_t eq = url.find('=', at);
        // The "=" found may belong to a later piece: in "a&b=1" it lies past the end of "a", which
        // is dropped. A piece with an empty name, "=x", is dropped too, while an empty value is
        // kept.
        if (eq != std::string::npos && eq < end && eq > at) {
            std::string key = url.substr(at, eq - at);
            // Going through unsigned char matters, as tolower is undefined for negative values.
            // Names are lower-cased but not percent-decoded.
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::string value = url.substr(eq + 1, end - eq - 1);
            // Must come before the decoding: "a+b%2Bc" gives "a b+c", while the other order would
            // turn the escaped plus into a space as well.
            std::replace(value.begin(), value.end(), '+', ' ');
            int length = 0;
            char* decoded = curl_easy_unescape(curl, value.c_str(), static_cast<int>(value.size()), &length);
            // A name that occurs twice keeps its last value.
            map[key] = std::string(decoded, static_cast<std::size_t>(length));
            curl_free(decoded);
        }
        at = end + 1;
    }
    return map;
}

void BM_DORVCallParameters_Ours(benchmark::State& state)
{
    const std::string& url = callURL();
    for (auto _ : state) {
        dorv::ParameterMap map = dorv::parseCallParameters(url);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_DORVCallParameters_Ours);

void BM_DORVCallParameters_CurlUnescape(benchmark::State& state)
{
    CURL* curl = curl_easy_init();
    const std::string& url = callURL();
    // Checked once before timing, so a speed comparison is reported only when both readers give
    // equal maps.
    if (curlParameters(curl, url) != dorv::parseCallParameters(url)) {
        state.SkipWithError("the two readers disagree");
        curl_easy_cleanup(curl);
        return;
    }
    for (auto _ : state) {
        dorv::ParameterMap map = curlParameters(curl, url);
        benchmark::DoNotOptimize(map);
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_DORVCallParameters_CurlUnescape);

}  // namespace

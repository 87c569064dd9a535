#include "Rendering/Renderer/CompanionNames.h"

namespace trelvo {

namespace {

const wchar_t* const kSuffixes[CompanionNames::kLayers] = {L"", L"_normal", L"_specular", L"_reflective"};
const wchar_t* const kExtensionNames[CompanionNames::kExtensions] = {L".jpg", L".png", L".bmp"};
const char* const kNativeSuffixes[CompanionNames::kLayers] = {"", "_normal", "_specular", "_reflective"};
const char* const kNativeExtensions[CompanionNames::kExtensions] = {".jpg", ".png", ".bmp"};

}  // namespace

void CompanionNames::prepareForTexture(const vela::io::path& textureName)
{
    if (made && fromTexture && textureName == texture)
        return;
    std::string nativeBase = vela::io::toNativePath(textureName);
    const std::size_t dot = nativeBase.find_last_of('.');
    const std::size_t slash = nativeBase.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || slash < dot))
        nativeBase.erase(dot);
    prepare(nativeBase);
    texture = textureName;
    fromTexture = true;
}

void CompanionNames::prepare(const std::string& nativeBase)
{
    fromTexture = false;
    if (made && nativeBase == base)
        return;
    made = false;
    base = nativeBase;
    // The base is decoded once; suffix and extension are ASCII and decode as
    // themselves after it, unless the base holds a zero byte, where decoding
    // (and so every candidate) ends.
    const vela::io::path decoded = vela::io::fromNativePath(base.c_str(), base.size());
    const bool extendable = base.find('\0') == std::string::npos;
    namesExact = extendable && vela::io::toNativePath(decoded) == base;
    const std::size_t slash = base.rfind('/');
    baseFolder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    const std::string stem = base.substr(slash == std::string::npos ? 0 : slash + 1);
    for (int c = 0; c < kLayers; ++c)
        for (int e = 0; e < kExtensions; ++e) {
            vela::io::path& name = wide[c][e];
            name = decoded;
            if (extendable) {
                name.append(kSuffixes[c]);
                name.append(kExtensionNames[e]);
            }
            if (namesExact)
                native[c][e].assign(stem).append(kNativeSuffixes[c]).append(kNativeExtensions[e]);
            else
                native[c][e].clear();
        }
    made = true;
}

}  // namespace trelvo
